#!/usr/bin/env python3
"""trackview's icons from a frame of the scene: square crops of one oscilloscope box,
each pixel of the scene a whole square of icon pixels.

  icons.py FRAME.ppm OUT-DIR [LAYOUT]

writes OUT-DIR/SIZE/trackview.png for SIZE in 16, 32, 48, 64, 128, 256 (FRAME is trackshot's
binary PPM of the scene). The box's place comes from the scene's layout, LAYOUT (by default
scene/layout.h of the tree this is in): the second row of its table KVX_Scopes.
"""

import os
import re
import struct
import sys
import zlib

LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scene", "layout.h")

# Icon size: (crop size, left, top) from the box's top-left corner. Each crop holds the second
# oscilloscope box's lower-left corner with a trough of its sine; the larger ones all of the
# box's height.
CROPS = {
    16: (16, -1, 31),
    32: (32, -1, 15),
    48: (48, -2, 0),
    64: (64, -2, -8),
    128: (64, -2, -8),
    256: (64, -2, -8),
}


def scope_corners(path):
    """The top-left corners (x, y) of the oscilloscope boxes, in the layout's order."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    table = re.search(r"KVX_Scopes\[\]\s*=\s*\{(.*?)\n\};", text, re.S)
    if table is None:
        raise ValueError(f"{path}: no table KVX_Scopes")
    rows = re.findall(r"\{\s*(-?\d+)\s*,\s*(-?\d+)\s*,", table.group(1))
    return [(int(x), int(y)) for x, y in rows]


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not a binary PPM with maxval 255")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + 3 * width * height]
    return width, height, pixels


def png(path, size, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    width, height, pixels = read_ppm(argv[1])
    box_x, box_y = scope_corners(argv[3] if len(argv) == 4 else LAYOUT)[1]
    for size, (crop, dx, dy) in CROPS.items():
        left, top = box_x + dx, box_y + dy
        factor = size // crop
        assert factor * crop == size and left + crop <= width and top + crop <= height
        rows = []
        for y in range(size):
            at = 3 * ((top + y // factor) * width + left)
            row = pixels[at:at + 3 * crop]
            rows.append(b"".join(row[3 * x:3 * x + 3] * factor for x in range(crop)))
        os.makedirs(os.path.join(argv[2], str(size)), exist_ok=True)
        png(os.path.join(argv[2], str(size), "trackview.png"), size, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
