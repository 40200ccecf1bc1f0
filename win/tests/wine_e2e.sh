#!/usr/bin/env bash
# End-to-end test of the real trackscr.exe under Wine on an X server of its own:
#   wine_e2e.sh [--no-mode] TRACKSCR_EXE TRACKSHOT PICCMP [KEEP_DIR]
# It starts the program on a 640x480x24 screen, waits for trackshot's control
# panel, finds the whole screenshot among the program's frames (framefind, whose
# path is in TRACK_FRAMEFIND), shows the overlay with Space, ends it with Escape and
# checks the exit status and that no process of its Wine prefix is left.
# With --no-mode the screen is 800x600, where the mode cannot be set: the
# program must show its two boxes in turn and exit with status 1.
# With --installer TRACKSCR_EXE is the release's setup.exe, with the 64-bit build's
# trackscr.exe and tracksaver.scr beside it: run silently it installs them and its
# registry entries (/CURRENT: the current screensaver too), the installed tracksaver.scr /s
# shows the scene and ends on a key, and the silent uninstall leaves no file and no key.
# With --saver TRACKSCR_EXE is tracksaver.scr, with preview_host.exe beside it:
# /c, no argument and a bad one show their box and exit 0, 0 and 2; /s shows the
# scene as trackscr does, outlives a jitter of the mouse and ends on a real move
# (and, run again, on a key); /p puts its window into preview_host's and ends with it.
# On a failure the screenshots, the logs and piccmp's pictures are kept in KEEP_DIR.
# Exit status 77 (skipped) when TRACKSCR_EXE is not built, unless TRACK_NO_SKIP is set.
# Each run has a Wine prefix of its own: a copy of TRACK_WINE_PREFIX when that is set
# (made once by `wine_e2e.sh --make-prefix DIR`, ctest's fixture), else a fresh one.
set -euo pipefail
args=("$@")
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "wine_e2e: $*" >&2; }

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A new prefix in $WINEPREFIX (HOME set), as every run starts from it.
make_prefix() {
  local log=$1
  wineboot -i >"$log" 2>&1 || return 1
  # Unmanaged windows close at once; GDI rendering needs no OpenGL.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d no3d /f >/dev/null 2>&1
  wineserver -w
}

# The prefix the runs copy, made in DIR (which must not exist) on an X server of its own.
if [ "${1:-}" = "--make-prefix" ]; then
  dir=${2:?wine_e2e.sh --make-prefix DIR}
  # Without Wine the cases themselves say what is missing.
  command -v wineboot >/dev/null || { say "wineboot is not installed: no prefix made"; exit 0; }
  if [ -z "${TRACK_PRIVATE_X:-}" ]; then
    rm -rf "$dir"
    exec python3 "$here/../../testkit/xserver.py" -- bash "$0" "${args[@]}"
  fi
  start=$(date +%s)
  mkdir -p "$dir/home"
  export WINEPREFIX="$dir/prefix" HOME="$dir/home"
  make_prefix "$dir/wineboot.log" || { say "FAILED: wineboot -i: $(tail -n3 "$dir/wineboot.log")"; exit 1; }
  say "prefix made in $(( $(date +%s) - start )) s: $WINEPREFIX"
  exit 0
fi

no_mode=0
saver=0
installer=0
if [ "${1:-}" = "--no-mode" ]; then
  no_mode=1
  shift
elif [ "${1:-}" = "--saver" ]; then
  saver=1
  shift
elif [ "${1:-}" = "--installer" ]; then
  installer=1
  shift
fi
exe=$1
trackshot=$2
export TRACK_PICCMP=$3
keep=${4:-}
check="$here/wine_check.py"

fail() {
  say "FAILED: $*"
  if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$tmp"/*.xwd* "$tmp"/*.log "$keep"/ 2>/dev/null || true
    say "screenshots and logs kept in $keep"
  fi
  exit 1
}

if [ ! -f "$exe" ]; then
  say "not built: $exe (bash scripts/build.d/win.sh builds it)"
  [ -n "${TRACK_NO_SKIP:-}" ] && exit 1
  exit 77
fi
[ $no_mode = 1 ] || [ -x "${TRACK_FRAMEFIND:-}" ] || { say "TRACK_FRAMEFIND names no framefind"; exit 1; }
for tool in wine wineserver Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || { say "$tool is not installed (scripts/setup.sh all)"; exit 1; }
done

