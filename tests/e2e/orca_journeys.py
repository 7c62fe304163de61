#!/usr/bin/python3
"""End-to-end journeys of the built program with Orca, GNOME's screen reader, running: the real program in
Xvfb with a window manager (openbox) and a session bus of its own (the AT-SPI bus starts on demand through
it), driven from the keyboard with xdotool as a screen reader's user drives it, and the words Orca speaks read from its own record of
them (its debug file's "SPEECH OUTPUT" lines, the texts it hands to its speech server, written line by
line). No speech server is needed: Orca records what it says before it hands it on. Skipped, saying why,
where Orca, AT-SPI or the window manager cannot run.

Orca works through the events of a program start for some seconds: every step waits until the words it
should bring are spoken, however long that takes.

usage: orca_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import screenshot_on_failure  # noqa: E402
from session import SessionBus, missing, stop_processes_of, wait_for  # noqa: E402

ORCA = "/usr/bin/orca"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# A window manager activates windows as a desktop does: a window shown, or closed, has its activation
# (which brings its title) reach Orca before the focus inside it. Without one, the order varies from run
# to run.
WINDOW_MANAGER = "/usr/bin/openbox"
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
# The picture editor's tools, in client coordinates of the editor: the centre of each.
PICTURE_TOOLS = {"ToolFill": (16, 217)}


def tool(name):
    """What Orca says of the picture editor's tool chosen: its name, then that it is the one chosen of a
    group."""
    return re.escape(name) + r"\.", r"selected radio button"


class OrcaJourneys(journey.Journey):
    @classmethod
    def cannot_run(cls):
        absent = missing("dbus-daemon", BUS_LAUNCHER, ORCA, WINDOW_MANAGER)
        if absent:
            return ("Orca cannot run: not installed: " + ", ".join(absent)
                    + " (Debian: dbus, at-spi2-core, orca, openbox)")
        return None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = tempfile.TemporaryDirectory()
        cls.session = SessionBus(cls.desktop.env, cls.home.name)
        # The window manager with Debian's default settings (none of the user's), started on the session.
        cls.session.start(WINDOW_MANAGER, "--sm-disable")
        if not wait_for(cls.desktop.window_manager_running, 60):
            cls.tearDownClass()
            raise unittest.SkipTest("the window manager did not start")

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
        # Orca's whole record, with the events it was given, for finding out why it said what it said.
        if self.record.exists():
            shutil.copyfile(self.record, journey.ARTIFACTS / "orca-debug.log")

    @screenshot_on_failure
    def test_orca_reads_the_windows(self):
        self.put("a.pac", snackfiles.snack("あめ"))
        self.put("b.pac", snackfiles.snack("ぼうろ"))
        try:
            self.journey()
        finally:
            self.transcript()

    def journey(self):
        self.start(env=self.session.program_env())
        # The window and the list's current entry. (Where the splash is still up, Orca adds "1 unfocused
        # dialog" to the window; the list's name and count come before the entry in some runs, as Orca
        # works through the start's events: they are heard below, as Tab comes back to the list.)
        self.hear(r"Tastrell２．０ frame(?: 1 unfocused dialog)?\.", r"<新規おやつ>\.?")

        # Down: the next entry by its file name, and its snack's name.
        self.desktop.key("Down")
        self.hear(r"a\.pac\.", r"あめ\.")

        # Back to ｴﾃﾞｨｯﾄ, and the picture editor opened with Space. Everything that opens or closes a window
        # is done from the keyboard: Orca looks up the active window when it gets round to a mouse press,
        # and a window that a click opened may be up by then; Orca takes it as known and does not say its
        # title.
        self.desktop.key("shift+Tab")
        self.hear(r"ｴﾃﾞｨｯﾄ push button\.", r"おやつの絵を編集します\.")
        self.desktop.key("space")
        self.hear(r"おやつの絵 dialog\.", r"ＯＫ push button\.")
        editor = self.desktop.wait_window("^おやつの絵$")

        # The tools, each by its name as it is chosen by its key or reached with Tab.
        self.desktop.key("i")
        self.hear(*tool("スポイト"))
        self.desktop.key("l")
        self.hear(*tool("直線"))
        self.desktop.key("u")
        self.hear(*tool("四角"))
        self.desktop.key("u")
        self.hear(*tool("塗り四角"))
        # A tool clicked takes the focus too. (Whether Orca says so depends on timing: handling a mouse
        # press, it takes the control that has the focus by then as known, silently.) Tab goes on from it
        # to ＯＫ, and back to it.
        self.desktop.click(editor, *PICTURE_TOOLS["ToolFill"])
        self.desktop.key("Tab")
        self.hear(r"ＯＫ push button\.")
        self.desktop.key("shift+Tab")
        self.hear(*tool("塗りつぶし"))
        self.desktop.key("b")
        self.hear(*tool("ペン"))
        # The editor closed with キャンセル: the main window again, where the focus was.
        self.desktop.key("Tab", "Tab")
        self.hear(r"キャンセル push button\.")
        self.desktop.key("space")
        self.desktop.wait_window("^おやつの絵$", gone=True)
        self.hear(r"Tastrell２．０ frame\.", r"ｴﾃﾞｨｯﾄ push button\.")

        # Tab through the main window: each control by its label and role, a field with its value.
        self.desktop.key("Tab")
        self.hear(r"リスト\.", r"List with 3 items\.", r"a\.pac\.", r"あめ\.")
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

        # The gallery: its window, the search, then the current snack in the grid, by its name and place.
        self.desktop.key("ctrl+g")
        self.hear(r"ギャラリー frame\.", r"絞り込み\(F\) text\.", r"名前・コメント・ファイル名\.")
        self.desktop.key("Down")
        self.hear(r"おやつの絵\.", r"List with 2 items\.", r"あめ\.")
        # Its place, as Orca's "where am I" (keypad Enter) tells it.
        self.desktop.key("KP_Enter")
        self.hear(r".*1 of 2.*")
        # Right: the next snack by its name.
        self.desktop.key("Right")
        self.hear(r"ぼうろ\.?")
        self.desktop.key("Escape")
        self.desktop.wait_window("^ギャラリー$", gone=True)
        self.hear(r"Tastrell２．０ frame\.", r"著作権 text\.")

        # An edit, then back towards the list: entering it asks "変更を保存しますか？", read with its buttons.
        self.desktop.key("End")
        self.desktop.type("!")
        self.desktop.key(*["shift+Tab"] * 3)
        self.hear(r"名前 push button\.")
        self.desktop.key("shift+Tab")
        self.desktop.wait_window("^確認$")
        self.hear(r"alert 確認\.", r"変更を保存しますか？", r"はい\(Y\) push button\.")
        self.desktop.key("Tab")
        self.hear(r"いいえ\(N\) push button\.")
        self.desktop.key("Return")
        self.desktop.wait_window("^確認$", gone=True)
        # いいえ: the main window again, the focus gone on into the list's group; in the list, Down opens
        # the next entry, the edit dropped.
        self.hear(r"Tastrell２．０ frame\.", r"変更 push button\.")
        self.desktop.key("shift+Tab", "shift+Tab")
        self.hear(r"リスト\.", r"a\.pac\.")
        self.desktop.key("Down")
        self.hear(r"b\.pac\.", r"ぼうろ\.")


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
