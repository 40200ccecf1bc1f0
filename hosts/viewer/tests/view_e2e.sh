#!/usr/bin/env bash
# End-to-end tests of trackview on an X server of their own (testkit/xserver.py).
#   view_e2e.sh CASE TRACKVIEW TRACKSHOT VIEW_CHECK VIEW_CLOSE PICCMP [VIEW_HOST]
# CASE: picture   the window shows trackshot's frames; Space shows and hides the
#                 frame-rate overlay; Esc ends it with status 0; a --scale too
#                 large for the screen becomes 1, saying so in one line
#       hidden    while unmapped it takes no processor time; mapped again it
#                 shows the scene at the wall-clock time
#       close     the window's close request ends it with status 0; SIGTERM,
#                 SIGINT and SIGHUP, drawing or paused, end it by that signal
#       desktop   under a window manager (openbox): F11 fills the screen with the
#                 scene letterboxed, Alt+Enter gives the window back; minimised
#                 it takes no processor time, restored it draws again
#       nodisplay no X server: one line naming the cause and trackshot, status 1
#       bare      full screen without a window manager: the window gets the
#                 whole screen and the scene is letterboxed in it (the window
#                 surface and OpenGL); F gives the window back, a double
#                 click the full screen
#       renderers each --renderer draws trackshot's frame at scale 2; on Xvfb
#                 (OpenGL in software) the default is the window surface, in a
#                 process that maps no OpenGL and runs one thread
#       hack      into another program's window (-window-id, $XSCREENSAVER_WINDOW)
#                 and the root (-root): the scene at the largest whole scale
#                 that fits, centred on black, again after the window grows;
#                 -fps shows the overlay; no OpenGL mapped, one thread;
#                 SIGTERM ends it by that signal, the window's end with 0, both
#                 quietly; windows that are not there, from either path, are
#                 one line and status 1
#       xscreensaver  Debian's xscreensaver -verbose, its settings file (one as
#                 xscreensaver-settings writes it, and none) given trackview by
#                 the README's block, activated: the screen shows trackshot's
#                 frame, the hack maps no OpenGL; stopped, xscreensaver logs it
#                 as ended normally; deactivated, it ends without a word
#       keys      P pauses (the picture holds), Right and Left step by 1/60 s,
#                 S writes the frame on screen as a PNG and names it, P resumes
#                 where the scene stood; --host dos gives the DOS program's
#                 oscilloscopes and notes, and the default the Windows program's; Q quits
# The work files (captures, trackshot's frames, diff images on failure) stay in
# ./e2e-CASE under the current directory.
set -uo pipefail
export LC_ALL=C
case=$1 trackview=$2 trackshot=$3 view_check=$4 view_close=$5 piccmp=$6 view_host=${7:-}
here=$(cd "$(dirname "$0")" && pwd)

# Every case but nodisplay runs again inside a private X server.
if [ "$case" != nodisplay ] && [ -z "${TRACK_PRIVATE_X:-}" ]; then
  screen=1024x768x24
  [ "$case" != renderers ] && [ "$case" != hack ] || screen=1600x1200x24 # room for scale 2
  exec python3 "$here/../../../testkit/xserver.py" --screen "$screen" -- bash "$0" "$@"
fi

