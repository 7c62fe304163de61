#!/usr/bin/python3
"""Times typing into the gallery's search from outside, over a folder of many snacks.

A key is pressed with XTEST and the time taken from the press to the first repaint of the gallery's grid:
the first DAMAGE rectangle of the gallery window that reaches into the band between its search row and its
count row (the search field's own echo and its blinking cursor are above it, the count below). Two cases:

- the first character typed right after the gallery opens: the program started afresh in the folder (its
  list listed, then left idle), the gallery opened with Ctrl+G, and the key pressed as soon as the
  gallery's first screen is painted and its grid then left alone for 40 ms (it is painted again as the
  window becomes active), well before its idle time has folded the texts for the search;
- characters typed once the gallery has been idle: after the first one, in the same process, the search is
  emptied, a character typed and another, and both erased, each key after the grid was left alone.

With --list-keys, also the main window's list at the same count, the gallery closed: a row clicked, then
Down, Page Down and End three times each a round, each after Home, from the press to the main window's
first repaint.

The folder holds COUNT snacks made from `tastrell-cli new` and `set --name` ("おやつN"): the cli makes one
file for each length of name, and every other file is that file with its name's bytes changed, which is
checked (two names of the same length must give files that differ in the name's bytes alone, and the cli
must read back a sample of the names).

Needs an X server with XTEST and DAMAGE in DISPLAY (Xvfb has both), python3-xlib and xdotool.

usage: probe_typing.py --tastrell build/tastrell --cli build/tastrell-cli [--count 50000] [--rounds 7]
       [--list-keys]"""
import argparse
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from Xlib import X, Xatom, error
from Xlib.ext import damage

from probe_keys import PATIENCE, Probe, describe, find_window, run

BUDGET = 16.0  # ms: a frame
QUIET = 0.3  # seconds without a repaint of the grid before it counts as idle
OPENED = 0.04  # seconds without a repaint of the grid after its first screen before it counts as open
ROW = 45  # pixels at the top (search row) and at the bottom (count row) of the gallery that are not its grid
IDLE_KEYS = ["BackSpace", "1", "2", "BackSpace", "BackSpace"]  # after the first character, "5"
LIST_KEYS = ["Down", "Page_Down", "End"]  # in the main window's list, each after Home
LIST_ROW = (20 + 59, 64 + 37 + 9)  # the list's third row in the main window, client coordinates
LIST_PRESSES = 3  # each list key, a round


def named(cli, folder, name):
    """The bytes of a new snack named NAME, made by the cli."""
    path = folder / "made-by-cli.pac"
    run(cli, "new", path)
    run(cli, "set", "--name", name, path)
    data = path.read_bytes()
    path.unlink()
    return data


