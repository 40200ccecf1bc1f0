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


def _end(proc):
    """Ends one Xvfb; what it wrote on stderr."""
    if proc.poll() is None:
        proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    proc.err_file.seek(0)
    err = proc.err_file.read()
    proc.err_file.close()
    return err.decode(errors="replace")


def _abstract_socket_of_another(pid, number):
    """Whether a listening abstract socket of display `number` belongs to a process other
    than `pid` (read from /proc/net/unix and pid's open sockets)."""
    name = "@/tmp/.X11-unix/X%d" % number
    try:
        with open("/proc/net/unix") as f:
            lines = f.read().splitlines()[1:]
    except OSError:
        return False
    # Num RefCount Protocol Flags Type St Inode Path; flags 00010000: listening.
    listening = {fields[6] for fields in (line.split() for line in lines)
                 if len(fields) >= 8 and fields[7] == name and int(fields[3], 16) & 0x10000}
    if not listening:
        return False
    own = set()
    fd_dir = "/proc/%d/fd" % pid
    try:
        for fd in os.listdir(fd_dir):
            try:
                link = os.readlink(os.path.join(fd_dir, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                own.add(link[8:-1])
    except OSError:
        return False
    return not listening <= own


class Display:
    """Starts Xvfb on entry and ends it on exit; the value is the DISPLAY string."""

    def __init__(self, screen="640x480x24", extra=(), timeout=30.0):
        self.screen, self.extra, self.timeout = screen, list(extra), timeout
        self.proc = None
        self.display = None

    def __enter__(self):
        # Another X server may hold the same number's abstract socket (@/tmp/.X11-unix/XN):
        # one of a sandbox with a /tmp of its own, whose lock file this server cannot see,
        # on the same network namespace. Clients try that socket first, so they would reach
        # the other server. Such a server of ours is kept until one with a number of its own
        # is up (its lock makes the next one take another number), then ended.
        taken = []
        try:
            for _ in range(32):
                proc, number = self._start()
                if not _abstract_socket_of_another(proc.pid, number):
                    self.proc, self.display = proc, ":%d" % number
                    return self.display
                taken.append(proc)
            raise RuntimeError("Xvfb found no display number whose socket is its own")
        finally:
            for proc in taken:
                _end(proc)

    def _start(self):
        """One Xvfb: the process and the display number it chose."""
        r, w = os.pipe()
        # What the server says goes to a file: a pipe nobody reads would stop the server
        # once it filled.
        err_file = tempfile.TemporaryFile()
        try:
            proc = subprocess.Popen(
                # -noreset: without it the server resets when its last client goes, and a
                # client that connects again at once (SDL 1.2 opens the display twice, as
                # DOSBox starts) is refused while it does.
                ["Xvfb", "-displayfd", str(w), "-screen", "0", self.screen, "-nolisten", "tcp",
                 "-noreset"] + self.extra, pass_fds=(w,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=err_file, preexec_fn=_die_with_parent)
        except FileNotFoundError:
            err_file.close()
            os.close(r)
            os.close(w)
            raise RuntimeError("Xvfb is not installed (bash scripts/setup.sh all installs it)")
        proc.err_file = err_file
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
            err = _end(proc)
            raise RuntimeError("Xvfb did not start: %s" % err.strip()[-500:])
        return proc, int(data)

    def _stop(self):
        err = ""
        if self.proc is not None:
            err = _end(self.proc)
            self.proc = None
        return err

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