work=$PWD/e2e-$case
rm -rf "$work"
mkdir -p "$work"
view_pid="" wm_pid="" host_pid="" saver_pid=""
cleanup() {
  [ -z "$view_pid" ] || kill "$view_pid" 2>/dev/null
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null
  [ -z "$host_pid" ] || kill "$host_pid" 2>/dev/null
  [ -z "$saver_pid" ] || kill "$saver_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "view_e2e[$case]: FAIL: $*" >&2; exit 1; }
note() { echo "view_e2e[$case]: $*" >&2; }
now() { date +%s.%N; }
seconds() { python3 "$here/view_times.py" "$@"; } # arithmetic on seconds
since() { seconds since "$1"; }

for tool in xdotool xwd xwininfo xprop convert; do
  command -v $tool >/dev/null || fail "$tool is missing (bash scripts/setup.sh all installs it)"
done
# The platform's libraries (X, GL drivers, D-Bus) keep allocations to the end
# of the process; those are not ours to report.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export SDL_VIDEODRIVER=x11

start_view() { # [TRACKVIEW OPTIONS]
  t0=$(now)
  # In the work folder: S writes its pictures into the current one.
  (cd "$work" && exec ${view_prefix:-} "$trackview" "$@") >"$work/view.out" 2>"$work/view.err" &
  view_pid=$!
  find_window
}

# Sets `wid`; again after a renderer may have made the window anew.
find_window() {
  wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --name '^trackview$' 2>/dev/null | head -n1)
    [ -n "$wid" ] && break
    kill -0 "$view_pid" 2>/dev/null || fail "trackview ended at start: $(cat "$work/view.err")"
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no trackview window appeared"
}

capture() { # FILE
  xwd -id "$wid" -silent >"$work/$1.xwd" || fail "xwd could not capture the window"
  convert "xwd:$work/$1.xwd" "png:$work/$1.png" || fail "convert failed"
  local size
  size=$(identify -format '%wx%h' "$work/$1.png")
  [ "$size" = 640x480 ] || fail "the window is $size, not 640x480"
}

# Ends with STATUS within a few seconds, or fails.
expect_status() { # STATUS WHAT
  for _ in $(seq 100); do
    kill -0 "$view_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$view_pid" 2>/dev/null && fail "trackview still runs 10 s after $2"
  wait "$view_pid"
  local rc=$?
  view_pid=""
  [ $rc = "$1" ] || fail "after $2 trackview ended with status $rc, not $1: $(cat "$work/view.err")"
}

expect_exit_zero() { expect_status 0 "$1"; } # WHAT

# The capture among the frames of the Windows program's picture (or with
# frame_host=dos the DOS program's) on a clock of whole milliseconds, every
# pixel (view_check, through the frame search): its rows depend on how many
# frames fell into the cycles' first tenths of a second, which the display's
# pace decides, and the search finds that count. Sets `line`, the scene's line
# of the frame (ten a second), as view_check has it from the scene.
find_frame() { # CAPTURE [--overlay]
  local out ms rebuilds overlay host=${frame_host:-win}
  out=$("$view_check" find "$work/$1.png" --host "$host" ${2:-} 2>"$work/check.err") || {
    cat "$work/check.err" >&2
    fail "$1 equals no frame of the picture of --host $host"
  }
  ms=$(echo "$out" | sed -n 's/^frame \([0-9]*\) .*/\1/p')
  rebuilds=$(echo "$out" | sed -n 's/^frame [0-9]* \([0-9]*\) [0-9]*$/\1/p')
  line=$(echo "$out" | sed -n 's/^frame [0-9]* [0-9]* \([0-9]*\)$/\1/p')
  overlay=$(echo "$out" | sed -n 's/^overlay //p')
  note "$1: the frame at $ms ms after $rebuilds rebuilds${overlay:+, overlay '$overlay'}"
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$view_pid/stat"; }

# The root window: the scene at scale 1 in the middle of 1024 x 768, black all
# around it; the scene is cut out to FILE.png.
check_letterboxed() { # FILE WHAT
  xwd -root -silent >"$work/screen.xwd" || fail "xwd could not capture the screen"
  convert "xwd:$work/screen.xwd" "png:$work/screen.png"
  convert "$work/screen.png" -crop 640x480+192+144 +repage "png:$work/$1.png"
  for bar in 1024x144+0+0 1024x144+0+624 192x480+0+144 192x480+832+144; do
    max=$(convert "$work/screen.png" -crop "$bar" -format '%[max]' info:)
    [ "$max" = 0 ] || fail "$2: the bar $bar around the scene is not black"
  done
}

window_geometry() {
  xwininfo -id "$wid" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}'
}