# A display of our own: DirectDraw gets 640x480x32 only when the screen is
# exactly that size, and other tests run their own servers at the same time.
# The script runs again inside it.
screen=640x480x24
if [ $no_mode = 1 ]; then screen=800x600x24; fi
if [ -z "${TRACK_PRIVATE_X:-}" ]; then
  exec python3 "$here/../../testkit/xserver.py" --screen "$screen" -- bash "$0" "${args[@]}"
fi
say "display $DISPLAY"

tmp=$(mktemp -d /tmp/trackscr-wine.XXXXXX)
# piccmp's pictures of a mismatch, named in its message, where they stay.
export TRACK_PICTURES="${keep:-$tmp}/pictures"
rm -rf "$TRACK_PICTURES"
prog_pid=""
export WINEPREFIX="$tmp/prefix" HOME="$tmp/home"
mkdir -p "$HOME"

cleanup() {
  set +e
  if [ -n "$prog_pid" ] && kill -0 "$prog_pid" 2>/dev/null; then kill "$prog_pid"; fi
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

start=$(date +%s)
if [ -n "${TRACK_WINE_PREFIX:-}" ]; then
  [ -f "$TRACK_WINE_PREFIX/prefix/system.reg" ] ||
    fail "TRACK_WINE_PREFIX=$TRACK_WINE_PREFIX holds no prefix (wine_e2e.sh --make-prefix makes it)"
  cp -a "$TRACK_WINE_PREFIX/prefix" "$WINEPREFIX" || fail "copying the prefix $TRACK_WINE_PREFIX"
else
  make_prefix "$tmp/wineboot.log" || fail "wineboot -i: $(tail -n3 "$tmp/wineboot.log")"
fi
say "prefix ready in $(( $(date +%s) - start )) s"

# The processes of the prefix but Wine's own (its server, and services, explorer and the
# like from C:\windows\system32) and this script's (which carry the prefix in their
# environment too).
prefix_processes() {
  local file pid ppid comm arg0
  for file in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] && continue
    read -r _ comm _ ppid _ 2>/dev/null <"/proc/$pid/stat" || continue
    [ "$ppid" = $$ ] && continue
    case $comm in "(wineserver"*) continue ;; esac
    IFS= read -r -d '' arg0 2>/dev/null <"/proc/$pid/cmdline" || true
    case $arg0 in 'C:\windows\system32\'*) continue ;; esac
    echo -n " $pid"
  done
}

# Ends the program's process and checks that no process of the program outlives it;
# then ends the prefix's server, with Wine's own processes, which would wait a few
# seconds more for another program.
expect_end() {
  local want=$1 ended=0 status=0 left=""
  for _ in $(seq 100); do
    kill -0 "$prog_pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  [ $ended = 1 ] || fail "$(basename "$exe") did not end"
  wait "$prog_pid" || status=$?
  prog_pid=""
  [ $status = "$want" ] || fail "$(basename "$exe") exited with $status, not $want"
  say "$(basename "$exe") ended with exit status $status"
  for _ in $(seq 300); do
    left=$(prefix_processes)
    [ -n "$left" ] || break
    sleep 0.1
  done
  [ -z "$left" ] || fail "processes left behind after 30 s:$left"
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w || fail "the prefix's server did not end"
  say "no process left behind"
}

# Waits for a top-level window with exactly this title (xdotool's search
# ignores case, and the two boxes differ only in case) to be shown, presses
# Return in it and waits until it is gone. A window that exists but is not
# mapped yet cannot take the focus (X answers BadMatch), so only a viewable
# one counts.
dismiss_box() {
  local title=$1 win="" id
  for _ in $(seq 60); do
    for id in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true); do
      if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$title" ]; then win=$id; fi
    done
    [ -n "$win" ] && break
    kill -0 "$prog_pid" 2>/dev/null || fail "trackscr ended before its box \"$title\""
    sleep 0.5
  done
  [ -n "$win" ] || fail "no box \"$title\" appeared"
  xwd -root -silent >"$tmp/box-$title.xwd" || true
  say "box \"$title\" shown"
  xdotool windowfocus "$win" key Return
  for _ in $(seq 100); do
    xdotool getwindowname "$win" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "box \"$title\" did not close on Return"
}

