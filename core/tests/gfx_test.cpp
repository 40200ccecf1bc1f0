// The drawing core: exact pixels of fills, frames, buttons and glyphs.
#include "testkit/picture.h"

#include <cstring>

using pic::Canvas;
using pic::Untouched;

namespace {

constexpr uint32_t Light = 0xFFF0F0F0, Dark = 0xFF404040, ButtonDark = 0xFF202020;
constexpr uint32_t Face = 0xFFA0A0A0;

// Bounding box of the pixels that differ from a background value.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box Written(const Canvas& c, uint32_t background, uint32_t colour, int rx = 0, int ry = 0,
            int rw = SCR_Width, int rh = SCR_Height) {
    Box b;
    for (int y = ry; y < ry + rh; y++) {
        for (int x = rx; x < rx + rw; x++) {
            uint32_t v = c.at(x, y);
            if (v != background && v == colour) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
        }
    }
    return b;
}

size_t CountNot(const Canvas& c, uint32_t v) {
    size_t n = 0;
    for (uint32_t p : c.px) {
        n += p != v;
    }
    return n;
}

TEST(Fill, ZeroCountsWriteNothing) {
    Canvas c;
    GFX_FillSpan(c.data() + 100, 0xFF00FF00, 0);
    GFX_FillRect(c.data(), 10, 10, 20, 0, 0xFF00FF00);
    GFX_FillRect(c.data(), 10, 10, 20, -3, 0xFF00FF00);
    EXPECT_EQ(CountNot(c, Untouched), 0u);
}

TEST(Fill, SpanRunsAcrossRowsAndRectStaysInside) {
    Canvas c;
    GFX_FillSpan(c.data() + 2 * SCR_Width, 0xFF111111, 3 * SCR_Width);
    EXPECT_EQ(c.at(SCR_Width - 1, 1), Untouched);
    EXPECT_EQ(c.at(0, 2), 0xFF111111u);
    EXPECT_EQ(c.at(SCR_Width - 1, 4), 0xFF111111u);
    EXPECT_EQ(c.at(0, 5), Untouched);

    GFX_FillRect(c.data(), 7, 20, 5, 3, 0xFF222222);
    EXPECT_EQ(CountNot(c, Untouched), 3u * SCR_Width + 15);
    Box b = Written(c, Untouched, 0xFF222222);
    EXPECT_EQ(b.x0, 7);
    EXPECT_EQ(b.x1, 11);
    EXPECT_EQ(b.y0, 20);
    EXPECT_EQ(b.y1, 22);
}

// The frame of a 20 x 5 bevel at (10, 10): every pixel of the 22 x 8 area
// around it, as ' ' untouched, '0' black outline, 'L' light and 'D' dark.
void ExpectBevelAt10(const Canvas& c, uint32_t topLeft, uint32_t bottomRight) {
    const char* rows[] = {
        // columns 9 .. 30
        " 00000000000000000000 ", // row 9
        "0LLLLLLLLLLLLLLLLLLLD0", // row 10
        "0L                  D0", // rows 11 .. 14
        "0L                  D0", "0L                  D0", "0L                  D0",
        " DDDDDDDDDDDDDDDDDDDD ", // row 15
        " 00000000000000000000 ", // row 16
    };
    for (int j = 0; j < 8; j++) {
        for (int i = 0; i < 22; i++) {
            uint32_t want = Untouched;
            switch (rows[j][i]) {
            case '0':
                want = 0x00000000;
                break;
            case 'L':
                want = topLeft;
                break;
            case 'D':
                want = bottomRight;
                break;
            }
            EXPECT_EQ(c.at(9 + i, 9 + j), want) << "at (" << 9 + i << ", " << 9 + j << ")";
        }
    }
}

TEST(Bevel, RaisedAndSunkenFrames) {
    Canvas c;
    GFX_Bevel(c.data(), 10, 10, 20, 5, 1);
    ExpectBevelAt10(c, Light, Dark);
    EXPECT_EQ(CountNot(c, Untouched), 20u * 4 + 5 * 4 - 2); // the top corners are written twice

    Canvas s;
    GFX_Bevel(s.data(), 10, 10, 20, 5, 0);
    ExpectBevelAt10(s, Dark, Light);
}

