#!/usr/bin/env python3
"""xserver.py's server keeps its state while clients come and go: a server that resets
when its last client leaves refuses a client that connects during the reset (SDL opens
the display twice in a row, so DOSBox then fails with "Couldn't open X11 display")."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xserver  # noqa: E402


def run(env, *cmd):
    return subprocess.run(list(cmd), env=env, capture_output=True, text=True)


def main():
    with xserver.Display("640x480x24") as display:
        env = dict(os.environ, DISPLAY=display)
        # A property of the root window lives as long as the server's generation.
        set_ = run(env, "xprop", "-root", "-f", "TRACK_MARK", "8s", "-set", "TRACK_MARK", "kept")
        if set_.returncode != 0:
            print("xserver_test: FAIL: xprop -set: %s" % set_.stderr.strip())
            return 1
        # Each of these is the server's only client while it runs.
        for i in range(20):
            info = run(env, "xdpyinfo")
            if info.returncode != 0:
                print("xserver_test: FAIL: client %d of 20 could not connect: %s"
                      % (i + 1, info.stderr.strip()))
                return 1
        got = run(env, "xprop", "-root", "TRACK_MARK").stdout.strip()
        if got != 'TRACK_MARK(STRING) = "kept"':
            print("xserver_test: FAIL: the server reset when its last client left: %r" % got)
            return 1
    print("xserver_test: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
