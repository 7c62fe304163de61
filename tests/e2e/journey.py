"""What every journey file shares: a TestCase with an X server per class and a snack folder and a
settings folder per journey, the programs a journey started stopped and their exit status checked, a
screenshot of a failing journey, the controls' places, and the command line
BINARY ARTIFACTS_DIR [unittest arguments]."""
import functools
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from desktop import Desktop, Program, tools_present  # noqa: E402

# Set by main() from the command line: the program to start, and where failing journeys' screenshots go.
BINARY = None
ARTIFACTS = None

# Designed places, in client coordinates of their window: the centre of each control.
MAIN = {
    "row": lambda r: (20 + 59, 64 + [0, 18, 37, 55, 74, 92, 111, 129][r] + 9),
    "Memo1A": (264, 44),
    "Edit3B": (417, 57),
    "Edit1D": (189, 162),
    "Button1": (206, 242),  # 更新
    "Button2": (288, 242),  # 別名保存
    "Button3": (370, 242),  # 捨てる
    "Button8": (54, 32),  # ｴﾃﾞｨｯﾄ
    "ComboBox1": (70, 226),
    "Button5": (38, 241),  # 変更
    "ScrollBar0": (145, 120),
}
PICTURE = {
    "cell": lambda cx, cy: (6 + 12 * cx + 6, 6 + 12 * cy + 6),
    "ButtonOk": (329, 16),
    "ButtonCancel": (329, 42),
    "Button1": (329, 169),  # 黒→背景
    "ButtonPng": (329, 194),  # its menu: PNG読込..., PNG保存..., コピー, 貼り付け
}
BLACK, WHITE = (0, 0, 0), (255, 255, 255)


def screenshot_on_failure(test):
    """Leaves a screenshot of the screen, named after the journey, in the artifacts folder when it fails."""
    @functools.wraps(test)
    def run(self):
        try:
            test(self)
        except BaseException:
            ARTIFACTS.mkdir(parents=True, exist_ok=True)
            self.desktop.screenshot(ARTIFACTS / f"{test.__name__}.png")
            raise
    return run


class Journey(unittest.TestCase):
    """Journeys of the real program: one X server for the class, and for each journey a snack folder
    (self.folder) and a settings folder (self.config) of its own in a temporary folder (self.tmp)."""

    screen = (1024, 768)

    @classmethod
    def setUpClass(cls):
        reason = cls.cannot_run()
        if reason:
            raise unittest.SkipTest(reason)
        cls.desktop = Desktop(*cls.screen)

    @classmethod
    def cannot_run(cls):
        """Why the class's journeys cannot run here (what is not installed), or None: they are skipped,
        saying so."""
        return None

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = Path(self.tmp.name)
        self.folder = root / "snacks"
        self.config = root / "config"
        self.folder.mkdir()
        self.config.mkdir()
        self.programs = []

    def tearDown(self):
        # Every program ends as it should, on one close request: a crash, a sanitizer's report (in a
        # sanitizer build) or a close that was ignored fails the journey.
        codes = [p.stop() for p in self.programs]
        self.programs_stopped()
        self.tmp.cleanup()
        self.assertEqual(codes, [0] * len(codes))

    def programs_stopped(self):
        """What is left to end once the journey's programs have ended, before its folders are removed."""

    def launch(self, *args, binary=None, cwd=None, **options):
        """Starts the program (BINARY unless binary is given) with args in the snack folder (or cwd) and
        the journey's settings folder; options go to Program (env, preexec, wrapper). It is stopped, and
        its exit status checked, when the journey ends."""
        program = Program(self.desktop, binary or BINARY, cwd or self.folder, self.config, args, **options)
        self.programs.append(program)
        return program

    def start(self, *args, **options):
        """Launches the program and waits for its main window and for the splash to close itself (the
        first scan done): (program, main window)."""
        program = self.launch(*args, **options)
        window = program.main_window()
        self.desktop.wait_window("^あばうと$", gone=True)
        return program, window

    def type_calories(self, w, text):
        """Types text over the calories field of window w, as a user selecting all of it first."""
        self.desktop.click(w, *MAIN["Edit3B"])
        self.desktop.key("ctrl+a")
        self.desktop.type(text)

    def put(self, name, data):
        (self.folder / name).write_bytes(data)

    def read(self, name):
        return (self.folder / name).read_bytes()


def run(artifacts, unittest_args):
    """Runs the journeys of the program's own module (__main__), failing ones' screenshots in artifacts;
    0 when all passed."""
    global ARTIFACTS
    ARTIFACTS = Path(artifacts).resolve()
    result = unittest.main(argv=[sys.argv[0], *unittest_args], verbosity=2, exit=False).result
    return 0 if result.wasSuccessful() else 1


def main(usage):
    """The journey files' command line: BINARY ARTIFACTS_DIR [unittest arguments]."""
    global BINARY
    if len(sys.argv) < 3:
        print(usage)
        return 2
    BINARY = str(Path(sys.argv[1]).resolve())
    if not tools_present():
        print("Xvfb, xdotool or ImageMagick missing")
        return 1
    return run(sys.argv[2], sys.argv[3:])
