#!/usr/bin/python3
"""Writes the fuzz target's seed corpus: snack files with pictures of every depth and a few damaged
ones. Run from the repository's root; the files it writes are kept in fuzz/corpus."""
import struct
from pathlib import Path

OUT = Path(__file__).resolve().parent / "corpus"
LEVELS = [255, 204, 153, 102, 51, 0]


def halftone():
    table = [(r, g, b) for r in LEVELS for g in LEVELS for b in LEVELS][:215]
    vs = [238, 221, 187, 170, 136, 119, 85, 68, 34, 17]
    table += [(v, 0, 0) for v in vs] + [(0, v, 0) for v in vs] + [(0, 0, v) for v in vs] + [(v, v, v) for v in vs]
    return table + [(0, 0, 0)]


def bmp(bits, w, h, table, pixels, compression=0):
    """pixels: raw pixel block already laid out."""
    offset = 54 + 4 * len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, compression, len(pixels), 2834, 2834, len(table), 0)
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in table)
    return head + info + pal + pixels


def indexed(bits, w, h, table, at):
    stride = ((w * bits + 31) // 32) * 4
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            bit = x * bits
            row[bit // 8] |= at(x, y) << (8 - bits - bit % 8)
        rows.append(bytes(row))
    return bmp(bits, w, h, table, b"".join(rows))


def rgb24(w, h, at):
    stride = ((w * 24 + 31) // 32) * 4
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            r, g, b = at(x, y)
            row[3 * x:3 * x + 3] = bytes((b, g, r))
        rows.append(bytes(row))
    return bmp(24, w, h, [], b"".join(rows))


def rle8(w, h, table, at):
    data = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            data += bytes((1, at(x, y)))
        data += b"\0\0"
    data[-1] = 1
    return bmp(8, w, h, table, bytes(data), compression=1)


def header(name=b"\x82\xa8\x82\xe2\x82\xc2"):
    h = bytearray(904)
    struct.pack_into("<i4sH", h, 0, -1, b"PGAC", 1)
    struct.pack_into("<H", h, 24, 1)
    struct.pack_into("<H", h, 28, 1)
    h[32] = len(name)
    h[33:33 + len(name)] = name
    h[800:805] = b"NONE\0"
    struct.pack_into("<iii", h, 808, 2, 0, 0)
    struct.pack_into("<ii", h, 872, 1, 880)
    struct.pack_into("<BHH", h, 880, 0, 4, 90)
    return bytes(h)


def main():
    OUT.mkdir(exist_ok=True)
    ht = halftone()
    cross = lambda x, y: 1 if x == y or x == 15 - y else 0
    mask = lambda x, y: 1 if x < 4 and y < 4 else 0
    bw = [(0, 0, 0), (255, 255, 255)]
    two = [(0, 0, 255), (255, 0, 0)]
    pic8 = indexed(8, 16, 16, ht, lambda x, y: 255)
    files = {
        "new.pac": header() + pic8 + pic8,
        "depth1.pac": header() + indexed(1, 16, 16, two, cross) + indexed(1, 16, 16, bw, mask),
        "depth4.pac": header() + indexed(4, 16, 16, two, cross) + indexed(4, 16, 16, bw, mask),
        "depth24.pac": header() + rgb24(16, 16, lambda x, y: (255, 0, 0) if cross(x, y) else (0, 0, 255))
        + rgb24(16, 16, lambda x, y: (255, 255, 255) if mask(x, y) else (0, 0, 0)),
        "rle8.pac": header() + rle8(16, 16, ht, lambda x, y: 35 * cross(x, y)) + rle8(16, 16, bw, mask),
        "gap3.pac": header() + pic8 + b"xyz" + pic8,
        "big32.pac": header() + indexed(8, 32, 32, ht, lambda x, y: (x * 7 + y) % 256) + pic8,
        "junkpicture.pac": header() + b"BM" + struct.pack("<I", 60) + b"\x7f" * 54 + pic8,
        "short.pac": header()[:500],
        "header-only.pac": header(),
    }
    for name, data in files.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
