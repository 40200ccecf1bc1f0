#!/usr/bin/env python3
"""trackview's icons from a frame of the scene: square crops of one oscilloscope box,
each pixel of the scene a whole square of icon pixels.

  icons.py FRAME.ppm OUT-DIR

writes OUT-DIR/SIZE/trackview.png for SIZE in 16, 32, 48, 64, 128, 256 (FRAME is trackshot's
binary PPM of the scene).
"""

import os
import struct
import sys
import zlib

# Icon size: (crop size, left, top). Each crop holds the second oscilloscope box's lower-left
# corner with a trough of its sine; the larger ones all of the box's height.
CROPS = {
    16: (16, 73, 111),
    32: (32, 73, 95),
    48: (48, 72, 80),
    64: (64, 72, 72),
    128: (64, 72, 72),
    256: (64, 72, 72),
}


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
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    width, height, pixels = read_ppm(argv[1])
    for size, (crop, left, top) in CROPS.items():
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