# Presses a key and waits for S's line; sets `shot` (the file) and `shot_time`.
press_s() {
  local before
  before=$(grep -c '^trackview: wrote ' "$work/view.err")
  xdotool key --window "$wid" s
  for _ in $(seq 50); do
    [ "$(grep -c '^trackview: wrote ' "$work/view.err")" -gt "$before" ] && break
    sleep 0.1
  done
  local line
  line=$(grep '^trackview: wrote ' "$work/view.err" | tail -n1)
  [ "$(grep -c '^trackview: wrote ' "$work/view.err")" -gt "$before" ] ||
    fail "S wrote nothing: $(cat "$work/view.err")"
  shot=$(echo "$line" | sed -n 's/^trackview: wrote \([^ ]*\) (SceneTime \([0-9.]*\) s)$/\1/p')
  shot_time=$(echo "$line" | sed -n 's/^trackview: wrote \([^ ]*\) (SceneTime \([0-9.]*\) s)$/\2/p')
  [ -n "$shot" ] && [ -f "$work/$shot" ] || fail "S: '$line' names no file"
  note "S: $line"
}

# Two pictures equal in every pixel (piccmp writes the evidence into the work
# folder otherwise).
expect_same() { # NAME ACTUAL EXPECTED WHAT
  "$piccmp" --name "$1" --out "$work" "$2" "$3" >/dev/null || fail "$4"
}

# The scopes of a picture against trackshot's at the same SceneTime.
expect_scopes() { # PICTURE HOST TIME
  "$trackshot" -q --host "$2" --times "$3" -o "$work/ref-scopes.png" || fail "trackshot failed"
  "$piccmp" --only scopes --name "scopes-$2" --out "$work" "$1" "$work/ref-scopes.png" >/dev/null ||
    fail "$1: the oscilloscopes are not --host $2's at $3 s"
}

# A capture of W x H with the scene at scale S, its corner at (X, Y), black
# around it: the scene, sampled back to 640 x 480, goes to FILE.png.
check_placed() { # CAPTURE.xwd FILE W H S X Y WHAT
  local from=$1 file=$2 w=$3 h=$4 s=$5 x=$6 y=$7 what=$8
  convert "xwd:$from" "png:$work/$file-all.png" || fail "convert failed"
  local size
  size=$(identify -format '%wx%h' "$work/$file-all.png")
  [ "$size" = "${w}x$h" ] || fail "$what: the capture is $size, not ${w}x$h"
  local sw=$((640 * s)) sh=$((480 * s))
  convert "$work/$file-all.png" -crop "${sw}x$sh+$x+$y" +repage -sample "$((100 / s))%" \
    "png:$work/$file.png"
  local bar
  for bar in "${w}x$y+0+0" "${w}x$((h - y - sh))+0+$((y + sh))" "${x}x$sh+0+$y" \
    "$((w - x - sw))x$sh+$((x + sw))+$y"; do
    case $bar in 0x* | *x0+*) continue ;; esac
    [ "$(convert "$work/$file-all.png" -crop "$bar" -format '%[max]' info:)" = 0 ] ||
      fail "$what: the bar $bar around the scene is not black"
  done
}

# Starts trackview drawing into another window (no window of its own to find).
start_hack() { # [ENV=VALUE...] -- [TRACKVIEW OPTIONS]
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  (cd "$work" && exec env "${envs[@]}" "$trackview" "$@") >"$work/view.out" 2>"$work/view.err" &
  view_pid=$!
  sleep 0.5
  kill -0 "$view_pid" 2>/dev/null || fail "trackview $* ended at start: $(cat "$work/view.err")"
}

# Waits (10 s at most) until a capture is neither all black nor all white:
# trackview has drawn.
wait_drawn() { # XWD OPTIONS
  local mean
  for _ in $(seq 50); do
    mean=$(xwd -silent "$@" 2>/dev/null | convert xwd:- -format '%[fx:mean]' info: 2>/dev/null)
    case $mean in '' | 0 | 1) sleep 0.2 ;; *) sleep 0.3; return 0 ;; esac
  done
  fail "nothing was drawn into $* in 10 s"
}

