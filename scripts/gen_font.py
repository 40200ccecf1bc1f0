#!/usr/bin/env python3
"""Makes core/font8x16.cpp, the scene's 8 x 16 font table.

The base is the IBM VGA 8 x 16 text-mode font for code page 437 (4,096 bytes,
glyph n at bytes 16n..16n+15, bit 7 = leftmost pixel); 72 glyphs are replaced by
the scene's own narrower design, listed below.

    scripts/gen_font.py [--base FILE] [--out FILE]   write the table
    scripts/gen_font.py --check [--base FILE]        exit 1 if the committed table differs
"""
import argparse
import hashlib
import os
import sys

CANVAS_STRIDE = 640  # SCR_Width

BASE_SHA256 = "c7dd5990fa5401649cf69e9bbb4c8a51f86865939b9318281a27de7f314eda3a"

# Replaced glyphs, rows 0 to 15.
REPLACED = {
    0x00: "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20",
    0x1D: "00 00 00 00 00 28 6C FE 6C 28 00 00 00 00 00 00",
    0x30: "00 00 00 3C 66 66 66 66 66 66 66 3C 00 00 00 00",
    0x31: "00 00 00 18 38 18 18 18 18 18 18 18 00 00 00 00",
    0x32: "00 00 00 3C 46 06 06 0C 18 30 60 7E 00 00 00 00",
    0x33: "00 00 00 7E 0C 18 3C 06 06 06 46 3C 00 00 00 00",
    0x34: "00 00 00 06 0E 16 26 46 7F 06 06 06 00 00 00 00",
    0x35: "00 00 00 7E 60 60 7C 06 06 06 46 3C 00 00 00 00",
    0x36: "00 00 00 1C 30 60 7C 66 66 66 66 3C 00 00 00 00",
    0x37: "00 00 00 7E 06 06 06 0C 18 18 18 18 00 00 00 00",
    0x38: "00 00 00 3C 66 66 66 3C 66 66 66 3C 00 00 00 00",
    0x39: "00 00 00 3C 66 66 66 66 3E 06 0C 38 00 00 00 00",
    0x41: "00 00 00 3C 66 66 66 7E 66 66 66 66 00 00 00 00",
    0x42: "00 00 00 7C 66 66 66 7C 66 66 66 7C 00 00 00 00",
    0x43: "00 00 00 3C 62 60 60 60 60 60 62 3C 00 00 00 00",
    0x44: "00 00 00 7C 66 66 66 66 66 66 66 7C 00 00 00 00",
    0x45: "00 00 00 7C 60 60 60 78 60 60 60 7C 00 00 00 00",
    0x46: "00 00 00 7C 60 60 60 78 60 60 60 60 00 00 00 00",
    0x47: "00 00 00 3C 62 60 60 6E 66 66 66 3C 00 00 00 00",
    0x48: "00 00 00 66 66 66 66 7E 66 66 66 66 00 00 00 00",
    0x49: "00 00 00 18 18 18 18 18 18 18 18 18 00 00 00 00",
    0x4A: "00 00 00 0C 0C 0C 0C 0C 0C 4C 7C 38 00 00 00 00",
    0x4B: "00 00 00 63 66 6C 78 70 78 6C 66 63 00 00 00 00",
    0x4C: "00 00 00 30 30 30 30 30 30 30 30 3E 00 00 00 00",
    0x4D: "00 00 00 81 C3 E7 FF FF DB C3 C3 C3 00 00 00 00",
    0x4E: "00 00 00 41 61 71 79 5D 4F 47 43 41 00 00 00 00",
    0x4F: "00 00 00 3C 66 66 66 66 66 66 66 3C 00 00 00 00",
    0x50: "00 00 00 7C 66 66 66 7C 60 60 60 60 00 00 00 00",
    0x51: "00 00 00 3C 66 66 66 66 66 66 66 3C 06 00 00 00",
    0x52: "00 00 00 7C 66 66 66 7C 66 66 66 66 00 00 00 00",
    0x53: "00 00 00 38 64 60 70 38 1C 0C 4C 38 00 00 00 00",
    0x54: "00 00 00 7E 18 18 18 18 18 18 18 18 00 00 00 00",
    0x55: "00 00 00 66 66 66 66 66 66 66 66 3C 00 00 00 00",
    0x56: "00 00 00 66 66 66 66 66 66 66 64 78 00 00 00 00",
    0x57: "00 00 00 DB DB DB DB DB DB DB DB FE 00 00 00 00",
    0x58: "00 00 00 66 66 66 66 3C 66 66 66 66 00 00 00 00",
    0x59: "00 00 00 66 66 66 66 3C 18 18 18 18 00 00 00 00",
    0x5A: "00 00 00 7F 03 07 0E 1C 38 70 60 7F 00 00 00 00",
    0x61: "00 00 00 00 00 3C 46 3E 66 66 66 3E 00 00 00 00",
    0x62: "00 00 00 60 60 7C 66 66 66 66 66 7C 00 00 00 00",
    0x63: "00 00 00 00 00 38 64 60 60 60 64 38 00 00 00 00",
    0x64: "00 00 00 06 06 3E 66 66 66 66 66 3E 00 00 00 00",
    0x65: "00 00 00 00 00 3C 66 66 7E 60 62 3C 00 00 00 00",
    0x66: "00 00 00 1C 30 78 30 30 30 30 30 30 00 00 00 00",
    0x67: "00 00 00 00 00 3E 66 66 66 66 66 3E 06 46 3C 00",
    0x68: "00 00 00 60 60 7C 66 66 66 66 66 66 00 00 00 00",
    0x69: "00 00 00 18 00 18 18 18 18 18 18 18 00 00 00 00",
    0x6A: "00 00 00 00 06 00 06 06 06 06 06 06 06 06 1C 00",
    0x6B: "00 00 00 60 60 66 6C 78 70 78 6C 66 00 00 00 00",
    0x6C: "00 00 00 18 18 18 18 18 18 18 18 18 00 00 00 00",
    0x6D: "00 00 00 00 00 FE DB DB DB DB DB DB 00 00 00 00",
    0x6E: "00 00 00 00 00 7C 66 66 66 66 66 66 00 00 00 00",
    0x6F: "00 00 00 00 00 3C 66 66 66 66 66 3C 00 00 00 00",
    0x70: "00 00 00 00 00 7C 66 66 66 66 66 7C 60 60 00 00",
    0x71: "00 00 00 00 00 3E 66 66 66 66 66 3E 06 06 00 00",
    0x72: "00 00 00 00 00 36 38 30 30 30 30 30 00 00 00 00",
    0x73: "00 00 00 00 00 1C 32 38 1C 0E 26 1C 00 00 00 00",
    0x74: "00 00 00 18 18 3C 18 18 18 18 18 0C 00 00 00 00",
    0x75: "00 00 00 00 00 66 66 66 66 66 66 3E 00 00 00 00",
    0x76: "00 00 00 00 00 66 66 66 66 66 64 78 00 00 00 00",
    0x77: "00 00 00 00 00 DB DB DB DB DB DB FE 00 00 00 00",
    0x78: "00 00 00 00 00 66 66 66 3C 66 66 66 00 00 00 00",
    0x79: "00 00 00 00 00 66 66 66 66 66 66 3E 06 46 3C 00",
    0x7A: "00 00 00 00 00 7E 06 0C 18 30 60 7E 00 00 00 00",
    0x91: "00 00 00 00 00 CC 76 36 7E D8 D8 6E 00 00 00 00",
    0x9B: "00 18 18 3C 66 60 60 60 66 3C 18 18 00 00 00 00",
    0x9D: "00 00 66 66 3C 18 7E 18 7E 18 18 18 00 00 00 00",
    0x9E: "00 F8 CC CC F8 C4 CC DE CC CC CC C6 00 00 00 00",
    0xA4: "00 00 00 7C 7C 00 7C 66 66 66 66 66 00 00 00 00",
    0xA5: "00 3E 3E 00 61 71 79 5D 4F 47 43 41 00 00 00 00",
    0xAB: "00 C0 C0 C2 C6 CC 18 30 60 DC 86 0C 18 3E 00 00",
    0xAC: "00 C0 C0 C2 C6 CC 18 30 66 CE 9E 3E 06 06 00 00",
}

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BASE = os.path.join(ROOT, "..", "shared", "data", "vga8x16-cp437.bin")
DEFAULT_OUT = os.path.join(ROOT, "core", "font8x16.cpp")


