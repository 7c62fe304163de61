"""Snack files for the end-to-end tests, built byte by byte like the program's own template."""
import struct

LEVELS = [255, 204, 153, 102, 51, 0]
HEADER_SIZE = 904


def halftone():
    table = [(r, g, b) for r in LEVELS for g in LEVELS for b in LEVELS][:215]
    vs = [238, 221, 187, 170, 136, 119, 85, 68, 34, 17]
    table += [(v, 0, 0) for v in vs] + [(0, v, 0) for v in vs] + [(0, 0, v) for v in vs]
    table += [(v, v, v) for v in vs]
    return table + [(0, 0, 0)]


def bmp8(width, height, table, index_at):
    stride = (width + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            row[x] = index_at(x, y)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    offset = 54 + 4 * len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2834, 2834, 0, 0)
    return head + info + b"".join(bytes((b, g, r, 0)) for (r, g, b) in table) + pixels


def text_field(text):
    data = text.encode("cp932")[:255]
    return bytes((len(data),)) + data + bytes(255 - len(data))


def header(name, comment="", rights="", calories=0):
    h = bytearray(HEADER_SIZE)
    struct.pack_into("<i4sH", h, 0, -1, b"PGAC", 1)
    struct.pack_into("<H", h, 24, 1)
    struct.pack_into("<H", h, 28, 1)
    h[32:288] = text_field(name)
    h[288:544] = text_field(comment)
    h[544:800] = text_field(rights)
    h[800:805] = b"NONE\0"
    struct.pack_into("<i", h, 808, 2)
    struct.pack_into("<ii", h, 872, 1, 880)
    struct.pack_into("<BHHI", h, 880, 0, 4, 90, calories)
    return bytes(h)


def snack(name, colour_index=35, calories=0, side=16):
    """A snack whose picture is a coloured square on a transparent ground, side pixels wide and high."""
    inside = lambda x, y: 3 < x < 12 and 3 < y < 12
    table = halftone()
    picture = bmp8(side, side, table, lambda x, y: colour_index if inside(x, y) else 255)
    mask = bmp8(side, side, table, lambda x, y: 255 if inside(x, y) else 0)
    return header(name, "コメント", "(c) Quillby", calories) + picture + mask


def name_of(data):
    return data[33:33 + data[32]].split(b"\0")[0].decode("cp932")


def calories_of(data):
    return struct.unpack_from("<I", data, 885)[0]


def pictures_of(data):
    """(picture 1, picture 2) as BMP bytes, found as the program finds them."""
    declared = struct.unpack_from("<i", data, 906)[0]
    end = HEADER_SIZE + declared
    for k in range(1, 5):
        if data[end + k - 1:end + k + 1] == b"BM":
            size1 = declared + k - 1
            return data[HEADER_SIZE:HEADER_SIZE + size1], data[HEADER_SIZE + size1:]
    raise ValueError("pictures not found")


def pixel_index(bmp, x, y):
    """Colour-table index of an 8-bit bottom-up BMP's pixel."""
    offset, width, height = struct.unpack_from("<I", bmp, 10)[0], *struct.unpack_from("<ii", bmp, 18)
    stride = (width + 3) // 4 * 4
    return bmp[offset + (height - 1 - y) * stride + x]


def colour_at(bmp, x, y):
    i = pixel_index(bmp, x, y)
    b, g, r = bmp[54 + 4 * i:57 + 4 * i]
    return (r, g, b)
