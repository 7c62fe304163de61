#!/usr/bin/python3
"""Journeys through the desktop's own clients, with the program installed into a staging folder:
thumbnails asked of tumbler (the thumbnail service of Xfce and others) over a private session bus, and
a snack file opened as the desktop entry runs the program for it.

usage: desktop_journeys.py CMAKE BUILD_DIR ARTIFACTS_DIR [unittest arguments]"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from desktop import tools_present  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402

CMAKE = BUILD = None
STAGE = None  # the staging folder the build is installed into, once for all journeys
TUMBLER_SERVICE = Path("/usr/share/dbus-1/services/org.xfce.Tumbler.Thumbnailer1.service")


def setUpModule():
    global STAGE
    STAGE = tempfile.TemporaryDirectory()
    env = dict(os.environ, DESTDIR=STAGE.name)
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", "/usr"], env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["update-mime-database", f"{STAGE.name}/usr/share/mime"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tearDownModule():
    STAGE.cleanup()


def uri(path):
    return "file://" + urllib.parse.quote(str(path))


class Tumbler(unittest.TestCase):
    """tumbler, as Thunar asks it: a Queue call on org.freedesktop.thumbnails.Thumbnailer1, answered by
    Ready or Error signals and a Finished signal, the thumbnails in the user's thumbnail cache."""

    def setUp(self):
        missing = [t for t in ("dbus-daemon", "dbus-monitor", "gdbus") if not shutil.which(t)]
        if missing or not TUMBLER_SERVICE.exists():
            self.skipTest("tumbler or the D-Bus tools are not installed (scripts/setup.sh installs them): "
                          + ", ".join(missing or [str(TUMBLER_SERVICE)]))
        self.tmp = tempfile.TemporaryDirectory()
        root = Path(self.tmp.name)
        share = f"{STAGE.name}/usr/share"
        self.env = dict(os.environ, HOME=str(root / "home"), XDG_CACHE_HOME=str(root / "cache"),
                        XDG_CONFIG_HOME=str(root / "config"), XDG_DATA_HOME=str(root / "data"),
                        XDG_DATA_DIRS=f"{share}:/usr/share",
                        PATH=f"{STAGE.name}/usr/bin:{os.environ.get('PATH', '/usr/bin:/bin')}")
        for key in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self.files = root / "files"
        self.files.mkdir()
        # A session bus of the journey's own: tumbler is started on it by D-Bus activation, with the
        # environment above, and ends with it.
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.signals = root / "signals.txt"
        with open(self.signals, "w") as out:
            # tumbler sends its signals to the caller alone: a monitor sees them on their way.
            self.monitor = subprocess.Popen(
                ["dbus-monitor", "--session", "type='signal',interface='org.freedesktop.thumbnails.Thumbnailer1'"],
                env=self.env, stdout=out, stderr=subprocess.DEVNULL)

    def tearDown(self):
        for process in (self.monitor, self.bus):
            process.terminate()
            process.wait(10)
        self.bus.stdout.close()
        self.tmp.cleanup()

    def queue(self, paths):
        """Asks tumbler for normal (128 pixel) thumbnails of paths; its signals for the request, as
        (member, [strings]) in order, once it has finished."""
        uris = "[" + ",".join(f"'{uri(p)}'" for p in paths) + "]"
        types = "[" + ",".join("'application/x-postpet-snack'" for _ in paths) + "]"
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.thumbnails.Thumbnailer1",
                              "--object-path", "/org/freedesktop/thumbnails/Thumbnailer1", "--method",
                              "org.freedesktop.thumbnails.Thumbnailer1.Queue", uris, types, "normal", "default",
                              "uint32 0"], env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        handle = re.search(r"uint32 (\d+)", out.stdout).group(1)
        # tumbler loads all its plugins before it answers; on a loaded machine that takes a while.
        deadline = time.monotonic() + 180
        while time.monotonic() < deadline:
            signals = self.read_signals(handle)
            if any(member == "Finished" for member, _ in signals):
                return signals
            time.sleep(0.5)
        self.fail(f"tumbler did not finish: {self.signals.read_text()}")

    def read_signals(self, handle):
        signals = []
        for block in self.signals.read_text().split("signal time=")[1:]:
            member = re.search(r"member=(\w+)", block)
            numbers = re.findall(r"uint32 (\d+)", block)
            if member and numbers and numbers[0] == handle:
                signals.append((member.group(1), re.findall(r'string "([^"]*)"', block)))
        return signals

    def test_thumbnails(self):
        snack = self.files / "cake.pac"
        snack.write_bytes(snackfiles.snack("ケーキ", colour_index=35))
        renamed = self.files / "x.bin"
        renamed.write_bytes(snackfiles.snack("ばつ", colour_index=180))
        broken = self.files / "broken.pac"
        broken.write_bytes(snackfiles.snack("こわれ")[:snackfiles.HEADER_SIZE + 100])
        signals = self.queue([snack, renamed, broken])

        ready = [u for member, strings in signals if member == "Ready" for u in strings]
        errors = [strings for member, strings in signals if member == "Error"]
        self.assertEqual(sorted(ready), sorted([uri(snack), uri(renamed)]), signals)
        self.assertEqual([e[0] for e in errors], [uri(broken)], signals)

        from PIL import Image
        table = snackfiles.halftone()
        for path, colour in ((snack, table[35]), (renamed, table[180])):
            name = hashlib.md5(uri(path).encode()).hexdigest() + ".png"
            thumbnail = Path(self.env["XDG_CACHE_HOME"]) / "thumbnails" / "normal" / name
            with Image.open(thumbnail) as image:
                image = image.convert("RGBA")
                self.assertEqual(image.size, (128, 128))
                # The picture's coloured square, enlarged without smoothing, on a transparent ground.
                self.assertEqual(image.getpixel((64, 64)), (*colour, 255))
                self.assertEqual(image.getpixel((4, 4))[3], 0)
        self.assertFalse((Path(self.env["XDG_CACHE_HOME"]) / "thumbnails" / "normal" /
                          (hashlib.md5(uri(broken).encode()).hexdigest() + ".png")).exists())


