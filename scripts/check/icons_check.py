#!/usr/bin/env python3
"""Checks installed icons against a frame of the scene.

  icons_check.py FRAME.ppm ICON.ppm...

Each icon must be square, made of whole squares of one colour each (the scene's pixels scaled
by a whole factor), and, so reduced, a square crop of FRAME that is not of one colour. One
line per icon on stdout; exit 1 with the reason on stderr for the first that is not.
"""

import os
import sys

# The binary PPM reader of the script that makes the icons.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake"))
import icons  # noqa: E402


def read_ppm(path):
    """The picture's width, height and rows of RGB bytes."""
    width, height, pixels = icons.read_ppm(path)
    return width, height, [pixels[3 * width * y:3 * width * (y + 1)] for y in range(height)]


def blocks(rows, size):
    """The largest whole factor f such that the picture is f x f squares of one colour."""
    for f in range(size, 0, -1):
        if size % f:
            continue
        if all(rows[y][3 * x:3 * x + 3] == rows[y - y % f][3 * (x - x % f):3 * (x - x % f) + 3]
               for y in range(size) for x in range(size)):
            return f
    return 1


def find(frame, crop):
    n = len(crop)
    for y in range(len(frame) - n + 1):
        at = frame[y].find(crop[0])
        while at >= 0:
            if at % 3 == 0 and all(frame[y + k][at:at + 3 * n] == crop[k] for k in range(1, n)):
                return at // 3, y
            at = frame[y].find(crop[0], at + 1)
    return None


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    _, _, frame = read_ppm(argv[1])
    for path in argv[2:]:
        width, height, rows = read_ppm(path)
        if width != height:
            print(f"{path}: {width} x {height}, not square", file=sys.stderr)
            return 1
        f = blocks(rows, width)
        n = width // f
        crop = [b"".join(rows[y * f][3 * x * f:3 * x * f + 3] for x in range(n)) for y in range(n)]
        if len({crop[y][3 * x:3 * x + 3] for y in range(n) for x in range(n)}) < 2:
            print(f"{path}: of one colour", file=sys.stderr)
            return 1
        at = find(frame, crop)
        if at is None:
            print(f"{path}: its {n} x {n} pixels (at {f}x) are no crop of the scene", file=sys.stderr)
            return 1
        print(f"{path}: {width} x {width}, the scene's {n} x {n} at ({at[0]}, {at[1]}) scaled {f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
