#!/usr/bin/env python3
"""A private X server (Xvfb) for one end-to-end test, gone on every way out.

As a command: runs COMMAND with DISPLAY set to a display of its own, then ends the server and
exits with COMMAND's status (128 + N when a signal N ended it):

  xserver.py [--screen 640x480x24] [--xvfb-arg=ARG]... -- COMMAND [ARG]...

As a module:

  with xserver.Display("800x600x24") as display:   # ":12"
      ...

The server picks a free display number itself (-displayfd), so tests run side by side, and
it writes that number once it accepts connections: a client started then finds it ready. It
never resets (-noreset): a server that resets when its last client leaves refuses the clients
that connect meanwhile, and a program that opens the display twice in a row, as SDL does,
fails there now and then ("Couldn't open X11 display"). It
ends when the test ends, fails, or is stopped by a signal; if the process that started it is
killed outright, the kernel sends the server SIGTERM (PR_SET_PDEATHSIG). The command sees
TRACK_PRIVATE_X set to the display, so that a harness can tell it is inside one.
"""
import argparse
import ctypes
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1


def _die_with_parent():
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


class Display:
    """Starts Xvfb on entry and ends it on exit; the value is the DISPLAY string."""

    def __init__(self, screen="640x480x24", extra=(), timeout=30.0):
        self.screen, self.extra, self.timeout = screen, list(extra), timeout
        self.proc = None
        self.display = None

    def __enter__(self):
        r, w = os.pipe()
        # What the server says goes to a file: a pipe nobody reads would stop the server
        # once it filled.
        self.err = tempfile.TemporaryFile()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", self.screen, "-nolisten", "tcp",
                 "-noreset"]
                + self.extra, pass_fds=(w,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=self.err, preexec_fn=_die_with_parent)
        except FileNotFoundError:
            self.err.close()
            os.close(r)
            os.close(w)
            raise RuntimeError("Xvfb is not installed (bash scripts/setup.sh all installs it)")
        os.close(w)
        data = b""
        deadline = time.time() + self.timeout
        # The server writes its number once it accepts connections.
        while not data.endswith(b"\n"):
            left = deadline - time.time()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                break
            chunk = os.read(r, 64)
            if not chunk:
                break
            data += chunk
        os.close(r)
        if not data.strip().isdigit():
            err = self._stop()
            raise RuntimeError("Xvfb did not start: %s" % err.strip()[-500:])
        self.display = ":" + data.decode().strip()
        return self.display

    def _stop(self):
        err = b""
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc = None
            self.err.seek(0)
            err = self.err.read()
            self.err.close()
        return err.decode(errors="replace")

    def __exit__(self, *exc):
        self._stop()
        return False


def main():
    if "--" not in sys.argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    cut = sys.argv.index("--")
    ap = argparse.ArgumentParser(prog="xserver.py")
    ap.add_argument("--screen", default="640x480x24")
    ap.add_argument("--xvfb-arg", action="append", default=[])
    args = ap.parse_args(sys.argv[1:cut])
    command = sys.argv[cut + 1:]
    if not command:
        print("xserver.py: no command after --", file=sys.stderr)
        return 2
    child = None

    def forward(signum, _frame):
        if child is not None and child.poll() is None:
            child.send_signal(signum)
        else:
            raise SystemExit(128 + signum)

    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, forward)
    try:
        with Display(args.screen, args.xvfb_arg) as display:
            env = dict(os.environ, DISPLAY=display, TRACK_PRIVATE_X=display)
            child = subprocess.Popen(command, env=env)
            while True:
                try:
                    status = child.wait()
                    break
                except InterruptedError:
                    continue
    except RuntimeError as e:
        print("xserver.py: %s" % e, file=sys.stderr)
        return 1
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
