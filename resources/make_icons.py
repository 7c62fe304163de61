#!/usr/bin/python3
"""Draws the program's icon (a wrapped candy on a pink tile) at every size the program and the
desktop entry use. Run it after changing the drawing; the PNGs it writes are kept in the repository."""
from pathlib import Path

from PIL import Image, ImageDraw

HERE = Path(__file__).resolve().parent
SIZES = [16, 24, 32, 48, 64, 128, 256]


def draw(size):
    scale = 8  # draw large, then shrink, for smooth edges
    s = size * scale
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = s // 16
    d.rounded_rectangle([m, m, s - m, s - m], radius=s // 5, fill=(255, 176, 240), outline=(200, 60, 170),
                        width=max(scale, s // 32))
    cy = s // 2
    # the two twisted ends of the wrapper
    w = s // 5
    d.polygon([(s // 2 - w, cy), (m * 2, cy - w), (m * 2, cy + w)], fill=(255, 230, 80), outline=(190, 120, 0))
    d.polygon([(s // 2 + w, cy), (s - m * 2, cy - w), (s - m * 2, cy + w)], fill=(255, 230, 80),
              outline=(190, 120, 0))
    # the candy itself with a stripe
    r = int(s * 0.22)
    d.ellipse([s // 2 - r, cy - r, s // 2 + r, cy + r], fill=(255, 90, 120), outline=(160, 20, 60),
              width=max(scale, s // 40))
    d.arc([s // 2 - r // 2, cy - r // 2, s // 2 + r // 2, cy + r // 2], 200, 340, fill=(255, 255, 255),
          width=max(scale, s // 24))
    return img.resize((size, size), Image.LANCZOS)


def main():
    out = HERE / "icons"
    out.mkdir(exist_ok=True)
    for size in SIZES:
        draw(size).save(out / f"tastrell-{size}.png")


if __name__ == "__main__":
    main()
