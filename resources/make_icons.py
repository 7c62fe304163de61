#!/usr/bin/python3
"""Draws the program's icon (a wrapped candy on a pink tile) and the snack file type's icon (the same
candy on a sheet with a folded corner) at every size the program, the desktop entry and the file type
use. Run it after changing the drawing; the PNGs it writes are kept in the repository."""
from pathlib import Path

from PIL import Image, ImageDraw

HERE = Path(__file__).resolve().parent
SIZES = [16, 24, 32, 48, 64, 128, 256]
SCALE = 8  # draw large, then shrink, for smooth edges


def candy(d, s, cx, cy, half, w, r):
    """The wrapped candy centred at cx, cy: its twisted ends reach half to each side and are 2 w high,
    the sweet itself is r in radius."""
    # the two twisted ends of the wrapper
    d.polygon([(cx - w, cy), (cx - half, cy - w), (cx - half, cy + w)], fill=(255, 230, 80), outline=(190, 120, 0))
    d.polygon([(cx + w, cy), (cx + half, cy - w), (cx + half, cy + w)], fill=(255, 230, 80), outline=(190, 120, 0))
    # the candy itself with a stripe
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(255, 90, 120), outline=(160, 20, 60),
              width=max(SCALE, s // 40))
    d.arc([cx - r // 2, cy - r // 2, cx + r // 2, cy + r // 2], 200, 340, fill=(255, 255, 255),
          width=max(SCALE, s // 24))


def program_icon(size):
    s = size * SCALE
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = s // 16
    d.rounded_rectangle([m, m, s - m, s - m], radius=s // 5, fill=(255, 176, 240), outline=(200, 60, 170),
                        width=max(SCALE, s // 32))
    candy(d, s, s // 2, s // 2, s // 2 - m * 2, s // 5, int(s * 0.22))
    return img.resize((size, size), Image.LANCZOS)


def file_icon(size):
    s = size * SCALE
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    left, right, top, bottom = s * 3 // 16, s * 13 // 16, s // 16, s * 15 // 16
    fold = s * 5 // 16
    line = max(SCALE, s // 32)
    sheet = [(left, top), (right - fold, top), (right, top + fold), (right, bottom), (left, bottom)]
    d.polygon(sheet, fill=(255, 255, 255), outline=(120, 120, 120))
    d.line(sheet + [sheet[0]], fill=(120, 120, 120), width=line, joint="curve")
    # the folded corner, and a pink band along the foot that ties the sheet to the program's tile
    d.polygon([(right - fold, top), (right - fold, top + fold), (right, top + fold)], fill=(255, 176, 240),
              outline=(120, 120, 120))
    d.line([(right - fold, top), (right - fold, top + fold), (right, top + fold)], fill=(120, 120, 120),
           width=line)
    d.rectangle([left + line, bottom - s // 8, right - line, bottom - line], fill=(255, 176, 240))
    candy(d, s, s // 2, s * 9 // 16, s * 9 // 32, s * 5 // 32, int(s * 0.18))
    return img.resize((size, size), Image.LANCZOS)


def main():
    out = HERE / "icons"
    out.mkdir(exist_ok=True)
    for size in SIZES:
        program_icon(size).save(out / f"tastrell-{size}.png")
        file_icon(size).save(out / f"application-x-postpet-snack-{size}.png")


if __name__ == "__main__":
    main()
