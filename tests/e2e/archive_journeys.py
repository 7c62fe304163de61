#!/usr/bin/python3
"""End-to-end journeys of a snack archive opened in the built program, in a real X server driven with
xdotool: the LZH of tests/data (made by jLHA, names in Shift-JIS) given on the command line, an entry
found in the gallery by its name, edited, 更新 refused, and the entry saved into the folder with
別名保存. Each journey checks the bytes of the files on disk. A failing journey leaves a screenshot of
the screen in the artifacts folder.

usage: archive_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402

DATA = Path(__file__).resolve().parent.parent / "data"
MAIN_NAME_LABEL = (110, 16)  # "ファイル名": a click there focuses the window and nothing else


class ArchiveJourneys(journey.Journey):
    """The program started with -r (its settings left as they are) on an archive in the snack folder."""

    screen = (1280, 1024)

    def setUp(self):
        super().setUp()
        self.archive = self.folder / "snacks.lzh"
        self.archive.write_bytes((DATA / "snacks.lzh").read_bytes())
        self.original = self.archive.read_bytes()

    @screenshot_on_failure
    def test_edit_entry_and_save_as(self):
        program, w = self.start("-r", str(self.archive))
        # The gallery lists the archive's entries; hiragana finds the katakana name of the entry in the
        # archive's sub-folder, and Return opens it in the main window.
        self.desktop.click(w, *MAIN_NAME_LABEL)
        self.desktop.key("ctrl+g")
        gallery = self.desktop.wait_window("^ギャラリー$")
        self.desktop.move(gallery, 0, 400)
        self.desktop.settle(gallery)
        if journey.ARTIFACTS:
            journey.ARTIFACTS.mkdir(parents=True, exist_ok=True)
            self.desktop.screenshot(journey.ARTIFACTS / "archive_gallery.png")
        self.desktop.type("ぷりん")
        self.desktop.key("Return")
        self.desktop.settle(w)
        self.type_calories(w, "555")

        # 更新 would write into the archive: refused, the archive as it was.
        self.desktop.click(w, *MAIN["Button1"])
        self.assertIsNotNone(self.desktop.wait_window("^読み取り専用$"))
        self.desktop.key("Return")
        self.desktop.wait_window("^読み取り専用$", gone=True)
        self.assertEqual(self.archive.read_bytes(), self.original)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["snacks.lzh"])

        # 別名保存 offers the entry's own name in the archive's folder.
        self.desktop.click(w, *MAIN["Button2"])
        self.desktop.wait_window("^おやつﾌｧｲﾙを保存する$")
        self.desktop.key("Return")
        self.desktop.wait_window("^おやつﾌｧｲﾙを保存する$", gone=True)
        self.desktop.settle(w)
        saved = self.read("プリン.pac")
        self.assertEqual(snackfiles.name_of(saved), "プリン")
        self.assertEqual(snackfiles.calories_of(saved), 555)
        self.assertEqual(self.archive.read_bytes(), self.original)
        if journey.ARTIFACTS:
            self.desktop.screenshot(journey.ARTIFACTS / "archive_saved.png")


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
