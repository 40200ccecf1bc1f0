#!/usr/bin/env python3
"""Makes trackscene's release files out of what the builds made, byte for byte the same
from the same inputs (every time stamp is SOURCE_DATE_EPOCH, every owner root, every
mode 644 or 755, every list sorted).

  pack.py source    --src DIR --out DIST              trackscene-V.tar.gz (git archive of HEAD)
  pack.py windows   --win32 DIR --win64 DIR --out DIST  trackscene-V-windows.zip
  pack.py installer --win32 DIR --win64 DIR --out DIST  trackscene-V-setup.exe (makensis)
  pack.py dos       --dos DIR --out DIST              trackscene-V-dos.zip
  pack.py web       --site DIR --out DIST             trackscene-V-web.tar.gz
  pack.py deb       --deb FILE --out DIST             the package, its times and modes made fixed
  pack.py sums      --out DIST                        SHA256SUMS over every other file in DIST

--win32/--win64 are the win32 and win64 builds' win/ folders, --dos the dos build's platforms/dosrt/
folder, --site the web build's site/ folder. Every command takes --version V (default: the
version of the CMake project beside this script) and reads SOURCE_DATE_EPOCH (default: the
time of the last commit). Exit status 0 when written, 1 when an input is missing or a tool
fails (one line on stderr says which), 2 for a bad command line.
"""

import argparse
import gzip
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


class Failure(Exception):
    pass


def project_version():
    try:
        with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
            m = re.search(r"^project\(trackscene VERSION ([0-9.]+)", f.read(), re.M)
    except OSError as e:
        raise Failure(f"no project version (--version): {e}")
    if not m:
        raise Failure("CMakeLists.txt names no project version")
    return m.group(1)


def source_date_epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value is None:
        r = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], capture_output=True,
                           text=True)
        value = r.stdout.strip()
        if r.returncode != 0 or not value:
            raise Failure("no SOURCE_DATE_EPOCH and no git commit to take it from")
    if not value.isdigit():
        raise Failure(f"SOURCE_DATE_EPOCH is not a whole number of seconds: '{value}'")
    return int(value)


def need(path):
    if not os.path.isfile(path):
        raise Failure(f"not built: {path}")
    return path


def read_bytes(path):
    with open(need(path), "rb") as f:
        return f.read()


def text(name, version, crlf):
    """One of the texts beside this script, with the version filled in."""
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        body = f.read().replace("@VERSION@", version)
    if crlf:
        body = body.replace("\r\n", "\n").replace("\n", "\r\n")
    return body.encode("utf-8")


def write_zip(path, entries, epoch):
    """entries: (name in the archive, bytes, executable) in any order."""
    # A zip time is local time from 1980 on, in two-second steps.
    when = time.gmtime(max(epoch, 315532800))
    date_time = (when.tm_year, when.tm_mon, when.tm_mday, when.tm_hour, when.tm_min,
                 when.tm_sec & ~1)
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w") as z:
        folders = set()
        for name, _, _ in entries:
            parts = name.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                folders.add("/".join(parts[:i]) + "/")
        items = [(d, None, True) for d in folders] + list(entries)
        for name, data, executable in sorted(items, key=lambda e: e[0]):
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that the modes below are read
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = (0o100755 if executable else 0o100644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data, compresslevel=9)
    os.replace(tmp, path)


def write_tar_gz(path, entries, epoch):
    """entries: (name in the archive, bytes, executable)."""
    folders = set()
    for name, _, _ in entries:
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folders.add("/".join(parts[:i]))
    items = [(d, None, True) for d in folders] + list(entries)
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as t:
        for name, data, executable in sorted(items, key=lambda e: e[0]):
            info = tarfile.TarInfo(name)
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            if data is None:
                info.type = tarfile.DIRTYPE
                info.mode = 0o755
                t.addfile(info)
            else:
                info.mode = 0o755 if executable else 0o644
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
    gzip_file(path, raw.getvalue())


def gzip_file(path, data):
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        # No name and no time in the gzip header.
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as g:
            g.write(data)
    os.replace(tmp, path)


def cmd_source(args, version, epoch):
    src = os.path.abspath(args.src)
    prefix = f"trackscene-{version}"
    r = subprocess.run(["git", "-C", src, "archive", "--format=tar", f"--prefix={prefix}/", "HEAD"],
                       capture_output=True)
    if r.returncode != 0:
        raise Failure("git archive: " + r.stderr.decode(errors="replace").strip())
    out = os.path.join(args.out, f"{prefix}.tar.gz")
    gzip_file(out, r.stdout)
    return out


def windows_entries(args, version):
    entries = []
    for arch, folder in (("32-bit", args.win32), ("64-bit", args.win64)):
        for program in ("trackscr.exe", "tracksaver.scr"):
            entries.append((f"{arch}/{program}", read_bytes(os.path.join(folder, program)), True))
    return entries


def cmd_windows(args, version, epoch):
    top = f"trackscene-{version}-windows"
    entries = [(f"{top}/{name}", data, x) for name, data, x in windows_entries(args, version)]
    entries.append((f"{top}/README.txt", text("windows-readme.txt", version, crlf=True), False))
    out = os.path.join(args.out, f"{top}.zip")
    write_zip(out, entries, epoch)
    return out


