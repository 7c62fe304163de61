#!/usr/bin/python3
"""End-to-end journeys of the built program with a real Japanese input method: fcitx5 with mozc, in
Xvfb with a session bus of its own, the program talking to it through fcitx5's Qt 6 module
(QT_IM_MODULE=fcitx). The input method is switched on and off with fcitx5-remote and readings are typed
with xdotool, as a user types them. Mozc refuses to run as root: run as root (CI), the session and the
program run as the user nobody. Skipped, saying why, where fcitx5 and mozc cannot run.

usage: inputmethod_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import functools
import glob
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import snackfiles  # noqa: E402
from desktop import Desktop, Program, tools_present  # noqa: E402
from session import SessionBus, give_to, missing, stop_processes_of, unprivileged_user, wait_for  # noqa: E402

BINARY = None
ARTIFACTS = None

# Designed places, in client coordinates of the main window: the centre of each control.
ROW = lambda r: (20 + 59, 64 + [0, 18, 37, 55, 74, 92, 111, 129][r] + 9)  # noqa: E731
MEMO1A = (264, 44)
EDIT1D = (189, 162)

# fcitx5's profile: the US keyboard and mozc, switched between with fcitx5-remote.
PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
"""


def input_method_missing():
    """Why fcitx5 with mozc cannot run here, or None."""
    plugins = glob.glob("/usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so")
    absent = missing("dbus-daemon", "fcitx5", "fcitx5-remote", "/usr/lib/mozc/mozc_server")
    if not plugins:
        absent.append("fcitx5's Qt 6 module")
    if absent:
        return "not installed: " + ", ".join(absent) + " (Debian: dbus, fcitx5, fcitx5-mozc, fcitx5-frontend-qt6)"
    return None


def screenshot_on_failure(test):
    @functools.wraps(test)
    def run(self):
        try:
            test(self)
        except BaseException:
            ARTIFACTS.mkdir(parents=True, exist_ok=True)
            self.desktop.screenshot(ARTIFACTS / f"{test.__name__}.png")
            raise
    return run


