#!/usr/bin/env bash
# wine32 comes from the i386 architecture; prints 'update' when it was added.
set -euo pipefail
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  $sudo dpkg --add-architecture i386
  echo update
fi