def cmd_installer(args, version, epoch):
    makensis = shutil.which("makensis")
    if not makensis:
        raise Failure("makensis is missing (Debian's nsis: bash scripts/setup.sh all)")
    out = os.path.abspath(os.path.join(args.out, f"trackscene-{version}-setup.exe"))
    with tempfile.TemporaryDirectory() as work:
        # The same inputs from one fixed place, so that no folder of the build shows.
        for arch, folder in (("win32", args.win32), ("win64", args.win64)):
            os.makedirs(os.path.join(work, arch))
            for program in ("trackscr.exe", "tracksaver.scr"):
                shutil.copyfile(need(os.path.join(folder, program)),
                                os.path.join(work, arch, program))
        with open(os.path.join(work, "README.txt"), "wb") as f:
            f.write(text("windows-readme.txt", version, crlf=True))
        shutil.copyfile(os.path.join(HERE, "trackscene.nsi"), os.path.join(work, "trackscene.nsi"))
        name = os.path.basename(out)
        # -WX: any warning of makensis fails the installer.
        cmd = [makensis, "-V2", "-WX", "-INPUTCHARSET", "UTF8", f"-DVERSION={version}",
               "-DWIN32DIR=win32", "-DWIN64DIR=win64", "-DREADME=README.txt", f"-DOUTFILE={name}",
               "trackscene.nsi"]
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), LC_ALL="C")
        r = subprocess.run(cmd, cwd=work, capture_output=True, text=True, env=env)
        if r.returncode != 0:
            raise Failure("makensis: " + (r.stdout + r.stderr).strip().splitlines()[-1])
        os.replace(os.path.join(work, name), out)
    return out


def cmd_dos(args, version, epoch):
    entries = [
        ("TRACKDOS/TRACKDOS.EXE", read_bytes(os.path.join(args.dos, "trackdos.exe")), True),
        ("TRACKDOS/README.TXT", text("dos-readme.txt", version, crlf=True), False),
        ("TRACKDOS/DOSBOX.CONF", text("dosbox.conf", version, crlf=True), False),
    ]
    out = os.path.join(args.out, f"trackscene-{version}-dos.zip")
    write_zip(out, entries, epoch)
    return out


WEB_FILES = ("index.html", "page.js", "favicon.svg", "trackweb.js", "trackweb.wasm")


def cmd_web(args, version, epoch):
    top = f"trackscene-{version}-web"
    entries = [(f"{top}/trackscene/{name}", read_bytes(os.path.join(args.site, name)), False)
               for name in WEB_FILES]
    entries.append((f"{top}/README.txt", text("web-readme.txt", version, crlf=False), False))
    out = os.path.join(args.out, f"{top}.tar.gz")
    write_tar_gz(out, entries, epoch)
    return out


def cmd_deb(args, version, epoch):
    """cpack's package, unpacked and built again by dpkg-deb, which sets every time no later
    than SOURCE_DATE_EPOCH and every owner to root; the modes are made 644 and 755 first."""
    deb = need(args.deb)
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        run(["dpkg-deb", "-R", deb, tree])
        for dirpath, dirnames, filenames in os.walk(tree):
            os.chmod(dirpath, 0o755)
            for name in filenames:
                p = os.path.join(dirpath, name)
                if os.path.islink(p):
                    continue
                executable = os.stat(p).st_mode & 0o111
                os.chmod(p, 0o755 if executable else 0o644)
        out = os.path.join(os.path.abspath(args.out), os.path.basename(deb))
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", tree, out + ".part"], env=env)
        os.replace(out + ".part", out)
    return out


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise Failure(f"{cmd[0]}: " + (r.stderr or r.stdout).strip())
    return r.stdout


def cmd_sums(args, version, epoch):
    out = os.path.join(args.out, "SHA256SUMS")
    lines = []
    for name in sorted(os.listdir(args.out)):
        path = os.path.join(args.out, name)
        if name == "SHA256SUMS" or not os.path.isfile(path) or name.endswith(".part"):
            continue
        with open(path, "rb") as f:
            lines.append(f"{hashlib.sha256(f.read()).hexdigest()}  {name}\n")
    if not lines:
        raise Failure(f"nothing in {args.out} to sum")
    with open(out + ".part", "w") as f:
        f.writelines(lines)
    os.replace(out + ".part", out)
    return out


def main(argv):
    ap = argparse.ArgumentParser(prog="pack.py", description=__doc__.split("\n\n")[0])
    ap.add_argument("what", choices=["source", "windows", "installer", "dos", "web", "deb", "sums"])
    ap.add_argument("--out", required=True, help="the folder the file goes into")
    ap.add_argument("--version")
    ap.add_argument("--src", default=ROOT)
    ap.add_argument("--win32")
    ap.add_argument("--win64")
    ap.add_argument("--dos")
    ap.add_argument("--site")
    ap.add_argument("--deb")
    args = ap.parse_args(argv)
    wants = {"windows": ("win32", "win64"), "installer": ("win32", "win64"), "dos": ("dos",),
             "web": ("site",), "deb": ("deb",)}.get(args.what, ())
    for option in wants:
        if getattr(args, option) is None:
            ap.error(f"{args.what} needs --{option}")
    try:
        version = args.version or project_version()
        epoch = source_date_epoch()
        os.makedirs(args.out, exist_ok=True)
        command = globals()["cmd_" + args.what]
        print(command(args, version, epoch))
    except Failure as e:
        print(f"pack.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
