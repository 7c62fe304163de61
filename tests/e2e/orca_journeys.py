#!/usr/bin/python3
"""End-to-end journeys of the built program with Orca, GNOME's screen reader, running: the real program in
Xvfb with a session bus of its own (the AT-SPI bus starts on demand through it), driven from the keyboard
with xdotool as a screen reader's user drives it, and the words Orca speaks read from its own record of
them (its debug file's "SPEECH OUTPUT" lines, the texts it hands to its speech server, written line by
line). No speech server is needed: Orca records what it says before it hands it on. Skipped, saying why,
where Orca or AT-SPI cannot run.

Orca works through the events of a program start for some seconds: every step waits until the words it
should bring are spoken, however long that takes.

usage: orca_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, PICTURE, screenshot_on_failure  # noqa: E402
from session import SessionBus, missing, stop_processes_of, wait_for  # noqa: E402

ORCA = "/usr/bin/orca"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Orca writes its debug file through a buffer it never empties before it ends: started through this, the
# file is written a line at a time, so that what Orca said is there as soon as it said it.
LAUNCH = """import builtins, runpy, sys
record = sys.argv[sys.argv.index('--debug-file') + 1]
real_open = builtins.open
def open_line_buffered(file, mode='r', *args, **kwargs):
    if file == record and 'w' in mode:
        return real_open(file, mode, 1, encoding='utf-8')
    return real_open(file, mode, *args, **kwargs)
