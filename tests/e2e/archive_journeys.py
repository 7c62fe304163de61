#!/usr/bin/python3
"""End-to-end journeys of a snack archive opened in the built program, in a real X server driven with
xdotool: the LZH of tests/data (made by jLHA, names in Shift-JIS) given on the command line, an entry
found in the gallery by its name, edited, 更新 refused, and the entry saved into the folder with
別名保存; a folder whose own name is Shift-JIS chosen in the folder chooser and kept across a restart. Each journey checks the bytes of the files on disk. A failing journey leaves a screenshot of
the screen in the artifacts folder.

usage: archive_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402

DATA = Path(__file__).resolve().parent.parent / "data"
MAIN_NAME_LABEL = (110, 16)  # "ファイル名": a click there focuses the window and nothing else
DIR_OK = (46 + 36, 171 + 10)  # the folder chooser's "ＯＫ"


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


class ShiftJisFolderJourneys(journey.Journey):
    """A folder copied raw from a Windows disc, its own name プリン in Shift-JIS bytes, in the snack folder;
    the program started there with its settings written."""

    def setUp(self):
        super().setUp()
        self.purin = bytes(self.folder) + b"/\x83v\x83\x8a\x83\x93"  # プリン in code page 932
        os.mkdir(self.purin)
        for name, snack in ((b"ame.pac", snackfiles.snack("あめ", calories=1)),
                            (b"imo.pac", snackfiles.snack("いも", calories=2))):
            with open(self.purin + b"/" + name, "wb") as f:
                f.write(snack)

    def read_purin(self, name):
        with open(self.purin + b"/" + name, "rb") as f:
            return f.read()

    @screenshot_on_failure
    def test_chosen_and_kept_across_restart(self):
        program, w = self.start()
        # 変更 opens the chooser in the folder the program was started in; its folder list has the keys:
        # Down to プリン, the only sub-folder, and Return enters it.
        self.desktop.click(w, *MAIN["Button5"])
        chooser = self.desktop.wait_window("^おやつﾌｧｲﾙのﾌｫﾙﾀﾞ$")
        self.desktop.settle(chooser)
        self.desktop.key("Down", "Return")
        self.desktop.settle(chooser)
        if journey.ARTIFACTS:
            journey.ARTIFACTS.mkdir(parents=True, exist_ok=True)
            self.desktop.screenshot(journey.ARTIFACTS / "sjis_folder_chooser.png")
        self.desktop.click(chooser, *DIR_OK)
        self.desktop.wait_window("^おやつﾌｧｲﾙのﾌｫﾙﾀﾞ$", gone=True)
        self.desktop.settle(w)

        # The list shows the folder's snacks: row 1 is あめ. The folder field's text, copied and pasted
        # into its name, and 更新 writes it into the file inside the folder: the name decoded.
        self.desktop.click(w, *MAIN["row"](1))
        self.desktop.click(w, *MAIN["ComboBox1"])
        self.desktop.key("ctrl+a", "ctrl+c")
        self.desktop.click(w, *MAIN["Memo1A"])
        self.desktop.key("ctrl+a", "ctrl+v")
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        self.assertEqual(snackfiles.name_of(self.read_purin(b"ame.pac")), str(self.folder) + "/プリン")
        self.assertEqual(program.stop(), 0)
        # The settings keep the folder's bytes, each that is no UTF-8 written as the escape of the
        # character that carries it.
        settings = (self.config / "Quillby" / "Tastrell２．０.conf").read_bytes()
        self.assertIn(b"\nDir0=" + bytes(self.folder) + rb"/\xdd03v\xdd03\xdd0a\xdd03\xdd13" + b"\n", settings)

        # Restarted, the folder heads the history and is listed: row 2 is いも, and an edit of it is
        # written into the folder.
        program, w = self.start()
        if journey.ARTIFACTS:
            self.desktop.screenshot(journey.ARTIFACTS / "sjis_folder_restarted.png")
        self.desktop.click(w, *MAIN["row"](2))
        self.type_calories(w, "77")
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        self.assertEqual(snackfiles.calories_of(self.read_purin(b"imo.pac")), 77)
        self.assertEqual(snackfiles.name_of(self.read_purin(b"imo.pac")), "いも")


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
