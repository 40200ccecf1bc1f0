#!/usr/bin/env bash
# Installs the Debian packages that the project needs, only those that are missing.
#   scripts/setup.sh base   the compilers, CMake and the test libraries
#   scripts/setup.sh view   base and what trackview needs (SDL2, giflib)
#   scripts/setup.sh all    everything that every build and every test needs
# Each scripts/packages/NAME.txt lists packages (one a line, # starts a comment);
# an optional NAME.sh beside it runs first (for example to add an architecture).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
what=${1:-base}

case "$what" in
  base) lists=("$here/packages/base.txt") ;;
  view) lists=("$here/packages/base.txt" "$here/packages/view.txt") ;;
  all) lists=("$here"/packages/*.txt) ;;
  -h|--help) sed -n '2,7p' "$0" | cut -c3-; exit 0 ;;
  *) echo "setup.sh: unknown set '$what' (base, view or all)" >&2; exit 2 ;;
esac

sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
apt_get() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

updated=0
for list in "${lists[@]}"; do
  hook="${list%.txt}.sh"
  if [ -f "$hook" ]; then
    # A hook prints 'update' when it changed the package sources.
    if [ "$(bash "$hook")" = "update" ]; then updated=0; fi
  fi
  missing=()
  while read -r pkg; do
    [ -n "$pkg" ] || continue
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
  done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list")
  if [ ${#missing[@]} -gt 0 ]; then
    if [ $updated = 0 ]; then apt_get update -q >/dev/null; updated=1; fi
    echo "setup.sh: installing ${missing[*]}" >&2
    apt_get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  fi
done