TEST(Bevel, FullWidthOutlineWrapsOntoNeighbouringRows) {
    Canvas c;
    const int y = 100, h = 16, last = SCR_Width - 1;
    GFX_Bevel(c.data(), 0, y, SCR_Width, h, 1);
    for (int row = y - 1; row <= y + h - 2; row++) {
        EXPECT_EQ(c.at(last, row), 0x00000000u) << row;
    }
    EXPECT_EQ(c.at(last, y + h - 1), Dark);
    EXPECT_EQ(c.at(last, y + h), Dark);
    EXPECT_EQ(c.at(last, y + h + 1), 0x00000000u);
    EXPECT_EQ(c.at(0, y - 1), 0x00000000u);
    for (int row = y; row <= y + h - 1; row++) {
        EXPECT_EQ(c.at(0, row), Light) << row;
    }
    EXPECT_EQ(c.at(0, y + h), 0x00000000u);
    EXPECT_EQ(c.at(0, y + h + 1), 0x00000000u);
}

TEST(Button, FaceFrameAndCoverage) {
    Canvas c;
    GFX_Button(c.data(), 100, 50, 24, 16, "");
    EXPECT_EQ(c.at(100, 50), Light);
    EXPECT_EQ(c.at(123, 50), ButtonDark);
    EXPECT_EQ(c.at(101, 51), Face);
    EXPECT_EQ(c.at(122, 65), Face);
    EXPECT_EQ(c.at(100, 66), ButtonDark);
    EXPECT_EQ(c.at(99, 50), 0x00000000u);
    EXPECT_EQ(c.at(124, 65), 0x00000000u);
    EXPECT_EQ(c.at(100, 67), 0x00000000u);
    // Columns x - 1 .. x + w, rows y - 1 .. y + h + 1, less the six corners.
    EXPECT_EQ(CountNot(c, Untouched), 26u * 19 - 6);
}

// Where the label's glyph cells start: the first column and row of set pixels
// of a label made of full-width glyphs (0xDB is a solid block in code page 437).
TEST(Button, LabelPlacement) {
    struct Case {
        int w, h, len, dx, dy;
    } cases[] = {
        {24, 16, 3, 0, 0},  {52, 16, 4, 10, 0}, {44, 40, 4, 6, 12},
        {53, 16, 4, 10, 0}, {52, 17, 4, 10, 0}, {44, 19, 5, 2, 1},
    };
    for (const Case& k : cases) {
        Canvas c;
        std::string label(k.len, '\xDB');
        GFX_Button(c.data(), 200, 100, k.w, k.h, label.c_str());
        Box b = Written(c, Face, 0x00000000, 200, 100, k.w, k.h);
        // The solid block fills all 8 columns of rows 0..15.
        EXPECT_EQ(b.x0, 200 + k.dx) << k.w << "x" << k.h << " len " << k.len;
        EXPECT_EQ(b.x1, 200 + k.dx + 8 * k.len - 1) << k.w << "x" << k.h;
        EXPECT_EQ(c.at(200 + k.dx, 100 + k.dy), 0x00000000u) << k.w << "x" << k.h;
        if (k.dy > 0) {
            EXPECT_NE(c.at(200 + k.dx, 100 + k.dy - 1), 0x00000000u) << k.w << "x" << k.h;
        }
    }
}

// Pixels of glyph 0xDB (solid 8 x 16) drawn at (x, y): the visible columns and rows.
TEST(Glyph, ClipsEachEdgeWithoutWrapping) {
    struct Case {
        int x, y, cols, rows, firstX, firstY;
    } cases[] = {
        {-3, 10, 5, 16, 0, 10},
        {SCR_Width - 4, 10, 4, 16, SCR_Width - 4, 10},
        {10, SCR_Height - 8, 8, 8, 10, SCR_Height - 8},
        {10, -5, 8, 11, 10, 0},
        {-8, 10, 0, 0, 0, 0},
        {SCR_Width, 10, 0, 0, 0, 0},
        {10, SCR_Height, 0, 0, 0, 0},
        {-2000000000, -2000000000, 0, 0, 0, 0},
        {2000000000, 2000000000, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Canvas c;
        GFX_Glyph(c.data(), 0xDB, k.x, k.y, SCR_Width, SCR_Height, 0xFFABCDEF);
        EXPECT_EQ(CountNot(c, Untouched), static_cast<size_t>(k.cols * k.rows))
            << k.x << "," << k.y;
        if (k.cols > 0) {
            Box b = Written(c, Untouched, 0xFFABCDEF);
            EXPECT_EQ(b.x0, k.firstX) << k.x;
            EXPECT_EQ(b.y0, k.firstY) << k.y;
            EXPECT_EQ(b.x1 - b.x0 + 1, k.cols) << k.x;
            EXPECT_EQ(b.y1 - b.y0 + 1, k.rows) << k.y;
        }
    }
}

TEST(Glyph, LeftClipKeepsTheGlyphsOwnColumns) {
    // 'M' row 3 is 0x81: leftmost and rightmost columns. At x = -3 only column 7 shows.
    Canvas c;
    GFX_Glyph(c.data(), 'M', -3, 0, SCR_Width, SCR_Height, 0xFF000001);
    EXPECT_EQ(c.at(4, 3), 0xFF000001u);
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(c.at(x, 3), Untouched) << x;
    }
    // A smaller target clips at its own size and uses its width as the stride.
    std::vector<uint32_t> small(10 * 4, Untouched);
    GFX_Glyph(small.data(), 0xDB, 6, 1, 10, 4, 0xFF000002);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 10; x++) {
            bool inside = x >= 6 && y >= 1;
            EXPECT_EQ(small[y * 10 + x], inside ? 0xFF000002u : Untouched) << x << "," << y;
        }
    }
}