# Ends by SIGNAL (a shell's status 128 + its number) within a few seconds, or fails.
expect_signal_death() { expect_status $((128 + $(kill -l "$1"))) "$2 (SIG$1)"; } # SIGNAL WHAT

# A process that presents as a window of its own does on this machine: into
# the window's own pixels, no OpenGL driver mapped, one thread.
expect_no_opengl() { # PID WHAT
  local gl threads
  gl=$(grep -Eo '[^/ ]*(libGL|libEGL|libOpenGL|_dri\.so|mesa|llvmpipe|swrast|gallium)[^/ ]*' \
    "/proc/$1/maps" | sort -u | tr '\n' ' ')
  [ -z "$gl" ] || fail "$2: the process maps OpenGL: $gl"
  threads=$(find "/proc/$1/task" -mindepth 1 -maxdepth 1 | wc -l)
  [ "$threads" = 1 ] || fail "$2: $threads threads, not 1"
}

# Presses P and waits until trackview sleeps in its wait for the next event (a
# ppoll, which nothing else of it calls), the scene paused.
wait_paused() {
  local ppoll
  case $(uname -m) in
  x86_64) ppoll=271 ;;
  aarch64) ppoll=73 ;;
  *) fail "no ppoll number known for $(uname -m)" ;;
  esac
  xdotool key --window "$wid" p
  local nr
  for _ in $(seq 100); do
    read -r nr _ <"/proc/$view_pid/syscall" && [ "$nr" = "$ppoll" ] && return 0
    sleep 0.1
  done
  fail "paused, trackview does not wait for events (syscall $nr)"
}

expect_quiet() { # WHAT
  [ ! -s "$work/view.err" ] || fail "$1: trackview said '$(cat "$work/view.err")'"
}

# |A - B - D| < 1e-4
near() { seconds near "$@"; }

case $case in
picture)
  start_view --scale 4
  # Every capture before the analysis, all before the rows are drawn anew at 6.4 s.
  sleep 1.5
  capture plain
  xdotool key --window "$wid" space
  sleep 1.3
  capture overlay
  xdotool key --window "$wid" space
  sleep 0.3
  capture plain-again
  xdotool key --window "$wid" Escape
  expect_exit_zero Esc
  [ "$(cat "$work/view.err")" = "trackview: --scale 4 does not fit the screen's 1024x768: scale 1 instead" ] ||
    fail "--scale 4 on 1024 x 768: '$(cat "$work/view.err")'"
  find_frame plain
  [ "$line" -ge 1 ] || fail "the scene did not move on"
  find_frame overlay --overlay
  find_frame plain-again
  ;;
hidden)
  start_view
  sleep 0.5
  capture before
  t_before=$(now)
  xdotool windowunmap "$wid"
  sleep 0.5
  before=$(cpu_ticks)
  sleep 3
  used=$(($(cpu_ticks) - before))
  note "processor time while hidden: $used ticks of 1/$(getconf CLK_TCK) s in 3 s"
  [ "$used" -le 5 ] || fail "trackview kept working while hidden ($used ticks in 3 s)"
  xdotool windowmap "$wid"
  sleep 0.5
  capture back
  away=$(since "$t_before")
  find_frame before
  line_before=$line
  find_frame back
  # The clock ran on while hidden: the scene moved on by the time away (ten
  # lines a second), not by the time shown.
  moved=$((line - line_before))
  if ! seconds moved "$moved" "$away"; then
    fail "after ${away}s away (3.5 s of it hidden) the scene moved $moved lines"
  fi
  note "after ${away}s away (3.5 s of it hidden) the scene moved $moved lines"
  ;;
