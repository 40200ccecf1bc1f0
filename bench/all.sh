#!/usr/bin/env bash
# Every figure of docs/performance.md in one run, each pinned to one core (BENCH_CORE,
# default 2) where it runs natively: the frame against memset, the DOS program's copy and
# packer against memset, the web page's WebAssembly against native, its present and its CPU
# under SwiftShader and its first picture of a late still, trackshot's conversion, speed, memory
# and start-up (bench/capture.sh) and its late still against a cold one (bench/still.sh),
# trackbench's rates in DOSBox-X at 24 and 32 bpp and its frame rate in DOSBox 0.74. Needs
# the default, web and dos presets built (scripts/build.d/web.sh, scripts/build.d/dosexe.sh),
# the web test's and platforms/dosrt/e2e's npm packages and the ffmpeg program. Also trackview's CPU as
# a screensaver hack against full screen (bench/hack_cpu.sh, on an Xvfb of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
core=${BENCH_CORE:-2}
gb=(--benchmark_repetitions=9 --benchmark_report_aggregates_only=true
    --benchmark_enable_random_interleaving=true)
echo "== frame (build/release/bench/frame_bench)"
taskset -c "$core" build/release/bench/frame_bench "${gb[@]}" | grep -E " / |recording"
echo "== DOS present, natively (build/release/bench/present_bench)"
taskset -c "$core" build/release/bench/present_bench "${gb[@]}" | grep " / "
echo "== web, Node.js (bench/web_bench.sh)"
BENCH_CORE=$core bash bench/web_bench.sh
echo "== web page in headless Chromium (ctest -R web.page)"
ctest --test-dir build/release -R '^web\.page$' -V | grep -o "web page.*" || true
echo "== trackshot's conversion to yuv420p (build/release/bench/capture_bench)"
# Not pinned: it runs on four threads too.
build/release/bench/capture_bench "${gb[@]}" | grep " / "
echo "== trackshot (bench/capture.sh)"
bash bench/capture.sh
echo "== trackshot's still at 1e8 s against a cold one (bench/still.sh)"
BENCH_CORE=$core bash bench/still.sh
echo "== web page's CPU under SwiftShader (bench/page_cpu.sh)"
bash bench/page_cpu.sh
echo "== trackview as a screensaver hack against full screen (bench/hack_cpu.sh)"
bash bench/hack_cpu.sh
echo "== web page's first picture of ?t=1e8 against ?t=1 (bench/page_still.sh)"
bash bench/page_still.sh
echo "== DOSBox-X, 24 against 32 bpp (bench/dosboxx_bench.sh)"
# A fixed rate counts emulated instructions: one pair tells.
BENCH_CYCLES="fixed 100000" BENCH_PAIRS=1 bash bench/dosboxx_bench.sh
bash bench/dosboxx_bench.sh
echo "== DOSBox 0.74 (platforms/dosrt/e2e/e2e.py fps)"
work=$(mktemp -d)
python3 platforms/dosrt/e2e/e2e.py fps --dos-build build/dos --work "$work" --seconds 10 |
  grep "^trackbench in DOSBox"
rm -rf "$work"