TEST(Glyph, HighCodesAndOwnDesign) {
    Canvas c;
    GFX_Glyph(c.data(), 0xDB, 0, 0, SCR_Width, SCR_Height, 1); // 0xDB: full block, from the table
    EXPECT_EQ(CountNot(c, Untouched), 128u);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(Font8x16[16 * 0xDB + i], 0xFF) << i;
    }
    // Code 0x00 is a one-pixel vertical line in the third column.
    Canvas z;
    GFX_Glyph(z.data(), 0, 0, 0, SCR_Width, SCR_Height, 1);
    EXPECT_EQ(CountNot(z, Untouched), 16u);
    EXPECT_EQ(z.at(2, 0), 1u);
    EXPECT_EQ(z.at(2, 15), 1u);
}

TEST(Text, AdvancesEightPixelsAndDrawsOnlySetBits) {
    Canvas c;
    c.clear(0xFF607080);
    GFX_Text("", c.data(), 4, 22, SCR_Width, SCR_Height, 0xFFFFFFFF);
    EXPECT_EQ(CountNot(c, 0xFF607080), 0u);

    GFX_Text("00 00", c.data(), 4, 22, SCR_Width, SCR_Height, 0xFFFFFFFF);
    Box b = Written(c, 0xFF607080, 0xFFFFFFFF);
    EXPECT_EQ(b.y0, 25);
    EXPECT_EQ(b.y1, 33);
    // '0' is 0x3C/0x66: its cell's first set column is cell + 1.
    for (int cell : {4, 12, 28, 36}) {
        EXPECT_EQ(c.at(cell + 1, 26), 0xFFFFFFFFu) << cell;
        EXPECT_EQ(c.at(cell + 0, 26), 0xFF607080u) << cell;
        EXPECT_EQ(c.at(cell + 3, 28), 0xFF607080u) << cell; // inside the letter
    }
    for (int x = 20; x < 28; x++) {
        for (int y = 22; y < 38; y++) {
            EXPECT_EQ(c.at(x, y), 0xFF607080u) << x << "," << y; // the space
        }
    }
    // Every other pixel of the strip is as before: the set bits of four '0's.
    size_t bits = 0;
    for (int j = 0; j < 16; j++) {
        bits += __builtin_popcount(Font8x16[16 * '0' + j]);
    }
    EXPECT_EQ(CountNot(c, 0xFF607080), 4 * bits);
}

// Text cut by every edge of the target, full-size and small: each glyph's set
// bits that fall inside, and nothing else. The expectation is plotted bit by
// bit from the font table.
TEST(Text, ClipsAtEveryEdgeBitForBit) {
    const char* text = "\xDBM0g|\xDB";
    struct Target {
        int w, h;
    } targets[] = {{SCR_Width, SCR_Height}, {37, 21}};
    for (const Target& t : targets) {
        const int len = 6 * 8;
        const int xs[] = {-len - 1,  -len,     -len + 3, -13,     -8,      -1,      0,  5,
                          t.w - len, t.w - 20, t.w - 17, t.w - 9, t.w - 8, t.w - 1, t.w};
        const int ys[] = {-17, -16, -15, -5, 0, 3, t.h - 16, t.h - 7, t.h - 1, t.h};
        for (int x : xs) {
            for (int y : ys) {
                std::vector<uint32_t> got(static_cast<size_t>(t.w) * t.h, Untouched);
                std::vector<uint32_t> want = got;
                GFX_Text(text, got.data(), x, y, t.w, t.h, 0xFF123456);
                for (int i = 0; text[i] != 0; i++) {
                    const uint8_t* rows = Font8x16 + 16 * static_cast<uint8_t>(text[i]);
                    for (int j = 0; j < 16; j++) {
                        for (int k = 0; k < 8; k++) {
                            int px = x + 8 * i + k, py = y + j;
                            if ((rows[j] & (0x80 >> k)) && px >= 0 && px < t.w && py >= 0 &&
                                py < t.h) {
                                want[static_cast<size_t>(py) * t.w + px] = 0xFF123456;
                            }
                        }
                    }
                }
                EXPECT_TRUE(got == want) << t.w << "x" << t.h << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