desktop)
  command -v openbox >/dev/null || fail "openbox is missing (bash scripts/setup.sh all installs it)"
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  start_view
  sleep 0.3
  xdotool key --window "$wid" F11
  sleep 1
  check_letterboxed full "full screen"
  xdotool key --window "$wid" alt+Return
  sleep 0.5
  size=$(xwininfo -id "$wid" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
  [ "$size" = 640x480 ] || fail "Alt+Enter left the window at $size"
  xdotool windowminimize "$wid"
  sleep 0.5
  before=$(cpu_ticks)
  sleep 1.5
  used=$(($(cpu_ticks) - before))
  note "processor time while minimised: $used ticks in 1.5 s"
  [ "$used" -le 3 ] || fail "trackview kept working while minimised ($used ticks in 1.5 s)"
  xdotool windowactivate "$wid"
  sleep 0.3
  before=$(cpu_ticks)
  sleep 1
  used=$(($(cpu_ticks) - before))
  [ "$used" -gt 0 ] || fail "restored, trackview does not draw"
  xdotool key --window "$wid" Escape
  expect_exit_zero Esc
  find_frame full
  ;;
close)
  start_view
  sleep 0.5
  "$view_close" "$wid" || fail "view_close failed"
  expect_exit_zero "the close request"
  # SIGTERM, SIGINT and SIGHUP end it quietly by that signal, after it has put
  # the display back, whether it draws or waits paused. (A job started in the
  # background of a script ignores SIGINT unless it is given back.)
  for sig in TERM INT HUP; do
    for state in running paused; do
      view_prefix="env --default-signal=INT" start_view
      sleep 0.5
      [ $state = running ] || wait_paused
      kill -"$sig" "$view_pid"
      expect_signal_death "$sig" "SIG$sig while $state"
      expect_quiet "SIG$sig while $state"
    done
  done
  ;;
nodisplay)
  # DISPLAY | SDL_VIDEODRIVER: no X server named, or one that is not there; the
  # driver named or left to trackview (which then tries a console, KMS, unless
  # the machine has a DRM device, which could be a real console display).
  cases="unset|x11 :987654|x11 :987654|"
  [ -e /dev/dri ] || cases="$cases unset|"
  for c in $cases; do
    display=${c%|*} driver=${c#*|}
    (
      unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
      [ "$display" = unset ] || export DISPLAY=$display
      [ -z "$driver" ] || export SDL_VIDEODRIVER=$driver
      exec timeout 20 "$trackview"
    ) >"$work/out" 2>"$work/err"
    rc=$?
    what="DISPLAY $display, SDL_VIDEODRIVER ${driver:-unset}"
    [ $rc = 1 ] || fail "$what: status $rc, not 1"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "$what: not one line: $(cat "$work/err")"
    grep -q '^trackview: cannot open a display: .*trackshot$' "$work/err" ||
      fail "$what: $(cat "$work/err")"
    note "$what: $(cat "$work/err")"
  done
  ;;
bare)
  for renderer in surface opengl; do
    start_view --fullscreen --renderer "$renderer"
    sleep 1.5
    find_window
    geometry=$(window_geometry)
    [ "$geometry" = 1024x768+0+0 ] || fail "$renderer: the full-screen window is $geometry"
    check_letterboxed "full-$renderer" "$renderer, full screen"
    if [ "$renderer" = surface ]; then
      xdotool key --window "$wid" f
      sleep 1
      size=$(xwininfo -id "$wid" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
      [ "$size" = 640x480 ] || fail "F left the window at $size"
      capture window
      xdotool mousemove --window "$wid" 320 240 click --repeat 2 --delay 80 1
      sleep 1
      check_letterboxed full-again "a double click"
    fi
    xdotool key --window "$wid" Escape
    expect_exit_zero Esc
    find_frame "full-$renderer"
  done
  find_frame window
  find_frame full-again
  ;;
renderers)
  for renderer in auto opengl software surface; do
    start_view --scale 2 --renderer "$renderer" --verbose
    sleep 1.2
    find_window
    # The default asks OpenGL for its name in a child process of its own, so
    # that the one that presents maps no driver and runs no threads of its.
    [ "$renderer" != auto ] || expect_no_opengl "$view_pid" "--renderer auto"
    xwd -id "$wid" -silent >"$work/big.xwd" || fail "xwd could not capture the window"
    # Every scene pixel a 2 x 2 block: sampling one of each gives the scene.
    convert "xwd:$work/big.xwd" -sample 50% "png:$work/$renderer.png"
    convert "xwd:$work/big.xwd" -roll -1-1 -sample 50% "png:$work/$renderer-odd.png"
    xdotool key --window "$wid" Escape
    expect_exit_zero Esc
    chosen=$(sed -n 's/^trackview: video driver [^ ]*, renderer \([^ ]*\) .*/\1/p' "$work/view.err")
    note "--renderer $renderer: $(head -n1 "$work/view.err")"
    case $renderer in
    auto) [ "$chosen" = surface ] || fail "on Xvfb the default took $chosen, not the surface" ;;
    *) [ "$chosen" = "$renderer" ] || fail "--renderer $renderer took $chosen" ;;
    esac
    grep -q '^trackview: present .* ms a frame' "$work/view.err" ||
      fail "--verbose gave no present cost: $(cat "$work/view.err")"
    expect_same "blocks-$renderer" "$work/$renderer.png" "$work/$renderer-odd.png" \
      "--renderer $renderer: the pixels are not 2 x 2 blocks"
    find_frame "$renderer"
  done
  ;;
