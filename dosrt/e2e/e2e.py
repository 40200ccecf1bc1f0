#!/usr/bin/env python3
"""End-to-end tests of the real DOS programs in DOSBox (one case per run, for ctest):

  e2e.py probe     --dos-build DIR --work DIR
  e2e.py fault     --dos-build DIR --work DIR
  e2e.py trackdos  --dos-build DIR --work DIR --trackshot PATH
  e2e.py nolfb     --dos-build DIR --work DIR
  e2e.py refusals  --dos-build DIR --work DIR
  e2e.py still     --dos-build DIR --work DIR --trackshot PATH
  e2e.py ctrlc     --dos-build DIR --work DIR
  e2e.py fps       --dos-build DIR --work DIR [--seconds S] [--cycles C ...]
                   (a measurement, not a test: trackbench's frame rate at each cycles setting,
                   by default "fixed 100000" (deterministic) and "max")

Each case runs the program through dosbox_run.py, checks what it left behind (exit status,
its output, video mode 3, timer back at the BIOS rate, vector 1Ch as before) and, for
trackdos, compares the control panel of DOSBox's screenshot with trackshot --host dos. On a
picture mismatch it writes actual, expected and diff images into the work folder and names
them. Exit status 0 when every check holds.
"""
import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 640, 480


def run_dos(args, exe, machine="svga_s3", shot=None, key="space", run_seconds=1.0,
            timeout=90.0, extra=()):
    for need in (exe, os.path.join(args.dos_build, "dosrt", "check.com")):
        if not os.path.exists(need):
            raise SystemExit("%s is missing: build the dos preset first "
                             "(bash scripts/build.d/dosexe.sh)" % need)
    cmd = [sys.executable, os.path.join(HERE, "dosbox_run.py"), "--exe", exe, "--check",
           os.path.join(args.dos_build, "dosrt", "check.com"), "--workdir",
           os.path.join(args.work, "dosbox"), "--machine", machine, "--timeout", str(timeout)]
    if shot:
        cmd += ["--shot-when-mode", "%dx%d:%s" % (W, H, shot)]
    if key:
        cmd += ["--key", key, "--run-seconds", str(run_seconds)]
    cmd += list(extra)
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode != 0:
        print(out.stderr)
        raise SystemExit("dosbox_run.py failed")
    result = json.loads(out.stdout.strip().splitlines()[-1])
    print("dosbox:", json.dumps(result))
    return result


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, ok, what):
        print(("ok:   " if ok else "FAIL: ") + what)
        if not ok:
            self.failed += 1


def state(line):
    """mode=03 pitmax=FFFE vec1c=F000:1260 -> dict"""
    fields = {}
    for part in (line or "").split():
        if "=" in part:
            k, v = part.split("=", 1)
            fields[k] = v
    return fields


def check_machine_back(c, r, want_rate):
    pre, post = state(r.get("pre")), state(r.get("post"))
    c.check(post.get("mode") == "03", "text mode 3 afterwards (%s)" % post.get("mode"))
    pit = int(post.get("pitmax", "0"), 16)
    # The largest count read back is about the divisor: FFFF after the program, 174D at 200 Hz.
    c.check(pit >= want_rate, "timer back at the slow rate (largest count %04X)" % pit)
    c.check(pre.get("vec1c") is not None and post.get("vec1c") == pre.get("vec1c"),
            "vector 1Ch as before (%s, %s)" % (pre.get("vec1c"), post.get("vec1c")))


