#!/usr/bin/env bash
# Makes a release of the version the CMake project names (CMakeLists.txt), from a clean
# tree, into dist/:
#   trackscene-V.tar.gz              the source (git archive of the last commit)
#   trackscene_V_amd64.deb           the Debian package (trackview, trackshot, trackdos-sim, the page)
#   trackscene-V-windows.zip         trackscr.exe and tracksaver.scr, 32- and 64-bit, README.txt
#   trackscene-V-setup.exe           the Windows installer (NSIS)
#   trackscene-V-dos.zip             TRACKDOS.EXE, README.TXT, DOSBOX.CONF
#   trackscene-V-web.tar.gz          the web page, ready to serve, and its README
#   SHA256SUMS                       over all of them
# Everything is built afresh in build/dist/ and offline (bash scripts/setup.sh all installs
# the tools). The same commit gives the same bytes anywhere: every time stamp is the last
# commit's (SOURCE_DATE_EPOCH), scripts/repro.sh checks it.
# The package names who makes it and where the project lives: TRACK_MAINTAINER='Name
# <address>' and TRACK_HOMEPAGE=https://... in the environment, or git config
# trackscene.maintainer and trackscene.homepage.
# JOBS=N: N jobs at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
say() { echo "release.sh: $*" >&2; }
die() { say "$*"; exit 1; }
case ${1:-} in
  -h | --help) sed -n '2,17p' "$0" | cut -c3-; exit 0 ;;
  '') ;;
  *) say "takes no arguments (see --help)"; exit 2 ;;
esac
. scripts/jobs.sh

command -v git >/dev/null || die "git is missing: a release is made from a commit"
git rev-parse --git-dir >/dev/null 2>&1 || die "not a git clone: a release is made from a commit"
[ -z "$(git status --porcelain)" ] ||
  die "the tree has changes that are not committed (git status): a release is made from a commit"
for tool in cmake makensis dpkg-deb emcc x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ nasm; do
  command -v $tool >/dev/null || die "$tool is missing: bash scripts/setup.sh all"
done

maintainer=${TRACK_MAINTAINER:-$(git config trackscene.maintainer || true)}
homepage=${TRACK_HOMEPAGE:-$(git config trackscene.homepage || true)}
[[ $maintainer =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] && [[ $maintainer != *@localhost* ]] ||
  die "the package needs a maintainer: TRACK_MAINTAINER='Name <address>' (or git config trackscene.maintainer), not '$maintainer'"
[[ $homepage =~ ^https?:// ]] ||
  die "the package needs the project's home page: TRACK_HOMEPAGE=https://... (or git config trackscene.homepage), not '$homepage'"

version=$(sed -n 's/^project(trackscene VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "CMakeLists.txt names no project version"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
# Debian's emcc finds Debian's acorn only through NODE_PATH when Node.js is not Debian's.
export NODE_PATH=/usr/share/nodejs
say "trackscene $version of $(git log -1 --format='%h, %cd' --date=iso-strict)"

builds=$root/build/dist
rm -rf "$builds" dist
mkdir -p "$builds" dist
step() { say "$1"; shift; "$@" >"$builds/step.log" 2>&1 || { tail -n 30 "$builds/step.log" >&2; die "failed: $*"; }; }
for preset in win32 win64 dos web; do
  step "configuring $preset" cmake --preset $preset -B "$builds/$preset"
  step "building $preset" cmake --build "$builds/$preset" -j "$jobs"
done
# The Linux programs without the tests and benchmarks, which the package does not hold.
step "configuring the Linux programs" cmake --preset default -B "$builds/native" \
  -DTRACK_MAINTAINER="$maintainer" -DTRACK_HOMEPAGE="$homepage" \
  -DTRACK_WEB_SITE="$builds/web/site" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
step "building the Linux programs" cmake --build "$builds/native" -j "$jobs"
step "making the Debian package" bash -c "cd '$builds/native' && cpack -G DEB"

pack() { python3 scripts/release.d/pack.py "$@" --version "$version" --out dist >/dev/null; }
step "packing the Debian package" pack deb --deb "$builds/native/package/trackscene_${version}_amd64.deb"
step "packing: source" pack source
step "packing: windows" pack windows --win32 "$builds/win32/win" --win64 "$builds/win64/win"
step "packing: installer" pack installer --win32 "$builds/win32/win" --win64 "$builds/win64/win"
step "packing: dos" pack dos --dos "$builds/dos/platforms/dosrt"
step "packing: web" pack web --site "$builds/web/site"
step "SHA256SUMS" pack sums
rm -f "$builds/step.log"
say "made in dist/:"
(cd dist && ls -l --time-style=+ | sed 1d | awk '{print "  " $5 "\t" $6}') >&2
