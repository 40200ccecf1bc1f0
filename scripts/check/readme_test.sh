#!/usr/bin/env bash
# The README's commands, word for word, from a fresh clone: every line of its
# quick-start block and then of its capture and video blocks runs in a `git clone` of the
# checkout (with HOME in a temporary folder, so the install stays there), and
# what they wrote is checked. The installed Debian packages are reused.
#   readme_test.sh SOURCE-DIR
set -uo pipefail
export LC_ALL=C
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "readme_test: FAIL: $*" >&2; exit 1; }
note() { echo "readme_test: $*" >&2; }

git clone -q "$source_dir" "$work/clone" || fail "git clone $source_dir failed"
mkdir -p "$work/home"
# The lines between <!-- NAME --> and <!-- /NAME -->, without their indent.
block() {
  sed -n "/^<!-- $1 -->\$/,/^<!-- \\/$1 -->\$/p" "$work/clone/README.md" | sed '1d;$d' |
    sed 's/^    //'
}
for name in quick-start capture video; do
  block "$name" >"$work/$name.sh"
  [ -s "$work/$name.sh" ] || fail "the README has no $name block"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    note "\$ $line"
    start=$(date +%s)
    (cd "$work/clone" && HOME=$work/home bash -euo pipefail -c "$line") >"$work/out" 2>&1 ||
      fail "'$line' failed: $(tail -n 20 "$work/out")"
    note "  ($(($(date +%s) - start)) s)"
  done <"$work/$name.sh"
done

# The first command of the README, which opens a window: here only as far as the
# program's version, on the build the quick start made.
(cd "$work/clone" && HOME=$work/home bash scripts/view.sh --version) >"$work/out" 2>&1 ||
  fail "'bash scripts/view.sh --version' failed: $(tail -n 20 "$work/out")"
grep -q '^trackview ' "$work/out" || fail "scripts/view.sh did not start trackview: $(tail -n 5 "$work/out")"

cd "$work/clone" || fail "no clone"
for f in out/scene.png out/scene.gif out/dos.png out/frame-0000.png out/frame-0249.png out/dos.raw; do
  [ -s "$f" ] || fail "$f was not written"
done
[ "$(head -c 6 out/scene.gif)" = GIF89a ] || fail "out/scene.gif is no GIF"
[ "$(stat -c %s out/dos.raw)" = $((640 * 480 * 4)) ] || fail "out/dos.raw is not 640 x 480 words"
# The videos: their size and every frame of the cycle, read back by ffprobe.
command -v ffprobe >/dev/null || fail "ffprobe is missing (bash scripts/setup.sh all)"
for v in out/scene.mp4:1920,1440,384 out/scene-1080p.mp4:1920,1080,384 out/scene.mkv:640,480,384 \
  out/stream.mp4:640,480,384; do
  f=${v%%:*}
  got=$(ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$f" 2>&1)
  [ "$got" = "${v#*:}" ] || fail "$f: width, height, frames $got, expected ${v#*:}"
done
# The picture in the README is the one its first capture makes.
command -v compare >/dev/null || fail "ImageMagick's compare is missing (bash scripts/setup.sh all)"
differ=$(compare -metric AE out/scene.png docs/scene.png null: 2>&1)
[ "$differ" = 0 ] || fail "out/scene.png differs from docs/scene.png in $differ pixels"
for f in bin/trackview bin/trackshot bin/trackdos-sim share/man/man1/trackview.1.gz; do
  [ -f "$work/home/.local/$f" ] || fail "~/.local/$f was not installed"
done
note "ok"