hack)
  [ -n "$view_host" ] || fail "no view_host given"
  "$view_host" 800x600 >"$work/host.id" &
  host_pid=$!
  for _ in $(seq 50); do [ -s "$work/host.id" ] && break; sleep 0.1; done
  host=$(cat "$work/host.id")
  [ -n "$host" ] || fail "view_host made no window"
  start_hack -- -window-id "$host" -fps -install -visual default
  wait_drawn -id "$host"
  expect_no_opengl "$view_pid" "-window-id"
  sleep 1 # the overlay's first measurement
  xwd -id "$host" -silent >"$work/small.xwd" || fail "xwd could not capture the window"
  check_placed "$work/small.xwd" small 800 600 1 80 60 "-window-id, 800 x 600"
  xdotool windowsize "$host" 1400 1000
  sleep 1
  xwd -id "$host" -silent >"$work/large.xwd" || fail "xwd could not capture the window"
  check_placed "$work/large.xwd" large 1400 1000 2 60 20 "-window-id, grown to 1400 x 1000"
  kill -TERM "$view_pid"
  expect_signal_death TERM SIGTERM
  expect_quiet SIGTERM
  # The window from the environment, as xscreensaver gives it, at a size for
  # which the last picture, still in it, is out of place; it goes away.
  xdotool windowsize "$host" 1000 800
  start_hack XSCREENSAVER_WINDOW="$host" -- --root
  sleep 1
  expect_no_opengl "$view_pid" "\$XSCREENSAVER_WINDOW"
  xwd -id "$host" -silent >"$work/env.xwd" || fail "xwd could not capture the window"
  check_placed "$work/env.xwd" env 1000 800 1 180 160 "\$XSCREENSAVER_WINDOW"
  kill "$host_pid"
  wait "$host_pid" 2>/dev/null
  host_pid=""
  expect_exit_zero "the window's end"
  expect_quiet "the window's end"
  # The root window itself: 1600 x 1200 takes scale 2.
  start_hack -- -root --verbose
  wait_drawn -root
  xwd -root -silent >"$work/root.xwd" || fail "xwd could not capture the screen"
  check_placed "$work/root.xwd" root 1600 1200 2 160 120 "-root"
  expect_no_opengl "$view_pid" "-root"
  grep -q "^trackview: video driver x11, renderer surface (.*; sent as the window's own pixels;" \
    "$work/view.err" || fail "-root --verbose: $(head -n1 "$work/view.err")"
  kill -TERM "$view_pid"
  expect_signal_death TERM SIGTERM
  # Windows that are not there, from either path, are one line of trackview's
  # and status 1 (not Xlib's report of the X error).
  for id in 0x7ffffe 0xffffffff 1; do
    for path in -window-id XSCREENSAVER_WINDOW; do
      if [ $path = -window-id ]; then
        "$trackview" -window-id $id >"$work/out" 2>"$work/err"
      else
        XSCREENSAVER_WINDOW=$id "$trackview" -root >"$work/out" 2>"$work/err"
      fi
      rc=$?
      [ $rc = 1 ] || fail "$path $id, no such window: status $rc, not 1: $(cat "$work/err")"
      [ "$(wc -l <"$work/err")" = 1 ] &&
        grep -q "^trackview: there is no window $(printf '0x%x' $id) " "$work/err" ||
        fail "$path $id, no such window: $(cat "$work/err")"
    done
  done
  find_frame small --overlay
  find_frame large --overlay
  find_frame env
  find_frame root
  ;;
