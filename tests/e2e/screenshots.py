#!/usr/bin/python3
"""Makes the README's screenshots from the real program: the main window over a folder of snacks, the
picture editor, the folder chooser, the gallery, and the main window at QT_SCALE_FACTOR=2.

usage: screenshots.py BINARY OUTPUT_DIR"""
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import snackfiles  # noqa: E402
from desktop import Desktop, Program  # noqa: E402

NAMES = ["ショートケーキ", "プリン", "おだんご", "せんべい", "クッキー", "ドーナツ", "アイス", "ゼリー", "まんじゅう",
         "たいやき", "カステラ", "マカロン"]


def capture(desktop, window, path):
    subprocess.run(["import", "-window", str(window), str(path)], env=desktop.env, check=True)


def main():
    binary, out = str(Path(sys.argv[1]).resolve()), Path(sys.argv[2]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        folder, config = Path(tmp) / "おやつ", Path(tmp) / "config"
        folder.mkdir()
        config.mkdir()
        for i, name in enumerate(NAMES):
            (folder / f"snack{i:02d}.pac").write_bytes(snackfiles.snack(name, colour_index=(i * 23 + 5) % 215,
                                                                         calories=100 + 10 * i))
        desktop = Desktop()
        try:
            program = Program(desktop, binary, folder, config, ["-r"])
            w = program.main_window()
            desktop.wait_window("^あばうと$", gone=True)
            desktop.click(w, 79, 64 + 37 + 9)  # row 2
            time.sleep(0.5)
            capture(desktop, w, out / "main.png")
            desktop.click(w, 54, 32)  # ｴﾃﾞｨｯﾄ
            editor = desktop.wait_window("^おやつの絵$")
            time.sleep(0.5)
            capture(desktop, editor, out / "editor.png")
            desktop.key("Escape")
            desktop.close_window(editor)
            desktop.wait_window("^おやつの絵$", gone=True)
            desktop.click(w, 38, 241)  # 変更
            chooser = desktop.wait_window("^おやつﾌｧｲﾙのﾌｫﾙﾀﾞ$")
            time.sleep(0.5)
            capture(desktop, chooser, out / "chooser.png")
            desktop.close_window(chooser)
            desktop.wait_window("^おやつﾌｧｲﾙのﾌｫﾙﾀﾞ$", gone=True)
            desktop.click(w, 110, 16)  # the window's "ファイル名": the focus back in the main window
            desktop.key("ctrl+g")
            gallery = desktop.wait_window("^ギャラリー$")
            desktop.type("ぷりん")
            time.sleep(0.5)
            desktop.key("Return")  # opens it in the main window, where the gallery shows it current
            time.sleep(0.5)
            desktop.key("Escape")  # the search emptied: every snack again
            desktop.xdotool("windowsize", "--sync", gallery, 620, 290)  # two lines of six
            time.sleep(0.5)
            capture(desktop, gallery, out / "gallery.png")
            program.stop()

            desktop.env["QT_SCALE_FACTOR"] = "2"
            program = Program(desktop, binary, folder, config, ["-r"])
            w = desktop.wait_window("^Tastrell２．０$", size=(1000, 520))
            desktop.wait_window("^あばうと$", gone=True)
            desktop.click(w, 2 * 79, 2 * (64 + 37 + 9))
            time.sleep(0.5)
            capture(desktop, w, out / "main-scale2.png")
            program.stop()
        finally:
            desktop.close()


if __name__ == "__main__":
    main()
