#!/usr/bin/python3
"""Journeys through the picture editor's tools in the real program, under Xvfb, driven with synthetic
mouse and key events at the controls' places; each journey reads the snack file's pictures back.

usage: editor_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import os
import sys
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import BLACK, MAIN, PICTURE, WHITE, screenshot_on_failure  # noqa: E402

# The row of small buttons under the canvas: the centre of each.
TOOLS = {
    "ToolFill": (16, 217),
    "ToolRectangle": (56, 217),
    "ButtonMirrorVertical": (102, 217),
}


class EditorJourneys(journey.Journey):
    def open_editor(self, name):
        self.put("a.pac", snackfiles.snack(name))
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.desktop.click(w, *MAIN["Button8"])
        return w, self.desktop.wait_window("^おやつの絵$")

    def ok_and_update(self, w, editor):
        self.desktop.click(editor, *PICTURE["ButtonOk"])
        self.desktop.wait_window("^おやつの絵$", gone=True)
        self.desktop.click(w, *MAIN["Button1"])  # 更新
        self.desktop.settle(w)
        return snackfiles.pictures_of(self.read("a.pac"))

    @screenshot_on_failure
    def test_symmetric_snack(self):
        # The snack's picture: a coloured square on a transparent ground, itself symmetric. Left and right
        # mirrored, the pencil draws a white stroke, the fill makes the ground black, the rectangle tool
        # draws a white frame: each once by hand, each twice in the picture.
        original = snackfiles.snack("あめ")
        w, editor = self.open_editor("あめ")
        self.desktop.click(editor, *TOOLS["ButtonMirrorVertical"])
        self.desktop.drag(editor, [PICTURE["cell"](1, 1), PICTURE["cell"](2, 1), PICTURE["cell"](3, 1)])
        self.desktop.key("g")
        self.desktop.click(editor, *PICTURE["cell"](0, 15), button=3)
        self.desktop.click(editor, *TOOLS["ToolRectangle"])
        self.desktop.drag(editor, [PICTURE["cell"](1, 12), PICTURE["cell"](2, 13), PICTURE["cell"](3, 14)])
        picture, mask = self.ok_and_update(w, editor)

        old_picture, _ = snackfiles.pictures_of(original)
        stroke = {(1, 1), (2, 1), (3, 1)}
        frame = {(x, y) for x in range(1, 4) for y in range(12, 15) if (x, y) != (2, 13)}
        square = {(x, y) for x in range(4, 12) for y in range(4, 12)}
        for y in range(16):
            for x in range(16):
                here = (min(x, 15 - x), y)
                self.assertEqual(snackfiles.colour_at(mask, x, y), BLACK, (x, y))  # nothing left transparent
                if here in stroke or here in frame:
                    self.assertEqual(snackfiles.colour_at(picture, x, y), WHITE, (x, y))
                elif (x, y) in square:
                    self.assertEqual(snackfiles.pixel_index(picture, x, y),
                                     snackfiles.pixel_index(old_picture, x, y), (x, y))
                else:
                    self.assertEqual(snackfiles.colour_at(picture, x, y), BLACK, (x, y))
                self.assertEqual(snackfiles.pixel_index(picture, x, y), snackfiles.pixel_index(picture, 15 - x, y))

    def pointer(self, editor, *steps):
        """Drives the pointer over the canvas one X event at a time, waiting for the program after each:
        ("move", cx, cy) warps the pointer to the centre of a cell (one motion sample, nothing between),
        ("down", button) and ("up", button) press and release a button."""
        wx, wy, _, _ = self.desktop.geometry(editor)
        for step in steps:
            if step[0] == "move":
                x, y = PICTURE["cell"](step[1], step[2])
                self.desktop.xdotool("mousemove", "--sync", wx + x, wy + y)
            else:
                self.desktop.xdotool("mousedown" if step[0] == "down" else "mouseup", step[1])
            self.desktop.settle(editor)

    @screenshot_on_failure
    def test_strokes_are_what_the_hand_drew(self):
        # Quick drags, three pointer samples each: with the left button (white) from corner to corner, with
        # the right one (black) down column 13. Then on row 9 the left button is pressed at (2, 9), the
        # right one pressed and released on the way, and the left released at (6, 9).
        original = snackfiles.snack("あめ")
        w, editor = self.open_editor("あめ")
        self.pointer(editor, ("move", 0, 0), ("down", 1), ("move", 7, 7), ("move", 15, 15), ("up", 1))
        self.pointer(editor, ("move", 13, 0), ("down", 3), ("move", 13, 6), ("move", 13, 12), ("up", 3))
        self.pointer(editor, ("move", 2, 9), ("down", 1), ("move", 3, 9), ("down", 3), ("move", 4, 9),
                     ("up", 3), ("move", 6, 9), ("up", 1))
        picture, mask = self.ok_and_update(w, editor)

        old_picture, old_mask = snackfiles.pictures_of(original)
        white = {(k, k) for k in range(16)} | {(x, 9) for x in range(2, 7)}
        black = {(13, y) for y in range(13)}
        for y in range(16):
            for x in range(16):
                if (x, y) in white or (x, y) in black:
                    self.assertEqual(snackfiles.colour_at(picture, x, y), WHITE if (x, y) in white else BLACK,
                                     (x, y))
                    self.assertEqual(snackfiles.colour_at(mask, x, y), BLACK, (x, y))  # opaque
                else:
                    self.assertEqual(snackfiles.pixel_index(picture, x, y),
                                     snackfiles.pixel_index(old_picture, x, y), (x, y))
                    self.assertEqual(snackfiles.pixel_index(mask, x, y), snackfiles.pixel_index(old_mask, x, y),
                                     (x, y))

    @screenshot_on_failure
    def test_drop_takes_only_what_fits(self):
        # A 200 x 200 image is refused as it is dragged in: no box, nothing taken. A 16 x 16 image with
        # transparency is taken as "PNG読込" takes it.
        source = os.environ.get("TASTRELL_DRAGSOURCE")
        if not source:
            self.skipTest("no drag source program (TASTRELL_DRAGSOURCE)")
        from PIL import Image
        images = Path(self.tmp.name) / "images"
        images.mkdir()
        Image.new("RGBA", (200, 200), (255, 0, 0, 255)).save(images / "big.png")
        small = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
        for y in range(16):
            for x in range(8):
                small.putpixel((x, y), (0, 0, 255, 255))
        small.save(images / "small.png")
        original = snackfiles.snack("あめ")
        w, editor = self.open_editor("あめ")

        def url(path):
            return "file://" + urllib.parse.quote_from_bytes(os.fsencode(path))
        self.desktop.drop(source, url(images / "big.png"), editor, *PICTURE["cell"](8, 8))
        self.assertEqual(self.desktop.windows("^Tastrell２．０$"), [w])  # no box came up
        picture, mask = self.ok_and_update(w, editor)
        self.assertEqual(snackfiles.pictures_of(original)[0][54:], picture[54:])

        self.desktop.click(w, *MAIN["Button8"])
        editor = self.desktop.wait_window("^おやつの絵$")
        self.desktop.drop(source, url(images / "small.png"), editor, *PICTURE["cell"](8, 8))
        picture, mask = self.ok_and_update(w, editor)
        for x in (0, 7, 8, 15):
            self.assertEqual(snackfiles.colour_at(picture, x, 3), (0, 0, 255) if x < 8 else BLACK, x)
            self.assertEqual(snackfiles.colour_at(mask, x, 3), BLACK if x < 8 else WHITE, x)


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
