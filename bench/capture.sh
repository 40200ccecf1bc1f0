#!/usr/bin/env bash
# trackshot's figures of docs/performance.md, in one run: the built-in MP4 against
# the stream piped into the ffmpeg program (4 cores, the same encoder settings),
# the 4K MP4 against the ffmpeg program on the same frames (4 cores), the threads
# under an affinity mask, peak memory of the video formats (the largest size too),
# WebM's time against the MP4's, and the start-up of a still and of --help against a
# trackshot built without FFmpeg's libraries (made here in build/noffmpeg). Needs the
# default preset built and the ffmpeg program.
# BENCH_BASE_SHOT=PATH adds the pipe from an earlier trackshot, and its start-up.
set -euo pipefail
cd "$(dirname "$0")/.."
shot=build/release/hosts/shot/trackshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cycle=(--from 0 --to 12.8 --fps 30)

# One run's wall time in seconds and its peak memory in MB.
best1() {
  local t m
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err" >&2; return 1; }
  read -r t m <"$work/time"
  echo "$t $(( m / 1024 ))"
}
# The best of three of a command's wall time in seconds, and its peak memory in MB.
best() {
  local t m best_t=999999 peak=0
  for _ in 1 2 3; do
    read -r t m < <(best1 "$@")
    best_t=$(python3 -c "print(min($best_t, $t))")
    peak=$(( m > peak ? m : peak ))
  done
  echo "$best_t $peak"
}
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }

