#!/usr/bin/env bash
# Every program answers --version with its name and the project's one version,
# on stdout, with status 0.
#   version_test.sh VERSION PROGRAM...
set -uo pipefail
version=$1
shift
failed=0
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
count=0
for program in "$@"; do
  [ -n "$program" ] || continue # a program this build leaves out
  count=$((count + 1))
  name=$(basename "$program")
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>err.txt)
  rc=$?
  if [ $rc != 0 ] || [ "$out" != "$name $version" ] || [ -s err.txt ]; then
    echo "version_test: $name --version: status $rc, '$out', stderr '$(cat err.txt)';" \
      "want '$name $version'" >&2
    failed=1
  fi
done
rm -f err.txt
[ $failed = 0 ] && echo "version_test: ok ($count programs)" >&2
exit $failed
