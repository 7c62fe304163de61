#!/usr/bin/python3
"""End-to-end journeys of the built program as a screen reader meets it: the real program in Xvfb, with
a session bus and Qt's accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), read through AT-SPI
with pyatspi as Orca reads it. Skipped, saying why, where AT-SPI cannot run.

usage: accessibility_journeys.py BINARY ARTIFACTS_DIR [unittest arguments]"""
import os
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import journey  # noqa: E402
import snackfiles  # noqa: E402
from journey import screenshot_on_failure  # noqa: E402
from session import SessionBus, missing, stop_processes_of, wait_for  # noqa: E402

pyatspi = None
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def walk(node):
    """Every accessible object below node, depth first."""
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from walk(child)


def states(node):
    return set(node.getState().getStates())


def find(node, role, name=None):
    """The first object below node of the given role name ("push button", "list"...) and name."""
    for child in walk(node):
        if child.getRoleName() == role and (name is None or child.name == name):
            return child
    return None


def press(node):
    """Does an object's first action (a button's press), as a screen reader's user does from the keyboard."""
    node.queryAction().doAction(0)


class AccessibilityJourneys(journey.Journey):
    @classmethod
    def cannot_run(cls):
        absent = missing("dbus-daemon", BUS_LAUNCHER)
        if absent:
            return "AT-SPI cannot run: not installed: " + ", ".join(absent) + " (Debian: dbus, at-spi2-core)"
        try:
            import gi  # noqa: F401
            gi.require_version("Atspi", "2.0")
        except (ImportError, ValueError) as error:
            return f"AT-SPI cannot run: pyatspi's Atspi bindings missing ({error}; Debian: python3-pyatspi)"
        return None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = tempfile.TemporaryDirectory()
        cls.session = SessionBus(cls.desktop.env, cls.home.name)
        # pyatspi reaches the accessibility bus through the session bus it finds in the environment.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.session.env["DBUS_SESSION_BUS_ADDRESS"]
        global pyatspi
        import pyatspi as module
        pyatspi = module

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        super().tearDownClass()
        cls.home.cleanup()

    def setUp(self):
        super().setUp()
        self.put("a.pac", snackfiles.snack("あめ"))
        self.put("b.pac", snackfiles.snack("ぼうろ"))
        env = self.session.program_env()
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.program, self.window = self.start(env=env)
        self.app = wait_for(self.application)
        self.assertIsNotNone(self.app, "the program is not on the accessibility bus")
        self.frame = wait_for(lambda: find(self.app, "frame", "Tastrell２．０"))
        self.assertIsNotNone(self.frame)

    def programs_stopped(self):
        stop_processes_of(str(self.config))

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "tastrell" and app.get_process_id() == self.program.process.pid:
                return app
        return None

    def snack_list(self):
        return find(self.frame, "list", "リスト")

    def items(self):
        listed = self.snack_list()
        return [listed.getChildAtIndex(i) for i in range(listed.childCount)]

    def focused_item(self):
        for item in self.items():
            if pyatspi.STATE_FOCUSED in states(item):
                return item.name
        return None

    @screenshot_on_failure
    def test_fields_named_by_their_labels(self):
        # Each field by the label beside it, or by its group's title where it has none of its own.
        fields = {
            "text": ["名前", "コメント", "著作権", "情報コード", "情報番号１", "情報番号２", "情報番号３", "情報番号４",
                     "残り個数", "カロリー", "開封日", "開封時刻", "賞味期限"],
            "combo box": ["フォルダ", "種類", "効果音", "曜日"],
            "push button": ["ｴﾃﾞｨｯﾄ", "変更", "名前", "更新", "別名保存", "捨てる", "あばうと"],
            "check box": ["∞（無限）", "未開封", "期限なし"],
            "image": ["おやつの絵"],
        }
        for role, names in fields.items():
            for name in names:
                self.assertIsNotNone(find(self.frame, role, name), f"{role} {name}")
        # No field is read by its group's title, and nothing by a form's design text.
        for node in walk(self.frame):
            if pyatspi.STATE_SHOWING in states(node) and node.getRoleName() in ("text", "combo box"):
                self.assertNotIn(node.name, ("情報", "設定", "開封日時", ""), node.getRoleName())
            self.assertFalse(node.name.startswith(("Label0", "StaticText", "Image0")), node.name)

    @screenshot_on_failure
    def test_snack_list(self):
        listed = self.snack_list()
        self.assertIsNotNone(listed)
        # Three entries, three items: the five rows without an entry are not there.
        self.assertEqual([item.name for item in self.items()], ["<新規おやつ>", "a.pac", "b.pac"])
        self.assertEqual([item.getRoleName() for item in self.items()], ["list item"] * 3)
        self.assertEqual(self.items()[1].description, "あめ")
        # The keyboard focus is in the list from the start, on the current entry.
        self.assertEqual(wait_for(self.focused_item, timeout=60), "<新規おやつ>")
        self.assertIn(pyatspi.STATE_SELECTED, states(self.items()[0]))

        # The arrow keys move the current entry, and the focus a screen reader follows with it.
        self.desktop.key("Down")
        self.assertEqual(wait_for(lambda: self.focused_item() == "a.pac" and "a.pac", timeout=60), "a.pac")
        self.assertEqual([pyatspi.STATE_SELECTED in states(item) for item in self.items()], [False, True, False])
        shown = find(self.frame, "label", "a.pac")
        self.assertIsNotNone(shown)
        self.assertEqual(shown.description, "ファイル名")

        # A screen reader's press on an item opens that entry, as a click on its row.
        press(self.items()[2])
        self.assertIsNotNone(wait_for(lambda: find(self.frame, "label", "b.pac"), timeout=60))
        self.assertEqual(wait_for(self.focused_item, timeout=60), "b.pac")

    @screenshot_on_failure
    def test_dialogs(self):
        # The name dialog opens on its field; "キャンセル" closes it.
        press(find(self.frame, "push button", "名前"))
        dialog = wait_for(lambda: find(self.app, "dialog", "おやつ"))
        self.assertIsNotNone(dialog)
        field = find(dialog, "text", "おやつの名前")
        self.assertIsNotNone(wait_for(lambda: pyatspi.STATE_FOCUSED in states(field), timeout=60))
        press(find(dialog, "push button", "キャンセル"))
        self.desktop.wait_window("^おやつ$", gone=True)

        # The folder chooser opens on its folder list, beside a list of the snacks of the folder.
        press(find(self.frame, "push button", "変更"))
        chooser = wait_for(lambda: find(self.app, "dialog", "おやつﾌｧｲﾙのﾌｫﾙﾀﾞ"))
        self.assertIsNotNone(chooser)
        folders = find(chooser, "list", "フォルダ")
        self.assertIsNotNone(wait_for(lambda: pyatspi.STATE_FOCUSED in states(folders), timeout=60))
        self.assertIsNotNone(find(chooser, "combo box", "ドライブ"))
        preview = find(chooser, "list", "おやつﾌｧｲﾙ")
        names = [preview.getChildAtIndex(i).name for i in range(preview.childCount)]
        self.assertEqual(names, ["あめ", "ぼうろ"])
        press(find(chooser, "push button", "キャンセル"))
        self.desktop.wait_window("^おやつﾌｧｲﾙのﾌｫﾙﾀﾞ$", gone=True)


if __name__ == "__main__":
    sys.exit(journey.main(__doc__))
