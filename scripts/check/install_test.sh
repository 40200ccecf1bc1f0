#!/usr/bin/env bash
# The installed programs, as a user gets them.
#   install_test.sh tree BUILD-DIR   cmake --install into a temporary prefix
#   install_test.sh deb BUILD-DIR    cpack -G DEB, unpacked with dpkg -x
# Either way: every file where it belongs, each program's --help and man page,
# one trackshot capture equal to the build's own, the icon the scene at 3.2 s,
# the menu entry naming an installed program; for the package also its
# dependencies (dpkg-deb --info).
set -uo pipefail
export LC_ALL=C
mode=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test[$mode]: FAIL: $*" >&2; exit 1; }
note() { echo "install_test[$mode]: $*" >&2; }
# Sanitizer builds: the platform's libraries keep allocations to the end.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

case $mode in
tree)
  cmake --install "$build" --prefix "$work/root/usr" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"
  ;;
deb)
  command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing"
  (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
  deb=$(ls "$work"/package/*.deb 2>/dev/null | head -n1)
  [ -n "$deb" ] || fail "cpack made no .deb: $(cat "$work/cpack.log")"
  dpkg-deb --info "$deb" >"$work/info" || fail "dpkg-deb --info failed"
  depends=$(sed -n 's/^ Depends: //p' "$work/info")
  note "Depends: $depends"
  for lib in libc6 libpng16-16 libgif7 libsdl2-2.0-0; do
    echo "$depends" | grep -q "\b$lib\b" || fail "the package does not depend on $lib"
  done
  # trackshot's video plug-in links FFmpeg's libraries.
  if [ -e "$build/tools/trackshot-video.so" ]; then
    for lib in libavcodec libavformat libavutil; do
      echo "$depends" | grep -q "\b$lib[0-9]" || fail "the package does not depend on $lib"
    done
  fi
  dpkg -x "$deb" "$work/root" || fail "dpkg -x failed"
  ;;
*)
  fail "unknown mode (tree or deb)"
  ;;
esac

root=$work/root/usr
for f in bin/trackview bin/trackshot bin/trackdos-sim \
  share/man/man1/trackview.1 share/man/man1/trackshot.1 share/man/man1/trackdos-sim.1 \
  share/applications/trackview.desktop share/pixmaps/trackview.png; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
for program in trackview trackshot trackdos-sim; do
  "$root/bin/$program" --help >"$work/help" 2>&1 || fail "$program --help failed: $(cat "$work/help")"
  grep -q "^usage: $program" "$work/help" || fail "$program --help: $(head -n1 "$work/help")"
  # The page formats without a warning and lists options, exit statuses and examples.
  man -l -Tutf8 "$root/share/man/man1/$program.1" 2>"$work/man.err" | col -b >"$work/man.txt"
  [ -s "$work/man.err" ] && fail "$program.1: $(cat "$work/man.err")"
  for section in OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" "$work/man.txt" || fail "$program.1 has no $section"
  done
  grep -q '@VERSION@' "$root/share/man/man1/$program.1" && fail "$program.1: no version filled in"
done
"$root/bin/trackview" --version | grep -Eq '^trackview [0-9]+\.[0-9]+' || fail "trackview --version"
# The installed trackshot paints what the build's does; the icon is its 3.2 s.
(cd "$work" && "$root/bin/trackshot" -q --times 3.2 -o installed.png) || fail "installed trackshot failed"
"$build/tools/trackshot" -q --times 3.2 -o "$work/built.png" || fail "the build's trackshot failed"
cmp -s "$work/installed.png" "$work/built.png" || fail "the installed trackshot paints another picture"
cmp -s "$root/share/pixmaps/trackview.png" "$work/built.png" || fail "the icon is not the scene at 3.2 s"
# The installed trackshot finds its video plug-in beside it.
if [ -e "$build/tools/trackshot-video.so" ]; then
  [ -f "$root/bin/trackshot-video.so" ] || fail "bin/trackshot-video.so is not installed"
  "$root/bin/trackshot" -q --from 0 --to 0.1 --fps 20 -o "$work/installed.mkv" 2>"$work/video.err" ||
    fail "the installed trackshot writes no video: $(cat "$work/video.err")"
fi
grep -q '^Exec=trackview$' "$root/share/applications/trackview.desktop" || fail "the menu entry's Exec"
grep -q '^Icon=trackview$' "$root/share/applications/trackview.desktop" || fail "the menu entry's Icon"
if [ -f "$root/share/trackscene/web/index.html" ]; then
  for f in index.html page.js trackweb.js trackweb.wasm; do
    [ -f "$root/share/trackscene/web/$f" ] || fail "the web page lacks $f"
  done
  note "the web page is installed"
else
  note "the web page is not built, so not installed"
fi
note "ok"
