#!/usr/bin/env bash
# trackview's command line, no display needed: what each option answers,
# with its exit status and where the text goes.
#   view_cli.sh TRACKVIEW
set -uo pipefail
export LC_ALL=C
trackview=$1
failed=0
# The platform's libraries keep allocations to the end of the process.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# ARGS | STATUS | stdout or stderr | a pattern the first line (stderr: the
# only line) must match
while IFS='|' read -r args status stream pattern; do
  [ -n "$args" ] || continue
  # shellcheck disable=SC2086
  env -u WAYLAND_DISPLAY DISPLAY=:987654 SDL_VIDEODRIVER=x11 "$trackview" $args >out.txt 2>err.txt
  rc=$?
  what="trackview $args"
  if [ "$rc" != "$status" ]; then
    echo "view_cli: $what: status $rc, not $status" >&2
    failed=1
    continue
  fi
  if [ "$stream" = stderr ]; then
    text=$(cat err.txt)
    if [ -s out.txt ] || [ "$(wc -l <err.txt)" != 1 ]; then
      echo "view_cli: $what: wants one line on stderr and nothing on stdout, got '$(cat out.txt)' / '$text'" >&2
      failed=1
      continue
    fi
  else
    text=$(cat out.txt)
    if [ -s err.txt ]; then
      echo "view_cli: $what: wrote to stderr: $(cat err.txt)" >&2
      failed=1
      continue
    fi
  fi
  # The first line only; a here-string, as grep -q may stop reading before a
  # pipe's writer has finished, which pipefail would count as a failure.
  if ! grep -Eq -- "$pattern" <<<"${text%%$'\n'*}"; then
    echo "view_cli: $what: '$text' does not match '$pattern'" >&2
    failed=1
  fi
done <<'TABLE'
--help|0|stdout|^usage: trackview .*--renderer NAME
--version|0|stdout|^trackview [0-9]+\.[0-9]+\.[0-9]+$
--scale|2|stderr|^trackview: --scale needs a value: a whole number from 1 to 16$
--renderer|2|stderr|^trackview: --renderer needs a value: auto, surface, .*software
--host|2|stderr|^trackview: --host needs a value: win or dos$
--fullscreen --scale|2|stderr|^trackview: --scale needs a value
--scale 0|2|stderr|^trackview: --scale wants a whole number from 1 to 16, not '0'$
--scale 17|2|stderr|not '17'$
--scale 2x|2|stderr|not '2x'$
--renderer vulkan9|2|stderr|^trackview: --renderer wants one of auto, surface, .*, not 'vulkan9'$
--host amiga|2|stderr|^trackview: --host wants win or dos, not 'amiga'$
--frobnicate|2|stderr|^trackview: unknown argument '--frobnicate' \(try --help\)$
--scale 2 --host dos --renderer surface|1|stderr|^trackview: cannot open a display: .*trackshot$
-window-id|2|stderr|^trackview: -window-id needs a value: an X window id$
--window-id 0|2|stderr|^trackview: --window-id wants an X window id \(as 0x2a00007\), not '0'$
-window-id 0x12zz|2|stderr|not '0x12zz'$
-window-id -5|2|stderr|not '-5'$
-visual|2|stderr|^trackview: -visual needs a value
-window -install --mono -pair -sync -visual default -geometry 10x10 -fps --fps|1|stderr|^trackview: cannot open a display: .*trackshot$
-root|1|stderr|^trackview: cannot open the display ':987654' to draw into its root window$
-window-id 0x2a00007|1|stderr|^trackview: cannot open the display ':987654' to draw into its window$
-display :987653 -root|1|stderr|^trackview: cannot open the display ':987653'
-delay 5|2|stderr|^trackview: unknown argument '-delay'
TABLE
# Window ids as X holds them (32 bits, not 0): every other value is a bad
# argument with trackview's own line, from -window-id and from
# $XSCREENSAVER_WINDOW alike (which xscreensaver gives with -root).
for id in 0 -1 -5 ' 5' 0x12zz '' 0x10000050d 0x100000000 4294967296 99999999999999999999999 \
  -0x2a00007 +5; do
  for path in -window-id XSCREENSAVER_WINDOW; do
    if [ $path = -window-id ]; then
      what="trackview -window-id '$id'"
      env -u WAYLAND_DISPLAY DISPLAY=:987654 "$trackview" -window-id "$id" >out.txt 2>err.txt
    else
      [ -n "$id" ] || continue # an empty $XSCREENSAVER_WINDOW is none
      what="XSCREENSAVER_WINDOW='$id' trackview -root"
      env -u WAYLAND_DISPLAY DISPLAY=:987654 XSCREENSAVER_WINDOW="$id" "$trackview" -root \
        >out.txt 2>err.txt
    fi
    rc=$?
    name=$path
    # shellcheck disable=SC2016 # the variable's name, as trackview writes it
    [ $path = -window-id ] || name='$XSCREENSAVER_WINDOW'
    want="trackview: $name wants an X window id (as 0x2a00007), not '$id'"
    if [ $rc != 2 ] || [ -s out.txt ] || [ "$(cat err.txt)" != "$want" ]; then
      echo "view_cli: $what: status $rc, '$(cat err.txt)', not 2, '$want'" >&2
      failed=1
    fi
  done
done
# The largest id X holds is taken (then the display is missing: status 1).
for id in 0xffffffff 4294967295 0x1; do
  env -u WAYLAND_DISPLAY DISPLAY=:987654 XSCREENSAVER_WINDOW=$id "$trackview" -root 2>err.txt
  rc=$?
  [ $rc = 1 ] || { echo "view_cli: XSCREENSAVER_WINDOW=$id: status $rc: $(cat err.txt)" >&2; failed=1; }
  env -u WAYLAND_DISPLAY DISPLAY=:987654 "$trackview" -window-id $id 2>err.txt
  rc=$?
  [ $rc = 1 ] || { echo "view_cli: -window-id $id: status $rc: $(cat err.txt)" >&2; failed=1; }
done
# --help names every key and the exit statuses.
"$trackview" --help >out.txt
for word in Esc 'Q quits' Space F11 Alt+Enter ' F or' 'double click' 'P pauses' 'Right and Left' \
  'S writes' '--window-id ID' '--root' '--fps' XSCREENSAVER_WINDOW SIGTERM 'Exit status' \
  -noinstall; do
  grep -q -- "$word" out.txt || { echo "view_cli: --help does not mention '$word'" >&2; failed=1; }
done
[ $failed = 0 ] && echo "view_cli: ok" >&2
exit $failed
