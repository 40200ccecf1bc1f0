#!/usr/bin/env bash
# tracknull's frames are trackshot's (a cold run: one canvas, the scene set up once, the frames
# in order), and its command line refuses what it cannot do.
#   null_test.sh TRACKNULL TRACKSHOT
set -uo pipefail
null=$1 shot=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "null_test: FAIL: $*" >&2; failed=1; }

# Across a new cycle of the pattern (6.4 s), for each program's picture.
for host in "" win dos; do
  "$null" ${host:+--host $host} "$work/null.raw" 0 3.2 6.45 100.25 || fail "tracknull $host: status $?"
  "$shot" -q --cold ${host:+--host $host} --times 0,3.2,6.45,100.25 -o "$work/shot-%d.raw" ||
    fail "trackshot $host: status $?"
  cat "$work"/shot-{0,1,2,3}.raw >"$work/shot.raw"
  size=$(stat -c %s "$work/null.raw")
  [ "$size" = $((4 * 640 * 480 * 4)) ] || fail "tracknull $host wrote $size bytes"
  cmp -s "$work/null.raw" "$work/shot.raw" ||
    fail "tracknull $host: not trackshot's frames: $(cmp "$work/null.raw" "$work/shot.raw")"
done

# Refusals: status 2 and one line, or 1 when the file cannot be written.
for args in "" "$work/x.raw" "$work/x.raw 1s" "$work/x.raw -1" "--host mac $work/x.raw 0"; do
  # shellcheck disable=SC2086
  "$null" $args 2>"$work/err"
  rc=$?
  [ $rc = 2 ] && [ -s "$work/err" ] || fail "tracknull $args: status $rc, '$(cat "$work/err")'"
done
"$null" "$work/no/such/folder/x.raw" 0 2>"$work/err"
rc=$?
[ $rc = 1 ] && grep -q "cannot write" "$work/err" || fail "unwritable file: status $rc, '$(cat "$work/err")'"

[ $failed = 0 ] && echo "null_test: ok" >&2
exit $failed
