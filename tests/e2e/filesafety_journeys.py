#!/usr/bin/python3
"""End-to-end journeys of two writers and one file: the real program in a real X server saves a snack
file that another program (an editor saving through a new file renamed over it, tastrell-cli set)
changed after the window opened it. The window asks first; its default answer writes nothing. Each
journey checks the files byte for byte; a failing journey leaves a screenshot in the artifacts folder.

usage: filesafety_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]
(TASTRELL_CLI names the built tastrell-cli.)"""
import functools
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import snackfiles  # noqa: E402
from desktop import Desktop, Program, tools_present  # noqa: E402

BINARY = None
ARTIFACTS = None

# Designed places, in client coordinates of the main window: the centre of each control.
ROW = lambda r: (20 + 59, 64 + [0, 18, 37, 55, 74, 92, 111, 129][r] + 9)  # noqa: E731
EDIT3B = (417, 57)  # calories
BUTTON1 = (206, 242)  # 更新


def screenshot_on_failure(test):
    @functools.wraps(test)
    def run(self):
        try:
            test(self)
        except BaseException:
            ARTIFACTS.mkdir(parents=True, exist_ok=True)
            self.desktop.screenshot(ARTIFACTS / f"{test.__name__}.png")
            raise
    return run


class FileSafetyJourneys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = Path(self.tmp.name)
        self.folder = root / "snacks"
        self.config = root / "config"
        self.folder.mkdir()
        self.config.mkdir()
        self.programs = []

    def tearDown(self):
        codes = [p.stop() for p in self.programs]
        self.tmp.cleanup()
        self.assertEqual(codes, [0] * len(codes))

    def start(self):
        program = Program(self.desktop, BINARY, self.folder, self.config, ())
        self.programs.append(program)
        window = program.main_window()
        self.desktop.wait_window("^あばうと$", gone=True)
        return window

    def open_and_type_calories(self, w, text):
        """Opens a.pac (the first file of the list) and types text over its calories."""
        self.desktop.click(w, *ROW(1))
        self.desktop.click(w, *EDIT3B)
        self.desktop.key("ctrl+a")
        self.desktop.type(text)

    def update_and_wait_for_question(self, w):
        self.desktop.click(w, *BUTTON1)
        box = self.desktop.wait_window("^確認$")
        self.assertIsNotNone(box)
        return box

    def another_editor_saves(self, data):
        """Another program saves a.pac as editors do: a new file, renamed over the old one."""
        temp = self.folder / ".a.pac.swp"
        temp.write_bytes(data)
        os.rename(temp, self.folder / "a.pac")

    def listing(self):
        return sorted(p.name for p in self.folder.iterdir())

    @screenshot_on_failure
    def test_default_answer_keeps_the_other_programs_save(self):
        original = snackfiles.snack("あめ", calories=10)
        (self.folder / "a.pac").write_bytes(original)
        w = self.start()
        self.open_and_type_calories(w, "77")
        theirs = snackfiles.snack("zzz", calories=555)
        self.another_editor_saves(theirs)
        self.update_and_wait_for_question(w)
        # Enter takes the default answer, いいえ: nothing is written.
        self.desktop.key("Return")
        self.desktop.wait_window("^確認$", gone=True)
        self.desktop.settle(w)
        self.assertEqual((self.folder / "a.pac").read_bytes(), theirs)
        self.assertEqual(self.listing(), ["a.pac"])
        # The document stayed open and modified: "更新" asks again, and はい writes it over.
        self.update_and_wait_for_question(w)
        self.desktop.key("alt+y")
        self.desktop.wait_window("^確認$", gone=True)
        self.desktop.settle(w)
        data = (self.folder / "a.pac").read_bytes()
        self.assertEqual(snackfiles.name_of(data), "あめ")
        self.assertEqual(snackfiles.calories_of(data), 77)
        self.assertEqual(data[snackfiles.HEADER_SIZE:], original[snackfiles.HEADER_SIZE:])
        changed = {i for i in range(snackfiles.HEADER_SIZE) if data[i] != original[i]}
        self.assertTrue(changed <= set(range(885, 889)), sorted(changed))
        self.assertEqual(self.listing(), ["a.pac"])

    @screenshot_on_failure
    def test_command_line_set_while_the_window_has_the_file_open(self):
        cli = os.environ.get("TASTRELL_CLI")
        if not cli:
            self.skipTest("TASTRELL_CLI is not set")
        original = snackfiles.snack("あめ", calories=10)
        (self.folder / "a.pac").write_bytes(original)
        w = self.start()
        self.open_and_type_calories(w, "77")
        done = subprocess.run([cli, "set", "a.pac", "--name", "BBB"], cwd=self.folder, capture_output=True,
                              env=dict(os.environ, HOME=str(self.config)))
        self.assertEqual(done.returncode, 0, done.stderr)
        after_set = (self.folder / "a.pac").read_bytes()
        self.assertEqual(snackfiles.name_of(after_set), "BBB")
        self.update_and_wait_for_question(w)
        self.desktop.key("Return")
        self.desktop.wait_window("^確認$", gone=True)
        self.desktop.settle(w)
        self.assertEqual((self.folder / "a.pac").read_bytes(), after_set)
        self.assertEqual(snackfiles.calories_of(after_set), 10)
        # The edit is still there: closing the window asks to save it; いいえ leaves the file as set made it.
        self.desktop.close_window(w)
        self.assertIsNotNone(self.desktop.wait_window("^確認$"))
        self.desktop.key("alt+n")
        self.desktop.wait_window("^Tastrell２．０$", gone=True)
        self.assertEqual((self.folder / "a.pac").read_bytes(), after_set)
        self.assertEqual(self.listing(), ["a.pac"])


def main():
    global BINARY, ARTIFACTS
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    BINARY = str(Path(sys.argv[1]).resolve())
    ARTIFACTS = Path(sys.argv[2]).resolve()
    if not tools_present():
        print("Xvfb, xdotool or ImageMagick missing")
        return 1
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)


if __name__ == "__main__":
    sys.exit(main())