def build_table(base):
    if len(base) != 4096:
        raise ValueError("base font must be 4096 bytes, not %d" % len(base))
    table = bytearray(base)
    for code, rows in REPLACED.items():
        glyph = bytes(int(b, 16) for b in rows.split())
        assert len(glyph) == 16, hex(code)
        table[16 * code:16 * code + 16] = glyph
    return bytes(table)


def pixel_lists(table):
    """The set pixels of every glyph as row * 8 + column, and where each glyph's list starts."""
    pixels, starts = [], []
    for code in range(256):
        starts.append(len(pixels))
        for j in range(16):
            for i in range(8):
                if table[16 * code + j] & (0x80 >> i):
                    pixels.append(j * 8 + i)
    starts.append(len(pixels))
    return pixels, starts


def store_lists(table):
    """The two-pixel and one-pixel stores of every glyph, and where each glyph's list starts."""
    pairs, singles, pair_starts, single_starts = [], [], [], []
    for code in range(256):
        pair_starts.append(len(pairs))
        single_starts.append(len(singles))
        for j in range(16):
            row = table[16 * code + j]
            i = 0
            while i < 8:
                if not row & (0x80 >> i):
                    i += 1
                    continue
                n = 0
                while i + n < 8 and row & (0x80 >> (i + n)):
                    n += 1
                base = j * CANVAS_STRIDE + i
                if n == 1:
                    singles.append(base)
                else:
                    for k in range(0, n - 1, 2):
                        pairs.append(base + k)
                    if n % 2:
                        pairs.append(base + n - 2)
                i += n
    pair_starts.append(len(pairs))
    single_starts.append(len(singles))
    return pairs, singles, pair_starts, single_starts