class OpenWith(journey.Journey):
    """The program started as its desktop entry starts it for a file that a file manager's "Open with"
    hands over."""

    @classmethod
    def cannot_run(cls):
        return None if tools_present() else "Xvfb, xdotool or ImageMagick missing"

    def setUp(self):
        super().setUp()
        self.data = Path(self.tmp.name) / "data"

    def open_with(self, path):
        """Runs the installed desktop entry's command line for path, from the home folder."""
        entry = Path(f"{STAGE.name}/usr/share/applications/tastrell.desktop").read_text()
        command = re.search(r"^Exec=(.*)$", entry, re.M).group(1).split()
        self.assertEqual(command[-1], "%f")
        binary = f"{STAGE.name}/usr/bin/{command[0]}"
        _, window = self.start(*command[1:-1], str(path), binary=binary, cwd=self.config,
                               env={"XDG_DATA_HOME": str(self.data)})
        return window

    @screenshot_on_failure
    def test_file_not_named_pac(self):
        (self.folder / "a.pac").write_bytes(snackfiles.snack("あめ", calories=1))
        renamed = self.folder / "x.bin"
        renamed.write_bytes(snackfiles.snack("ばつ", calories=5))
        w = self.open_with(renamed)
        journey.ARTIFACTS.mkdir(parents=True, exist_ok=True)
        self.desktop.screenshot(journey.ARTIFACTS / "open_with_x_bin.png")
        # The file is the open document: "更新" writes it back, under its own name.
        self.type_calories(w, "321")
        self.desktop.click(w, *MAIN["Button1"])
        deadline = time.monotonic() + 30
        while snackfiles.calories_of(renamed.read_bytes()) != 321 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(snackfiles.calories_of(renamed.read_bytes()), 321)
        self.assertEqual(snackfiles.calories_of((self.folder / "a.pac").read_bytes()), 1)
        self.assertEqual(sorted(os.listdir(self.folder)), ["a.pac", "x.bin"])
        # On the desktop's list of recently used files, for the file choosers and launchers.
        recent = (self.data / "recently-used.xbel").read_text()
        self.assertIn(f'href="{uri(renamed)}"', recent)
        self.assertIn('name="tastrell"', recent)


def main():
    global CMAKE, BUILD
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    CMAKE, BUILD = sys.argv[1], str(Path(sys.argv[2]).resolve())
    return journey.run(sys.argv[3], sys.argv[4:])


if __name__ == "__main__":
    sys.exit(main())
