#!/usr/bin/env bash
# The installed programs, as a user gets them.
#   install_test.sh tree BUILD-DIR   cmake --install into a temporary prefix
#   install_test.sh deb BUILD-DIR    cpack -G DEB, unpacked with dpkg -x
# Either way: every file where it belongs, each program's --help and man page,
# one trackshot capture equal to the build's own, the icons crops of the scene at
# 3.2 s, the menu entry naming an installed program and passing
# desktop-file-validate, the AppStream entry passing appstreamcli validate; for
# the package also its dependencies (dpkg-deb --info), lintian without an error
# or a warning, and cpack's refusal without a maintainer (or without the web
# page, which makes the test report itself skipped: exit 77, 1 where
# TRACK_NO_SKIP is set).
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
  for tool in dpkg-deb lintian; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/setup.sh all)"
  done
  # No package without a maintainer.
  if (cd "$build" && cpack -G DEB -B "$work/refused" -D CPACK_DEBIAN_PACKAGE_MAINTAINER=) \
      >"$work/refused.log" 2>&1; then
    fail "cpack made a package without a maintainer"
  fi
  grep -q "needs" "$work/refused.log" && grep -q -- "-DTRACK_MAINTAINER=" "$work/refused.log" ||
    fail "cpack's refusal does not say why: $(cat "$work/refused.log")"
  # It stops there, before anything is installed or compressed.
  grep -q "Problem compressing\|CPackDeb" "$work/refused.log" &&
    fail "cpack's refusal goes on into the packaging: $(cat "$work/refused.log")"
  [ -e "$work/refused/_CPack_Packages" ] && fail "cpack's refusal installed the files first"
  if ! (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1; then
    if grep -q "the web page: build it first" "$work/cpack.log"; then
      note "the web page is not built, so cpack refuses the package, as it must"
      [ -n "${TRACK_NO_SKIP:-}" ] && fail "the web page is not built (bash scripts/build.d/web.sh)"
      exit 77
    fi
    fail "cpack failed: $(cat "$work/cpack.log")"
  fi
  deb=$(ls "$work"/package/*.deb 2>/dev/null | head -n1)
  [ -n "$deb" ] || fail "cpack made no .deb: $(cat "$work/cpack.log")"
  dpkg-deb --info "$deb" >"$work/info" || fail "dpkg-deb --info failed"
  depends=$(sed -n 's/^ Depends: //p' "$work/info")
  note "Depends: $depends"
  for lib in libc6 libpng16-16 libgif7 libsdl2-2.0-0; do
    grep -q "\b$lib\b" <<<"$depends" || fail "the package does not depend on $lib"
  done
  # trackshot's video plug-in links FFmpeg's libraries.
  if [ -e "$build/hosts/shot/trackshot-video.so" ]; then
    for lib in libavcodec libavformat libavutil; do
      grep -q "\b$lib[0-9]" <<<"$depends" || fail "the package does not depend on $lib"
    done
  fi
  dpkg -x "$deb" "$work/root" || fail "dpkg -x failed"
  # lintian warns that it runs as root, on stderr; its findings go to stdout. Every tag,
  # down to the pedantic and the informational ones: none but the overridden one, which
  # docs/development.md argues.
  lintian --pedantic --display-info --show-overrides "$deb" >"$work/lintian" 2>"$work/lintian.err" || true
  grep -E '^[EWIPXC]: ' "$work/lintian" && fail "lintian --pedantic --display-info reports the tags above"
  grep -q '^O: trackscene: package-contains-documentation-outside-usr-share-doc \[usr/share/trackscene/web/index.html\]' \
    "$work/lintian" || fail "lintian does not take the page's override: $(cat "$work/lintian")"
  note "lintian --pedantic --display-info: nothing but the page's override"
  ;;
*)
  fail "unknown mode (tree or deb)"
  ;;
esac

root=$work/root/usr
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
icons=""
for size in 16 32 48 64 128 256; do
  icons="$icons share/icons/hicolor/${size}x${size}/apps/trackview.png"
done
for f in bin/trackview bin/trackshot bin/trackdos-sim \
  share/man/man1/trackview.1.gz share/man/man1/trackshot.1.gz share/man/man1/trackdos-sim.1.gz \
  share/applications/trackview.desktop share/metainfo/net.trackscene.trackview.metainfo.xml \
  share/doc/trackscene/copyright share/doc/trackscene/changelog.gz $icons; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
[ -e "$root/share/pixmaps" ] && fail "share/pixmaps is installed: the icons are in share/icons"
# The documentation the programs and the screensaver's description point to.
for f in README.md docs/viewer.md docs/capture.md docs/scene.png; do
  [ -f "$root/share/doc/trackscene/$f" ] || fail "share/doc/trackscene/$f is not installed"
done
pointer=$(grep -o '/usr/share/doc/trackscene/[^ ]*\.md' "$root/share/xscreensaver/config/trackview.xml")
[ -n "$pointer" ] && [ -f "$root/${pointer#/usr/}" ] ||
  fail "the screensaver's description points to '$pointer', which is not installed"
# Built with the distribution's hardening flags, without the compiler's .comment (each
# readelf listing into a file: grep -q ends a pipe early).
for f in bin/trackview bin/trackshot bin/trackdos-sim lib/trackscene/plugins/trackshot-video.so; do
  [ -f "$root/$f" ] || continue
  readelf -S -l -d -W "$root/$f" >"$work/elf" 2>&1 || fail "readelf $f: $(cat "$work/elf")"
  grep -q ' \.comment ' "$work/elf" && fail "$f has a .comment section"
  grep -q 'BIND_NOW\|FLAGS.*NOW' "$work/elf" || fail "$f is not linked with -z now"
  grep -q GNU_RELRO "$work/elf" || fail "$f is not linked with -z relro"
done
readelf --dyn-syms -W "$root/bin/trackshot" >"$work/syms" 2>&1
grep -q ' __[a-z]*_chk' "$work/syms" || fail "trackshot calls no fortified function (_FORTIFY_SOURCE)"
grep -q ' __stack_chk_fail' "$work/syms" || fail "trackshot has no stack protector"
for tool in desktop-file-validate appstreamcli convert; do
  command -v $tool >/dev/null || fail "$tool is missing (scripts/setup.sh all)"
done
# Hints count too: they are what a distribution's review reads.
desktop-file-validate "$root/share/applications/trackview.desktop" >"$work/dfv" 2>&1
[ -s "$work/dfv" ] && fail "desktop-file-validate: $(cat "$work/dfv")"
appstreamcli validate --no-net "$root/share/metainfo/net.trackscene.trackview.metainfo.xml" \
  >"$work/asv" 2>&1 || fail "appstreamcli validate: $(cat "$work/asv")"
grep -q '<screenshot type="default">' "$root/share/metainfo/net.trackscene.trackview.metainfo.xml" ||
  fail "the AppStream entry has no screenshot"
for program in trackview trackshot trackdos-sim; do
  "$root/bin/$program" --help >"$work/help" 2>&1 || fail "$program --help failed: $(cat "$work/help")"
  grep -q "^usage: $program" "$work/help" || fail "$program --help: $(head -n1 "$work/help")"
  # The page formats without a warning and lists options, exit statuses and examples.
  man -l -Tutf8 "$root/share/man/man1/$program.1.gz" 2>"$work/man.err" | col -b >"$work/man.txt"
  [ -s "$work/man.err" ] && fail "$program.1: $(cat "$work/man.err")"
  for section in OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" "$work/man.txt" || fail "$program.1 has no $section"
  done
  # The page's title line names the project's one version, CMake's.
  title=$(zcat "$root/share/man/man1/$program.1.gz" | head -n1)
  grep -qF "\"trackscene $version\"" <<<"$title" || fail "$program.1 does not carry version $version: $title"
done
"$root/bin/trackview" --version | grep -Eq '^trackview [0-9]+\.[0-9]+' || fail "trackview --version"
# The installed trackshot paints what the build's does; the icon is its 3.2 s.
(cd "$work" && "$root/bin/trackshot" -q --times 3.2 -o installed.png) || fail "installed trackshot failed"
"$build/hosts/shot/trackshot" -q --times 3.2 -o "$work/built.png" || fail "the build's trackshot failed"
cmp -s "$work/installed.png" "$work/built.png" || fail "the installed trackshot paints another picture"
# The icons: whole-pixel crops of the scene at 3.2 s.
"$build/hosts/shot/trackshot" -q --times 3.2 -o "$work/built.ppm" || fail "the build's trackshot failed"
ppms=""
for icon in $icons; do
  size=${icon#share/icons/hicolor/}
  size=${size%%x*}
  convert "$root/$icon" "$work/icon-$size.ppm" || fail "$icon cannot be read"
  ppms="$ppms $work/icon-$size.ppm"
done
python3 "$(dirname "$0")/icons_check.py" "$work/built.ppm" $ppms >"$work/icons" 2>&1 ||
  fail "the icons: $(cat "$work/icons")"
# The installed trackshot finds its video plug-in.
if [ -e "$build/hosts/shot/trackshot-video.so" ]; then
  [ -f "$root/lib/trackscene/plugins/trackshot-video.so" ] || fail "lib/trackscene/plugins/trackshot-video.so is not installed"
  "$root/bin/trackshot" -q --from 0 --to 0.1 --fps 20 -o "$work/installed.mkv" 2>"$work/video.err" ||
    fail "the installed trackshot writes no video: $(cat "$work/video.err")"
fi
grep -q '^Exec=trackview$' "$root/share/applications/trackview.desktop" || fail "the menu entry's Exec"
grep -q '^Icon=trackview$' "$root/share/applications/trackview.desktop" || fail "the menu entry's Icon"
# The screensaver hack's settings: each command line they can make is one that
# trackview takes (without a display: status 1, not 2 for a bad command line).
hack=$root/share/xscreensaver/config/trackview.xml
[ -f "$hack" ] || fail "share/xscreensaver/config/trackview.xml is not installed"
python3 - "$hack" >"$work/hack.args" <<'PY' || fail "trackview.xml: $(cat "$work/hack.args")"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "screensaver" and root.get("name") == "trackview", "not trackview's entry"
command = root.find("command").get("arg")
print(command)
for e in root.iter():
    if e.get("arg-set"):
        print(command + " " + e.get("arg-set"))
PY
while read -r args; do
  # shellcheck disable=SC2086
  env -u XSCREENSAVER_WINDOW DISPLAY=:987654 "$root/bin/trackview" $args 2>"$work/hack.err"
  rc=$?
  [ $rc = 1 ] || fail "trackview.xml: 'trackview $args' gives status $rc: $(cat "$work/hack.err")"
done <"$work/hack.args"
if [ -f "$root/share/trackscene/web/index.html" ]; then
  for f in index.html page.js trackweb.js trackweb.wasm; do
    [ -f "$root/share/trackscene/web/$f" ] || fail "the web page lacks $f"
  done
  note "the web page is installed"
else
  note "the web page is not built, so not installed"
fi
if [ $mode = tree ]; then
  # The uninstall target takes away every file install_manifest.txt lists, and the
  # project's own folders; none of the prefix's files is left.
  cp "$build/install_manifest.txt" "$work/manifest"
  cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
    fail "the uninstall target failed: $(cat "$work/uninstall.log")"
  left=$(find "$work/root" -type f -o -type l)
  [ -z "$left" ] || fail "the uninstall left: $left"
  left=$(find "$work/root" -type d -name 'trackscene*')
  [ -z "$left" ] || fail "the uninstall left the folders: $left"
  [ -d "$root/bin" ] || fail "the uninstall removed bin/ too (a folder shared with others)"
  # Once more: nothing left to remove is no failure.
  cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
    fail "a second uninstall failed: $(cat "$work/uninstall.log")"
  note "the uninstall target left nothing of the install"
fi
note "ok"
