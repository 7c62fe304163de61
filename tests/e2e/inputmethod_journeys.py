#!/usr/bin/python3
"""End-to-end journeys of the built program with a real Japanese input method: fcitx5 with mozc, in
Xvfb with a session bus of its own, the program talking to it through fcitx5's Qt 6 module
(QT_IM_MODULE=fcitx). The input method is switched on and off with fcitx5-remote and readings are typed
with xdotool, as a user types them. Mozc refuses to run as root: run as root (CI), the session and the
program run as the user nobody. Skipped, saying why, where fcitx5 and mozc cannot run.

usage: inputmethod_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import glob
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402
from session import SessionBus, give_to, missing, stop_processes_of, unprivileged_home, wait_for  # noqa: E402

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


class InputMethodJourneys(journey.Journey):
    @classmethod
    def cannot_run(cls):
        plugins = glob.glob("/usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so")
        absent = missing("dbus-daemon", "fcitx5", "fcitx5-remote", "/usr/lib/mozc/mozc_server")
        if not plugins:
            absent.append("fcitx5's Qt 6 module")
        if absent:
            return ("fcitx5 with mozc cannot run: not installed: " + ", ".join(absent)
                    + " (Debian: dbus, fcitx5, fcitx5-mozc, fcitx5-frontend-qt6)")
        return None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.root, home, cls.uid, cls.gid = unprivileged_home({"fcitx5/profile": PROFILE})
        cls.session = SessionBus(cls.desktop.env, home, cls.uid, cls.gid)
        cls.session.start("fcitx5", "--disable=wayland,waylandim")
        if not wait_for(lambda: cls.session.run("fcitx5-remote")[0] == 0, timeout=60):
            cls.session.close()
            cls.desktop.close()
            raise unittest.SkipTest("fcitx5 did not answer on the session bus")

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        super().tearDownClass()
        cls.root.cleanup()

    def programs_stopped(self):
        self.remote("-c")
        stop_processes_of(str(self.config))

    def launch(self, *args, **options):
        """The program as the session's user, talking to fcitx5 in the session."""
        give_to(self.tmp.name, self.uid, self.gid)
        env = self.session.program_env()
        env.update(QT_IM_MODULE="fcitx", XMODIFIERS="@im=fcitx")
        return super().launch(*args, env=env, preexec=self.session.preexec, **options)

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
        self.desktop.click(w, *MAIN["row"](row))
        if self.desktop.windows("^確認$"):
            self.desktop.key("Return")
            self.desktop.wait_window("^確認$", gone=True)
            self.desktop.settle(w)
            return True
        return False

    def compose_at_end_of_name(self, w, reading, *keys):
        """Opens a.pac (row 1) and types reading at the end of its name with the input method on, then
        keys, each handled before the next, to convert and commit it."""
        self.desktop.click(w, *MAIN["row"](1))
        self.desktop.click(w, *MAIN["Memo1A"])
        self.desktop.key("ctrl+End")
        self.switch_on()
        self.desktop.type(reading)
        for key in keys:
            self.desktop.key(key)
        self.switch_off()

    def name_in(self, file):
        return snackfiles.name_of((self.folder / file).read_bytes())

    @screenshot_on_failure
    def test_switching_composing_and_cancelling_change_nothing(self):
        (self.folder / "a.pac").write_bytes(snackfiles.snack("あめ"))
        (self.folder / "b.pac").write_bytes(snackfiles.snack("ぼうろ"))
        before = (self.folder / "a.pac").read_bytes()
        _, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        for place in (MAIN["Memo1A"], MAIN["Edit1D"]):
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
        _, w = self.start()
        self.compose_at_end_of_name(w, "oyatsu", "space", "Return")
        self.assertTrue(self.asks_to_save(w, 2))
        self.assertIn(self.name_in("a.pac"), ("あめおやつ", "あめお八つ"))

    @screenshot_on_failure
    def test_conversion_over_the_byte_limit_is_refused_whole(self):
        # 252 of the name's 255 bytes used: "おやつ" (6 bytes) does not fit, "お" (2) does.
        full = "x" * 252
        (self.folder / "a.pac").write_bytes(snackfiles.snack(full))
        (self.folder / "b.pac").write_bytes(snackfiles.snack("ぼうろ"))
        _, w = self.start()
        self.compose_at_end_of_name(w, "oyatsu", "Return")
        self.assertFalse(self.asks_to_save(w, 2))
        self.assertEqual(self.name_in("a.pac"), full)

        self.compose_at_end_of_name(w, "o", "Return")
        self.assertTrue(self.asks_to_save(w, 2))
        self.assertEqual(self.name_in("a.pac"), full + "お")


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
