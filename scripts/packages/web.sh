#!/usr/bin/env bash
# npm for the web page's test. A Node.js that is not Debian's (NodeSource, say)
# brings its own npm and conflicts with Debian's npm package, so Debian's npm
# (which brings Debian's nodejs) is installed only when there is no npm at all.
# Prints 'update' when it refreshed the package lists.
set -euo pipefail
if command -v npm >/dev/null 2>&1; then
  exit 0
fi
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
apt_get() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }
echo "web.sh: installing npm" >&2
apt_get update -q >/dev/null
apt_get install -y -q --no-install-recommends npm >/dev/null
echo update