class InputMethodJourneys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        reason = input_method_missing()
        if reason:
            raise unittest.SkipTest(f"fcitx5 with mozc cannot run: {reason}")
        cls.uid, cls.gid = unprivileged_user()
        cls.desktop = Desktop()
        cls.root = tempfile.TemporaryDirectory()
        home = os.path.join(cls.root.name, "home")
        os.makedirs(os.path.join(home, "config", "fcitx5"))
        Path(home, "config", "fcitx5", "profile").write_text(PROFILE)
        give_to(cls.root.name, cls.uid, cls.gid)
        os.chmod(cls.root.name, 0o755)
        cls.session = SessionBus(cls.desktop.env, home, cls.uid, cls.gid)
        cls.session.start("fcitx5", "--disable=wayland,waylandim")
        if not wait_for(lambda: cls.session.run("fcitx5-remote")[0] == 0, timeout=60):
            cls.session.close()
            cls.desktop.close()
            raise unittest.SkipTest("fcitx5 did not answer on the session bus")

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.desktop.close()
        cls.root.cleanup()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = Path(self.tmp.name)
        self.folder = root / "snacks"
        self.config = root / "config"
        self.folder.mkdir()
        self.config.mkdir()
        self.program = None

    def tearDown(self):
        code = self.program.stop() if self.program else 0
        self.remote("-c")
        stop_processes_of(str(self.config))
        self.tmp.cleanup()
        self.assertEqual(code, 0)

    def start(self):
        give_to(self.tmp.name, self.uid, self.gid)
        env = {k: v for k, v in self.session.env.items() if k not in ("HOME", "XDG_CONFIG_HOME")}
        env.update(QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx")
        self.program = Program(self.desktop, BINARY, self.folder, self.config, env=env,
                               preexec=self.session.preexec)
        window = self.program.main_window()
        self.desktop.wait_window("^あばうと$", gone=True)
        return window

    def remote(self, *args):
        """fcitx5-remote in the session: no argument tells the state (1 off, 2 on), -o switches on, -c off."""
        return self.session.run("fcitx5-remote", *args)[1]

    def switch_on(self):
        self.remote("-o")
        self.assertEqual(wait_for(lambda: self.remote() == "2", timeout=60), True)

    def switch_off(self):
        self.remote("-c")
        wait_for(lambda: self.remote() == "1", timeout=60)

    def asks_to_save(self, w, row):
        """Clicks a row; True when "変更を保存しますか？" came (answered Yes), False when the row opened."""
        # The click is handled once it returns: the question is up by then if it comes at all.
        self.desktop.click(w, *ROW(row))
        if self.desktop.windows("^確認$"):
            self.desktop.key("Return")
            self.desktop.wait_window("^確認$", gone=True)
            self.desktop.settle(w)
            return True
        return False

    def name_in(self, file):
        return snackfiles.name_of((self.folder / file).read_bytes())

    @screenshot_on_failure
    def test_switching_composing_and_cancelling_change_nothing(self):
        (self.folder / "a.pac").write_bytes(snackfiles.snack("あめ"))
        (self.folder / "b.pac").write_bytes(snackfiles.snack("ぼうろ"))
        before = (self.folder / "a.pac").read_bytes()
        w = self.start()
        self.desktop.click(w, *ROW(1))
        for place in (MEMO1A, EDIT1D):
            self.desktop.click(w, *place)
            self.switch_on()
            self.switch_off()
            self.switch_on()
            # A reading, shown underlined with mozc's candidates, then cancelled with Escape.
            self.desktop.type("oyatsu")
            self.desktop.key("space")
            self.desktop.key("Escape", "Escape")
            self.switch_off()
        self.assertFalse(self.asks_to_save(w, 2))
        self.assertEqual((self.folder / "a.pac").read_bytes(), before)

    @screenshot_on_failure
    def test_converted_text_is_an_edit(self):
        (self.folder / "a.pac").write_bytes(snackfiles.snack("あめ"))
        (self.folder / "b.pac").write_bytes(snackfiles.snack("ぼうろ"))
        w = self.start()
        self.desktop.click(w, *ROW(1))
        self.desktop.click(w, *MEMO1A)
        self.desktop.key("ctrl+End")
        self.switch_on()
        self.desktop.type("oyatsu")
        self.desktop.key("space")
        self.desktop.key("Return")
        self.switch_off()
        self.assertTrue(self.asks_to_save(w, 2))
        self.assertIn(self.name_in("a.pac"), ("あめおやつ", "あめお八つ"))

    @screenshot_on_failure
    def test_conversion_over_the_byte_limit_is_refused_whole(self):
        # 252 of the name's 255 bytes used: "おやつ" (6 bytes) does not fit, "お" (2) does.
        full = "x" * 252
        (self.folder / "a.pac").write_bytes(snackfiles.snack(full))
        (self.folder / "b.pac").write_bytes(snackfiles.snack("ぼうろ"))
        w = self.start()
        self.desktop.click(w, *ROW(1))
        self.desktop.click(w, *MEMO1A)
        self.desktop.key("ctrl+End")
        self.switch_on()
        self.desktop.type("oyatsu")
        self.desktop.key("Return")
        self.switch_off()
        self.assertFalse(self.asks_to_save(w, 2))
        self.assertEqual(self.name_in("a.pac"), full)

        self.desktop.click(w, *ROW(1))
        self.desktop.click(w, *MEMO1A)
        self.desktop.key("ctrl+End")
        self.switch_on()
        self.desktop.type("o")
        self.desktop.key("Return")
        self.switch_off()
        self.assertTrue(self.asks_to_save(w, 2))
        self.assertEqual(self.name_in("a.pac"), full + "お")


def main():
    global BINARY, ARTIFACTS
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    BINARY = str(Path(sys.argv[1]).resolve())
    ARTIFACTS = Path(sys.argv[2]).resolve()
    if not tools_present():
        print("Xvfb, xdotool or ImageMagick missing")
        return 1
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)


if __name__ == "__main__":
    sys.exit(main())