echo "== trackshot: MP4 at --scale 3, 384 frames, on 4 cores (taskset -c 0-3)"
read -r builtin _ < <(best taskset -c 0-3 "$shot" -q "${cycle[@]}" --scale 3 -o "$work/a.mp4")
# trackshot takes 4 threads and looks 3 frames ahead at this size on 4 cores.
read -r piped _ < <(best taskset -c 0-3 sh -c "$shot -q ${cycle[*]} --scale 3 -o - |
  ffmpeg -loglevel error -y -i - -c:v libx264 -crf 20 -threads 4 -rc-lookahead 3 \
    -color_range tv -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m \
    $work/b.mp4")
echo "built-in ${builtin} s, piped into ffmpeg ${piped} s: $(ratio "$builtin" "$piped") (goal: at most 0.7)"
# BENCH_BASE_SHOT: an earlier trackshot, whose stream goes through the same pipe.
if [ -n "${BENCH_BASE_SHOT:-}" ]; then
  read -r based _ < <(best taskset -c 0-3 sh -c "$BENCH_BASE_SHOT -q ${cycle[*]} --scale 3 -o - |
    ffmpeg -loglevel error -y -i - -c:v libx264 -crf 20 -threads 4 -rc-lookahead 3 $work/c.mp4")
  echo "  the stream of $BENCH_BASE_SHOT piped the same way: ${based} s;" \
    "built-in ÷ that: $(ratio "$builtin" "$based")"
fi
# The encoder's limit: the ffmpeg program encoding the same frames, already converted
# (trackshot's own y4m, read from a file), with the same settings. No capture that feeds
# this encoder these frames can take less.
"$shot" -q "${cycle[@]}" --scale 3 -o "$work/a.y4m"
read -r alone _ < <(best taskset -c 0-3 ffmpeg -loglevel error -y -i "$work/a.y4m" -c:v libx264 \
  -crf 20 -threads 4 -rc-lookahead 3 "$work/e.mp4")
rm -f "$work/a.y4m"
echo "  the encoder alone on the converted frames: ${alone} s; built-in ÷ that: $(ratio "$builtin" "$alone"),"\
  "piped ÷ that: $(ratio "$piped" "$alone")"
# PSNR of both, decoded to RGB (each by its own matrix: the stream is BT.601), against
# the lossless frames, over all 384.
"$shot" -q "${cycle[@]}" --scale 3 -o "$work/ref.mkv"
for f in a:built-in b:piped; do
  psnr=$(ffmpeg -loglevel info -i "$work/${f%%:*}.mp4" -i "$work/ref.mkv" -lavfi \
    "[0:v]format=gbrp[x];[1:v]format=gbrp[r];[x][r]psnr=shortest=1" -f null - 2>&1 |
    grep -o "average:[0-9.]*" | tail -1)
  echo "  ${f#*:}: RGB PSNR of the 384 frames ${psnr#average:} dB"
done
rm -f "$work/ref.mkv"

echo "== trackshot: 4K MP4 (--size 3840x2160), 192 frames, on 4 cores (taskset -c 0-3)"
k4=(--from 0 --to 6.4 --fps 30 --size 3840x2160)
"$shot" -q "${k4[@]}" -o "$work/k.mp4"
# What trackshot gave x264, from x264's own record in the stream.
given=$(grep -ao " threads=[0-9]*\| rc_lookahead=[0-9]*" "$work/k.mp4" | tr -d '\n')
# The ffmpeg program on the same frames (trackshot's .y4m, read from a file) with the
# same settings; and with its own default look-ahead, as a user would run it. The three
# in turns, five rounds, the best of each: the machine's load drifts between rounds.
"$shot" -q "${k4[@]}" -o "$work/k.y4m"
k4b=999999 k4s=999999 k4p=999999 peak=0
for _ in 1 2 3 4 5; do
  read -r t m < <(best1 taskset -c 0-3 "$shot" -q "${k4[@]}" -o "$work/k.mp4")
  k4b=$(python3 -c "print(min($k4b, $t))"); peak=$(( m > peak ? m : peak ))
  read -r t _ < <(best1 taskset -c 0-3 ffmpeg -loglevel error -y -i "$work/k.y4m" -c:v libx264 \
    -crf 20 -threads 4 -rc-lookahead "${given##*rc_lookahead=}" "$work/k2.mp4")
  k4s=$(python3 -c "print(min($k4s, $t))")
  read -r t _ < <(best1 taskset -c 0-3 ffmpeg -loglevel error -y -i "$work/k.y4m" -c:v libx264 \
    -crf 20 -threads 4 "$work/k3.mp4")
  k4p=$(python3 -c "print(min($k4p, $t))")
done
rm -f "$work/k.y4m"
echo "built-in ${k4b} s (x264 given${given}), ffmpeg -threads 4 the same settings ${k4s} s:" \
  "$(ratio "$k4b" "$k4s") (goal: at most 1.15); peak ${peak} MB (goal: at most 1500)"
echo "  ffmpeg -threads 4 at its default look-ahead: ${k4p} s; built-in ÷ that: $(ratio "$k4b" "$k4p")"
echo "  sizes: built-in $(stat -c %s "$work/k.mp4"), ffmpeg $(stat -c %s "$work/k2.mp4") /" \
  "$(stat -c %s "$work/k3.mp4") bytes"
# The threads under an affinity mask of four: at most 6 (the goal), as many as the mask.
taskset -c 0-3 "$shot" -q --from 0 --to 0.1 --fps 30 -o "$work/t1.mp4"
echo "  --scale 1 under taskset -c 0-3: x264 given$(grep -ao " threads=[0-9]*" "$work/t1.mp4")" \
  "(goal: at most 6)"

echo "== trackshot: peak memory (MB), 384 frames at --scale 3 (goal: at most 350), 60 at --scale 8 (at most 1500)"
for ext in mp4 webm mkv; do
  line="$ext:"
  for cores in 0 0-3 0-$(( $(nproc) - 1 )); do
    read -r _ peak < <(best taskset -c "$cores" "$shot" -q "${cycle[@]}" --scale 3 -o "$work/m.$ext")
    line+=" cores $cores ${peak}"
  done
  read -r _ peak < <(best "$shot" -q --from 0 --to 2 --fps 30 --scale 8 -o "$work/m.$ext")
  echo "$line; scale 8 ${peak}"
done

# The largest frame allowed, 2 frames each (one run: each takes gigabytes).
line="--size 8192x8192, 2 frames:"
for ext in mp4 webm mkv y4m; do
  /usr/bin/time -f "%M" -o "$work/time" "$shot" -q --from 0 --to 2 --fps 1 --size 8192x8192 \
    -o "$work/b.$ext"
  line+=" $ext $(( $(cat "$work/time") / 1024 ))"
  rm -f "$work/b.$ext"
done
echo "$line"

# What FFV1 itself holds: .mkv against .y4m, which keeps the same frames and nothing
# more. libavcodec's FFV1 encoder reserves its worst-case packet, 148 bytes a pixel,
# zeroed, whatever its threads, slices and version up to 3.
read -r _ mkv < <(best "$shot" -q --from 0 --to 1 --fps 30 --scale 3 -o "$work/f.mkv")
read -r _ y4m < <(best "$shot" -q --from 0 --to 1 --fps 30 --scale 3 -o "$work/f.y4m")
echo "mkv ${mkv} MB against y4m ${y4m} MB at --scale 3: FFV1's own $(( mkv - y4m )) MB" \
  "(its worst-case packet at 1920 x 1440 alone: $(( (1920 * 1440 * 148 * 17 / 16) >> 20 )) MB)"

echo "== trackshot: WebM ÷ MP4, 384 frames at --scale 3, all cores"
read -r mp4 _ < <(best "$shot" -q "${cycle[@]}" --scale 3 -o "$work/t.mp4")
read -r webm _ < <(best "$shot" -q "${cycle[@]}" --scale 3 -o "$work/t.webm")
read -r good _ < <(best "$shot" -q "${cycle[@]}" --scale 3 --webm-good -o "$work/g.webm")
echo "mp4 ${mp4} s, webm ${webm} s: $(ratio "$webm" "$mp4") (goal: at most 1.5); --webm-good ${good} s: $(ratio "$good" "$mp4")"
echo "  sizes: mp4 $(stat -c %s "$work/t.mp4"), webm $(stat -c %s "$work/t.webm"), --webm-good $(stat -c %s "$work/g.webm") bytes"

echo "== trackshot: start-up against a build without FFmpeg's libraries (build/noffmpeg)"
cmake -S . -B build/noffmpeg -DCMAKE_BUILD_TYPE=Release -DTRACK_FFMPEG=OFF \
  >/dev/null
cmake --build build/noffmpeg --target trackshot -j6 >/dev/null
bare=build/noffmpeg/hosts/shot/trackshot
# The median of 41 runs of each, interleaved.
startup() {
  python3 - "$@" <<'PY'
import shlex, statistics, subprocess, sys, time
cmds = [shlex.split(sys.argv[1]), shlex.split(sys.argv[2])]
times = [[], []]
for _ in range(41):
    for i, c in enumerate(cmds):
        t = time.perf_counter(); subprocess.run(c, stdout=subprocess.DEVNULL, check=True)
        times[i].append(time.perf_counter() - t)
a, b = (statistics.median(t) for t in times)
print(f"{a * 1000:.1f} ms against {b * 1000:.1f} ms: {a / b:.2f} (goal: at most 1.3)")
PY
}
echo "png still: $(startup "$shot --times 3.2 -o $work/s.png" "$bare --times 3.2 -o $work/s.png")"
echo "--help:    $(startup "$shot --help" "$bare --help")"
if [ -n "${BENCH_BASE_SHOT:-}" ]; then
  echo "png still, $BENCH_BASE_SHOT: $(startup "$BENCH_BASE_SHOT --times 3.2 -o $work/s.png" \
    "$bare --times 3.2 -o $work/s.png")"
fi
