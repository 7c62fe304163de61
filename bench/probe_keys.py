#!/usr/bin/python3
"""Times the gallery's End and Page Down from outside, against sxiv's thumbnail mode over the same snacks.

Each key is pressed with XTEST into the window that has the focus, and the time is taken from the press to
the first DAMAGE event of that window (its first repaint). Before every press the window is given the focus
and left until nothing has been drawn in it for a while, so that no earlier repaint is counted.

The gallery "ギャラリー" is opened with Ctrl+G from the main window over a folder of COUNT snacks made with
`tastrell-cli new` and `set --name`; sxiv (`sxiv -t`) shows the PNGs `tastrell-cli extract --png` makes of
the same snacks, at the same picture size (64 pixels). Both windows have the same size, side by side. sxiv's keys for the same moves: End is G
(the last picture), Home g, Page Down Ctrl+J (one screen down). Every round presses the four (program,
key) pairs in a shuffled order, each after its Home.

Needs an X server with XTEST and DAMAGE in DISPLAY (Xvfb has both), python3-xlib, xdotool and sxiv.

usage: probe_keys.py --tastrell build/tastrell --cli build/tastrell-cli [--count 1000] [--rounds 15]"""
import argparse
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from Xlib import X, XK, display, error
from Xlib.ext import damage, xtest

SIZE = (800, 600)  # each window's size, in pixels
QUIET = 0.3  # seconds without a repaint before a window counts as idle
PATIENCE = 30.0  # seconds a window may take to become idle or to answer a key

# For each key measured: what resets the position first, and the key, as (modifiers, keysym name).
KEYS = {
    "tastrell": {"End": ([], "Home", [], "End"), "Page Down": ([], "Home", [], "Page_Down")},
    "sxiv": {"End": ([], "g", ["Shift_L"], "G"), "Page Down": ([], "g", ["Control_L"], "j")},
}


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], check=True, capture_output=True, text=True, **kwargs)


def make_snacks(cli, folder, pngs, count):
    """COUNT snacks, each with a name of its own, and their pictures as PNG files."""
    folder.mkdir()
    pngs.mkdir()
    template = folder / "template.pac"
    run(cli, "new", template)
    data = template.read_bytes()
    template.unlink()
    files = []
    for i in range(count):
        path = folder / f"snack{i:05d}.pac"
        path.write_bytes(data)
        files.append(path)
    for i, path in enumerate(files):
        run(cli, "set", "--name", f"おやつ{i}", "--calories", str(i % 1000), path)
    run(cli, "extract", "--png", "--out", pngs, *files)
    return sorted(pngs.glob("*.png"))


def find_window(args, patience=PATIENCE):
    """The id of the first visible window xdotool finds with ARGS, waiting for it to appear."""
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", *args], capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return int(ids[0])
        time.sleep(0.05)
    raise SystemExit(f"no window for xdotool search {' '.join(args)}")


class Probe:
    def __init__(self):
        self.d = display.Display()
        for name in ("XTEST", "DAMAGE"):
            if not self.d.has_extension(name):
                raise SystemExit(f"the X server has no {name} extension")
        self.d.damage_query_version()
        self.damages = {}

    def watch(self, wid):
        window = self.d.create_resource_object("window", wid)
        self.damages[wid] = window.damage_create(damage.DamageReportNonEmpty)
        self.d.sync()
        return window

    def _events(self, timeout):
        """Damaged window ids seen within TIMEOUT seconds (an empty list after the timeout)."""
        if not self.d.pending_events():
            ready, _, _ = select.select([self.d.fileno()], [], [], timeout)
            if not ready:
                return []
        seen = []
        while self.d.pending_events():
            event = self.d.next_event()
            if event.type == self.d.extension_event.DamageNotify:
                seen.append(event.drawable.id)
        return seen

    def _rearm(self, wid):
        self.d.damage_subtract(self.damages[wid])
        self.d.flush()

    def settle(self, wid, quiet=QUIET):
        """Waits until WID has not been drawn in for QUIET seconds."""
        deadline = time.monotonic() + PATIENCE
        self._rearm(wid)
        last = time.monotonic()
        while time.monotonic() - last < quiet:
            if time.monotonic() > deadline:
                raise SystemExit(f"window {wid:#x} never became idle")
            if wid in self._events(quiet - (time.monotonic() - last)):
                last = time.monotonic()
                self._rearm(wid)

    def focus(self, wid):
        """Gives WID the focus; False when it is not there (or not viewable) any more."""
        window = self.d.create_resource_object("window", wid)
        refused = error.CatchError(error.BadWindow, error.BadMatch)
        window.set_input_focus(X.RevertToParent, X.CurrentTime, onerror=refused)
        self.d.sync()
        return refused.get_error() is None

    def key(self, modifiers, name):
        codes = [self.d.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        for c in codes:
            xtest.fake_input(self.d, X.KeyPress, c)
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, c)

    def grab(self, wid, path):
        """Saves WID's pixels as they are now to PATH (a PNG)."""
        from PIL import Image

        window = self.d.create_resource_object("window", wid)
        geometry = window.get_geometry()
        image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
        Image.frombytes("RGB", (geometry.width, geometry.height), image.data, "raw", "BGRX").save(path)

    def press(self, wid, reset, key, first_frame=None):
        """Milliseconds from KEY's press to WID's first repaint and to its last one before it is idle again
        (QUIET seconds without one), after RESET and idle. With FIRST_FRAME, the window's pixels right after
        the first repaint are saved there, and the last is not waited for (None)."""
        self.focus(wid)
        self.key(*reset)
        self.d.flush()
        self.settle(wid)
        self._rearm(wid)
        start = time.perf_counter()
        self.key(*key)
        self.d.flush()
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            if wid in self._events(deadline - time.monotonic()):
                first = last = (time.perf_counter() - start) * 1000.0
                if first_frame:
                    self.grab(wid, first_frame)
                    return first, None
                # Then every later repaint until none for QUIET seconds: the last is when the screen is whole.
                self._rearm(wid)
                while True:
                    waited = time.perf_counter()
                    if wid not in self._events(QUIET):
                        return first, last
                    last = (time.perf_counter() - start) * 1000.0
                    self._rearm(wid)
                    if time.perf_counter() - waited > PATIENCE:
                        raise SystemExit(f"window {wid:#x} never became idle after {key}")
        raise SystemExit(f"window {wid:#x} did not repaint after {key}")