def rgb(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return raw


def compare_panel(c, actual_png, expected_png, work, rows=200, skip_scopes=True,
                  what="control panel"):
    a, e = rgb(actual_png), rgb(expected_png)
    if len(a) != W * H * 3 or len(e) != W * H * 3:
        c.check(False, "screenshot and trackshot are %dx%d (%d, %d bytes)" % (W, H, len(a),
                                                                           len(e)))
        return
    bad = 0
    diff = bytearray(W * H * 3)
    for y in range(rows):
        for x in range(W):
            if skip_scopes and 1 <= x <= 283 and 79 <= y <= 193:
                continue  # the oscilloscopes move with time
            i = (y * W + x) * 3
            if a[i:i + 3] != e[i:i + 3]:
                bad += 1
                diff[i:i + 3] = b"\xff\x00\xff"
    if bad:
        dpath = os.path.join(work, what.replace(" ", "-") + "-diff.png")
        subprocess.run(["convert", "-size", "%dx%d" % (W, H), "-depth", "8", "rgb:-", dpath],
                       input=bytes(diff), check=True)
        print("panel differs: actual %s, expected %s, diff %s" % (actual_png, expected_png,
                                                                   dpath))
    c.check(bad == 0, "%s equals trackshot --host dos%s (%d pixels differ)"
            % (what, " outside the scopes" if skip_scopes else "", bad))


def case_probe(args, c):
    r = run_dos(args, os.path.join(args.dos_build, "dosrt", "hostprobe.exe"),
                shot=os.path.join(args.work, "probe.png"), run_seconds=2.0)
    c.check(r["rc"] == 7, "hostprobe exit status 7 (%s)" % r["rc"])
    out = (r.get("out") or "").split()
    c.check(len(out) == 7 and out[:2] == ["hostprobe:", "ticks"], "hostprobe report: %s"
            % r.get("out"))
    if len(out) == 7:
        ticks, frames, key = int(out[2]), int(out[4]), int(out[6])
        # About 2 s between the shot and the key, counted at 200 Hz on the protected-mode 1Ch.
        c.check(ticks >= 200, "200 Hz ticks reached the protected-mode handler (%d)" % ticks)
        c.check(frames > 0, "frames painted (%d)" % frames)
        c.check(key == 32, "the key read was Space (%d)" % key)
    c.check("640x480" in r["sizes"], "the window showed 640x480 (%s)" % r["sizes"])
    check_machine_back(c, r, 0xF000)


def case_fault(args, c):
    r = run_dos(args, os.path.join(args.dos_build, "dosrt", "hostfault.exe"), key=None,
                timeout=60)
    c.check(r["rc"] == 3, "exit status 3 after the CPU exception (%s)" % r["rc"])
    out = r.get("out") or ""
    c.check(out.startswith("trackdos: CPU exception 06h at 0008:"),
            "the message names the exception and its address: %s" % out)
    c.check(not r["timed_out"], "DOSBox ended by itself")
    check_machine_back(c, r, 0xF000)


def case_trackdos(args, c):
    shot = os.path.join(args.work, "trackdos.png")
    r = run_dos(args, os.path.join(args.dos_build, "dosrt", "trackdos.exe"), shot=shot,
                run_seconds=1.0)
    c.check(r["rc"] == 0, "exit status 0 (%s)" % r["rc"])
    c.check((r.get("out") or "") == "", "nothing printed (%r)" % r.get("out"))
    c.check("640x480" in r["sizes"], "mode 640x480 was set (%s)" % r["sizes"])
    c.check(not r["timed_out"], "a key ended it")
    check_machine_back(c, r, 0xF000)
    if r["shots"].get(shot):
        expected = os.path.join(args.work, "trackshot.png")
        subprocess.run([args.trackshot, "--host", "dos", "--times", "0", "-o", expected],
                       check=True)
        compare_panel(c, shot, expected, args.work)
    else:
        c.check(False, "a screenshot of the running program")


def case_ctrlc(args, c):
    # Ctrl-C ends the program through its normal end, like any key.
    r = run_dos(args, os.path.join(args.dos_build, "dosrt", "trackdos.exe"),
                shot=os.path.join(args.work, "ctrlc.png"), key="ctrl+c", run_seconds=1.0)
    c.check(r["rc"] == 0, "exit status 0 after Ctrl-C (%s)" % r["rc"])
    c.check((r.get("out") or "") == "", "nothing printed (%r)" % r.get("out"))
    c.check(not r["timed_out"], "Ctrl-C ended it")
    check_machine_back(c, r, 0xF000)


def case_still(args, c):
    # One frame at SceneTime 7.3 s: the whole upper region, oscilloscopes included, must be
    # the native DOS variant's. (The pattern view below shows the portable generator's notes,
    # not the C library's that trackshot uses, so it is not compared.)
    shot = os.path.join(args.work, "still.png")
    r = run_dos(args, os.path.join(args.dos_build, "dosrt", "trackstill.exe"), shot=shot,
                run_seconds=0.5)
    c.check(r["rc"] == 0, "exit status 0 (%s)" % r["rc"])
    if r["shots"].get(shot):
        expected = os.path.join(args.work, "trackshot.png")
        subprocess.run([args.trackshot, "--host", "dos", "--times", "7.3", "-o", expected],
                       check=True)
        compare_panel(c, shot, expected, args.work, skip_scopes=False,
                      what="upper region at 7.3 s")
    else:
        c.check(False, "a screenshot of the frame")


def case_refusals(args, c):
    # The host's own refusals: each ends at once with its line and status 1, nothing changed.
    cases = [
        (["--xms", "false"], "trackdos: no XMS driver (HIMEM.SYS) found"),
        (["--memsize", "4"], "trackdos: not enough extended memory"),
    ]
    for extra, line in cases:
        r = run_dos(args, os.path.join(args.dos_build, "dosrt", "trackdos.exe"), key=None,
                    timeout=60, extra=extra)
        c.check(r["rc"] == 1, "%s: exit status 1 (%s)" % (" ".join(extra), r["rc"]))
        c.check(r.get("out") == line, "%s: %r" % (" ".join(extra), r.get("out")))
        c.check(r["sizes"] and all(s == r["sizes"][0] for s in r["sizes"]),
                "%s: the display never changed (%s)" % (" ".join(extra), r["sizes"]))
        check_machine_back(c, r, 0xF000)


def case_nolfb(args, c):
    r = run_dos(args, os.path.join(args.dos_build, "dosrt", "trackdos.exe"),
                machine="vesa_nolfb", key=None, timeout=60)
    c.check(r["rc"] == 1, "exit status 1 without a linear frame buffer (%s)" % r["rc"])
    out = r.get("out") or ""
    c.check(out.startswith("trackdos: ") and "\n" not in out.strip(),
            "one line names the cause: %r" % out)
    c.check(r["sizes"] and all(s == r["sizes"][0] for s in r["sizes"]),
            "the display never changed (%s)" % r["sizes"])
    c.check(not r["timed_out"], "DOSBox ended by itself")
    check_machine_back(c, r, 0xF000)


def case_fps(args, c):
    rates = []
    for cycles in args.cycles or ["fixed 100000", "max"]:
        r = run_dos(args, os.path.join(args.dos_build, "dosrt", "trackbench.exe"),
                    shot=os.path.join(args.work, "bench.png"), run_seconds=args.seconds,
                    timeout=args.seconds + 60, extra=["--cycles", cycles])
        out = (r.get("out") or "").strip()
        print(out)
        c.check(r["rc"] == 0 and out.startswith("trackbench: "),
                "trackbench ran at cycles=%s and reported its frame rate" % cycles)
        rates.append("cycles=%s: %s fps" % (cycles, out.rsplit(": ", 1)[-1].split()[0]
                                             if out.endswith("fps") else "?"))
    for line in rates:
        print("trackbench in DOSBox,", line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["probe", "fault", "trackdos", "nolfb", "still", "refusals",
                                       "ctrlc", "fps"])
    ap.add_argument("--dos-build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--trackshot")
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--cycles", action="append",
                    help='DOSBox cycles for fps, repeatable: "fixed 100000", "max"')
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    c = Checks()
    {"probe": case_probe, "fault": case_fault, "trackdos": case_trackdos,
     "nolfb": case_nolfb, "still": case_still, "refusals": case_refusals, "ctrlc": case_ctrlc,
     "fps": case_fps}[args.case](args, c)
    print("%s: %s" % (args.case, "passed" if c.failed == 0 else "%d checks failed" % c.failed))
    return 0 if c.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
