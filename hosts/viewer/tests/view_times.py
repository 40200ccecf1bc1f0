#!/usr/bin/env python3
"""The arithmetic of view_e2e.sh on times in seconds (fractions, which bash has not).

  view_times.py since T0          the seconds from T0 (as `date +%s.%N` gives it) to now
  view_times.py near A B D        status 0 when A - B is D, to within 0.0001
  view_times.py moved LINES AWAY  status 0 when a scene AWAY seconds on moved LINES lines
                                  (ten a second) as it should: at least (AWAY - 1) * 10,
                                  at most AWAY * 10 + 2
  view_times.py ran FROM TO       status 0 when TO - FROM is 0.9 s or more, below 2 s

Status 1 when the check fails, 2 for a bad command line.
"""
import sys
import time


def main(argv):
    checks = {
        "near": (3, lambda a, b, d: abs(a - b - d) < 0.0001),
        "moved": (2, lambda lines, away: (away - 1) * 10 <= lines <= away * 10 + 2),
        "ran": (2, lambda start, end: 0.9 <= end - start < 2.0),
    }
    try:
        what, values = argv[0], [float(v) for v in argv[1:]]
        if what == "since" and len(values) == 1:
            print(f"{time.time() - values[0]:.6f}")
            return 0
        count, check = checks[what]
        if len(values) != count:
            raise ValueError
    except (IndexError, KeyError, ValueError):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0 if check(*values) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