xscreensaver)
  for tool in xscreensaver xscreensaver-command; do
    command -v $tool >/dev/null || fail "$tool is missing (bash scripts/setup.sh all installs it)"
  done
  # xscreensaver starts no hack as root: it runs as nobody, with a home of its
  # own that holds its settings and a copy of trackview it can reach.
  homes=$(mktemp -d)
  trap 'cleanup; rm -rf "$homes"' EXIT
  chmod 755 "$homes"
  block=$(sed -n '/^<!-- screensaver -->$/,/^<!-- \/screensaver -->$/p' "$here/../../../README.md" |
    sed -n 's/^    //p')
  [ -n "$block" ] || fail "the README has no screensaver block"
  as_saver() {
    if [ "$(id -u)" = 0 ]; then
      setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME="$home" PATH="$home:$PATH" DISPLAY="$DISPLAY" ASAN_OPTIONS="$ASAN_OPTIONS" "$@"
    else
      env HOME="$home" PATH="$home:$PATH" "$@"
    fi
  }
  # The README's block on HOME, then xscreensaver started there, told START
  # (-activate, or -select 1): the screen shows the scene, the hack presents as
  # a window does, and stopped (hack number 1 selected again: SIGTERM) it ends
  # as xscreensaver's -verbose log calls normal.
  saver_run() { # NAME START...
    local name=$1
    shift
    note "$name: \$ $block"
    HOME=$home bash -euo pipefail -c "$block" || fail "$name: the README's block failed"
    grep -q '^  trackview --root \\n\\$' "$home/.xscreensaver" ||
      fail "$name: the README's block did not add trackview: $(cat "$home/.xscreensaver")"
    local log=$work/xscreensaver-$name.log
    as_saver xscreensaver -no-splash -verbose >"$log" 2>&1 &
    saver_pid=$!
    for _ in $(seq 50); do
      as_saver xscreensaver-command -time >/dev/null 2>&1 && break
      sleep 0.2
    done
    as_saver xscreensaver-command "$@" >"$work/command.log" 2>&1 ||
      fail "$name: xscreensaver-command $*: $(cat "$work/command.log")"
    for _ in $(seq 100); do
      grep -q 'forked "trackview --root"' "$log" && break
      sleep 0.1
    done
    wait_drawn -root
    xwd -root -silent >"$work/$name.xwd" || fail "xwd could not capture the screen"
    check_placed "$work/$name.xwd" "$name" 1024 768 1 192 144 "xscreensaver, $name"
    # The hack, among xscreensaver's descendants.
    hack_pid=$(python3 - "$saver_pid" <<'PY'
import os, sys
children = {}
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        continue
    name = stat[stat.index("(") + 1 : stat.rindex(")")]
    parent = stat[stat.rindex(")") + 2 :].split()[1]
    children.setdefault(parent, []).append((pid, name))
todo = [sys.argv[1]]
while todo:
    for pid, name in children.get(todo.pop(), []):
        if name == "trackview":
            print(pid)
        todo.append(pid)
PY
)
    [ "$(echo "$hack_pid" | wc -w)" = 1 ] || fail "$name: xscreensaver runs not one trackview: '$hack_pid'"
    expect_no_opengl "$hack_pid" "$name: the hack under xscreensaver"
    as_saver xscreensaver-command -select 1 >>"$work/command.log" 2>&1 ||
      fail "$name: xscreensaver-command -select 1: $(cat "$work/command.log")"
    for _ in $(seq 100); do
      [ "$(grep -c 'forked "trackview --root"' "$log")" -ge 2 ] &&
        grep -q '(trackview) exited' "$log" && break
      sleep 0.1
    done
    grep '(trackview) exited' "$log" >&2 ||
      fail "$name: xscreensaver logged no end of the hack: $(cat "$log")"
    wait_drawn -root
    as_saver xscreensaver-command -deactivate >>"$work/command.log" 2>&1
    as_saver xscreensaver-command -exit >>"$work/command.log" 2>&1
    for _ in $(seq 50); do kill -0 "$saver_pid" 2>/dev/null || break; sleep 0.1; done
    grep '(trackview) .*abnormally' "$log" && fail "$name: xscreensaver: abnormal (above)"
    grep '(trackview) exited' "$log" | grep -v 'exited normally' &&
      fail "$name: xscreensaver: not a normal end (above)"
    grep '^trackview' "$log" && fail "$name: the hack said something (above)"
  }
  # A settings file as xscreensaver-settings writes it, with one hack, turned
  # off; the README's block puts trackview first, so that it is number 0.
  home=$homes/written
  mkdir -m 755 "$home"
  cp "$trackview" "$home/trackview"
  printf '%s\n' 'mode:		one' 'selected:	0' 'lock:		False' 'splash:		False' \
    'fade:		False' 'unfade:		False' 'dpmsEnabled:	False' 'timeout:	1:00:00' \
    'programs:								      \' \
    '-				deco --root				    \n\' '' \
    'pointerHysteresis:	10' >"$home/.xscreensaver"
  saver_run saver -activate
  # No settings file yet: the block makes one with trackview's line alone, and
  # xscreensaver takes the rest from its defaults, trackview first.
  home=$homes/new
  mkdir -m 755 "$home"
  cp "$trackview" "$home/trackview"
  saver_run fresh -select 1
  find_frame saver
  find_frame fresh
  ;;
