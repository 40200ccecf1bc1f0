#!/usr/bin/env bash
# trackshot's .gif: the frames decoded back equal its PNG frames, with the delays
# of the requested rate; bad names and unwritable places fail cleanly.
#   gif_e2e.sh TRACKSHOT GIF_CHECK
set -uo pipefail
export LC_ALL=C
trackshot=$1 gif_check=$2
work=$PWD/e2e-gif
rm -rf "$work"
mkdir -p "$work"
fail() { echo "gif_e2e: FAIL: $*" >&2; exit 1; }

# name | trackshot's frame arguments | frames | expected delays (1/100 s)
cases=(
  "run|--from 0 --to 12.8 --fps 10|128|10"
  "thirds|--from 6.3 --to 6.6 --fps 30|9|3,4,3,3,4,3,3,4,3"
  "list|--times 0.05,0.05,1,1,2.5|5|10,95,10,150,150"
  "one|--times 3.2|1|10"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name args count delays <<<"$c"
  mkdir -p "$work/$name"
  # shellcheck disable=SC2086
  "$trackshot" -q $args -o "$work/$name/scene.gif" || fail "$name: trackshot .gif failed"
  # shellcheck disable=SC2086
  "$trackshot" -q $args -o "$work/$name/f-%04d.png" || fail "$name: trackshot .png failed"
  "$gif_check" "$work/$name/scene.gif" "$work/$name/f-%04d.png" "$count" "$delays" ||
    fail "$name: the GIF does not give trackshot's frames"
done

# A run of more than a few seconds reports its progress on stderr: a long one
# is started and stopped once the line has come.
"$trackshot" --from 0 --to 4000 --fps 25 -o "$work/long.gif" 2>"$work/long.err" &
long_pid=$!
for _ in $(seq 600); do
  grep -q "frame [0-9]* of 100000" "$work/long.err" && break
  kill -0 $long_pid 2>/dev/null || break
  sleep 0.1
done
kill $long_pid 2>/dev/null
wait $long_pid 2>/dev/null
grep -q "long.gif: frame [0-9]* of 100000" "$work/long.err" ||
  fail "no progress line: $(cat "$work/long.err")"
rm -f "$work"/long.gif*

"$trackshot" --times 0,1 -o "$work/f-%04d.gif" 2>"$work/err"
[ $? = 2 ] || fail "a .gif name with a frame-number field was taken"
grep -q "takes no %d field" "$work/err" || fail "$(cat "$work/err")"
"$trackshot" --times 0,1 -o "$work/missing/scene.gif" 2>"$work/err"
[ $? = 1 ] || fail "writing into a missing folder did not fail with status 1"
[ -z "$(ls "$work" | grep -v '^[a-z]*$\|\.gif$\|err$')" ] || fail "left files behind: $(ls "$work")"
echo "gif_e2e: ok" >&2