if [ $no_mode = 1 ]; then
  wine "$exe" >"$tmp/trackscr.log" 2>&1 &
  prog_pid=$!
  # The presenter's box (caption "Error") comes first, then the shell's ("ERROR").
  dismiss_box Error
  dismiss_box ERROR
  expect_end 1
  echo "wine_e2e: passed"
  exit 0
fi

"$trackshot" -q --from 0.05 --to 6.45 --fps 10 -o "$tmp/ref-%02d.ppm" || fail "trackshot"

launcher=wine
# Starts the full-screen program (with the given arguments) and waits until its
# screen matches trackshot's: the control panel, then the pattern view.
start_full_screen() {
  $launcher "$exe" "$@" >"$tmp/trackscr.log" 2>&1 &
  prog_pid=$!

  # The scene appears once the mode is set and the first frame is flipped.
  local shown=0 whole=0 i
  for i in $(seq 60); do
    sleep 0.5
    kill -0 "$prog_pid" 2>/dev/null || { wait "$prog_pid" && status=0 || status=$?;
      fail "$(basename "$exe") ended before showing the scene (status $status)"; }
    xwd -root -silent >"$tmp/start.xwd" || continue
    if python3 "$check" panel "$tmp/start.xwd" "$tmp/ref-00.ppm" 2>"$tmp/panel.log"; then
      shown=1
      break
    fi
  done
  [ $shown = 1 ] || fail "the control panel never matched: $(cat "$tmp/panel.log")"
  say "control panel matches trackshot after $(( i / 2 )) s"

  # The whole screen is one frame of the program (framefind, TRACK_FRAMEFIND); a
  # screenshot taken while a frame goes up may mix two, so give it a few tries.
  for i in 1 2 3 4 5; do
    xwd -root -silent >"$tmp/frame.xwd"
    if python3 "$check" frame "$tmp/frame.xwd" 2>"$tmp/frame.log"; then
      whole=1
      break
    fi
    sleep 0.3
  done
  [ $whole = 1 ] || fail "$(cat "$tmp/frame.log")"
}

if [ $installer = 1 ]; then
  # What Windows starts from System32 is 64-bit, and 64-bit Wine's System32 is the 64-bit
  # one (wine, which is 32-bit first, would look into SysWOW64).
  launcher=wine
  [ -x /usr/lib/wine/wine64 ] && launcher=/usr/lib/wine/wine64
  setup=$exe
  built=$(dirname "$setup")
  drive="$WINEPREFIX/drive_c"
  files="Program Files/trackscene/trackscr.exe:trackscr.exe
