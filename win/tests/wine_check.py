#!/usr/bin/env python3
"""Checks a screenshot of trackscr under Wine against trackshot's frames.

  wine_check.py panel SHOT REF.ppm          the control panel, pixel for pixel
  wine_check.py lines SHOT REF-%02d.ppm     the pattern view's bar and line numbers
  wine_check.py overlay SHOT REF.ppm        the frame-rate text at the top-left

SHOT is an xwd screenshot of the root window. On a mismatch it writes
SHOT.ppm and SHOT-diff.ppm (differing pixels in magenta) beside SHOT and
exits 1; exit 2 for a screenshot that cannot be read.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402

W, H = 640, 480
PANEL_ROWS = range(0, 200)
# The oscilloscopes move with time; everything else in the panel is fixed.
SCOPES = (range(1, 284), range(79, 194))
# The pattern view's columns that hold no note text: the bar's ends and the
# line numbers on both sides (the notes, columns 32-607, are random).
MARGINS = list(range(0, 32)) + list(range(608, 640))
PATTERN_ROWS = range(200, 480)
# Where the overlay's text may fall: the top-left corner.
OVERLAY = (range(0, 128), range(0, 24))


def in_scopes(x, y):
    return x in SCOPES[0] and y in SCOPES[1]


def write_ppm(path, rows):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H))
        for row in rows:
            f.write(b"".join(bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255)) for p in row))


def report(shot_path, shot, diffs, what):
    diff = [[(p >> 2) & 0x3F3F3F for p in row] for row in shot]
    for x, y in diffs:
        diff[y][x] = 0xFF00FF
    write_ppm(shot_path + ".ppm", shot)
    write_ppm(shot_path + "-diff.ppm", diff)
    shown = ", ".join(f"({x},{y})" for x, y in diffs[:8])
    print(f"{what}: {len(diffs)} pixels differ, first at {shown}; "
          f"see {shot_path}.ppm and {shot_path}-diff.ppm", file=sys.stderr)


def panel_diffs(shot, ref, skip=lambda x, y: False):
    return [(x, y) for y in PANEL_ROWS for x in range(W)
            if not in_scopes(x, y) and not skip(x, y) and shot[y][x] != ref[y][x]]


def check_panel(shot_path, shot, ref_path):
    _, _, ref = screen.read_ppm(ref_path)
    diffs = panel_diffs(shot, ref)
    if diffs:
        report(shot_path, shot, diffs, "control panel")
        return 1
    return 0


def check_lines(shot_path, shot, pattern):
    # The view moves one line per 0.1 s; one of the 64 line positions must match.
    best = None
    for k in range(64):
        _, _, ref = screen.read_ppm(pattern % k)
        diffs = [(x, y) for y in PATTERN_ROWS for x in MARGINS if shot[y][x] != ref[y][x]]
        if not diffs:
            print(f"pattern view: bar and line numbers of line {k:02x}")
            return 0
        if best is None or len(diffs) < len(best[1]):
            best = (k, diffs)
    report(shot_path, shot, best[1], f"pattern view (nearest: line {best[0]:02x})")
    return 1


def check_overlay(shot_path, shot, ref_path):
    _, _, ref = screen.read_ppm(ref_path)
    in_corner = lambda x, y: x in OVERLAY[0] and y in OVERLAY[1]  # noqa: E731
    white = [(x, y) for y in OVERLAY[1] for x in OVERLAY[0]
             if shot[y][x] == 0xFFFFFF and ref[y][x] != 0xFFFFFF]
    if len(white) < 20:
        report(shot_path, shot, white, "overlay: too few white text pixels at the top-left")
        return 1
    diffs = panel_diffs(shot, ref, in_corner)
    if diffs:
        report(shot_path, shot, diffs, "control panel beside the overlay")
        return 1
    print(f"overlay: {len(white)} white text pixels at the top-left")
    return 0


def main(argv):
    if len(argv) != 4 or argv[1] not in ("panel", "lines", "overlay"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    what, shot_path, ref = argv[1:]
    try:
        width, height, shot = screen.read_xwd(shot_path)
    except (OSError, ValueError, IndexError) as e:
        print(f"wine_check.py: {e}", file=sys.stderr)
        return 2
    if (width, height) != (W, H):
        print(f"screenshot is {width}x{height}, not {W}x{H}", file=sys.stderr)
        return 1
    check = {"panel": check_panel, "lines": check_lines, "overlay": check_overlay}[what]
    return check(shot_path, shot, ref)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
