#!/usr/bin/env python3
"""End-to-end tests of the real DOS programs in DOSBox (one case per run, for ctest):

  e2e.py probe     --dos-build DIR --work DIR
  e2e.py fault     --dos-build DIR --work DIR
  e2e.py trackdos  --dos-build DIR --work DIR --framefind PATH
  e2e.py nolfb     --dos-build DIR --work DIR
  e2e.py refusals  --dos-build DIR --work DIR
  e2e.py still     --dos-build DIR --work DIR --framefind PATH
  e2e.py ctrlc     --dos-build DIR --work DIR
  e2e.py fps       --dos-build DIR --work DIR [--seconds S] [--cycles C ...]
                   (a measurement, not a test: trackbench's frame rate at each cycles setting,
                   by default "fixed 100000" (deterministic) and "max")

and in DOSBox-X (the npm package `emulators` in this folder, run by Node through
dosboxx_run.mjs), the modes and the machine state Debian's DOSBox cannot offer:

  e2e.py lin24       --dos-build DIR --work DIR --framefind PATH [--node NODE]
  e2e.py lin24-2112  ... lin24-3072, lin32-4096 (padded scan lines)
  e2e.py xrefusals   --dos-build DIR --work DIR [--node NODE]   (V86 mode, no coprocessor)

Each case runs the program through dosbox_run.py or dosboxx_run.mjs, checks what it left
behind (exit status, its output, video mode 3, timer back at the BIOS rate, vectors 1Ch, 1Bh,
08h and 09h as before) and, for trackdos and trackstill, finds the emulator's whole screenshot
among the DOS program's frames (framefind --host dos: its tick and its rebuild count; for the
running trackdos band by band, as the emulator has no vertical sync). On a picture mismatch
framefind writes actual, expected and diff images of the closest frame into the work folder
and names them. Exit
status 0 when every check holds, 77 (skipped) when the dos preset's outputs are not built.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 640, 480
FRAMEFIND = None  # the frame search (--framefind)


def run_dos(args, exe, machine="svga_s3", shot=None, key="space", run_seconds=1.0,
            timeout=90.0, extra=()):
    for need in (exe, os.path.join(args.dos_build, "platforms", "dosrt", "check.com")):
        if not os.path.exists(need):
            not_built(need)
    cmd = [sys.executable, os.path.join(HERE, "dosbox_run.py"), "--exe", exe, "--check",
           os.path.join(args.dos_build, "platforms", "dosrt", "check.com"), "--workdir",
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


def run_dosx(args, exe, conf=(), setup=(), shot=None, key="space", run_seconds=0.5,
             timeout=60.0, yield_in=()):
    """The same run in DOSBox-X (dosboxx_run.mjs): conf is (section, key, value) triples
    over the runner's own dosbox.conf, setup the commands the batch file runs first,
    yield_in the emulator's functions inside which it yields whenever it may."""
    check = os.path.join(args.dos_build, "platforms", "dosrt", "check.com")
    for need in (exe, check):
        if not os.path.exists(need):
            not_built(need)
    node = shutil.which(args.node)
    if node is None:
        raise SystemExit("Node.js (%s) is not on PATH: the DOSBox-X tests need it "
                         "(bash scripts/setup.sh all)" % args.node)
    cmd = [node, os.path.join(HERE, "dosboxx_run.mjs"), "--exe", exe, "--check", check,
           "--workdir", os.path.join(args.work, "dosboxx-" + os.path.basename(exe).lower()),
           "--timeout", str(timeout)]
    for section, name, value in conf:
        cmd += ["--set", "%s.%s=%s" % (section, name, value)]
    for line in setup:
        cmd += ["--setup", line]
    if shot:
        # The scene's set-up (it records the frame's time-independent part) and the first
        # frame take DOSBox-X's WebAssembly core more than a second at 24 bits per pixel.
        cmd += ["--shot-when-mode", "%dx%d:%s" % (W, H, shot), "--shot-delay", "3"]
    if key:
        cmd += ["--key", key, "--run-seconds", str(run_seconds)]
    for name in yield_in:
        cmd += ["--yield-in", name]
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode != 0:
        print(out.stderr)
        raise SystemExit("dosboxx_run.mjs failed (status %d)%s" % (
            out.returncode, ": " + out.stderr.strip().splitlines()[-1]
            if out.stderr.strip() else ""))
    result = json.loads(out.stdout.strip().splitlines()[-1])
    print("dosbox-x:", json.dumps({k: v for k, v in result.items() if k != "died"}))
    if result.get("died"):
        print("dosbox-x died:", result["died"])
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
    # Ctrl-Break, the timer and the keyboard: DOS puts none of them back for a program.
    for vec in ("vec1b", "vec08", "vec09"):
        c.check(post.get(vec) == pre.get(vec),
                "vector %sh as before (%s, %s)" % (vec[3:].upper(), pre.get(vec), post.get(vec)))