builtins.open = open_line_buffered
sys.argv = ['orca'] + sys.argv[1:]
runpy.run_path('%s', run_name='__main__')
""" % ORCA
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*(?:\{|$)", re.M)
MAIN_NAME_LABEL = (110, 16)  # "ファイル名": a click there focuses the window and nothing else


class OrcaJourneys(journey.Journey):
    @classmethod
    def cannot_run(cls):
        absent = missing("dbus-daemon", BUS_LAUNCHER, ORCA)
        if absent:
            return ("Orca cannot run: not installed: " + ", ".join(absent)
                    + " (Debian: dbus, at-spi2-core, orca)")
        return None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = tempfile.TemporaryDirectory()
        cls.session = SessionBus(cls.desktop.env, cls.home.name)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        super().tearDownClass()
        cls.home.cleanup()

    def setUp(self):
        super().setUp()
        self.record = Path(self.tmp.name) / "orca.log"
        self.heard = 0
        # Orca's preferences in a folder of the journey's own: Orca's defaults.
        self.orca = subprocess.Popen(
            ["/usr/bin/python3", "-c", LAUNCH, "--replace", "-u", str(Path(self.tmp.name) / "orca"),
             "--debug-file", str(self.record)],
            env=self.session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: "Screen reader on." in self.spoken() or self.orca.poll() is not None, 60) \
                or self.orca.poll() is not None:
            self.stop_orca()
            raise unittest.SkipTest("Orca did not start on the session bus")

    def stop_orca(self):
        if self.orca.poll() is None:
            self.orca.terminate()
            try:
                self.orca.wait(30)
            except subprocess.TimeoutExpired:
                self.orca.kill()
                self.orca.wait()

    def programs_stopped(self):
        self.stop_orca()
        stop_processes_of(str(self.config))

    def spoken(self):
        """Everything Orca has spoken so far, an utterance a string."""
        try:
            return SPOKEN.findall(self.record.read_text(encoding="utf-8", errors="replace"))
        except FileNotFoundError:
            return []

    def hear(self, *words, timeout=120):
        """Waits until Orca has spoken each of words (regular expressions, in that order, each matching a
        whole utterance) since the last words heard; gives what it said meanwhile."""
        def heard():
            said = self.spoken()
            at = self.heard
            for pattern in words:
                while at < len(said) and not re.fullmatch(pattern, said[at]):
                    at += 1
                if at == len(said):
                    return None
                at += 1
            return said[self.heard:at], at
        found = wait_for(heard, timeout)
        if not found:
            self.fail(f"Orca did not say {words}; it said: {self.spoken()[self.heard:]}")
        self.heard = found[1]
        return found[0]

    def transcript(self):
        journey.ARTIFACTS.mkdir(parents=True, exist_ok=True)
        (journey.ARTIFACTS / "orca-transcript.txt").write_text("\n".join(self.spoken()) + "\n", encoding="utf-8")

    @screenshot_on_failure
    def test_orca_reads_the_windows(self):
        self.put("a.pac", snackfiles.snack("あめ"))
        self.put("b.pac", snackfiles.snack("ぼうろ"))
        try:
            self.journey()
        finally:
            self.transcript()

    def journey(self):
        program, w = self.start(env=self.session.program_env())
        # The list with its entries and the current one. (Windows' titles, "Tastrell２．０ frame", "おやつの
        #絵 dialog", "ギャラリー frame", "alert 確認", Orca speaks when a window's activation reaches it
        # before the focus inside it; with no window manager here they come in either order, so the
        # titles are spoken in some runs and not in others and are not asserted.)
        self.hear(r"リスト\.", r"List with 3 items\.", r"<新規おやつ>\.?")

        # Down: the next entry by its file name, and its snack's name.
        self.desktop.key("Down")
        self.hear(r"a\.pac\.", r"あめ\.")

        # Tab through the main window: each control by its label and role, a field with its value.
        self.desktop.key("Tab")
        self.hear(r"フォルダ editable combo box\.")
        self.desktop.key("Tab")
        self.hear(r"変更 push button\.", r"おやつﾌｧｲﾙのﾌｫﾙﾀﾞを選びます\.")
        self.desktop.key("Tab")
        self.hear(r"名前 push button\.")
        self.desktop.key("Tab")
        self.hear(r"名前 text\.", r"あめ\.")
        self.desktop.key("Tab")
        self.hear(r"コメント text\.", r"コメント\.")
        self.desktop.key("Tab")
        self.hear(r"著作権 text\.", r"\(c\) Quillby\.")

        # The picture editor: its buttons by their names, as Tab reaches them. Its tools take no focus
        # (the editor's keys choose them): Tab does not reach them, and Orca does not speak them.
        self.desktop.click(w, *MAIN["Button8"])
        self.hear(r"ＯＫ push button\.")
        self.desktop.key("Tab")
        self.hear(r"キャンセル push button\.")
        self.desktop.key("Tab")
        self.hear(r"ロード１ push button\.")
        editor = self.desktop.wait_window("^おやつの絵$")
        self.desktop.click(editor, *PICTURE["ButtonCancel"])
        self.desktop.wait_window("^おやつの絵$", gone=True)

        # The gallery: its window, the search, then the current snack in the grid.
        self.desktop.click(w, *MAIN_NAME_LABEL)
        self.desktop.key("ctrl+g")
        self.hear(r"絞り込み\(F\) text\.", r"名前・コメント・ファイル名\.")
        # Down: into the grid, read as a list; the picture the keys are on is not named coming in.
        self.desktop.key("Down")
        self.hear(r"おやつの絵\.", r"List with 2 items\.")
        # Right: the next snack by its name.
        self.desktop.key("Right")
        self.hear(r"ぼうろ\.?")
        self.desktop.key("Escape")
        self.desktop.wait_window("^ギャラリー$", gone=True)

        # An edit, then another row: "変更を保存しますか？" with its buttons, as Tab reaches them. (The
        # box's title and text, "alert 確認. 変更を保存しますか？", come with its activation: see above.)
        self.type_calories(w, "77")
        self.desktop.click(w, *MAIN["row"](2))
        self.desktop.wait_window("^確認$")
        self.hear(r"はい\(Y\) push button\.")
        self.desktop.key("Tab")
        self.hear(r"いいえ\(N\) push button\.")
        self.desktop.key("Return")
        self.desktop.wait_window("^確認$", gone=True)
        # いいえ: the edit is dropped, b.pac opens.
        self.desktop.wait_until(lambda: self.desktop.windows("^Tastrell２．０$"), "the main window")


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
