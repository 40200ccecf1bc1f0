#!/usr/bin/env python3
"""The release's DOS archive as its user takes it: unpacked into a folder, DOSBox started
there with the archive's own DOSBOX.CONF (on a private X display).

  dos_archive_test.py --archive ZIP --work DIR --trackshot PATH --piccmp PATH

Two runs, each with a second configuration that changes only what the test needs (where
DOSBox's screenshots go, no scaler; and the adapter):
  - on the configuration's own S3 adapter TRACKDOS.EXE shows the scene (its control panel
    equal to trackshot --host dos's), a key ends it and DOSBox closes by itself, status 0;
  - on an adapter without a linear frame buffer (vesa_nolfb) the program refuses, and
    DOSBox stays open with its one line on the screen until a key, then closes.
And docs/dos.md's configuration ends as DOSBOX.CONF does. Exit status 0 when all hold, 1 when one does not (each check on its own line).
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "testkit"))
sys.path.insert(0, os.path.join(ROOT, "platforms", "dosrt", "e2e"))
import dosbox_run  # noqa: E402
import xserver  # noqa: E402

failed = 0
# How long DOSBox must stay open after the program's refusal to count as waiting for a
# key: without one it closes in a fraction of a second.
STAYS_OPEN = 3.0


def check(ok, what):
    global failed
    print(("ok:   " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failed += 1
    return ok


class Titles:
    """Every title DOSBox's window takes, as X reports its changes (xprop -spy): DOSBox names
    the running program in it, "TRACKDOS" while it runs, DOSBox's own name again after."""

    def __init__(self, env, win):
        self.seen = []
        self.proc = subprocess.Popen(["xprop", "-spy", "-id", win, "WM_NAME"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            self.seen.append(line.strip())

    def ran(self):
        """TRACKDOS's title came."""
        return any("TRACKDOS" in t for t in self.seen)

    def ended(self):
        """A title without TRACKDOS came after TRACKDOS's."""
        first = next((i for i, t in enumerate(self.seen) if "TRACKDOS" in t), None)
        return first is not None and any("TRACKDOS" not in t for t in self.seen[first + 1:])

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def wait_for(what, test, dosbox, timeout=60.0, every=0.1):
    """Polls test() until it is true; None when DOSBox ended or the time ran out first."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = test()
        if value:
            return value
        if dosbox.poll() is not None:
            check(False, f"{what}: DOSBox closed first (status {dosbox.returncode})")
            return None
        time.sleep(every)
    check(False, f"{what}: not within {timeout:.0f} s")
    return None


def run(folder, work, machine, body):
    """DOSBox from the unpacked folder with DOSBOX.CONF, as the README says, and the test's
    own few settings after it; body(env, dosbox, win, captures) does the checks."""
    captures = os.path.join(work, "captures-" + machine)
    home = os.path.join(work, "home")
    os.makedirs(captures)
    os.makedirs(home, exist_ok=True)
    test_conf = os.path.join(work, machine + ".conf")
    with open(test_conf, "w") as f:
        f.write(f"[sdl]\noutput=surface\n[dosbox]\nmachine={machine}\ncaptures={captures}\n"
                "[render]\nscaler=none\nframeskip=0\n")
    with xserver.Display("800x600x24") as display:
        env = dict(os.environ, DISPLAY=display, HOME=home, SDL_AUDIODRIVER="dummy")
        log = open(os.path.join(work, f"dosbox-{machine}.log"), "wb")
        dosbox = subprocess.Popen(["dosbox", "-conf", "DOSBOX.CONF", "-conf", test_conf],
                                  cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT,
                                  start_new_session=True)
        log.close()
        titles = None
        try:
            # The window comes as DOSBox starts, well before its configuration runs the
            # program; its titles are watched from then on.
            win = wait_for("DOSBox's window", lambda: dosbox_run.dosbox_window(env), dosbox,
                           every=0.02)
            if win:
                titles = Titles(env, win)
                body(env, dosbox, win, captures, titles)
        finally:
            if titles is not None:
                titles.stop()
            if dosbox.poll() is None:
                dosbox.terminate()
                try:
                    dosbox.wait(5)
                except subprocess.TimeoutExpired:
                    dosbox.kill()
                    dosbox.wait()


def closes_on_key(env, dosbox, win, what):
    # The window goes with the key press, so the key's release may find no window.
    subprocess.run(["xdotool", "key", "--window", win, "space"], env=env, capture_output=True)
    try:
        status = dosbox.wait(30)
    except subprocess.TimeoutExpired:
        check(False, f"{what}: DOSBox did not close after the key")
        return
    check(status == 0, f"{what}: DOSBox closed after the key, status {status}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--archive", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--trackshot", required=True)
    ap.add_argument("--piccmp", required=True)
    args = ap.parse_args()
    for tool in ("dosbox", "xdotool", "Xvfb"):
        if not shutil.which(tool):
            print(f"dos_archive_test: {tool} is missing (bash scripts/setup.sh all)", file=sys.stderr)
            return 1
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with zipfile.ZipFile(args.archive) as z:
        names = sorted(z.namelist())
        z.extractall(os.path.join(work, "drive"))
    files = [n for n in names if not n.endswith("/")]
    check(files == ["TRACKDOS/DOSBOX.CONF", "TRACKDOS/README.TXT", "TRACKDOS/TRACKDOS.EXE"],
          f"the archive holds TRACKDOS.EXE, README.TXT and DOSBOX.CONF in TRACKDOS/: {files}")
    folder = os.path.join(work, "drive", "TRACKDOS")
    for name in ("README.TXT", "DOSBOX.CONF"):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        check(data.count(b"\n") > 0 and data.count(b"\n") == data.count(b"\r\n"),
              f"{name} has DOS line ends")
    # docs/dos.md's configuration ends the same way: a refusal waits for a key there too.
    with open(os.path.join(folder, "DOSBOX.CONF"), encoding="ascii") as f:
        tail = f.read().split()[-6:]
    with open(os.path.join(ROOT, "docs", "dos.md"), encoding="utf-8") as f:
        docs = f.read()
    block = docs[docs.index("cat > trackdos.conf <<'EOF'"):]
    block = block[:block.index("    EOF")].split()
    want = ["trackdos", "if", "errorlevel", "1", "pause", "exit"]
    check(tail == want and block[-6:] == want,
          f"DOSBOX.CONF and docs/dos.md's configuration pause on a refusal: {tail}, {block[-6:]}")
    ref = os.path.join(work, "ref.png")
    subprocess.run([args.trackshot, "-q", "--host", "dos", "--times", "1", "-o", ref], check=True)

    def shows_scene(env, dosbox, win, captures, titles):
        what = "svga_s3"
        if not wait_for(f"{what}: TRACKDOS runs", titles.ran, dosbox):
            return
        if not wait_for(f"{what}: the 640 x 480 mode",
                        lambda: dosbox_run.window_size(env, win) == "640x480", dosbox):
            return
        # The control panel is the same in every frame; the first frame may still be going up.
        for _ in range(20):
            shot = dosbox_run.capture(env, win, captures)
            r = subprocess.run([args.piccmp, "--only", "panel", "--skip", "scopes", "--name",
                                "dos-panel", "--out", work, shot or "none", ref],
                               capture_output=True, text=True)
            if r.returncode == 0:
                break
            time.sleep(0.3)
        if not check(r.returncode == 0, f"{what}: the control panel is trackshot --host dos's"
                     + ("" if r.returncode == 0 else ": " + r.stderr.strip())):
            return
        closes_on_key(env, dosbox, win, what)

    def refusal_stays(env, dosbox, win, captures, titles):
        what = "vesa_nolfb"
        # The program's end puts DOSBox's own name back in the title.
        if not wait_for(f"{what}: TRACKDOS runs and ends", titles.ended, dosbox):
            return
        deadline = time.time() + STAYS_OPEN
        while time.time() < deadline and dosbox.poll() is None:
            time.sleep(0.1)
        if not check(dosbox.poll() is None, f"{what}: DOSBox stays open after the refusal"
                     f" ({STAYS_OPEN:.0f} s and more)"):
            return
        shot = dosbox_run.capture(env, win, captures)
        check(shot is not None, f"{what}: the screen with the refusal: {shot}")
        if shot:
            shutil.copy(shot, os.path.join(work, "refusal.png"))
        check(dosbox_run.window_size(env, win) != "640x480", f"{what}: the display never switched")
        closes_on_key(env, dosbox, win, what)

    run(folder, work, "svga_s3", shows_scene)
    run(folder, work, "vesa_nolfb", refusal_stays)
    if failed == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"dos_archive_test: {failed} checks failed; DOSBox's logs and screens in {work}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
