#!/usr/bin/python3
"""End-to-end journeys of two writers and one file: the real program in a real X server saves a snack
file that another program (an editor saving through a new file renamed over it, tastrell-cli set)
changed after the window opened it. The window asks first; its default answer writes nothing. A save
keeps a user's files named like the program's temporary files. Each journey checks the files byte for
byte; a failing journey leaves a screenshot in the artifacts folder.

usage: filesafety_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]
(TASTRELL_CLI names the built tastrell-cli.)"""
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402


class FileSafetyJourneys(journey.Journey):
    def open_and_type_calories(self, w, text):
        """Opens a.pac (the first file of the list) and types text over its calories."""
        self.desktop.click(w, *MAIN["row"](1))
        self.type_calories(w, text)

    def update_and_wait_for_question(self, w):
        self.desktop.click(w, *MAIN["Button1"])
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
        _, w = self.start()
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
        _, w = self.start()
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

    @screenshot_on_failure
    def test_update_keeps_a_users_files_named_like_temporaries(self):
        # A user's own files and folders whose names look like the program's temporary files, beside
        # the file "更新" saves: every one of them stays byte for byte.
        theirs = {
            ".tastrell-backup/a.pac": snackfiles.snack("いち", calories=1),
            ".tastrell-backup/b.pac": snackfiles.snack("に", calories=2),
            ".tastrell-backup/c.pac": snackfiles.snack("さん", calories=3),
            ".tastrell-Draft1": b"notes\n",
            ".tastrell-Photos/cat.png": b"\x89PNG not really",
        }
        for name, data in theirs.items():
            (self.folder / name).parent.mkdir(exist_ok=True)
            (self.folder / name).write_bytes(data)
        (self.folder / "a.pac").write_bytes(snackfiles.snack("あめ", calories=10))
        _, w = self.start()
        self.open_and_type_calories(w, "77")
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.wait_until(lambda: snackfiles.calories_of((self.folder / "a.pac").read_bytes()) == 77,
                                "a.pac saved")
        self.desktop.settle(w)
        for name, data in theirs.items():
            self.assertEqual((self.folder / name).read_bytes(), data, name)
        self.assertEqual(self.listing(), [".tastrell-Draft1", ".tastrell-Photos", ".tastrell-backup", "a.pac"])
        self.assertEqual(sorted(p.name for p in (self.folder / ".tastrell-backup").iterdir()),
                         ["a.pac", "b.pac", "c.pac"])


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
