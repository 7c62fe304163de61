#!/usr/bin/python3
"""End-to-end journeys of the built program in a real X server, driven with synthetic mouse and key
events at the designed places of the controls. Each journey checks the bytes of the files on disk.
A failing journey leaves a screenshot of the screen in the artifacts folder.

usage: run_e2e.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import configparser
import os
import resource
import shutil
import sys
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import BLACK, MAIN, PICTURE, WHITE, screenshot_on_failure  # noqa: E402


class Journeys(journey.Journey):
    def type_other_folder(self, w):
        """Types a second snack folder into the folder field of window w, as the user does; its path."""
        other = self.folder / "more"
        other.mkdir()
        (other / "x.pac").write_bytes(snackfiles.snack("ばつ"))
        self.desktop.click(w, *MAIN["ComboBox1"])
        self.desktop.key("ctrl+a")
        self.desktop.type(str(other))
        return other

    def click_row_and_answer_yes(self, w, row):
        """Clicks a row of window w, which must ask "変更を保存しますか？", and answers Yes."""
        self.desktop.click(w, *MAIN["row"](row))
        self.assertIsNotNone(self.desktop.wait_window("^確認$"))
        self.desktop.key("Return")
        self.desktop.wait_window("^確認$", gone=True)
        self.desktop.settle(w)

    def settings(self):
        path = self.config / "Quillby" / "Tastrell２．０.conf"
        parser = configparser.ConfigParser()
        if path.exists():
            parser.read(path, encoding="utf-8")
        return parser, path

    @screenshot_on_failure
    def test_start(self):
        self.put("cake.pac", snackfiles.snack("ケーキ"))
        program = self.launch()
        started = time.monotonic()
        splash = self.desktop.wait_window("^あばうと$")
        self.assertIsNotNone(splash)
        program.main_window()
        self.desktop.wait_window("^あばうと$", gone=True)
        self.assertGreater(time.monotonic() - started, 1.5)
        # The new-snack entry is open: the file is untouched and nothing else appeared.
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["cake.pac"])

    @screenshot_on_failure
    def test_edit_and_update(self):
        original = snackfiles.snack("ケーキ", calories=10)
        self.put("a.pac", snackfiles.snack("あめ"))
        self.put("cake.pac", original)
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](2))  # rows: new snack, a.pac, cake.pac
        self.desktop.click(w, *MAIN["Memo1A"])
        self.desktop.key("ctrl+a")
        self.desktop.type("ショート")
        self.type_calories(w, "321")
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        data = self.read("cake.pac")
        self.assertEqual(snackfiles.name_of(data), "ショート")
        self.assertEqual(snackfiles.calories_of(data), 321)
        changed = {i for i in range(snackfiles.HEADER_SIZE) if data[i] != original[i]}
        self.assertTrue(changed <= set(range(32, 288)) | set(range(885, 889)), sorted(changed))
        self.assertEqual(data[snackfiles.HEADER_SIZE:], original[snackfiles.HEADER_SIZE:])

    @screenshot_on_failure
    def test_save_as(self):
        self.put("a.pac", snackfiles.snack("あめ"))
        program, w = self.start()
        self.desktop.click(w, *MAIN["Button2"])
        dialog = self.desktop.wait_window("^おやつﾌｧｲﾙを保存する$")
        self.desktop.type("fresh")
        self.desktop.key("Return")
        self.desktop.wait_window("^おやつﾌｧｲﾙを保存する$", gone=True)
        self.desktop.settle(w)
        data = self.read("fresh.pac")
        self.assertEqual(len(data), 3572)
        self.assertEqual(snackfiles.name_of(data), "<新規おやつ>")
        del dialog

    @screenshot_on_failure
    def test_discard(self):
        for name in ("a.pac", "b.pac", "c.pac"):
            self.put(name, snackfiles.snack(name[0]))
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](2))  # b.pac
        self.desktop.click(w, *MAIN["Button3"])
        self.desktop.wait_window("^確認$")
        self.desktop.key("Return")  # Yes to "本当におやつを捨てますか？"
        self.desktop.settle(w)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["a.pac", "c.pac"])
        # The entry before it is open now: discarding again removes a.pac.
        self.desktop.click(w, *MAIN["Button3"])
        self.desktop.wait_window("^確認$")
        self.desktop.key("Return")
        self.desktop.settle(w)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["c.pac"])

    @screenshot_on_failure
    def test_paint(self):
        self.put("a.pac", snackfiles.snack("あめ"))
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.desktop.click(w, *MAIN["Button8"])
        editor = self.desktop.wait_window("^おやつの絵$")
        # Left button paints white, right button paints black (the swatches' colours at every showing).
        self.desktop.drag(editor, [PICTURE["cell"](0, 0), PICTURE["cell"](1, 0), PICTURE["cell"](2, 0)])
        self.desktop.click(editor, *PICTURE["cell"](5, 5), button=3)
        self.desktop.click(editor, *PICTURE["Button1"])  # 黒→背景
        self.desktop.click(editor, *PICTURE["ButtonOk"])
        self.desktop.wait_window("^おやつの絵$", gone=True)
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        picture, mask = snackfiles.pictures_of(self.read("a.pac"))
        for cx in range(3):
            self.assertEqual(snackfiles.colour_at(picture, cx, 0), WHITE)
            self.assertEqual(snackfiles.colour_at(mask, cx, 0), BLACK)
        # Black pixels became the background: the painted black cell and the old transparent ground.
        self.assertEqual(snackfiles.colour_at(mask, 5, 5), WHITE)
        self.assertEqual(snackfiles.colour_at(mask, 15, 15), WHITE)
        self.assertEqual(snackfiles.colour_at(mask, 8, 8), BLACK)  # the coloured square stays opaque

    @screenshot_on_failure
    def test_undo_stroke(self):
        original = snackfiles.snack("あめ")
        self.put("a.pac", original)
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.desktop.click(w, *MAIN["Button8"])
        editor = self.desktop.wait_window("^おやつの絵$")
        self.desktop.drag(editor, [PICTURE["cell"](0, 0), PICTURE["cell"](1, 0), PICTURE["cell"](2, 0)])
        self.desktop.drag(editor, [PICTURE["cell"](0, 1), PICTURE["cell"](1, 1)])
        self.desktop.key("ctrl+z")
        self.desktop.click(editor, *PICTURE["ButtonOk"])
        self.desktop.wait_window("^おやつの絵$", gone=True)
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        picture, mask = snackfiles.pictures_of(self.read("a.pac"))
        old_picture, old_mask = snackfiles.pictures_of(original)
        first_stroke = {(0, 0), (1, 0), (2, 0)}
        for y in range(16):
            for x in range(16):
                if (x, y) in first_stroke:
                    self.assertEqual(snackfiles.colour_at(picture, x, y), WHITE)
                    self.assertEqual(snackfiles.colour_at(mask, x, y), BLACK)
                else:
                    self.assertEqual(snackfiles.pixel_index(picture, x, y), snackfiles.pixel_index(old_picture, x, y))
                    self.assertEqual(snackfiles.pixel_index(mask, x, y), snackfiles.pixel_index(old_mask, x, y))

    def png_menu(self, editor, item, path):
        """Runs PNG読込 (item 1) or PNG保存 (item 2) of the PNG button's menu on the file."""
        self.desktop.click(editor, *PICTURE["ButtonPng"])
        self.desktop.key(*["Down"] * item, "Return")
        title = "^透過画像のﾛｰﾄﾞ$" if item == 1 else "^透過画像のｾｰﾌﾞ$"
        self.desktop.wait_window(title)
        self.desktop.key("ctrl+a")
        self.desktop.type(str(path))
        self.desktop.key("Return")
        self.desktop.wait_window(title, gone=True)
        # Without a window manager the first click after a closed dialog only brings the editor back to
        # the front: give it one on the caption "おやつの名前", which does nothing.
        self.desktop.click(editor, 240, 58)

    @screenshot_on_failure
    def test_png_round_trip(self):
        from PIL import Image
        table = snackfiles.halftone()
        red, blue, off_table = (255, 0, 0), (0, 0, 255), (250, 120, 10)
        nearest = min(table, key=lambda c: sum((a - b) ** 2 for a, b in zip(c, off_table)))
        self.assertNotEqual(nearest, off_table)

        def rgba(x, y):
            if y == 0:
                return (0, 0, 0, 0) if x % 2 else off_table + (255,)
            if x < 4:
                return (10, 20, 30, 100)  # alpha below half: transparent
            return red + (255,) if x < 10 else blue + (200,)
        source = Image.new("RGBA", (16, 16))
        source.putdata([rgba(x, y) for y in range(16) for x in range(16)])
        pngs = Path(self.tmp.name) / "pngs"
        pngs.mkdir()
        source.save(pngs / "in.png")

        self.put("a.pac", snackfiles.snack("あめ"))
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.desktop.click(w, *MAIN["Button8"])
        editor = self.desktop.wait_window("^おやつの絵$")
        self.png_menu(editor, 1, pngs / "in.png")
        self.desktop.click(editor, *PICTURE["ButtonOk"])
        self.desktop.wait_window("^おやつの絵$", gone=True)
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)

        # Pillow reads the stored pictures: the same colours where opaque, transparency in the same places.
        import io
        picture, mask = (Image.open(io.BytesIO(b)).convert("RGB") for b in snackfiles.pictures_of(self.read("a.pac")))
        self.assertEqual(picture.size, (16, 16))
        for y in range(16):
            for x in range(16):
                r, g, b, a = rgba(x, y)
                if a < 128:
                    self.assertEqual(mask.getpixel((x, y)), WHITE, (x, y))
                    self.assertEqual(picture.getpixel((x, y)), BLACK, (x, y))
                else:
                    self.assertEqual(mask.getpixel((x, y)), BLACK, (x, y))
                    expected = nearest if (r, g, b) == off_table else (r, g, b)
                    self.assertEqual(picture.getpixel((x, y)), expected, (x, y))

        # And out again: PNG保存 writes the picture with the mask as its alpha channel.
        self.desktop.click(w, *MAIN["Button8"])
        editor = self.desktop.wait_window("^おやつの絵$")
        self.png_menu(editor, 2, pngs / "out.png")
        self.desktop.click(editor, *PICTURE["ButtonCancel"])
        self.desktop.wait_window("^おやつの絵$", gone=True)
        out = Image.open(pngs / "out.png")
        self.assertEqual(out.format, "PNG")
        out = out.convert("RGBA")
        for y in range(16):
            for x in range(16):
                self.assertEqual(out.getpixel((x, y))[3], 0 if rgba(x, y)[3] < 128 else 255, (x, y))
                if rgba(x, y)[3] >= 128:
                    self.assertEqual(out.getpixel((x, y))[:3], picture.getpixel((x, y)), (x, y))

    @screenshot_on_failure
    def test_unsaved_edits_on_row_click(self):
        self.put("a.pac", snackfiles.snack("あめ", calories=1))
        self.put("b.pac", snackfiles.snack("ぼうろ", calories=2))
        program, w = self.start()
        for answer, expected in (("alt+n", 1), ("Return", 77)):
            self.desktop.click(w, *MAIN["row"](1))
            self.type_calories(w, "77")
            self.desktop.click(w, *MAIN["row"](2))
            self.desktop.wait_window("^確認$")
            self.desktop.key(answer)  # No, then Yes to "変更を保存しますか？"
            self.desktop.wait_window("^確認$", gone=True)
            self.desktop.settle(w)
            self.assertEqual(snackfiles.calories_of(self.read("a.pac")), expected)
        self.assertEqual(snackfiles.calories_of(self.read("b.pac")), 2)

    @screenshot_on_failure
    def test_row_click_after_picture_editor(self):
        # The editor closed by its close box leaves the main window without the focus; a row click then
        # still asks about the edit made before, and Yes saves it.
        self.put("a.pac", snackfiles.snack("あめ", calories=1))
        self.put("b.pac", snackfiles.snack("ぼうろ", calories=2))
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.type_calories(w, "33")
        self.desktop.click(w, *MAIN["Button8"])
        editor = self.desktop.wait_window("^おやつの絵$")
        self.desktop.close_window(editor)
        self.desktop.wait_window("^おやつの絵$", gone=True)
        self.click_row_and_answer_yes(w, 2)
        self.assertEqual(snackfiles.calories_of(self.read("a.pac")), 33)
        self.assertEqual(snackfiles.calories_of(self.read("b.pac")), 2)

    @screenshot_on_failure
    def test_restart_restores_history_and_position(self):
        program, w = self.start()
        other = self.type_other_folder(w)
        self.desktop.click(w, *MAIN["row"](1))  # leaving the field puts the folder in the history
        self.desktop.move(w, 230, 170)
        program.stop()
        parser, path = self.settings()
        section = parser["General"] if parser.has_section("General") else parser[parser.sections()[0]]
        self.assertEqual(section.get("Dir0"), str(other))
        self.assertEqual((int(section.get("Left")), int(section.get("Top"))), (230, 170))

        program, w = self.start()
        self.assertEqual(self.desktop.geometry(w)[:2], (230, 170))
        program.stop()
        self.assertEqual(self.settings()[0][section.name].get("Dir0"), str(other))

        # With -r nothing is written.
        before = path.read_bytes()
        program, w = self.start("-r")
        self.desktop.move(w, 20, 30)
        program.stop()
        self.assertEqual(path.read_bytes(), before)

    def listing(self):
        """Every name in the snack folder with its bytes."""
        return {p.name: p.read_bytes() for p in self.folder.iterdir()}

    @screenshot_on_failure
    def test_no_private_folder_leaves_start_folder_alone(self):
        mine = b"BM not the program's own picture"
        self.put("$$$.bmp", mine)
        self.put("a.pac", snackfiles.snack("あめ"))
        before = self.listing()
        # Folders that nobody, root included, can make: their parent is a file.
        blocker = Path(self.tmp.name) / "file"
        blocker.write_bytes(b"")
        nowhere = str(blocker / "nowhere")
        # Root could make a folder in "/" itself: the program runs as nobody there, in folders it may write.
        wrapper = ()
        if os.geteuid() == 0:
            wrapper = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--")
            for folder in (Path(self.tmp.name), self.folder, self.config):
                folder.chmod(0o777)
        program = self.launch(wrapper=wrapper, env={"XDG_RUNTIME_DIR": nowhere, "TMPDIR": nowhere})
        # With no private folder to be had the window still comes up, and no box asks about one.
        w = program.main_window()
        self.desktop.settle(w)
        self.assertEqual(self.desktop.windows("^tmpチェック$"), [])
        program.stop()
        self.assertEqual(self.listing(), before)

    def save_edit(self, program, w, row, calories):
        """Opens a row, types a calorie count and presses 更新."""
        self.desktop.click(w, *MAIN["row"](row))
        self.type_calories(w, str(calories))
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)

    @screenshot_on_failure
    def test_saves_that_cannot_replace_the_file(self):
        """Each save either writes the file whole or reports its error; the rest of the folder, name for
        name and byte for byte, is as it was, and nothing is left beside the file."""
        long_name = "k" * 250 + ".pac"
        locked = os.geteuid() == 0 and shutil.which("setpriv")
        cases = [
            # name, files, row to edit, file-size limit, folder mode, saved names, error box
            ("file-size limit", {"big.pac": snackfiles.snack("おおきい", side=64)}, 1, 8000, None, [],
             "^セーブエラー$"),
            ("folder not writable", {"a.pac": snackfiles.snack("あめ")}, 1, None, 0o555, ["a.pac"], None),
            ("254-byte name", {long_name: snackfiles.snack("ながい")}, 1, None, None, [long_name], None),
            ("hard-linked file", {"a.pac": snackfiles.snack("あめ"), "b.pac": None}, 1, None, None,
             ["a.pac", "b.pac"], None),
        ]
        for label, files, row, limit, mode, saved, box in cases:
            with self.subTest(label):
                for child in self.folder.iterdir():
                    child.unlink()
                self.folder.chmod(0o755)
                for name, data in files.items():
                    if data is None:
                        os.link(self.folder / "a.pac", self.folder / name)
                    else:
                        self.put(name, data)
                before = self.listing()

                def limits(limit=limit):
                    if limit:
                        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                # Root writes any folder: without the capabilities that let it, it meets the mode bits.
                wrapper = ("setpriv", "--bounding-set=-dac_override,-dac_read_search", "--") \
                    if mode and locked else ()
                if mode:
                    self.folder.chmod(mode)
                program, w = self.start(preexec=limits, wrapper=wrapper)
                self.save_edit(program, w, row, 4321)
                if box:
                    self.desktop.wait_window(box)
                    self.desktop.key("Return")
                    self.desktop.wait_window(box, gone=True)
                # The program lives on after the failed save.
                self.assertIsNone(program.process.poll())
                if box:
                    # The edit is still pending, so the close asks; No ends the program without it.
                    self.desktop.close_window(w)
                    self.desktop.wait_window("^確認$")
                    self.desktop.key("n")
                    program.process.wait(60)
                program.stop()
                self.folder.chmod(0o755)
                after = self.listing()
                self.assertEqual(sorted(after), sorted(before))
                for name in before:
                    if name in saved:
                        self.assertEqual(snackfiles.calories_of(after[name]), 4321, name)
                    else:
                        self.assertEqual(after[name], before[name], name)
                if "b.pac" in saved:
                    self.assertEqual(os.stat(self.folder / "a.pac").st_ino, os.stat(self.folder / "b.pac").st_ino)

    @screenshot_on_failure
    def test_box_outlasting_the_splash(self):
        # With -d the first show puts up a box of its own; the splash's timer closes the splash
        # while that box is up. The program runs on once the box is answered.
        self.put("a.pac", snackfiles.snack("あめ"))
        program = self.launch("-d")
        self.desktop.wait_window("^デバッグモード$")
        # The splash's timer closes it while the box is still up.
        self.desktop.wait_window("^あばうと$", gone=True)
        # Debug mode's boxes of the first show ("レジストリ読み込みエラー" on a first run): the user
        # clicks each one's button, at its lower right.
        for _ in range(4):
            boxes = self.desktop.windows("^デバッグモード$")
            if not boxes:
                break
            _, _, width, height = self.desktop.geometry(boxes[0])
            self.desktop.click(boxes[0], width - 51, height - 24)
            self.desktop.wait_until(lambda: boxes[0] not in self.desktop.windows("^デバッグモード$"),
                                    "the box stayed after its button was clicked")
        w = program.main_window()
        self.desktop.settle(w)
        self.assertEqual(self.desktop.windows("^デバッグモード$"), [])
        self.assertIsNone(program.process.poll())
        # And it still works: a click opens the file.
        self.desktop.click(w, *MAIN["row"](1))
        self.assertIsNone(program.process.poll())
        self.assertEqual(program.stop(), 0)

    @screenshot_on_failure
    def test_wheel_over_list_keeps_edits(self):
        for k in range(12):
            self.put(f"s{k:02}.pac", snackfiles.snack(f"おやつ{k:02}", calories=k))
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](2))  # s01.pac
        self.type_calories(w, "88")
        # Wheel turns over the list's scroll bar, which does not have the focus.
        wx, wy, _, _ = self.desktop.geometry(w)
        self.desktop.xdotool("mousemove", "--sync", wx + MAIN["ScrollBar0"][0], wy + MAIN["ScrollBar0"][1])
        for _ in range(3):
            self.desktop.xdotool("click", 5)
            self.desktop.settle(w)
        self.assertEqual(self.desktop.windows("^確認$"), [])
        # The edits are still there: the update writes them into s01.pac.
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        self.assertEqual(snackfiles.calories_of(self.read("s01.pac")), 88)
        for k in (0, 2, 3, 4):
            self.assertEqual(snackfiles.calories_of(self.read(f"s{k:02}.pac")), k)

    @screenshot_on_failure
    def test_close_with_unsaved_edits(self):
        # The window manager's close with an edit pending asks "変更を保存しますか？": Escape keeps the
        # window and the edit, and Yes saves it before the program ends.
        self.put("a.pac", snackfiles.snack("あめ", calories=1))
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.type_calories(w, "55")
        for answer in ("Escape", "Return"):
            self.desktop.close_window(w)
            self.assertIsNotNone(self.desktop.wait_window("^確認$"))
            self.desktop.key(answer)
            self.desktop.wait_window("^確認$", gone=True)
            if answer == "Escape":
                self.desktop.settle(w)
                self.assertIsNone(program.process.poll(), "Cancel closed the program")
                self.assertEqual(snackfiles.calories_of(self.read("a.pac")), 1)
        program.process.wait(60)
        self.assertEqual(program.process.returncode, 0)
        self.assertEqual(snackfiles.calories_of(self.read("a.pac")), 55)

    @screenshot_on_failure
    def test_close_request_to_folder_tooltip(self):
        # A folder typed, Tab, the pointer resting on the field: the field's tooltip (the folder) comes up
        # as the program's second window. A close request that a tool addressing the program by its class
        # sends there closes the program, and the settings are written.
        program, w = self.start()
        other = self.type_other_folder(w)
        self.desktop.key("Tab")
        wx, wy, _, _ = self.desktop.geometry(w)
        x, y = MAIN["ComboBox1"]
        self.desktop.xdotool("mousemove", "--sync", wx + x + 5, wy + y + 2)
        end = time.monotonic() + 60
        tips = []
        while not tips and time.monotonic() < end:
            tips = [t for t in self.desktop.windows_of_class("^tastrell$") if t != w]
            time.sleep(0.1)
        self.assertEqual(len(tips), 1, "the folder's tooltip did not come up")
        self.desktop.screenshot(Path(self.tmp.name) / "screen.png")
        self.desktop.close_window(tips[0])
        try:
            program.process.wait(60)
        except Exception:
            self.fail("the close request was ignored")
        self.assertEqual(program.process.returncode, 0)
        parser, path = self.settings()
        self.assertTrue(path.exists())
        self.assertEqual(parser[parser.sections()[0]].get("Dir0"), str(other))

    @screenshot_on_failure
    def test_text_dropped_into_a_field(self):
        # Text dragged from an editor into the calories field while the list has the focus: the field
        # takes the focus, so the next row click asks about the edit.
        source = os.environ.get("TASTRELL_DRAGSOURCE")
        if not source:
            self.skipTest("no drag source program (TASTRELL_DRAGSOURCE)")
        self.put("a.pac", snackfiles.snack("あめ", calories=1))
        self.put("b.pac", snackfiles.snack("ぼうろ", calories=2))
        program, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.assertEqual(self.desktop.drop(source, None, w, *MAIN["Edit3B"], text="7"), 0)
        self.click_row_and_answer_yes(w, 2)
        self.assertNotEqual(snackfiles.calories_of(self.read("a.pac")), 1)
        self.assertEqual(snackfiles.calories_of(self.read("b.pac")), 2)

    @screenshot_on_failure
    def test_drops_with_shift_jis_names(self):
        # Names copied raw from Windows media: Shift-JIS bytes, not UTF-8, dragged from a file manager as
        # percent-encoded bytes. The snack opens and saves under its own name, and a bitmap dropped on
        # the picture editor's canvas becomes its picture.
        source = os.environ.get("TASTRELL_DRAGSOURCE")
        if not source:
            self.skipTest("no drag source program (TASTRELL_DRAGSOURCE)")
        self.put("a.pac", snackfiles.snack("あめ"))
        snack = os.fsencode(self.folder) + b"/" + "キャンディ.pac".encode("cp932")
        Path(os.fsdecode(snack)).write_bytes(snackfiles.snack("きゃんでぃ"))
        pictures = Path(self.tmp.name) / "pictures"
        pictures.mkdir()
        table = snackfiles.halftone()
        bitmap = os.fsencode(pictures) + b"/" + "ケーキ.bmp".encode("cp932")
        Path(os.fsdecode(bitmap)).write_bytes(snackfiles.bmp8(16, 16, table, lambda x, y: 35 if x < 8 else 180))

        def url(path):
            return "file://" + urllib.parse.quote_from_bytes(path)
        program, w = self.start()
        self.assertEqual(self.desktop.drop(source, url(snack), w, *MAIN["row"](4)), 0)
        # The dropped snack is the open document: a new name, then its picture from the dropped bitmap.
        self.desktop.click(w, *MAIN["Memo1A"])
        self.desktop.key("ctrl+a")
        self.desktop.type("candy")
        self.desktop.click(w, *MAIN["Button8"])
        editor = self.desktop.wait_window("^おやつの絵$")
        self.assertEqual(self.desktop.drop(source, url(bitmap), editor, *PICTURE["cell"](8, 8)), 0)
        self.desktop.click(editor, *PICTURE["ButtonOk"])
        self.desktop.wait_window("^おやつの絵$", gone=True)
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        data = Path(os.fsdecode(snack)).read_bytes()
        self.assertEqual(snackfiles.name_of(data), "candy")
        picture, _ = snackfiles.pictures_of(data)
        for x, y in ((4, 4), (7, 11), (8, 4), (11, 11)):
            self.assertEqual(snackfiles.colour_at(picture, x, y), table[35 if x < 8 else 180], (x, y))
        self.assertEqual(sorted(os.listdir(os.fsencode(self.folder))), sorted([b"a.pac", snack.rsplit(b"/", 1)[1]]))


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
