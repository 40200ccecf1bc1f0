#!/usr/bin/env bash
# The release files, each made by scripts/release.d/pack.py from what the suite has built
# and taken as its user takes it:
#   release_test.sh pack      SOURCE BUILD   every archive and the installer twice, the second
#                                            time under another umask: the same bytes; the
#                                            names carry the version; SHA256SUMS checks
#   release_test.sh installer SOURCE BUILD   the installer under Wine (win/tests/wine_e2e.sh
#                                            --installer: silent install, the saver, uninstall)
#   release_test.sh dos       SOURCE BUILD   the DOS archive in DOSBox with its own DOSBOX.CONF
#   release_test.sh web       SOURCE BUILD   the web archive served by python3 -m http.server,
#                                            alone and inside another site's page (Chromium)
#   release_test.sh script    SOURCE BUILD   release.sh's refusals (a changed tree, no
#                                            maintainer, no home page), before any build
#   release_test.sh source    SOURCE BUILD   the source archive unpacked in an empty folder:
#                                            configured with the default preset, trackshot,
#                                            trackdos-sim and trackview built, their version,
#                                            trackshot's picture
# BUILD is the test build (its trackshot, piccmp and framefind); the cross builds are
# build/win32, build/win64, build/dos and build/web beside it. Exit 77 (skipped) when a
# cross build is missing, 1 instead where TRACK_NO_SKIP is set.
set -uo pipefail
export LC_ALL=C
mode=$1 src=$2 build=$3
work=$(mktemp -d /tmp/trackscene-release.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "release_test[$mode]: FAIL: $*" >&2; exit 1; }
note() { echo "release_test[$mode]: $*" >&2; }
pack() { python3 "$src/scripts/release.d/pack.py" "$@"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
# The archives' times come from the last commit, or from SOURCE_DATE_EPOCH.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=315532800
fi
export SOURCE_DATE_EPOCH
win32=$src/build/win32/win win64=$src/build/win64/win dos=$src/build/dos/platforms/dosrt site=$src/build/web/site
need() {
  for f in "$@"; do
    if [ ! -f "$f" ]; then
      note "not built: $f (scripts/build.d/*.sh build it)"
      [ -n "${TRACK_NO_SKIP:-}" ] && exit 1
      exit 77
    fi
  done
}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

case $mode in
pack)
  need "$win32/trackscr.exe" "$win64/trackscr.exe" "$dos/trackdos.exe" "$site/trackweb.wasm"
  for round in 1 2; do
    # The second round under another umask and a minute later as the archives see it.
    [ $round = 2 ] && umask 077
    out=$work/dist$round
    for what in windows installer; do
      pack $what --win32 "$win32" --win64 "$win64" --out "$out" >/dev/null || fail "pack.py $what"
    done
    pack dos --dos "$dos" --out "$out" >/dev/null || fail "pack.py dos"
    pack web --site "$site" --out "$out" >/dev/null || fail "pack.py web"
    if [ -e "$src/.git" ]; then pack source --src "$src" --out "$out" >/dev/null || fail "pack.py source"; fi
    pack sums --out "$out" >/dev/null || fail "pack.py sums"
  done
  for name in windows.zip setup.exe dos.zip web.tar.gz; do
    [ -f "$work/dist1/trackscene-$version-$name" ] || fail "no trackscene-$version-$name"
  done
  (cd "$work/dist1" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check"
  [ "$(wc -l <"$work/dist1/SHA256SUMS")" = "$(($(ls "$work/dist1" | wc -l) - 1))" ] ||
    fail "SHA256SUMS does not cover every file: $(cat "$work/dist1/SHA256SUMS")"
  for f in "$work"/dist1/*; do
    cmp -s "$f" "$work/dist2/$(basename "$f")" || fail "$(basename "$f") differs between two packings"
  done
  note "two packings, the second under umask 077: the same bytes"
  # The Windows archive: both architectures, and a README with Windows line ends.
  python3 - "$work/dist1/trackscene-$version-windows.zip" "$win32" "$win64" "$version" <<'PY' ||
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
top = "trackscene-%s-windows/" % sys.argv[4]
for arch, folder in (("32-bit", sys.argv[2]), ("64-bit", sys.argv[3])):
    for program in ("trackscr.exe", "tracksaver.scr"):
        assert z.read(top + arch + "/" + program) == open(folder + "/" + program, "rb").read(), \
            arch + "/" + program + " is not the build's"
readme = z.read(top + "README.txt")
assert readme.count(b"\n") == readme.count(b"\r\n") > 5, "README.txt has no Windows line ends"
assert sys.argv[4].encode() in readme, "README.txt names no version"
PY
    fail "the Windows archive"
  # No link time in the PE headers (the COFF header's TimeDateStamp).
  for f in "$win32"/trackscr.exe "$win32"/tracksaver.scr "$win64"/trackscr.exe "$win64"/tracksaver.scr; do
    stamp=$(python3 -c 'import sys,struct; d=open(sys.argv[1],"rb").read(); p=struct.unpack_from("<I",d,0x3c)[0]; print(struct.unpack_from("<I",d,p+8)[0])' "$f")
    [ "$stamp" = 0 ] || fail "$f carries a link time ($stamp) in its PE header"
    # The version block Explorer shows: the file's and the product's version, the project's.
    python3 - "$f" "$version" <<'PY' || fail "$f: its version block does not say $version"
import sys
data = open(sys.argv[1], "rb").read()
for key in ("FileVersion", "ProductVersion"):
    entry = (key + "\0").encode("utf-16-le")
    at = data.find(entry)
    assert at >= 0, key
    at += len(entry)
    at = (at + 3) & ~3  # the value starts on a 32-bit boundary
    value = data[at:data.index(b"\0\0", at) + 1].decode("utf-16-le").rstrip("\0")
    assert value == sys.argv[2], (key, value)
PY
  done
  note "ok"
  ;;
installer)
  need "$win32/tracksaver.scr" "$win64/tracksaver.scr"
  pack installer --win32 "$win32" --win64 "$win64" --out "$work/setup" >/dev/null || fail "pack.py installer"
  # The 64-bit build beside it: what the installer must put on a 64-bit Windows.
  cp "$win64/trackscr.exe" "$win64/tracksaver.scr" "$work/setup/"
  TRACK_VERSION=$version bash "$src/win/tests/wine_e2e.sh" --installer \
    "$work/setup/trackscene-$version-setup.exe" "$build/hosts/shot/trackshot" "$build/testkit/piccmp" \
    "$build/release/installer" || exit 1
  ;;
dos)
  need "$dos/trackdos.exe"
  pack dos --dos "$dos" --out "$work" >/dev/null || fail "pack.py dos"
  python3 "$src/scripts/check/dos_archive_test.py" --archive "$work/trackscene-$version-dos.zip" \
    --work "$build/release/dos-archive" --trackshot "$build/hosts/shot/trackshot" \
    --piccmp "$build/testkit/piccmp" || exit 1
  ;;
web)
  need "$site/trackweb.wasm"
  pack web --site "$site" --out "$work" >/dev/null || fail "pack.py web"
  WEB_ARCHIVE=$work/trackscene-$version-web.tar.gz WEB_TRACKSHOT=$build/hosts/shot/trackshot \
    WEB_PICCMP=$build/testkit/piccmp WEB_OUT=$build/release/web-archive \
    node --test "$src/hosts/web/tests/archive.test.mjs" || exit 1
  ;;
source)
  [ -e "$src/.git" ] || fail "$src is no git clone: the source archive is made from its last commit"
  pack source --src "$src" --out "$work" >/dev/null || fail "pack.py source"
  mkdir "$work/empty"
  tar -xzf "$work/trackscene-$version.tar.gz" -C "$work/empty" || fail "the source archive does not unpack"
  [ "$(ls "$work/empty")" = "trackscene-$version" ] || fail "the archive's top folder is $(ls "$work/empty")"
  tree=$work/empty/trackscene-$version
  [ ! -e "$tree/.git" ] || fail "the source archive holds .git"
  git -C "$src" show HEAD:CMakeLists.txt | cmp -s "$tree/CMakeLists.txt" - ||
    fail "the archive's CMakeLists.txt is not the last commit's"
  # The README's build, as far as the three release programs (not their tests, which the
  # suite has run on the same sources).
  (cd "$tree" && cmake --preset default >"$work/configure.log" 2>&1) ||
    fail "cmake --preset default: $(tail -n 20 "$work/configure.log")"
  (cd "$tree" && cmake --build --preset default -j "${TRACK_JOBS:-2}" --target trackshot trackdos-sim trackview \
    >"$work/build.log" 2>&1) || fail "cmake --build: $(tail -n 20 "$work/build.log")"
  for program in trackshot trackdos-sim trackview; do
    got=$(find "$tree/build/release" -name "$program" -type f -perm -u+x | head -n1)
    [ -n "$got" ] || fail "$program was not built"
    [ "$("$got" --version)" = "$program $version" ] || fail "$program --version: $("$got" --version)"
  done
  "$tree/build/release/hosts/shot/trackshot" -q --times 3.2 -o "$work/scene.png" || fail "trackshot"
  "$build/testkit/piccmp" "$work/scene.png" "$src/docs/scene.png" >/dev/null ||
    fail "the archive's trackshot paints another picture than docs/scene.png"
  note "ok: configured, trackshot, trackdos-sim and trackview built, the README's picture painted"
  ;;
script)
  # release.sh's refusals, in a clone of the last commit (HOME elsewhere, so that no git
  # config of the machine's names a maintainer): a tree with changes, then no maintainer,
  # then no home page; each one line, status 1, before anything is built.
  [ -e "$src/.git" ] || fail "$src is no git clone"
  git clone -q "$src" "$work/clone" || fail "git clone"
  export HOME=$work GIT_CONFIG_NOSYSTEM=1
  unset TRACK_MAINTAINER TRACK_HOMEPAGE
  refuses() { # refuses WHAT MESSAGE [VAR=VALUE...]
    local what=$1 message=$2 rc=0
    shift 2
    (cd "$work/clone" && env "$@" bash scripts/release.sh) >"$work/out" 2>"$work/err" || rc=$?
    [ $rc = 1 ] || fail "$what: status $rc, not 1: $(cat "$work/err")"
    grep -q "$message" "$work/err" || fail "$what: '$(cat "$work/err")' does not say '$message'"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "$what: more than one line: $(cat "$work/err")"
    [ ! -e "$work/clone/build" ] && [ ! -e "$work/clone/dist" ] || fail "$what: it built first"
  }
  echo change >>"$work/clone/README.md"
  refuses "a changed tree" "not committed"
  git -C "$work/clone" checkout -q README.md
  refuses "no maintainer" "TRACK_MAINTAINER='Name <address>'"
  refuses "a maintainer at localhost" "TRACK_MAINTAINER=" "TRACK_MAINTAINER=me <me@localhost>"
  refuses "no home page" "TRACK_HOMEPAGE=https://" "TRACK_MAINTAINER=A Person <a@example.org>"
  (cd "$work/clone" && bash scripts/release.sh --help) | grep -q "dist/" || fail "release.sh --help"
  (cd "$work/clone" && bash scripts/release.sh --bad) 2>/dev/null
  [ $? = 2 ] || fail "release.sh --bad: not status 2"
  note "ok: release.sh refuses a changed tree, no maintainer and no home page, each in one line"
  ;;
*)
  fail "unknown mode (pack, installer, dos, web, source or script)"
  ;;
esac