def describe(values):
    q = statistics.quantiles(values, n=4, method="inclusive") if len(values) > 1 else values * 3
    return (f"median {statistics.median(values):6.2f} ms  quartiles {q[0]:6.2f}–{q[2]:6.2f}  "
            f"range {min(values):6.2f}–{max(values):6.2f}  (n={len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tastrell", required=True, type=Path)
    parser.add_argument("--cli", required=True, type=Path)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder and print its path")
    parser.add_argument("--frames", type=Path, help="after the rounds, save each window's first repaint after each "
                        "key and its idle state into this folder")
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        raise SystemExit("DISPLAY is not set")
    for tool in ("xdotool", "sxiv"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is missing")

    top = Path(tempfile.mkdtemp(prefix="probe-keys-"))
    programs = []
    try:
        home = top / "home"
        home.mkdir()
        pngs = make_snacks(options.cli.resolve(), top / "snacks", top / "pngs", options.count)
        env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                   XDG_CACHE_HOME=str(home / ".cache"), QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        probe = Probe()

        tastrell = subprocess.Popen([str(options.tastrell.resolve())], cwd=top / "snacks", env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        programs.append(tastrell)
        # The first window the program shows may not be its main window yet, and a key that arrives before
        # the main window has taken the focus is lost: find it again and press again until the gallery opens.
        gallery = None
        for _ in range(10):
            if not probe.focus(find_window(["--pid", str(tastrell.pid)])):
                time.sleep(0.2)
                continue
            probe.key(["Control_L"], "g")
            probe.d.flush()
            try:
                gallery = find_window(["--name", "^ギャラリー$"], patience=3.0)
                break
            except SystemExit:
                continue
        if gallery is None:
            raise SystemExit("Ctrl+G did not open the gallery")
        run("xdotool", "windowsize", gallery, *SIZE)
        run("xdotool", "windowmove", gallery, 0, 0)
        probe.watch(gallery)
        probe.settle(gallery)

        sxiv = subprocess.Popen(["sxiv", "-t", "-g", f"{SIZE[0]}x{SIZE[1]}+{SIZE[0] + 20}+0", *map(str, pngs)],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        programs.append(sxiv)
        sxiv_window = find_window(["--class", "sxiv"])
        probe.watch(sxiv_window)
        probe.settle(sxiv_window)
        # sxiv starts at 128-pixel thumbnails; two steps down are the gallery's first picture size, 64.
        probe.focus(sxiv_window)
        for _ in range(2):
            probe.key([], "minus")
            probe.d.flush()
            probe.settle(sxiv_window)

        # The grid takes the keys, not the search field (whose cursor would blink into the measurements).
        run("xdotool", "mousemove", "--window", gallery, 6 + 1 + 48, 6 + 26 + 6 + 40, "click", 1)
        probe.settle(gallery)
        windows = {"tastrell": gallery, "sxiv": sxiv_window}

        pairs = [(program, key) for program in KEYS for key in KEYS[program]]
        results = {pair: [] for pair in pairs}
        settled = {pair: [] for pair in pairs}
        order = random.Random(options.seed)
        for _ in range(options.rounds):
            order.shuffle(pairs)
            for program, key in pairs:
                reset_mods, reset, mods, name = KEYS[program][key]
                first, last = probe.press(windows[program], (reset_mods, reset), (mods, name))
                results[(program, key)].append(first)
                settled[(program, key)].append(last)
        if options.frames:
            # What the first repaint after each key shows, and the window once idle after it.
            options.frames.mkdir(parents=True, exist_ok=True)
            for program, key in sorted(pairs):
                reset_mods, reset, mods, name = KEYS[program][key]
                stem = f"{program}-{key.replace(' ', '')}"
                probe.press(windows[program], (reset_mods, reset), (mods, name), options.frames / f"{stem}-first.png")
                probe.settle(windows[program])
                probe.grab(windows[program], options.frames / f"{stem}-idle.png")

        load = Path("/proc/loadavg").read_text().split()[:3]
        print(f"{options.count} snacks, {options.rounds} interleaved rounds, windows {SIZE[0]}x{SIZE[1]}, "
              f"load {' '.join(load)}")
        for title, table in (("first repaint", results), ("last repaint", settled)):
            print(f"key press to the {title}:")
            for key in KEYS["tastrell"]:
                for program in KEYS:
                    print(f"  {key:9s} {program:8s} {describe(table[(program, key)])}")
        for title, table in (("first repaint", results), ("last repaint", settled)):
            for key in KEYS["tastrell"]:
                t = statistics.median(table[("tastrell", key)])
                s = statistics.median(table[("sxiv", key)])
                print(f"ratio {key}, {title}: tastrell ÷ sxiv = {t / s:.2f} (medians {t:.2f} / {s:.2f} ms)")
    finally:
        for p in programs:
            p.terminate()
        for p in programs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        if options.keep:
            print(f"kept {top}", file=sys.stderr)
        else:
            shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
