#!/usr/bin/python3
"""End-to-end journeys of the snack list while another program changes its folder: files copied in and
removed from a shell while the real program is up in a real X server, then the list's keys and clicks,
each step checked by the file that the next "更新" writes. A failing journey leaves a screenshot of the
screen in the artifacts folder.

usage: list_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402

NAMES = {"a.pac": "あめ", "b.pac": "ぼうろ", "c.pac": "ちょこ"}


class ListJourneys(journey.Journey):
    """The program over a folder holding a, b and c, started with -r (its settings left as they are)."""

    def setUp(self):
        super().setUp()
        for i, (file, name) in enumerate(NAMES.items()):
            self.put(file, snackfiles.snack(name, colour_index=40 + 30 * i, calories=10 + i))

    def calories(self):
        return {p.name: snackfiles.calories_of(p.read_bytes()) for p in self.folder.iterdir()}

    def shell(self, command):
        """Another program: a shell command run in the snack folder."""
        subprocess.run(["sh", "-c", command], cwd=self.folder, check=True)

    def update_calories(self, w, text):
        """Types calories into the open snack and updates its file: which file took them tells which
        snack the list had open."""
        before = self.calories()
        self.type_calories(w, text)
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        after = self.calories()
        changed = [name for name in after if after[name] != before.get(name)]
        self.assertEqual(len(changed), 1, (before, after))
        self.assertEqual(after[changed[0]], int(text))
        return changed[0]

    def back_to_list(self, w, row):
        """Clicks a row: the focus goes back to the list."""
        self.desktop.click(w, *MAIN["row"](row))

    @screenshot_on_failure
    def test_copied_in_then_keys_and_last_row(self):
        program, w = self.start("-r")
        self.back_to_list(w, 1)  # a
        self.shell("cp a.pac aa.pac")
        # Rows: new snack, a, aa, b, c. The last row takes a click.
        self.back_to_list(w, 4)
        self.assertEqual(self.update_calories(w, "41"), "c.pac")
        # Down from a reaches aa, then b.
        self.back_to_list(w, 1)
        self.desktop.key("Down")
        self.assertEqual(self.update_calories(w, "42"), "aa.pac")
        self.back_to_list(w, 2)
        self.desktop.key("Down")
        self.assertEqual(self.update_calories(w, "43"), "b.pac")
        # End goes to the last entry, from anywhere.
        self.back_to_list(w, 0)
        self.desktop.key("End")
        self.assertEqual(self.update_calories(w, "44"), "c.pac")

    @screenshot_on_failure
    def test_removed_then_down(self):
        self.shell("cp a.pac aa.pac")
        program, w = self.start("-r")
        # Rows: new snack, a, aa, b, c; c open, then aa and b go.
        self.back_to_list(w, 4)
        self.shell("rm aa.pac b.pac")
        # The highlight follows c, now the last entry: Down stays on it, Up reaches a.
        self.desktop.key("Down")
        self.assertEqual(self.update_calories(w, "51"), "c.pac")
        self.back_to_list(w, 2)
        self.desktop.key("Up")
        self.assertEqual(self.update_calories(w, "52"), "a.pac")
        # A click below the last entry does nothing.
        self.back_to_list(w, 1)
        self.back_to_list(w, 3)
        self.assertEqual(self.update_calories(w, "53"), "a.pac")
        self.assertEqual(sorted(self.calories()), ["a.pac", "c.pac"])

    @screenshot_on_failure
    def test_open_file_removed_keeps_edits(self):
        program, w = self.start("-r")
        self.back_to_list(w, 2)  # b
        self.type_calories(w, "77")
        self.shell("rm b.pac")
        # Told, once; the edits stay and save under another name.
        box = self.desktop.wait_window("^ファイルがありません$")
        self.assertIsNotNone(box)
        self.desktop.key("Return")
        self.desktop.wait_window("^ファイルがありません$", gone=True)
        self.desktop.click(w, *MAIN["Button2"])
        self.desktop.wait_window("^おやつﾌｧｲﾙを保存する$")
        self.desktop.type("kept")
        self.desktop.key("Return")
        self.desktop.wait_window("^おやつﾌｧｲﾙを保存する$", gone=True)
        self.desktop.settle(w)
        kept = self.read("kept.pac")
        self.assertEqual(snackfiles.name_of(kept), "ぼうろ")
        self.assertEqual(snackfiles.calories_of(kept), 77)
        self.assertFalse((self.folder / "b.pac").exists())

    @screenshot_on_failure
    def test_folder_removed_keeps_the_open_snack(self):
        # Started on the folder, from outside it, so that it can go.
        program = self.launch("-r", str(self.folder), cwd=self.tmp.name)
        w = program.main_window()
        self.desktop.wait_window("^あばうと$", gone=True)
        self.back_to_list(w, 3)  # c
        self.type_calories(w, "66")
        saved = dict((p.name, p.read_bytes()) for p in self.folder.iterdir())
        shutil.rmtree(self.folder)
        box = self.desktop.wait_window("^ファイルがありません$")
        self.assertIsNotNone(box)
        self.desktop.key("Return")
        self.desktop.wait_window("^ファイルがありません$", gone=True)
        self.desktop.settle(w)
        # The folder back with its files: "更新" writes the edits to c.pac again (once the question
        # whether to write over another program's file is answered, where it is asked).
        self.folder.mkdir()
        for name, data in saved.items():
            (self.folder / name).write_bytes(data)
        self.desktop.click(w, *MAIN["Button1"])
        if self.desktop.windows("^確認$"):
            self.desktop.key("alt+y")
            self.desktop.wait_window("^確認$", gone=True)
        self.desktop.settle(w)
        self.assertEqual(snackfiles.calories_of(self.read("c.pac")), 66)
        self.assertEqual(snackfiles.calories_of(self.read("a.pac")), 10)
        # c has its entry again, under the highlight: Up from it reaches b.
        self.back_to_list(w, 3)
        self.desktop.key("Up")
        self.assertEqual(self.update_calories(w, "67"), "b.pac")


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