Program Files/trackscene/tracksaver.scr:tracksaver.scr
Program Files/trackscene/README.txt:
Program Files/trackscene/uninstall.exe:
windows/system32/tracksaver.scr:tracksaver.scr"
  uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\trackscene'
  desktop='HKCU\Control Panel\Desktop'
  # One value of the registry (its 64-bit view, which the installer writes on 64-bit
  # Windows), or nothing when it is not there.
  reg_value() { { wine reg query "$1" /v "$2" /reg:64 2>/dev/null || true; } | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
  saver_before=$(reg_value "$desktop" SCRNSAVE.EXE)
  active_before=$(reg_value "$desktop" ScreenSaveActive)
  wine "$setup" /S /CURRENT >"$tmp/setup.log" 2>&1 || fail "setup /S failed: $(cat "$tmp/setup.log")"
  wineserver -w
  while IFS=: read -r file same; do
    [ -f "$drive/$file" ] || fail "setup /S did not install C:\\$file"
    [ -z "$same" ] || cmp -s "$drive/$file" "$built/$same" ||
      fail "C:\\$file is not the 64-bit build's $same"
  done <<<"$files"
  say "setup /S installed the programs and the screensaver in System32"
  [ "$(reg_value "$uninstall" DisplayVersion)" = "$TRACK_VERSION" ] ||
    fail "the uninstall entry's DisplayVersion is '$(reg_value "$uninstall" DisplayVersion)', not '$TRACK_VERSION'"
  for value in DisplayName UninstallString QuietUninstallString InstallLocation; do
    [ -n "$(reg_value "$uninstall" $value)" ] || fail "the uninstall entry has no $value"
  done
  saver_now=$(reg_value "$desktop" SCRNSAVE.EXE)
  [ "${saver_now,,}" = 'c:\windows\system32\tracksaver.scr' ] ||
    fail "/CURRENT left SCRNSAVE.EXE at '$saver_now'"
  say "the uninstall entry and the current screensaver are in the registry"

  # The screensaver, started as Windows starts it, from where it was installed.
  exe="$drive/windows/system32/tracksaver.scr"
  xdotool mousemove 320 240
  start_full_screen /s
  xdotool key a
  expect_end 0

  wine "$drive/Program Files/trackscene/uninstall.exe" /S >"$tmp/uninstall.log" 2>&1 ||
    fail "uninstall.exe /S failed: $(cat "$tmp/uninstall.log")"
  # The uninstaller runs on from a copy of itself: wait for every process of the prefix.
  wineserver -w
  while IFS=: read -r file _; do
    [ ! -e "$drive/$file" ] || fail "the uninstall left C:\\$file"
  done <<<"$files"
  [ ! -e "$drive/Program Files/trackscene" ] || fail "the uninstall left C:\\Program Files\\trackscene"
  wine reg query "$uninstall" /reg:64 >/dev/null 2>&1 && fail "the uninstall left its key $uninstall"
  [ "$(reg_value "$desktop" SCRNSAVE.EXE)" = "$saver_before" ] ||
    fail "the uninstall left SCRNSAVE.EXE at '$(reg_value "$desktop" SCRNSAVE.EXE)', not '$saver_before'"
  [ "$(reg_value "$desktop" ScreenSaveActive)" = "$active_before" ] ||
    fail "the uninstall left ScreenSaveActive at '$(reg_value "$desktop" ScreenSaveActive)'"
  say "the silent uninstall left no file and no key"
  rm -rf "$TRACK_PICTURES"
  echo "wine_e2e: passed"
  exit 0
fi

if [ $saver = 1 ]; then
  # The settings box, for /c and for no argument; a bad argument's box.
  for line in "/c" "" "/x"; do
    want=0
    [ "$line" = "/x" ] && want=2
    wine "$exe" $line >"$tmp/saver.log" 2>&1 &
    prog_pid=$!
    dismiss_box tracksaver
    expect_end $want
  done

  # The pointer rests in the middle; the screensaver comes up under it.
  xdotool mousemove 320 240
  start_full_screen /s
  # A pointer that jitters by a pixel or two is no user.
  xdotool mousemove_relative -- 2 1
  sleep 0.3
  xdotool mousemove_relative -- -1 1
  sleep 1
  kill -0 "$prog_pid" 2>/dev/null || fail "/s ended on a jitter of the mouse"
  say "/s outlived a jitter of the mouse"
  xdotool mousemove_relative -- 60 40
  expect_end 0

  start_full_screen -S
  xdotool key a
  expect_end 0

  # The preview inside a window of the test's own, until that window goes.
  host="$(dirname "$exe")/preview_host.exe"
  [ -f "$host" ] || fail "not built: $host"
  stop="$tmp/stop-preview"
  wine "$host" "$(winepath -w "$exe")" "$(winepath -w "$stop")" >"$tmp/host.log" 2>&1 &
  prog_pid=$!
  # Wine shows nothing that one process paints into another's window, so the
  # host looks at the saver's window instead of the screen.
  for _ in $(seq 6); do
    sleep 0.5
    kill -0 "$prog_pid" 2>/dev/null || { wait "$prog_pid" && status=0 || status=$?;
      fail "preview_host ended before its window went (status $status): $(cat "$tmp/host.log")"; }
  done
  touch "$stop"
  # preview_host's status is the saver's, 6 for a wrong preview window, 3 when the
  # saver outlived the window.
  expect_end 0
  say "/p made its window in the area and ended with it"
  rm -rf "$TRACK_PICTURES"
  echo "wine_e2e: passed"
  exit 0
fi

start_full_screen

xdotool key space
overlay=0
for i in $(seq 20); do
  sleep 0.3
  xwd -root -silent >"$tmp/overlay.xwd"
  if python3 "$check" overlay "$tmp/overlay.xwd" "$tmp/ref-00.ppm" 2>"$tmp/overlay.log"; then
    overlay=1
    break
  fi
done
[ $overlay = 1 ] || fail "$(cat "$tmp/overlay.log")"

xdotool key Escape
expect_end 0
# The tries before the scene appeared are no failure.
rm -rf "$TRACK_PICTURES"
echo "wine_e2e: passed"
