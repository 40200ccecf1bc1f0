#!/usr/bin/env bash
# Checks that a release is reproducible: two clones of the last commit in different
# folders each make the release (scripts/release.sh), one after the other (so at other
# clock times), under umask 022 and 077, in different time zones; every file of their
# dist/ must be the same bytes. Where one differs, diffoscope names what differs (its
# report beside it). Prints one line per file and a verdict.
#   bash scripts/repro.sh [WORK-DIR]      (default: a fresh folder in /tmp, removed after
#                                          a pass; kept, with the reports, after a failure)
# TRACK_MAINTAINER and TRACK_HOMEPAGE as for release.sh (a stand-in of the check's own
# otherwise: the bytes are the question here). JOBS=N as for release.sh.
# Exit status 0 when every file is the same, 1 when one differs or a build fails, 2 for a
# bad command line.
# Two whole release builds take a while: CI runs this only where TRACK_REPRO is set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
say() { echo "repro.sh: $*" >&2; }
case ${1:-} in
  -h | --help) sed -n '2,13p' "$0" | cut -c3-; exit 0 ;;
  -*) say "unknown option '$1' (see --help)"; exit 2 ;;
esac
[ $# -le 1 ] || { say "takes one folder at most (see --help)"; exit 2; }
work=${1:-$(mktemp -d /tmp/trackscene-repro.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
export TRACK_MAINTAINER=${TRACK_MAINTAINER:-trackscene reproducibility check <repro@trackscene.invalid>}
export TRACK_HOMEPAGE=${TRACK_HOMEPAGE:-https://trackscene.invalid}
commit=$(git rev-parse HEAD)
say "commit $commit, in $work"

build() { # build NAME FOLDER UMASK TZ
  local name=$1 folder=$2 mask=$3 zone=$4 start
  rm -rf "$folder"
  mkdir -p "$(dirname "$folder")"
  (umask "$mask" && git clone -q "$root" "$folder" && git -C "$folder" checkout -q --detach "$commit")
  start=$(date +%s)
  say "$name: $folder, umask $mask, TZ $zone, started $(date -u +%H:%M:%S)"
  (cd "$folder" && umask "$mask" && TZ=$zone bash scripts/release.sh) >"$work/$name.log" 2>&1 || {
    tail -n 20 "$work/$name.log" >&2
    say "$name: the release failed (log: $work/$name.log)"
    exit 1
  }
  say "$name: $(($(date +%s) - start)) s"
}
build first "$work/a/trackscene" 022 UTC
build second "$work/b/another/folder/ts" 077 Pacific/Kiritimati

a=$work/a/trackscene/dist b=$work/b/another/folder/ts/dist
differ=0
names=$( (ls "$a"; ls "$b") | sort -u)
for name in $names; do
  if [ ! -f "$a/$name" ] || [ ! -f "$b/$name" ]; then
    echo "only one build made $name"
    differ=1
  elif cmp -s "$a/$name" "$b/$name"; then
    echo "same      $name  $(sha256sum <"$a/$name" | cut -c1-16)"
  else
    echo "DIFFERENT $name  (diffoscope: $work/$name.diffoscope.txt)"
    differ=1
    if command -v diffoscope >/dev/null; then
      diffoscope --text "$work/$name.diffoscope.txt" "$a/$name" "$b/$name" >/dev/null 2>&1 || true
      head -n 40 "$work/$name.diffoscope.txt"
    fi
  fi
done
if [ $differ = 0 ]; then
  say "reproducible: every file of the two releases is the same"
  [ -n "${1:-}" ] || rm -rf "$work"
  exit 0
fi
say "NOT reproducible: see above; the builds and reports are in $work"
exit 1
