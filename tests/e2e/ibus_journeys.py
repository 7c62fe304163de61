#!/usr/bin/python3
"""End-to-end journeys of the built program with IBus and mozc, GNOME's Japanese input method: ibus-daemon
in Xvfb with a session bus of its own, the program talking to it through Qt's own IBus module
(QT_IM_MODULE=ibus), which finds the daemon by its address file. The input method is switched on and off
as GNOME's input sources do (`ibus engine mozc-jp` / `ibus engine xkb:us::eng`) and readings are typed
with xdotool, as a user types them. Mozc refuses to run as root: run as root (CI), the session and the
program run as the user nobody. Skipped, saying why, where IBus and mozc cannot run.

Qt hands every key to IBus and waits for its answer without blocking: what the engine makes of a key
reaches the program some time after the key. A step is over when its last key's effect shows: the
"更新" button enabled (the open snack modified), or, for steps that must change nothing, a key typed after
them (Ctrl+G, the gallery) has opened its window, which it does only once every key before it is handled.

usage: ibus_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import glob
import os
import sys
import unittest
from pathlib import Path

from Xlib import X

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import MAIN, screenshot_on_failure  # noqa: E402
from session import SessionBus, give_to, missing, stop_processes_of, unprivileged_home, wait_for  # noqa: E402

# Mozc's IBus settings: hiragana input as soon as its engine is chosen, as a GNOME user's Japanese source.
MOZC_CONFIG = """engines {
  name: "mozc-jp"
  longname: "Mozc"
  layout: "default"
  layout_variant: ""
  layout_option: ""
  rank: 80
}
active_on_launch: True
"""
MOZC = "mozc-jp"
US = "xkb:us::eng"
QT_PLUGIN = "/usr/lib/*/qt6/plugins/platforminputcontexts/libibusplatforminputcontextplugin.so"

# Places in the main window besides the shared ones, client coordinates.
MEMO1B = (264, 89)  # コメント
MEMO1C = (264, 128)  # 著作権
NAME_BUTTON = (193, 32)  # 名前: the name dialog
BUTTON1_AREA = (178, 235, 56, 14)  # 更新's face: x, y, width, height
# The name dialog "おやつ".
DIALOG_FIELD = (184, 98)
DIALOG_OK = (132, 208)


class IBusJourneys(journey.Journey):
    @classmethod
    def cannot_run(cls):
        absent = missing("dbus-daemon", "ibus-daemon", "ibus", "/usr/lib/ibus-mozc/ibus-engine-mozc",
                         "/usr/lib/mozc/mozc_server")
        if not glob.glob(QT_PLUGIN):
            absent.append("Qt 6's IBus module")
        if absent:
            return ("IBus with mozc cannot run: not installed: " + ", ".join(absent)
                    + " (Debian: dbus, ibus, ibus-mozc, libqt6gui6)")
        return None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.root, home, cls.uid, cls.gid = unprivileged_home({"mozc/ibus_config.textproto": MOZC_CONFIG})
        cls.session = SessionBus(cls.desktop.env, home, cls.uid, cls.gid)
        # No panel, no emoji window, no dconf: the daemon and the engines alone. It writes its address
        # to a file under the session's configuration folder, where Qt's module is sent to read it.
        cls.session.start("ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--config=disable",
                          "--cache=refresh")
        cls.address_file = wait_for(lambda: glob.glob(os.path.join(home, "config", "ibus", "bus", "*")), 60)
        ready = cls.address_file and wait_for(lambda: cls.session.run("ibus", "list-engine")[0] == 0, 60)
        if not ready:
            cls.session.close()
            cls.desktop.close()
            raise unittest.SkipTest("ibus-daemon did not start on the session bus")
        cls.address_file = cls.address_file[0]

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        super().tearDownClass()
        cls.root.cleanup()

    def programs_stopped(self):
        self.engine(US)
        stop_processes_of(str(self.config))

    def launch(self, *args, **options):
        """The program as the session's user, talking to ibus-daemon in the session."""
        give_to(self.tmp.name, self.uid, self.gid)
        env = self.session.program_env()
        env.update(QT_IM_MODULE="ibus", XMODIFIERS="@im=ibus", IBUS_ADDRESS_FILE=self.address_file)
        return super().launch(*args, env=env, preexec=self.session.preexec, **options)

    def engine(self, name):
        """Chooses IBus's engine, as a choice of GNOME's input source does, once the daemon says so."""
        # `ibus engine NAME` exits with 1 even where it takes the engine: the daemon's word counts.
        chosen = wait_for(lambda: self.session.run("ibus", "engine", name)
                          and self.session.run("ibus", "engine")[1] == name, timeout=60)
        self.assertTrue(chosen, f"IBus did not take the engine {name}")

    def switch_on(self):
        self.engine(MOZC)

    def switch_off(self):
        self.engine(US)

    def updatable(self, w):
        """Whether "更新" is enabled, as its face shows: dark letters, where a disabled button's are grey."""
        wx, wy, _, _ = self.desktop.geometry(w)
        x, y, width, height = BUTTON1_AREA
        image = self.desktop._x.screen().root.get_image(wx + x, wy + y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        return any(max(data[i:i + 3]) < 80 for i in range(0, len(data), 4))

    def wait_updatable(self, w):
        self.desktop.wait_until(lambda: self.updatable(w), "更新 enabled")

    def handled(self, w):
        """Waits until every key typed so far has reached the program through IBus: a Ctrl+G after them
        opens the gallery only once it is handled, after them. The gallery is closed again, the main
        window clicked back into focus on its name label."""
        self.desktop.key("ctrl+g")
        gallery = self.desktop.wait_window("^ギャラリー$")
        self.desktop.close_window(gallery)
        self.desktop.wait_window("^ギャラリー$", gone=True)
        self.desktop.click(w, 110, 16)

    def asks_to_save(self, w, row):
        """Clicks a row; True when "変更を保存しますか？" came (answered Yes), False when the row opened."""
        self.desktop.click(w, *MAIN["row"](row))
        if self.desktop.windows("^確認$"):
            self.desktop.key("Return")
            self.desktop.wait_window("^確認$", gone=True)
            self.desktop.settle(w)
            return True
        return False

    def compose(self, w, place, reading, *keys):
        """Clicks a field, goes to the end of its text and types reading there with the input method on,
        then keys, to convert and commit it; the input method is left on."""
        self.desktop.click(w, *place)
        self.desktop.key("ctrl+End")
        self.switch_on()
        self.desktop.type(reading)
        for key in keys:
            self.desktop.key(key)

    def snack_of(self, file):
        return (self.folder / file).read_bytes()

    def two_snacks(self, name="あめ"):
        self.put("a.pac", snackfiles.snack(name))
        self.put("b.pac", snackfiles.snack("ぼうろ"))

    @screenshot_on_failure
    def test_switching_composing_and_cancelling_change_nothing(self):
        self.two_snacks()
        before = self.snack_of("a.pac")
        _, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        for place in (MAIN["Memo1A"], MEMO1B, MAIN["Edit1D"]):
            self.desktop.click(w, *place)
            self.switch_on()
            self.switch_off()
            self.switch_on()
            # A reading, shown underlined, converted, then taken back whole with Escape.
            self.desktop.type("oyatsu")
            self.desktop.key("space")
            self.desktop.key("Escape", "Escape")
            self.switch_off()
        self.handled(w)
        self.assertFalse(self.updatable(w))
        self.assertFalse(self.asks_to_save(w, 2))
        self.assertEqual(self.snack_of("a.pac"), before)

    @screenshot_on_failure
    def test_converted_text_in_every_text_field(self):
        self.two_snacks()
        _, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.compose(w, MAIN["Memo1A"], "oyatsu", "Return")
        self.wait_updatable(w)
        self.compose(w, MEMO1B, "amai", "Return")
        self.compose(w, MEMO1C, "kasi", "Return")
        self.switch_off()
        self.handled(w)
        self.assertTrue(self.asks_to_save(w, 2))
        data = self.snack_of("a.pac")
        self.assertEqual(snackfiles.name_of(data), "あめおやつ")
        self.assertEqual(data[289:289 + data[288]].decode("cp932"), "コメントあまい")
        self.assertEqual(data[545:545 + data[544]].decode("cp932"), "(c) Quillbyかし")

    @screenshot_on_failure
    def test_converted_text_in_the_name_dialog(self):
        self.two_snacks()
        _, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.desktop.click(w, *NAME_BUTTON)
        dialog = self.desktop.wait_window("^おやつ$")
        self.desktop.click(dialog, *DIALOG_FIELD)
        self.desktop.key("ctrl+End")
        self.switch_on()
        self.desktop.type("ame")
        self.desktop.key("Return")
        self.switch_off()
        self.desktop.click(dialog, *DIALOG_OK)
        self.desktop.wait_window("^おやつ$", gone=True)
        self.wait_updatable(w)
        self.assertTrue(self.asks_to_save(w, 2))
        self.assertEqual(snackfiles.name_of(self.snack_of("a.pac")), "あめあめ")

    @screenshot_on_failure
    def test_conversion_over_the_byte_limit_is_refused_whole(self):
        # 252 of the name's 255 bytes used: "おやつ" (6 bytes) does not fit, "お" (2) does.
        full = "x" * 252
        self.two_snacks(full)
        _, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.compose(w, MAIN["Memo1A"], "oyatsu", "Return")
        journey.ARTIFACTS.mkdir(parents=True, exist_ok=True)
        self.desktop.screenshot(journey.ARTIFACTS / "ibus-limit.png")
        self.switch_off()
        self.handled(w)
        self.assertFalse(self.updatable(w))
        self.assertFalse(self.asks_to_save(w, 2))
        self.assertEqual(snackfiles.name_of(self.snack_of("a.pac")), full)

        self.desktop.click(w, *MAIN["row"](1))
        self.compose(w, MAIN["Memo1A"], "o", "Return")
        self.switch_off()
        self.wait_updatable(w)
        self.assertTrue(self.asks_to_save(w, 2))
        self.assertEqual(snackfiles.name_of(self.snack_of("a.pac")), full + "お")

    @screenshot_on_failure
    def test_focus_moved_while_composing(self):
        # A reading left unconverted in the name when the user clicks the comment: Qt's IBus module
        # commits it into the name as it stands, before the comment takes the focus. That is a change
        # of the name; the comment is left as it was.
        self.two_snacks()
        _, w = self.start()
        self.desktop.click(w, *MAIN["row"](1))
        self.compose(w, MAIN["Memo1A"], "oyatsu")
        self.desktop.click(w, *MEMO1B)
        self.switch_off()
        self.wait_updatable(w)
        self.assertTrue(self.asks_to_save(w, 2))
        data = self.snack_of("a.pac")
        self.assertEqual(snackfiles.name_of(data), "あめおやつ")
        self.assertEqual(data[289:289 + data[288]].decode("cp932"), "コメント")

    @screenshot_on_failure
    def test_gallery_search(self):
        # "ぷりん" composed in the gallery's search finds "プリン"; Enter opens it in the main window.
        self.put("a.pac", snackfiles.snack("あめ", calories=1))
        self.put("b.pac", snackfiles.snack("プリン", calories=2))
        _, w = self.start()
        self.desktop.click(w, 110, 16)
        self.desktop.key("ctrl+g")
        gallery = self.desktop.wait_window("^ギャラリー$")
        self.desktop.move(gallery, 0, 400)
        self.switch_on()
        self.desktop.type("purinn")
        self.desktop.key("Return")
        self.switch_off()
        self.desktop.key("Return")
        # The open snack is b.pac: its file takes the next update.
        self.type_calories(w, "55")
        self.desktop.click(w, *MAIN["Button1"])
        self.desktop.wait_until(lambda: snackfiles.calories_of(self.snack_of("b.pac")) == 55, "b.pac updated")
        self.assertEqual(snackfiles.calories_of(self.snack_of("a.pac")), 1)


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
