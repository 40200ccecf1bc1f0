#!/usr/bin/env python3
"""Checks a screenshot of trackscr under Wine against trackshot's frames.

  wine_check.py panel SHOT REF.ppm          the control panel, pixel for pixel
  wine_check.py frame SHOT                  the whole screen: a frame of the running program
  wine_check.py overlay SHOT REF.ppm        the frame-rate text at the top-left, and the
                                            whole screen around it

SHOT is an xwd screenshot of the root window. The pictures are compared by piccmp
(environment TRACK_PICCMP), the whole screen by framefind (TRACK_FRAMEFIND), which finds
the millisecond and the rebuild count of the Windows program's frame; on a mismatch it writes NAME-actual.png, NAME-expected.png and
NAME-diff.png into TRACK_PICTURES (default: beside SHOT) and says so, and this exits 1;
exit 2 for a screenshot that cannot be read.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402

W, H = 640, 480


def piccmp(shot_ppm, refs, name, *regions):
    """piccmp over the regions ("--only", "panel", ...); its output goes to stderr."""
    out_dir = os.environ.get("TRACK_PICTURES") or os.path.dirname(shot_ppm)
    cmd = [os.environ["TRACK_PICCMP"], *regions, "--name", name, "--out", out_dir, shot_ppm, *refs]
    r = subprocess.run(cmd, capture_output=True, text=True)
    sys.stderr.write(r.stderr)
    return r.returncode, r.stdout


def framefind(shot_ppm, name, *options):
    """framefind --host win over the whole screenshot; its output goes to stderr."""
    out_dir = os.environ.get("TRACK_PICTURES") or os.path.dirname(shot_ppm)
    os.makedirs(out_dir, exist_ok=True)
    cmd = [os.environ["TRACK_FRAMEFIND"], "--host", "win", "--max-seconds", "120", *options,
           "--name", name, "--out", out_dir, shot_ppm]
    r = subprocess.run(cmd, capture_output=True, text=True)
    sys.stderr.write(r.stderr)
    return r.returncode, r.stdout


def region(name):
    """The first area of one of the scene's regions, as piccmp knows them: x, y, w, h."""
    out = subprocess.run([os.environ["TRACK_PICCMP"], "--regions"], capture_output=True,
                         text=True, check=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if fields[0] == name:
            return tuple(int(v) for v in fields[1:])
    raise KeyError(name)


def check_panel(shot_ppm, shot, ref):
    # The oscilloscopes move with time; everything else in the panel is fixed.
    rc, _ = piccmp(shot_ppm, [ref], "panel", "--only", "panel", "--skip", "scopes")
    return rc


def check_frame(shot_ppm, shot, _ref):
    # Every pixel: the time in whole milliseconds and the rows of the rebuild that the
    # Windows C runtime's rand made, found by framefind.
    rc, out = framefind(shot_ppm, "frame")
    if rc == 0:
        step, seconds, rebuilds = out.split()[1:4]
        print("whole frame: %s s (%s ms), rows of rebuild %s" % (seconds, step, rebuilds))
    return rc


def check_overlay(shot_ppm, shot, ref_path):
    _, _, ref = screen.read_ppm(ref_path)
    x0, y0, w, h = region("overlay")
    white = [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)
             if shot[y][x] == 0xFFFFFF and ref[y][x] != 0xFFFFFF]
    if len(white) < 20:
        print("overlay: %d white text pixels at the top-left, not 20 or more" % len(white),
              file=sys.stderr)
        piccmp(shot_ppm, [ref_path], "overlay", "--only", "overlay")
        return 1
    rc, _ = framefind(shot_ppm, "beside-overlay", "--skip", "overlay")
    if rc == 0:
        print("overlay: %d white text pixels at the top-left" % len(white))
    return rc


def main(argv):
    if len(argv) not in (3, 4) or argv[1] not in ("panel", "frame", "overlay"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    what, shot_path, ref = (argv[1:] + [None])[:3]
    try:
        width, height, shot = screen.read_xwd(shot_path)
    except (OSError, ValueError, IndexError) as e:
        print(f"wine_check.py: {e}", file=sys.stderr)
        return 2
    if (width, height) != (W, H):
        print(f"screenshot is {width}x{height}, not {W}x{H}", file=sys.stderr)
        return 1
    shot_ppm = shot_path + ".ppm"
    screen.write_ppm(shot_ppm, shot)
    check = {"panel": check_panel, "frame": check_frame, "overlay": check_overlay}[what]
    return check(shot_ppm, shot, ref)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
