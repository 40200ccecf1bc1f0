#!/usr/bin/env bash
# trackshot's still at the largest time against a cold still at the same time (no warm-up),
# for the Windows program at 60 and 29.97 frames a second and the DOS program at 60: the
# median wall time of 21 runs of each, the two in turns, pinned to one core (BENCH_CORE,
# default 2). Needs the default preset built.
set -euo pipefail
cd "$(dirname "$0")/.."
shot=build/release/hosts/shot/trackshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
taskset -c "${BENCH_CORE:-2}" python3 - "$shot" "$work/s.png" <<'PY'
import statistics, subprocess, sys, time
shot, out = sys.argv[1], sys.argv[2]
def run(args):
    t = time.perf_counter()
    subprocess.run([shot, "-q", "--times", "1e8", *args, "-o", out], check=True)
    return time.perf_counter() - t
for name, args in (("win, 60 fps", []), ("dos, 60 fps", ["--host", "dos"]),
                   ("win, 29.97 fps", ["--fps", "29.97"])):
    far, cold = [], []
    for _ in range(21):
        far.append(run(args))
        cold.append(run(args + ["--cold"]))
    f, c = statistics.median(far), statistics.median(cold)
    print(f"still at 1e8 s, {name}: {f * 1000:.1f} ms, --cold {c * 1000:.1f} ms: "
          f"far still ÷ cold still {f / c:.2f} (goal: at most 5)")
PY