def make_snacks(cli, folder, count):
    """COUNT snacks named "おやつN", one made by the cli for each length of name, the others from those."""
    folder.mkdir()
    names = [f"おやつ{i}" for i in range(count)]
    templates = {}
    for name in names:
        encoded = name.encode("cp932")
        if len(encoded) in templates:
            continue
        other = name[:-1] + ("2" if name[-1] != "2" else "3")
        a, b = named(cli, folder, name), named(cli, folder, other)
        at = a.find(encoded)
        differ = [k for k in range(min(len(a), len(b))) if a[k] != b[k]]
        if at < 0 or len(a) != len(b) or not differ or differ[0] < at or differ[-1] >= at + len(encoded):
            raise SystemExit("the cli's files of two names of one length differ outside the name")
        templates[len(encoded)] = (a, at)
    for i, name in enumerate(names):
        encoded = name.encode("cp932")
        data, at = templates[len(encoded)]
        (folder / f"snack{i:05d}.pac").write_bytes(data[:at] + encoded + data[at + len(encoded):])
    sample = [0, count // 2, count - 1]
    shown = json.loads(run(cli, "info", "--json", *[folder / f"snack{i:05d}.pac" for i in sample]).stdout)
    if [s["name"] for s in shown] != [names[i] for i in sample]:
        raise SystemExit(f"the cli reads other names: {[s['name'] for s in shown]}")


class GridProbe(Probe):
    """Repaints of windows as rectangles, and the top-level windows the X server maps."""

    def __init__(self):
        super().__init__()
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.raw = {}
        self.heights = {}
        self.net_wm_name = self.d.intern_atom("_NET_WM_NAME")
        self.utf8 = self.d.intern_atom("UTF8_STRING")

    def watch_raw(self, wid):
        window = self.d.create_resource_object("window", wid)
        self.raw[wid] = window.damage_create(damage.DamageReportRawRectangles)
        self.d.flush()

    def forget(self, wid):
        damage_id = self.raw.pop(wid, None)
        if damage_id is not None:
            self.d.damage_destroy(damage_id)
            self.d.flush()

    def events(self, timeout):
        """(kind, window id, rectangle or None, perf_counter seconds when read) of the events within
        TIMEOUT seconds: "damage", "create", "map"; an empty list after the timeout."""
        if not self.d.pending_events():
            ready, _, _ = select.select([self.d.fileno()], [], [], max(timeout, 0))
            if not ready:
                return []
        now = time.perf_counter()
        seen = []
        while self.d.pending_events():
            event = self.d.next_event()
            if event.type == self.d.extension_event.DamageNotify:
                a = event.area
                seen.append(("damage", event.drawable.id, (a.x, a.y, a.width, a.height), now))
            elif event.type == X.CreateNotify:
                seen.append(("create", event.window.id, None, now))
            elif event.type == X.MapNotify:
                seen.append(("map", event.window.id, None, now))
        return seen

    def title(self, wid):
        """WID's title, "" for a window gone."""
        window = self.d.create_resource_object("window", wid)
        try:
            prop = window.get_full_property(self.net_wm_name, self.utf8)
            if prop is None:
                prop = window.get_full_property(Xatom.WM_NAME, Xatom.STRING)
        except error.XError:
            return ""
        value = prop.value if prop else b""
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def take_height(self, wid):
        self.heights[wid] = self.d.create_resource_object("window", wid).get_geometry().height

    def in_grid(self, wid, rect):
        x, y, w, h = rect
        return w > 0 and h > 0 and y < self.heights[wid] - ROW and y + h > ROW

    def grid_repaint(self, wid, deadline):
        """Seconds (perf_counter) of WID's next repaint of its grid, None at the deadline."""
        while time.monotonic() < deadline:
            for kind, window, rect, when in self.events(deadline - time.monotonic()):
                if kind == "damage" and window == wid and self.in_grid(wid, rect):
                    return when
        return None

    def grid_settle(self, wid):
        """Waits until WID's grid has not been repainted for QUIET seconds."""
        deadline = time.monotonic() + PATIENCE
        while self.grid_repaint(wid, time.monotonic() + QUIET) is not None:
            if time.monotonic() > deadline:
                raise SystemExit(f"the grid of window {wid:#x} never became idle")

    def drain(self):
        while self.events(0):
            pass

    def press_to_grid(self, wid, modifiers, name):
        """Milliseconds from the press of NAME to the next repaint of WID's grid."""
        self.focus(wid)
        self.drain()
        start = time.perf_counter()
        self.key(modifiers, name)
        self.d.flush()
        painted = self.grid_repaint(wid, time.monotonic() + PATIENCE)
        if painted is None:
            raise SystemExit(f"the grid did not repaint after {name}")
        return (painted - start) * 1000.0


def round_trip(probe, options, folder, env, control=False):
    """One program started afresh: the first character right after the gallery opens, then the idle
    keys, and with --list-keys the list's keys in the main window. Their times in ms, and whether the grid
    repainted of itself after a settled screen. With CONTROL, no key at all: whether the grid repainted of
    itself within 0.2 s of the first screen."""
    program = subprocess.Popen([str(options.tastrell.resolve())], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main_window = find_window(["--pid", str(program.pid)])
        probe.watch(main_window)
        probe.settle(main_window)
        probe.drain()
        created = []
        gallery = None
        painted = []  # the gallery's repaints seen with its mapping
        for _ in range(10):
            if not probe.focus(find_window(["--pid", str(program.pid)])):
                time.sleep(0.2)
                continue
            probe.key(["Control_L"], "g")
            probe.d.flush()
            # Every window made now is watched from its making, so that the gallery's first paint is seen.
            deadline = time.monotonic() + 5.0
            while gallery is None and time.monotonic() < deadline:
                for kind, window, rect, _ in probe.events(deadline - time.monotonic()):
                    if kind == "create":
                        probe.watch_raw(window)
                        created.append(window)
                    elif kind == "map" and window in probe.raw and probe.title(window) == "ギャラリー":
                        gallery = window
                    elif kind == "damage" and window == gallery:
                        painted.append(rect)
            if gallery is not None:
                break
        if gallery is None:
            raise SystemExit("Ctrl+G did not open the gallery")
        for window in created:
            if window != gallery:
                probe.forget(window)
        probe.take_height(gallery)
        # Its first screen painted, and painted again as the window becomes active (the active window's
        # colours), until the grid is left alone for OPENED seconds: then at once the first character.
        if not any(probe.in_grid(gallery, rect) for rect in painted) and \
                probe.grid_repaint(gallery, time.monotonic() + PATIENCE) is None:
            raise SystemExit("the gallery did not paint its first screen")
        while probe.grid_repaint(gallery, time.monotonic() + OPENED) is not None:
            pass
        if control:
            return probe.grid_repaint(gallery, time.monotonic() + 0.2) is not None, None, None, None
        first = probe.press_to_grid(gallery, [], "5")
        probe.grid_settle(gallery)
        idle = []
        for name in IDLE_KEYS:
            probe.grid_settle(gallery)
            idle.append(probe.press_to_grid(gallery, [], name))
        # Control: left alone after a settled screen, the grid is not repainted of itself.
        probe.grid_settle(gallery)
        spontaneous = probe.grid_repaint(gallery, time.monotonic() + 1.0) is not None
        probe.forget(gallery)
        # The main window's list, the gallery closed (Escape empties its search, then closes it): a row
        # clicked (the list takes the keys), then each key after Home, to the main window's first repaint.
        listed = {}
        if options.list_keys:
            for _ in range(2):
                probe.focus(gallery)
                probe.key([], "Escape")
                probe.d.flush()
            probe.d.sync()
            deadline = time.monotonic() + PATIENCE
            while subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^ギャラリー$"],
                                 capture_output=True, text=True).stdout.strip():
                if time.monotonic() > deadline:
                    raise SystemExit("Escape did not close the gallery")
                time.sleep(0.05)
            main_window = find_window(["--pid", str(program.pid)])
            probe.watch(main_window)
            probe.focus(main_window)
            run("xdotool", "mousemove", "--window", main_window, *LIST_ROW, "click", 1)
            probe.settle(main_window)
            for _ in range(LIST_PRESSES):
                for name in LIST_KEYS:
                    listed.setdefault(name, []).append(probe.press(main_window, ([], "Home"), ([], name))[0])
        return first, idle, spontaneous, listed
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tastrell", required=True, type=Path)
    parser.add_argument("--cli", required=True, type=Path)
    parser.add_argument("--count", type=int, default=50000)
    parser.add_argument("--rounds", type=int, default=7, help="programs started afresh, each one first "
                        f"character and {len(IDLE_KEYS)} idle keys")
    parser.add_argument("--controls", type=int, default=2, help="programs started afresh whose gallery is "
                        "left alone after its first screen, to see that nothing else repaints the grid then")
    parser.add_argument("--im-module", help="QT_IM_MODULE for the program (unset: Qt's own choice, on a bare X "
                        "server its compose input context); \"none\" for no input context at all")
    parser.add_argument("--list-keys", action="store_true", help="also time Down, Page Down and End in the "
                        f"main window's list, {LIST_PRESSES} times each a round, after the gallery is closed")
    parser.add_argument("--folder", type=Path, help="a folder of snacks made by an earlier run (--keep)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder and print its path")
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        raise SystemExit("DISPLAY is not set")
    if not shutil.which("xdotool"):
        raise SystemExit("xdotool is missing")

    top = Path(tempfile.mkdtemp(prefix="probe-typing-"))
    try:
        folder = options.folder
        if folder is None:
            folder = top / "snacks"
            made = time.monotonic()
            make_snacks(options.cli.resolve(), folder, options.count)
            print(f"made {options.count} snacks in {time.monotonic() - made:.1f} s", file=sys.stderr)
        count = len(list(folder.glob("*.pac")))
        home = top / "home"
        home.mkdir()
        env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                   XDG_CACHE_HOME=str(home / ".cache"), QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("QT_IM_MODULE", None)
        if options.im_module:
            env["QT_IM_MODULE"] = options.im_module
        probe = GridProbe()
        load_before = Path("/proc/loadavg").read_text().split()[:3]
        firsts, idles, spontaneous = [], [], 0
        list_keys = {name: [] for name in LIST_KEYS}
        for _ in range(options.rounds):
            first, idle, moved, listed = round_trip(probe, options, folder, env)
            firsts.append(first)
            idles.extend(idle)
            spontaneous += moved
            for name, times in listed.items():
                list_keys[name].extend(times)
        repainted = sum(round_trip(probe, options, folder, env, control=True)[0] for _ in range(options.controls))
        load_after = Path("/proc/loadavg").read_text().split()[:3]
        print(f"{count} snacks, {options.rounds} programs started afresh, QT_IM_MODULE "
              f"{options.im_module or '(unset)'}, load {' '.join(load_before)} -> {' '.join(load_after)}")
        print("key press to the first repaint of the gallery's grid:")
        print(f"  first character right after opening  {describe(firsts)}")
        print(f"  typed or erased once idle             {describe(idles)}")
        if options.list_keys:
            print("key press to the main window's first repaint, in its list (after Home):")
            for name in LIST_KEYS:
                print(f"  {name:9s} {describe(list_keys[name])}")
        for title, values in [("first character", firsts), ("once idle", idles)] + \
                ([(f"list {name}", list_keys[name]) for name in LIST_KEYS] if options.list_keys else []):
            over = sum(v > BUDGET for v in values)
            print(f"ratio {title}: median ÷ {BUDGET:g} ms = {statistics.median(values) / BUDGET:.2f}, "
                  f"slowest ÷ {BUDGET:g} ms = {max(values) / BUDGET:.2f}, {over} of {len(values)} over")
        print(f"control: the grid repainted of itself within 1 s of a settled screen in {spontaneous} of "
              f"{options.rounds} programs, within 0.2 s of the first screen with no key in {repainted} of "
              f"{options.controls}")
    finally:
        if options.keep:
            print(f"kept {top}", file=sys.stderr)
        else:
            shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
