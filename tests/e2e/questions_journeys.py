#!/usr/bin/python3
"""End-to-end journeys of the program's questions and reports in a real X server driven with xdotool:
Escape and the close button on "変更を保存しますか？" keep the edits and the open snack (from the list and
from the gallery), "捨てる" after another program changed the file, and a folder with a file the user may
not read (the program run as the user nobody when run as root). Each journey checks the files byte for
byte; a failing journey leaves a screenshot in the artifacts folder.

usage: questions_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402
from session import give_to, unprivileged_user  # noqa: E402

MAIN_GALLERY = (8 + 86 + 30, 48 + 187 + 6)  # the gallery's button beside "変更"
GALLERY_FIRST_PICTURE = (54, 75)  # the first picture of the gallery's grid, at its size of 64 pixels


class QuestionJourneys(journey.Journey):
    """The program over a.pac (calories 100), b.pac and c.pac."""

    screen = (1280, 1024)

    def setUp(self):
        super().setUp()
        self.originals = {}
        for name, calories in (("a.pac", 100), ("b.pac", 200), ("c.pac", 300)):
            self.originals[name] = snackfiles.snack(name[0] * 3, calories=calories)
            self.put(name, self.originals[name])

    def files(self):
        return {p.name: p.read_bytes() for p in self.folder.iterdir()}

    def edit_a(self, w):
        """Opens a.pac (row 1) and types 77 over its calories, not saved."""
        self.desktop.click(w, *MAIN["row"](1))
        self.type_calories(w, "77")

    def answer(self, how):
        """Waits for a box captioned "確認" and answers it with a key (Escape, Return, alt+y) or its close
        button ("close"); returns once that box is gone (another "確認" may follow it)."""
        box = self.desktop.wait_window("^確認$")
        self.assertIsNotNone(box)
        if how == "close":
            self.desktop.close_window(box)
        else:
            self.desktop.key(how)
        self.desktop.wait_until(lambda: box not in self.desktop.windows("^確認$"), "the box to close")

    def dismiss_question(self, w, how):
        """Waits for "確認" and dismisses it with Escape or its close button."""
        self.answer(how)
        self.desktop.wait_window("^確認$", gone=True)
        self.desktop.settle(w)

    def update_writes_77_into_a(self, w):
        """"更新" writes the kept edit into a.pac, the open snack, and into no other file."""
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.settle(w)
        files = self.files()
        self.assertEqual(snackfiles.calories_of(files["a.pac"]), 77)
        self.assertEqual(files["a.pac"][snackfiles.HEADER_SIZE:], self.originals["a.pac"][snackfiles.HEADER_SIZE:])
        self.assertEqual(files["b.pac"], self.originals["b.pac"])
        self.assertEqual(files["c.pac"], self.originals["c.pac"])

    def check_dismissed_from_the_list(self, how):
        _, w = self.start("-r")
        self.edit_a(w)
        self.desktop.click(w, *MAIN["row"](2))
        self.dismiss_question(w, how)
        self.assertEqual(self.files(), self.originals)
        # The next click asks again: the edit and a.pac are still the open document.
        self.desktop.click(w, *MAIN["row"](3))
        self.dismiss_question(w, how)
        self.assertEqual(self.files(), self.originals)
        self.update_writes_77_into_a(w)

    @screenshot_on_failure
    def test_escape_at_the_save_question_from_the_list(self):
        self.check_dismissed_from_the_list("Escape")

    @screenshot_on_failure
    def test_close_button_of_the_save_question_from_the_list(self):
        self.check_dismissed_from_the_list("close")

    @screenshot_on_failure
    def test_escape_at_the_save_question_from_the_gallery(self):
        _, w = self.start("-r")
        self.edit_a(w)
        self.desktop.click(w, *MAIN_GALLERY)
        gallery = self.desktop.wait_window("^ギャラリー$")
        self.desktop.move(gallery, 0, 400)
        self.desktop.settle(gallery)
        # The search has the focus: c.pac found, the only picture; a click picks it and Enter opens it.
        self.desktop.type("ccc")
        self.desktop.settle(gallery)
        self.desktop.click(gallery, *GALLERY_FIRST_PICTURE)
        self.desktop.settle(gallery)
        self.desktop.key("Return")
        self.dismiss_question(gallery, "Escape")
        self.assertEqual(self.files(), self.originals)
        self.desktop.key("Return")
        self.dismiss_question(gallery, "close")
        self.assertEqual(self.files(), self.originals)
        self.update_writes_77_into_a(w)

    @screenshot_on_failure
    def test_discard_after_another_program_wrote_the_file(self):
        _, w = self.start("-r")
        self.edit_a(w)
        theirs = snackfiles.snack("zzz", calories=555)
        # Another editor saves a.pac: a new file renamed over it.
        (self.folder / ".a.pac.swp").write_bytes(theirs)
        os.rename(self.folder / ".a.pac.swp", self.folder / "a.pac")
        self.desktop.click(w, *MAIN["Button3"])
        self.answer("alt+y")  # 本当におやつを捨てますか？ はい
        # The second question, about the other program's version: Enter takes its default, いいえ.
        self.dismiss_question(w, "Return")
        self.assertEqual(self.files(), dict(self.originals, **{"a.pac": theirs}))
        # Asked again, はい twice: now it goes.
        self.desktop.click(w, *MAIN["Button3"])
        self.answer("alt+y")
        self.dismiss_question(w, "alt+y")
        self.assertEqual(self.files(), {k: v for k, v in self.originals.items() if k != "a.pac"})

    @screenshot_on_failure
    def test_discard_after_another_program_removed_the_file(self):
        _, w = self.start("-r")
        self.edit_a(w)
        (self.folder / "a.pac").unlink()
        self.desktop.click(w, *MAIN["Button3"])
        self.answer("alt+y")
        # Told that it is gone, not that it cannot be deleted.
        self.assertIsNotNone(self.desktop.wait_window("^確認$"))
        self.assertEqual(self.desktop.windows("^オープンエラー$"), [])
        self.dismiss_question(w, "Return")
        self.assertEqual(self.files(), {k: v for k, v in self.originals.items() if k != "a.pac"})


class UnreadableFileJourneys(journey.Journey):
    """A folder of a.pac, b.pac, c.pac and f-unread.pac (mode 000), the program run as a user who may not
    read it (nobody when run as root)."""

    screen = (1024, 768)

    def setUp(self):
        super().setUp()
        self.uid, self.gid = unprivileged_user()
        for name in ("a", "b", "c"):
            self.put(f"{name}.pac", snackfiles.snack(name * 3, calories=10))
        self.put("f-unread.pac", snackfiles.snack("fff"))
        os.chmod(self.folder / "f-unread.pac", 0)
        give_to(self.tmp.name, self.uid, self.gid)

    def launch(self, *args, **options):
        def as_user():
            if (self.uid, self.gid) != (os.getuid(), os.getgid()):
                os.setgroups([])
                os.setgid(self.gid)
                os.setuid(self.uid)
        return super().launch(*args, preexec=as_user, **options)

    def no_box(self):
        self.assertEqual(self.desktop.windows("^オープンエラー$"), [])

    @screenshot_on_failure
    def test_no_box_at_start_nor_on_twenty_clicks(self):
        _, w = self.start("-r")
        self.desktop.settle(w)
        self.no_box()
        for click in range(20):
            self.desktop.click(w, *MAIN["row"](1 + click % 3))
            self.no_box()

    @screenshot_on_failure
    def test_asked_for_by_name_it_is_told_once(self):
        _, w = self.start("-r", "f-unread.pac")
        box = self.desktop.wait_window("^オープンエラー$")
        self.assertIsNotNone(box)
        self.desktop.key("Return")
        self.desktop.wait_window("^オープンエラー$", gone=True)
        self.desktop.settle(w)
        for row in (1, 2, 3):
            self.desktop.click(w, *MAIN["row"](row))
            self.no_box()


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