keys)
  start_view --host dos
  sleep 1
  xdotool key --window "$wid" p
  sleep 0.3
  capture paused
  press_s
  paused_shot=$shot paused_time=$shot_time
  sleep 0.7
  capture paused-later
  expect_same paused "$work/paused-later.png" "$work/paused.png" "paused, the picture changed"
  expect_same shot "$work/$paused_shot" "$work/paused.png" \
    "S wrote another picture than the window shows"
  expect_scopes "$work/$paused_shot" dos "$paused_time"
  # The rest of the frame, notes included, is the DOS program's too.
  frame_host=dos find_frame paused
  xdotool key --window "$wid" Right
  sleep 0.3
  press_s
  near "$shot_time" "$paused_time" 0.0166667 || fail "Right: $paused_time s became $shot_time s"
  capture stepped
  expect_same stepped "$work/$shot" "$work/stepped.png" "after Right, S wrote another picture"
  expect_scopes "$work/$shot" dos "$shot_time"
  xdotool key --window "$wid" Left Left
  sleep 0.3
  press_s
  near "$shot_time" "$paused_time" -0.0166667 || fail "Left twice: $paused_time s became $shot_time s"
  back_time=$shot_time
  sleep 1.5 # a long pause: resumed, the scene goes on from where it stood
  xdotool key --window "$wid" p
  sleep 1
  press_s
  seconds ran "$back_time" "$shot_time" ||
    fail "resumed at $back_time s, 1 s later the scene is at $shot_time s"
  xdotool key --window "$wid" Escape
  expect_exit_zero Esc
  # The default host: the Windows program's oscilloscopes.
  start_view
  sleep 0.5
  xdotool key --window "$wid" p
  press_s
  expect_scopes "$work/$shot" win "$shot_time"
  xdotool key --window "$wid" q
  expect_exit_zero Q
  ;;
*)
  fail "unknown case"
  ;;
esac
note "ok"
