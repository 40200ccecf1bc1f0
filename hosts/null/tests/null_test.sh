#!/usr/bin/env bash
# tracknull's frames are trackshot's (a cold run: one canvas, the scene set up once, the frames
# in order), with the Windows program's generator in place of the C library's rand; and its
# command line refuses what it cannot do.
#   null_test.sh TRACKNULL WINRAND_PRELOAD TRACKSHOT
set -uo pipefail
null=$1 winrand=$2 shot=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "null_test: FAIL: $*" >&2; failed=1; }

# Across the pattern's rebuilds (each cycle's first 0.1 s) and into later cycles.
times=(0 0.05 3.2 6.45 100.25)
LD_PRELOAD=$winrand ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
  "$null" "$work/null.raw" "${times[@]}" || fail "tracknull: status $?"
"$shot" -q --cold --times "$(IFS=,; echo "${times[*]}")" -o "$work/shot-%d.raw" ||
  fail "trackshot: status $?"
for i in "${!times[@]}"; do cat "$work/shot-$i.raw"; done >"$work/shot.raw"
size=$(stat -c %s "$work/null.raw")
[ "$size" = $((${#times[@]} * 640 * 480 * 4)) ] || fail "tracknull wrote $size bytes"
cmp -s "$work/null.raw" "$work/shot.raw" ||
  fail "not trackshot's frames: $(cmp "$work/null.raw" "$work/shot.raw")"

# Refusals: status 2 and the usage, or 1 when the file cannot be written.
for args in "" "$work/x.raw" "$work/x.raw 1s" "$work/x.raw -1"; do
  # shellcheck disable=SC2086
  "$null" $args 2>"$work/err"
  rc=$?
  [ $rc = 2 ] && grep -q "^usage: tracknull" "$work/err" || fail "tracknull $args: status $rc, '$(cat "$work/err")'"
done
"$null" "$work/no/such/folder/x.raw" 0 2>"$work/err"
rc=$?
[ $rc = 1 ] && grep -qx "tracknull: cannot write $work/no/such/folder/x.raw" "$work/err" ||
  fail "unwritable file: status $rc, '$(cat "$work/err")'"

[ $failed = 0 ] && echo "null_test: ok" >&2
exit $failed
