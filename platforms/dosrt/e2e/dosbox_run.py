#!/usr/bin/env python3
"""Runs a DOS program in Debian's DOSBox on a private X display and reports what happened.

The program runs from a batch file on a mounted folder: check.com records the machine state
before and after it (video mode, timer rate, vector 1Ch), its standard output goes to OUT.TXT
and its exit status to RC.TXT, and then DOSBox exits. Screenshots come from DOSBox's own
capture (Ctrl+F5), which holds exactly the emulated screen.

  dosbox_run.py --exe PROG.EXE --check CHECK.COM --workdir DIR [--machine svga_s3]
                [--shot-when-mode 640x480:FILE.png] [--key space] [--key-delay S]
                [--run-seconds S] [--timeout S] [--cycles "fixed 100000"]

It prints one JSON object: rc, out, pre, post, shots, window sizes seen. It kills only what
it started, by process id.
"""
import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testkit"))
import xserver  # noqa: E402

CONF = """[sdl]
fullscreen=false
output=surface
autolock=false
usescancodes=false

[dosbox]
machine={machine}
captures={captures}
memsize={memsize}

[render]
frameskip=0
aspect=false
scaler=none

[cpu]
core={core}
cputype=auto
cycles={cycles}

[mixer]
nosound=true

[speaker]
pcspeaker=false
tandy=off
disney=false

[sblaster]
sbtype=none

[gus]
gus=false

[midi]
mpu401=none

[dos]
xms={xms}
ems=false
umb=false

[autoexec]
mount c "{drive}"
c:
RUN.BAT
"""

BATCH = """@echo off
CHECK.COM > PRE.TXT
PROG.EXE > OUT.TXT
{levels}
:done
CHECK.COM > POST.TXT
exit
"""


def batch_text():
    # IF ERRORLEVEL n is true for every status >= n, so the tests run from the top down.
    lines = []
    for n in range(255, -1, -1):
        lines.append("if errorlevel %d goto s%d" % (n, n))
    for n in range(255, -1, -1):
        lines.append(":s%d" % n)
        lines.append("echo %d> RC.TXT" % n)
        lines.append("goto done")
    return BATCH.format(levels="\r\n".join(lines)).replace("\n", "\r\n")


def dosbox_window(env):
    out = subprocess.run(["xdotool", "search", "--class", "dosbox"], env=env,
                         capture_output=True, text=True).stdout.split()
    return out[-1] if out else None


def window_size(env, win):
    out = subprocess.run(["xdotool", "getwindowgeometry", win], env=env, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Geometry:"):
            return line.split()[1]
    return None


def capture(env, win, captures, wait=10.0):
    before = set(glob.glob(os.path.join(captures, "*.png")))
    subprocess.run(["xdotool", "key", "--window", win, "ctrl+F5"], env=env)
    deadline = time.time() + wait
    while time.time() < deadline:
        new = set(glob.glob(os.path.join(captures, "*.png"))) - before
        if new:
            path = new.pop()
            time.sleep(0.3)  # let DOSBox finish writing
            return path
        time.sleep(0.1)
    return None


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1").strip()
    except OSError:
        return None


def watch(args, dosbox, env, captures, result):
    """Takes the screenshot and presses the key while DOSBox runs."""
    deadline = time.time() + args.timeout
    win = None
    want_size, shot_file = (None, None)
    if args.shot_when_mode:
        want_size, shot_file = args.shot_when_mode.split(":", 1)
    shot_done = want_size is None
    key_at = None if args.key is None else (time.time() + args.run_seconds if shot_done
                                             else None)
    while dosbox.poll() is None and time.time() < deadline:
        if win is None:
            win = dosbox_window(env)
        if win is not None:
            size = window_size(env, win)
            if size and int(size.split("x")[0]) < 100:
                size = None  # the window as SDL creates it, before the first mode
            if size and (not result["sizes"] or result["sizes"][-1] != size):
                result["sizes"].append(size)
            if not shot_done and size == want_size:
                time.sleep(args.shot_delay)
                path = capture(env, win, captures)
                if path:
                    shutil.copy(path, shot_file)
                    result["shots"][shot_file] = True
                shot_done = True
                if args.key is not None:
                    key_at = time.time() + args.run_seconds
            if key_at is not None and time.time() >= key_at:
                subprocess.run(["xdotool", "key", "--delay", "1500", "--window", win]
                               + args.key.split(), env=env)
                key_at = None
        time.sleep(0.2)
    if dosbox.poll() is None:
        result["timed_out"] = True


def run_once(args):
    work = os.path.abspath(args.workdir)
    shutil.rmtree(work, ignore_errors=True)
    drive = os.path.join(work, "c")
    captures = os.path.join(work, "captures")
    home = os.path.join(work, "home")
    for d in (drive, captures, home):
        os.makedirs(d)
    shutil.copy(args.exe, os.path.join(drive, "PROG.EXE"))
    shutil.copy(args.check, os.path.join(drive, "CHECK.COM"))
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write(batch_text())
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(CONF.format(machine=args.machine, captures=captures, drive=drive, core=args.core,
                            memsize=args.memsize, xms=args.xms, cycles=args.cycles))

    result = {"rc": None, "shots": {}, "sizes": [], "timed_out": False}
    dosbox = None
    with xserver.Display("800x600x24") as display:
        env = dict(os.environ, DISPLAY=display, HOME=home, SDL_AUDIODRIVER="dummy")
        try:
            log = open(os.path.join(work, "dosbox.log"), "wb")
            dosbox = subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=work, stdout=log,
                                      stderr=subprocess.STDOUT, start_new_session=True)
            log.close()
            watch(args, dosbox, env, captures, result)
        finally:
            if dosbox is not None and dosbox.poll() is None:
                dosbox.send_signal(signal.SIGTERM)
                try:
                    dosbox.wait(5)
                except subprocess.TimeoutExpired:
                    dosbox.kill()
                    dosbox.wait()
    result["dosbox_status"] = dosbox.returncode if dosbox is not None else None
    result["drive"] = sorted(os.listdir(drive))
    rc = read(os.path.join(drive, "RC.TXT"))
    result["rc"] = int(rc) if rc is not None and rc.isdigit() else None
    result["out"] = read(os.path.join(drive, "OUT.TXT"))
    result["pre"] = read(os.path.join(drive, "PRE.TXT"))
    result["post"] = read(os.path.join(drive, "POST.TXT"))
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--check", required=True)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--machine", default="svga_s3")
    ap.add_argument("--core", default="auto")
    ap.add_argument("--cycles", default="max",
                    help='DOSBox\'s cycles setting: "max", or "fixed N" for a deterministic run')
    ap.add_argument("--memsize", default="16", help="MiB of memory of the emulated PC")
    ap.add_argument("--xms", default="true", help="whether DOSBox offers its XMS driver")
    ap.add_argument("--shot-when-mode", default=None,
                    help="WxH:FILE: once the window has that size, capture the screen to FILE")
    ap.add_argument("--shot-delay", type=float, default=1.0,
                    help="seconds to wait after the size is seen before the capture")
    ap.add_argument("--key", default=None, help="xdotool key name to press after the shot")
    ap.add_argument("--run-seconds", type=float, default=0.0,
                    help="wait this long (after the shot) before the key")
    ap.add_argument("--timeout", type=float, default=90.0)
    args = ap.parse_args()

    # Run once: the display is up before DOSBox starts and stays up (xserver.py), and
    # DOSBox has no sound to open.
    print(json.dumps(run_once(args)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
