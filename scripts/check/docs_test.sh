#!/usr/bin/env bash
# The commands of docs/*.md that a reader is told to run, as written: every block between
#   <!-- run in the checkout -->  and  <!-- /run -->
# runs as one script in the checkout's root, after the suite's builds (the build steps
# there find their trees built and take seconds), and every block between
#   <!-- run in a folder -->  and  <!-- /run -->
# in a fresh folder holding out/, as after the README's quick start, with the test build's
# programs first on PATH (as `cmake --install` puts them there). The README's own blocks
# are docs.readme's. The checkout's blocks set up the machine and build: they run where the
# cross builds are there already, or with TRACK_NO_SKIP set (scripts/test-all.sh); else
# they are left out and the exit status is 77 (skipped).
#   docs_test.sh SOURCE-DIR BUILD-DIR
set -uo pipefail
export LC_ALL=C
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "docs_test: FAIL: $*" >&2; exit 1; }
note() { echo "docs_test: $*" >&2; }

export PATH="$build_dir/hosts/shot:$build_dir/platforms/dossim:$build_dir/hosts/viewer:$PATH"
built=1
for tree in dos web win32 win64; do
  [ -d "$source_dir/build/$tree" ] || built=0
done
blocks=0
skipped=0
for doc in "$source_dir"/docs/*.md; do
  name=$(basename "$doc")
  # Each block into a file of its own, named by where it starts, without its indent.
  awk -v out="$work/$name" '
    /^<!-- run in the checkout -->$/ { where = "checkout"; start = NR; next }
    /^<!-- run in a folder -->$/ { where = "folder"; start = NR; next }
    /^<!-- \/run -->$/ { if (where != "") close(file); where = ""; next }
    where != "" { file = out "." start "." where; sub(/^    /, ""); print > file }
    /^<!-- run/ && where == "" { print "docs_test: unknown marker at line " NR ": " $0 > "/dev/stderr"; exit 1 }
  ' "$doc" || fail "$name: a marker it does not know"
  for script in "$work/$name".*; do
    [ -e "$script" ] || continue
    line=${script#"$work/$name".}
    where=${line#*.}
    line=${line%%.*}
    [ -n "$(grep -v '^[[:space:]]*$' "$script")" ] || fail "$name:$line: an empty block"
    blocks=$((blocks + 1))
    if [ "$where" = checkout ] && [ $built = 0 ] && [ -z "${TRACK_NO_SKIP:-}" ]; then
      note "$name:$line (checkout): left out, the cross builds are not there (bash scripts/test-all.sh)"
      skipped=$((skipped + 1))
      continue
    fi
    if [ "$where" = checkout ]; then
      dir=$source_dir
    else
      dir=$work/folder-$name-$line
      mkdir -p "$dir/out"
    fi
    note "$name:$line ($where)"
    start=$(date +%s)
    (cd "$dir" && bash -euo pipefail "$script") >"$work/out" 2>&1 ||
      fail "$name:$line: the block failed: $(tail -n 20 "$work/out")"
    note "  ($(($(date +%s) - start)) s)"
  done
done
[ $blocks -gt 0 ] || fail "no block of docs/*.md is marked to run"
if [ $skipped -gt 0 ]; then
  note "skipped: $skipped of $blocks blocks left out"
  exit 77
fi
note "ok: $blocks blocks"