def render(table):
    out = [
        "// Generated by scripts/gen_font.py from the VGA 8 x 16 code page 437 font with the",
        "// scene's own digits and letters laid over it. Do not edit; run the script.",
        '#include "core/gfx.h"',
        "",
        "// clang-format off",
        "const uint8_t Font8x16[256 * 16] = {",
    ]
    for code in range(256):
        glyph = table[16 * code:16 * code + 16]
        out.append("    " + ", ".join("0x%02X" % b for b in glyph) + ", // 0x%02X" % code)
    out.append("};")
    out.append("")
    out.append("// The set pixels of every glyph, row by row, as row * 8 + column: glyph n's")
    out.append("// are Font8x16Pixels[Font8x16PixelStart[n] .. Font8x16PixelStart[n + 1] - 1].")
    out.append("// Drawing an unclipped glyph visits just these, with no test per bit.")
    pixels, starts = pixel_lists(table)
    out.append("const uint16_t Font8x16PixelStart[257] = {")
    for i in range(0, 257, 16):
        out.append("    " + ", ".join(str(v) for v in starts[i:i + 16]) + ",")
    out.append("};")
    out.append("const uint8_t Font8x16Pixels[%d] = {" % len(pixels))
    for i in range(0, len(pixels), 20):
        out.append("    " + ", ".join(str(v) for v in pixels[i:i + 20]) + ",")
    out.append("};")
    out.append("")
    out.append("// The same pixels as stores into the canvas, whose rows are %d pixels apart:" % CANVAS_STRIDE)
    out.append("// each run of two or more set pixels in a row is covered by two-pixel stores")
    out.append("// (the last one may overlap its neighbour), a lone pixel by a one-pixel store.")
    out.append("// Offsets count pixels from the glyph's top-left corner.")
    out.append("static_assert(SCR_Width == %d, \"regenerate with scripts/gen_font.py\");" % CANVAS_STRIDE)
    pairs, singles, pair_starts, single_starts = store_lists(table)
    for name, values, per in (("Font8x16PairStart[257]", pair_starts, 16),
                              ("Font8x16PairOffsets[%d]" % len(pairs), pairs, 16),
                              ("Font8x16SingleStart[257]", single_starts, 16),
                              ("Font8x16SingleOffsets[%d]" % len(singles), singles, 16)):
        out.append("const uint16_t %s = {" % name)
        for i in range(0, len(values), per):
            out.append("    " + ", ".join(str(v) for v in values[i:i + per]) + ",")
        out.append("};")
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--base", default=DEFAULT_BASE, help="the 4,096-byte VGA font")
    ap.add_argument("--out", default=DEFAULT_OUT, help="the C++ file to write")
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    args = ap.parse_args()
    try:
        with open(args.base, "rb") as f:
            base = f.read()
    except OSError as e:
        print("gen_font.py: cannot read the base font: %s" % e, file=sys.stderr)
        return 2
    if hashlib.sha256(base).hexdigest() != BASE_SHA256:
        print("gen_font.py: %s is not the expected VGA font (sha256 differs)" % args.base,
              file=sys.stderr)
        return 2
    text = render(build_table(base))
    if args.check:
        try:
            with open(args.out) as f:
                same = f.read() == text
        except OSError:
            same = False
        if not same:
            print("gen_font.py: %s is out of date; run scripts/gen_font.py" % args.out,
                  file=sys.stderr)
            return 1
        return 0
    with open(args.out, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