def not_built(path):
    """A missing output of the dos preset: the test reports itself skipped (exit 77), or
    failed where TRACK_NO_SKIP is set (scripts/test-all.sh, which builds everything)."""
    print("not built: %s (bash scripts/build.d/dosexe.sh builds it)" % path)
    raise SystemExit(1 if os.environ.get("TRACK_NO_SKIP") else 77)


def case_probe(args, c):
    r = run_dos(args, os.path.join(args.dos_build, "platforms", "dosrt", "hostprobe.exe"),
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
    r = run_dos(args, os.path.join(args.dos_build, "platforms", "dosrt", "hostfault.exe"), key=None,
                timeout=60)
    c.check(r["rc"] == 3, "exit status 3 after the CPU exception (%s)" % r["rc"])
    out = r.get("out") or ""
    c.check(out.startswith("trackdos: CPU exception 06h at 0008:"),
            "the message names the exception and its address: %s" % out)
    c.check(not r["timed_out"], "DOSBox ended by itself")
    check_machine_back(c, r, 0xF000)


def case_trackdos(args, c):
    shot = os.path.join(args.work, "trackdos.png")
    r = run_dos(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackdos.exe"), shot=shot,
                run_seconds=1.0)
    c.check(r["rc"] == 0, "exit status 0 (%s)" % r["rc"])
    c.check((r.get("out") or "") == "", "nothing printed (%r)" % r.get("out"))
    c.check("640x480" in r["sizes"], "mode 640x480 was set (%s)" % r["sizes"])
    c.check(not r["timed_out"], "a key ended it")
    check_machine_back(c, r, 0xF000)
    check_panel(args, c, r, shot)


def case_ctrlc(args, c):
    # Ctrl-C ends the program through its normal end, like any key.
    r = run_dos(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackdos.exe"),
                shot=os.path.join(args.work, "ctrlc.png"), key="ctrl+c", run_seconds=1.0)
    c.check(r["rc"] == 0, "exit status 0 after Ctrl-C (%s)" % r["rc"])
    c.check((r.get("out") or "") == "", "nothing printed (%r)" % r.get("out"))
    c.check(not r["timed_out"], "Ctrl-C ended it")
    check_machine_back(c, r, 0xF000)


def find_frame(c, shot, work, name, what, bands=False, spread=3):
    """The whole screenshot among the DOS program's frames, through framefind: the bands
    it found (step, rebuilds, top, bottom, left), or None. With bands, each within `spread`
    consecutive ticks."""
    cmd = [FRAMEFIND, "--host", "dos", "--max-seconds", "60", "--name", name, "--out", work]
    if bands:
        cmd += ["--bands", "--spread", str(spread)]
    out = subprocess.run(cmd + [shot], capture_output=True, text=True)
    if out.stderr.strip():
        print(out.stderr.strip())
    found = [line.split()[1:] for line in out.stdout.splitlines() if line.startswith("equal ")]
    bands_found = [(int(b[0]), int(b[2]), int(b[3]), int(b[4]), int(b[5])) for b in found]
    c.check(out.returncode == 0, "%s equals %s: %s" % (
        what, "frames of trackdos band by band" if bands else "a frame of trackdos",
        ", ".join("rows %d%s-%d tick %d after %d rebuilds" % (t, " from x %d" % x if x else "",
                                                              b - 1, s, n)
                  for s, n, t, b, x in bands_found) or "none"))
    return bands_found if out.returncode == 0 else None


def check_panel(args, c, r, shot, spread=3):
    """The running program's screenshot: every row equal to a frame of the DOS program at
    one of `spread` consecutive ticks (a screenshot may catch a frame going up): three in
    DOSBox, where frames follow each other at most two ticks apart."""
    if not r["shots"].get(shot):
        c.check(False, "a screenshot of the running program")
        return
    find_frame(c, shot, args.work, "whole-frame", "whole frame", bands=True, spread=spread)


def check_still(args, c, r, shot):
    """trackstill.exe's run: status 0, and its whole frame at SceneTime 7.3 s (tick 1460),
    oscilloscopes and pattern view included, a frame of the DOS program: before 7.3 s it
    painted none, so its rows are empty (no rebuild)."""
    c.check(r["rc"] == 0, "still: exit status 0 (%s)" % r["rc"])
    if not r["shots"].get(shot):
        c.check(False, "a screenshot of the still frame")
        return
    bands = find_frame(c, shot, args.work, "still-7.3", "whole frame at 7.3 s")
    if bands:
        c.check(bands[0][:2] == (1460, 0), "the still frame is tick 1460 with empty rows (%d, %d)"
                % bands[0][:2])


def case_still(args, c):
    shot = os.path.join(args.work, "still.png")
    r = run_dos(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackstill.exe"), shot=shot,
                run_seconds=0.5)
    check_still(args, c, r, shot)


def case_refusals(args, c):
    # The host's own refusals: each ends at once with its line and status 1, nothing changed.
    cases = [
        (["--xms", "false"], "trackdos: no XMS driver (HIMEM.SYS) found"),
        (["--memsize", "4"], "trackdos: not enough extended memory"),
    ]
    for extra, line in cases:
        r = run_dos(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackdos.exe"), key=None,
                    timeout=60, extra=extra)
        c.check(r["rc"] == 1, "%s: exit status 1 (%s)" % (" ".join(extra), r["rc"]))
        c.check(r.get("out") == line, "%s: %r" % (" ".join(extra), r.get("out")))
        c.check(r["sizes"] and all(s == r["sizes"][0] for s in r["sizes"]),
                "%s: the display never changed (%s)" % (" ".join(extra), r["sizes"]))
        check_machine_back(c, r, 0xF000)


def case_nolfb(args, c):
    r = run_dos(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackdos.exe"),
                machine="vesa_nolfb", key=None, timeout=60)
    c.check(r["rc"] == 1, "exit status 1 without a linear frame buffer (%s)" % r["rc"])
    out = r.get("out") or ""
    c.check(out.startswith("trackdos: ") and "\n" not in out.strip(),
            "one line names the cause: %r" % out)
    c.check(r["sizes"] and all(s == r["sizes"][0] for s in r["sizes"]),
            "the display never changed (%s)" % r["sizes"])
    c.check(not r["timed_out"], "DOSBox ended by itself")
    check_machine_back(c, r, 0xF000)


# DOSBox-X's S3 with its 32-bit modes hidden: mode 0x112 is 640 x 480 x 24 at 1,920 bytes a
# line. VESAMOED, built into DOSBox-X, gives it other scan line lengths (in pixels) or turns it
# into a 32-bit mode; with the 32-bit modes shown, 0x1F1 is a second 640 x 480 x 32 mode and
# goes, so that the padded 0x112 is the one the program finds.
X24 = (("video", "allow 32bpp vesa modes", "false"), ("video", "allow 24bpp vesa modes", "true"),
       ("video", "vmemsize", "4"))
X32 = (("video", "vmemsize", "4"),)
XMODES = {
    # case: (conf, setup, the one 640 x 480 mode at 24 or 32 bits as bits/pitch in hex, the
    #        key that ends trackdos there)
    "lin24": (X24, (), "18/0780", "space"),
    "lin24-2112": (X24, ("VESAMOED -mode 0x112 -fmt LIN24 -pitch 704",), "18/0840", "ctrl+c"),
    "lin24-3072": (X24, ("VESAMOED -mode 0x112 -fmt LIN24 -pitch 1024",), "18/0C00", "return"),
    "lin32-4096": (X32, ("VESAMOED -mode 0x1F1 -delete",
                         "VESAMOED -mode 0x112 -fmt LIN32 -pitch 1024"), "20/1000", "escape"),
}


def check_emulator_ran(c, r):
    c.check(not r.get("died"), "DOSBox-X itself ran to the end and shut down%s" % (
        " (it died: %s)" % r["died"].splitlines()[0] if r.get("died") else ""))
    c.check(not r["timed_out"], "the batch file ended in time")


def case_xmode(args, c):
    # trackdos in one video mode (the panel, and the end by a key), then the still frame (the
    # whole upper region).
    conf, setup, want, key = XMODES[args.case]
    shot = os.path.join(args.work, "trackdos.png")
    r = run_dosx(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackdos.exe"), conf=conf,
                 setup=setup, shot=shot, key=key)
    check_emulator_ran(c, r)
    modes = {k: v for k, v in state(r.get("pre")).items() if k.startswith("vbe")}
    c.check(modes == {"vbe0112": want}, "the adapter offers 640x480 only as mode 0x112 at %s "
            "(bits/pitch, hex): %s" % (want, modes))
    c.check(r["rc"] == 0, "exit status 0 after %s (%s)" % (key, r["rc"]))
    # DOSBox-X echoes Ctrl-C to the console itself.
    quiet = "^C" if key == "ctrl+c" else ""
    c.check((r.get("out") or "") == quiet, "nothing printed (%r)" % r.get("out"))
    c.check("640x480" in r["sizes"] and r["sizes"][-1] == r["sizes"][0],
            "mode 640x480 was set, and text mode came back (%s)" % r["sizes"])
    check_machine_back(c, r, 0xF000)
    # DOSBox-X's WebAssembly core shows 30 to 60 frames a second (3 to 6 rebuilds in the first
    # 0.1 s), so two consecutive frames lie up to 7 ticks apart.
    check_panel(args, c, r, shot, spread=8)

    shot = os.path.join(args.work, "still.png")
    r = run_dosx(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackstill.exe"), conf=conf,
                 setup=setup, shot=shot, key="space")
    check_emulator_ran(c, r)
    check_still(args, c, r, shot)


# The host's refusals that only DOSBox-X can provoke: each ends at once with its line and
# status 1, the display never switched, timer and vectors as before.
# In virtual-8086 mode the emulator runs some port I/O nested under the memory manager's trap,
# and a yield to Node's event loop inside that nested run is one it does not come back from
# (dosboxx_run.mjs's set-up keeps DOS out of the path). The run yields there every time it
# gets there, so that a path back into it dies every time instead of now and then.
XREFUSALS = [
    # (what, conf, yield in, the machine state check.com sees first, the line)
    ("virtual-8086 mode (EMM386)",
     (("dos", "ems", "emm386"), ("dos", "vcpi", "true"), ("dos", "emm386 startup active", "true")),
     ("CPU_ForceV86FakeIO_",), {"pe": "1", "fpu": "1"},
     "trackdos: the processor is in virtual 8086 mode (a memory manager such as EMM386, or a DOS "
     "box); start it from plain DOS"),
    ("no coprocessor", (("cpu", "fpu", "false"),), (), {"pe": "0", "fpu": "0"},
     "trackdos: needs a math coprocessor (x87 FPU)"),
]


def case_xrefusals(args, c):
    for what, conf, yield_in, before, line in XREFUSALS:
        r = run_dosx(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackdos.exe"), conf=conf,
                     key=None, yield_in=yield_in)
        check_emulator_ran(c, r)
        pre = state(r.get("pre"))
        c.check(all(pre.get(k) == v for k, v in before.items()),
                "%s: the machine as the case needs it (%s)" % (what, r.get("pre")))
        c.check(r["rc"] == 1, "%s: exit status 1 (%s)" % (what, r["rc"]))
        c.check(r.get("out") == line, "%s: %r" % (what, r.get("out")))
        c.check(len(r["sizes"]) == 1, "%s: the display never changed (%s)" % (what, r["sizes"]))
        check_machine_back(c, r, 0xF000)


def case_fps(args, c):
    rates = []
    for cycles in args.cycles or ["fixed 100000", "max"]:
        r = run_dos(args, os.path.join(args.dos_build, "platforms", "dosrt", "trackbench.exe"),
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
                                       "ctrlc", "fps", "xrefusals"] + list(XMODES))
    ap.add_argument("--dos-build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--framefind", help="the frame search, for the cases with pictures")
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--cycles", action="append",
                    help='DOSBox cycles for fps, repeatable: "fixed 100000", "max"')
    ap.add_argument("--node", default="node", help="Node.js, for the DOSBox-X cases")
    args = ap.parse_args()
    global FRAMEFIND
    FRAMEFIND = args.framefind
    os.makedirs(args.work, exist_ok=True)
    c = Checks()
    {"probe": case_probe, "fault": case_fault, "trackdos": case_trackdos,
     "nolfb": case_nolfb, "still": case_still, "refusals": case_refusals, "ctrlc": case_ctrlc,
     "fps": case_fps, "xrefusals": case_xrefusals, **{name: case_xmode for name in XMODES}}[args.case](
         args, c)
    print("%s: %s" % (args.case, "passed" if c.failed == 0 else "%d checks failed" % c.failed))
    return 0 if c.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
