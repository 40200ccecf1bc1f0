#!/usr/bin/env python3
"""Relocation table of the DOS image: the same objects linked at two addresses DELTA apart
differ exactly in the 32-bit absolute addresses. Writes their offsets (count, then offsets,
little-endian 32-bit) for the DPMI host, which adds (load address - first link address)."""
import struct
import sys

DELTA = 0x10000000


def main():
    if len(sys.argv) != 4:
        sys.stderr.write("usage: relocs.py IMAGE_AT_BASE IMAGE_AT_BASE_PLUS_DELTA OUT\n")
        return 2
    a = open(sys.argv[1], "rb").read()
    b = open(sys.argv[2], "rb").read()
    if len(a) != len(b):
        sys.stderr.write("relocs.py: the two links differ in size\n")
        return 1
    offsets = []
    i = 0
    while i < len(a):
        if a[i] == b[i]:
            i += 1
            continue
        # An address moved by DELTA changes only in its top byte: the word starts 3 earlier.
        start = i - 3
        ok = start >= 0 and start + 4 <= len(a)
        if ok:
            va = struct.unpack_from("<I", a, start)[0]
            vb = struct.unpack_from("<I", b, start)[0]
            ok = (vb - va) & 0xFFFFFFFF == DELTA
        if not ok:
            sys.stderr.write("relocs.py: byte %#x differs but is no moved address\n" % i)
            return 1
        offsets.append(start)
        i += 1
    with open(sys.argv[3], "wb") as out:
        out.write(struct.pack("<I", len(offsets)))
        for off in offsets:
            out.write(struct.pack("<I", off))
    return 0


if __name__ == "__main__":
    sys.exit(main())
