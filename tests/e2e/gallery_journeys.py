#!/usr/bin/python3
"""End-to-end journeys of the gallery "ギャラリー" in the built program, in a real X server driven with
xdotool: opened by its key, searched, and a snack opened from it into the main window, with the
main window's ask-to-save on the way; its size, place, picture size, order and captions kept across a
restart. Each journey checks the bytes of the files on disk. A failing
journey leaves a screenshot of the screen in the artifacts folder.

usage: gallery_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402

# Places in the main window, client coordinates, besides the shared ones (journey.MAIN).
MAIN_NAME_LABEL = (110, 16)  # "ファイル名": a click there focuses the window and nothing else
MAIN_GALLERY = (8 + 86 + 30, 48 + 187 + 6)  # the gallery's button beside "変更"

# The centre of the gallery's picture n of its first line, at its first size (cells 96 pixels wide).
GALLERY_CELL = lambda n: (6 + 1 + 48 + 96 * n, 6 + 26 + 6 + 40)

NAMES = ["ショートケーキ", "おだんご", "せんべい", "クッキー", "ドーナツ", "プリン", "アイス", "ゼリー", "まんじゅう",
         "たいやき", "カステラ", "マカロン"]


# What the gallery keeps in the settings file, and the values a first run writes.
GALLERY_KEYS = ("GalleryLeft", "GalleryTop", "GalleryWidth", "GalleryHeight", "GalleryPictureSize", "GallerySort",
                "GalleryDescending", "GalleryCaption")


class GalleryJourneys(journey.Journey):
    """The program over a folder of twelve snacks, started with -r (its settings left as they are) unless
    a journey is about the settings. It ends on one close request of its main window, the gallery with
    it."""

    screen = (1280, 1024)

    def setUp(self):
        super().setUp()
        for i, name in enumerate(NAMES):
            self.put(f"snack{i:02d}.pac", snackfiles.snack(name, colour_index=(i * 23 + 5) % 215, calories=10 + i))

    def calories(self):
        return {p.name: snackfiles.calories_of(p.read_bytes()) for p in self.folder.iterdir()}

    def open_gallery_by_key(self, w):
        self.desktop.click(w, *MAIN_NAME_LABEL)
        self.desktop.key("ctrl+g")
        gallery = self.desktop.wait_window("^ギャラリー$")
        # Below the main window, so that both can be clicked.
        self.desktop.move(gallery, 0, 400)
        return gallery

    def update_calories(self, w, text):
        """Types calories into the main window's open snack and updates its file."""
        self.type_calories(w, text)
        self.desktop.click(w, *MAIN["Button1"])

    @screenshot_on_failure
    def test_search_and_open(self):
        program, w = self.start("-r")
        self.open_gallery_by_key(w)
        # The search has the focus; hiragana finds the katakana name.
        self.desktop.type("ぷりん")
        self.desktop.key("Return")
        before = self.calories()
        self.update_calories(w, "555")
        after = self.calories()
        self.assertEqual(after["snack05.pac"], 555)
        self.assertEqual({k: v for k, v in after.items() if k != "snack05.pac"},
                         {k: v for k, v in before.items() if k != "snack05.pac"})
        self.assertEqual(snackfiles.name_of(self.read("snack05.pac")), "プリン")

    @screenshot_on_failure
    def test_open_from_gallery_asks_to_save(self):
        program, w = self.start("-r")
        # An edit of snack01, not saved.
        self.desktop.click(w, *MAIN["row"](2))
        self.type_calories(w, "77")
        # The gallery's button, then into its grid (on snack01, the list's entry), to the last picture.
        self.desktop.click(w, *MAIN_GALLERY)
        gallery = self.desktop.wait_window("^ギャラリー$")
        self.desktop.move(gallery, 0, 400)
        self.desktop.key("Down", "End", "Return")
        self.assertIsNotNone(self.desktop.wait_window("^確認$"))
        self.desktop.key("Return")  # はい
        self.desktop.wait_window("^確認$", gone=True)
        self.desktop.settle(w)
        self.assertEqual(self.calories()["snack01.pac"], 77)
        # The last snack is open now: its file takes the next update.
        self.update_calories(w, "88")
        self.assertEqual(self.calories()["snack11.pac"], 88)
        self.assertEqual(self.calories()["snack01.pac"], 77)

    @screenshot_on_failure
    def test_keys_move_as_it_opens(self):
        # A large folder: the gallery opens with the focus in the empty search.
        for i in range(len(NAMES), 160):
            self.put(f"snack{i:03d}.pac", snackfiles.snack(f"おやつ{i}", colour_index=i % 215, calories=i))
        files = sorted(p.name for p in self.folder.iterdir())
        program, w = self.start("-r")
        self.desktop.click(w, *MAIN["row"](1))  # the first file
        # Where each key takes the cursor from the open snack (the first file): as files in their order.
        # Down goes a line of the grid down, past the next picture, whatever the line's length.
        steps = [
            ("End", [files[-1]], "41"),
            ("Home", [files[0]], "42"),
            ("Right", [files[1]], "43"),
            ("Down", files[2:16], "44"),
            ("ctrl+End", [files[-1]], "45"),
        ]
        for key, expected, calories in steps:
            self.open_gallery_by_key(w)
            self.desktop.key(key, "Return")
            self.desktop.settle(w)
            before = self.calories()
            self.update_calories(w, calories)
            after = self.calories()
            changed = [k for k in after if after[k] != before[k]]
            self.assertEqual(len(changed), 1, key)
            self.assertIn(changed[0], expected, key)
            # Back to the first file for the next step, wherever the list has scrolled: Home goes to the
            # new snack, the first entry, and Down to the first file after it.
            self.desktop.click(w, *MAIN["row"](0))
            self.desktop.key("Home", "Down")

    @screenshot_on_failure
    def test_click_picks_and_enter_opens(self):
        program, w = self.start("-r")
        self.desktop.click(w, *MAIN["row"](1))  # snack00
        gallery = self.open_gallery_by_key(w)
        # A click on the second picture only picks it; Enter opens it.
        self.desktop.click(gallery, *GALLERY_CELL(1))
        self.update_calories(w, "61")
        self.assertEqual(self.calories()["snack00.pac"], 61)
        self.desktop.click(gallery, *GALLERY_CELL(1))
        self.desktop.key("Return")
        self.desktop.settle(w)
        self.update_calories(w, "62")
        self.assertEqual(self.calories()["snack01.pac"], 62)
        self.assertEqual(self.calories()["snack00.pac"], 61)

    def gallery_settings(self):
        """The gallery's values in the settings file, as texts."""
        lines = (self.config / "Quillby" / "Tastrell２．０.conf").read_text(encoding="utf-8").splitlines()
        values = dict(line.split("=", 1) for line in lines if "=" in line)
        return {key: values.get(key) for key in GALLERY_KEYS}

    @screenshot_on_failure
    def test_layout_kept_across_restart(self):
        program, w = self.start()
        gallery = self.open_gallery_by_key(w)
        self.desktop.xdotool("windowsize", "--sync", gallery, 600, 450)
        self.desktop.move(gallery, 300, 320)
        # From the search: Tab to "種類", Tab to "並べ方", Down to "名前順", Tab to "逆順", Space; Tab to
        # the grid, Tab to "絵の下", Down to "ファイル名"; Ctrl+- twice: 64 to 32 pixels.
        self.desktop.key("Tab", "Tab", "Down", "Tab", "space", "Tab", "Tab", "Down", "ctrl+minus", "ctrl+minus")
        placed = self.desktop.geometry(gallery)
        self.assertEqual(placed, (300, 320, 600, 450))
        self.assertEqual(program.stop(), 0)
        left = {"GalleryLeft": "300", "GalleryTop": "320", "GalleryWidth": "600", "GalleryHeight": "450",
                "GalleryPictureSize": "32", "GallerySort": "1", "GalleryDescending": "1", "GalleryCaption": "1"}
        self.assertEqual(self.gallery_settings(), left)

        # Restarted: the gallery opens where and as it was left, and, closed untouched, writes it back.
        program, w = self.start()
        self.desktop.click(w, *MAIN_NAME_LABEL)
        self.desktop.key("ctrl+g")
        gallery = self.desktop.wait_window("^ギャラリー$")
        self.desktop.settle(gallery)
        self.assertEqual(self.desktop.geometry(gallery), placed)
        journey.ARTIFACTS.mkdir(parents=True, exist_ok=True)
        self.desktop.screenshot(journey.ARTIFACTS / "gallery-restarted.png")
        self.assertEqual(program.stop(), 0)
        self.assertEqual(self.gallery_settings(), left)


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
