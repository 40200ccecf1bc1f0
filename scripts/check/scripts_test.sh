#!/usr/bin/env bash
# The build scripts in a copy of scripts/ whose tools are stand-ins (cmake,
# ctest, npm, setup.sh and the programs record what they were asked): each
# takes JOBS for its jobs (the processor count without it) and refuses a bad
# one; view.sh starts trackview in the folder it was started from.
#   scripts_test.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "scripts_test: FAIL: $*" >&2; failed=1; }

tree=$work/clone
mkdir -p "$tree/bin" "$tree/build/release/hosts/viewer" "$tree/build/release/hosts/shot" "$tree/platforms/dosrt/e2e" \
  "$tree/hosts/web/tests" "$work/elsewhere"
cp -r "$src/scripts" "$tree/scripts"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/setup.sh"
for tool in cmake ctest npm; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$tree/bin/$tool"
done
printf '#!/bin/sh\necho "trackview in $PWD: $*" >>"%s/calls"\n' "$work" \
  >"$tree/build/release/hosts/viewer/trackview"
printf '#!/bin/sh\nexit 0\n' >"$tree/build/release/hosts/shot/trackshot"
chmod +x "$tree/bin/"* "$tree/build/release/hosts/viewer/trackview" "$tree/build/release/hosts/shot/trackshot"
export PATH=$tree/bin:$PATH

# The -j of every build and test run, one a line.
jobs_of() { sed -n 's/.* -j \([^ ]*\).*/\1/p' "$work/calls" | sort -u; }

for script in build.d/dosexe.sh build.d/web.sh build.d/win.sh view.sh test-all.sh; do
  for jobs in 3 unset; do
    rm -f "$work/calls"
    want=$jobs
    [ $jobs != unset ] || want=$(nproc)
    (
      cd "$work/elsewhere"
      [ $jobs != unset ] && export JOBS=$jobs || unset JOBS
      exec bash "$tree/scripts/$script"
    ) >/dev/null 2>"$work/err" || fail "$script (JOBS $jobs) failed: $(cat "$work/err")"
    got=$(jobs_of)
    [ -n "$got" ] && [ "$got" = "$want" ] || fail "$script, JOBS $jobs: -j '$got', not $want"
  done
  (cd "$work/elsewhere" && JOBS=x2 bash "$tree/scripts/$script" >/dev/null 2>"$work/err")
  rc=$?
  [ $rc = 2 ] && grep -q "JOBS must be a whole number above 0, not 'x2'" "$work/err" ||
    fail "$script, JOBS x2: status $rc, '$(cat "$work/err")'"
done

# release.sh refuses a bad JOBS alike, before it builds anything.
(cd "$work/elsewhere" && JOBS=0 bash "$tree/scripts/release.sh" >/dev/null 2>"$work/err")
rc=$?
[ $rc = 2 ] && grep -qx "release.sh: JOBS must be a whole number above 0, not '0'" "$work/err" ||
  fail "release.sh, JOBS 0: status $rc, '$(cat "$work/err")'"

rm -f "$work/calls"
(cd "$work/elsewhere" && bash "$tree/scripts/view.sh" --scale 2 >/dev/null 2>&1)
grep -qx "trackview in $work/elsewhere: --scale 2" "$work/calls" ||
  fail "view.sh: $(grep trackview "$work/calls"), not in $work/elsewhere with --scale 2"

[ $failed = 0 ] && echo "scripts_test: ok" >&2
exit $failed
