// The oscilloscope boxes: trace offsets of both programs' arithmetic.
#include "scene/parts.h"
#include "scene/regions.h"
#include "testkit/picture.h"

namespace {

constexpr uint32_t Trace = 0xFFFFFFFF;

int BoxX(int e) {
    return KVX_Scopes[e].x;
}
int BoxY(int e) {
    return KVX_Scopes[e].y;
}

// The trace offset of each sample of box e, read off the canvas (-99 if none).
std::vector<int> Offsets(const pic::Canvas& c, int e) {
    std::vector<int> out;
    for (int k = 0; k < 64; k++) {
        int found = -99;
        for (int y = BoxY(e) - 1; y <= BoxY(e) + 46; y++) {
            if (c.at(BoxX(e) + 2 + k, y) == Trace) {
                EXPECT_EQ(found, -99) << "two trace pixels in column of sample " << k;
                found = y - (BoxY(e) + 22);
            }
        }
        out.push_back(found);
    }
    return out;
}

pic::Canvas Scopes(float seconds, int variant) {
    pic::Canvas c;
    KVX_UseScopes(variant);
    KVX_DrawScopes(c.data(), seconds);
    KVX_Release();
    return c;
}

TEST(Scopes, FirstSamplesOfBoxZeroAtTimeZero) {
    const std::vector<int> first = {0, 6, 12, 17, 20, 21, 21, 19, 15, 10, 4, -2, -8, -13, -18, -21};
    auto win = Offsets(Scopes(0.0f, KVX_SCOPES_WIN), 0);
    auto dos = Offsets(Scopes(0.0f, KVX_SCOPES_DOS), 0);
    EXPECT_EQ(std::vector<int>(win.begin(), win.begin() + 16), first);
    EXPECT_EQ(std::vector<int>(dos.begin(), dos.begin() + 16), first);
    // The crests: a single-precision sine of exactly -1 and 1 reaches the top
    // edge and the last interior row; the double-precision one stops short.
    EXPECT_EQ(win[16], -22);
    EXPECT_EQ(win[48], 22);
    EXPECT_EQ(dos[16], -21);
    EXPECT_EQ(dos[48], 21);
    for (int k = 0; k < 64; k++) {
        if (k != 16 && k != 48) {
            EXPECT_EQ(win[k], dos[k]) << k;
        }
    }
}

TEST(Scopes, EveryBoxDrawnWholeAtManyTimes) {
    for (float t : {0.0f, 0.005f, 0.73f, 3.2f, 17.125f, 6400.5f}) {
        for (int variant : {KVX_SCOPES_WIN, KVX_SCOPES_DOS}) {
            pic::Canvas c = Scopes(t, variant);
            for (int e = 0; e < KVX_ScopeCount; e++) {
                int x = BoxX(e), y = BoxY(e);
                auto off = Offsets(c, e);
                for (int k = 0; k < 64; k++) {
                    int o = off[k];
                    ASSERT_GE(o, -22) << "t " << t << " box " << e << " sample " << k;
                    ASSERT_LE(o, 22) << "t " << t << " box " << e << " sample " << k;
                }
                for (int j = 0; j < 46; j++) {
                    ASSERT_NE(c.at(x + 1, y + j), Trace) << "column x + 1, box " << e;
                }
                for (int i = 0; i < 64; i++) {
                    ASSERT_NE(c.at(x + 1 + i, y + 45), Trace) << "bottom edge, box " << e;
                }
                // Frame corners and interior that no trace can reach.
                EXPECT_EQ(c.at(x, y + 30), 0xFF404040u);
                EXPECT_EQ(c.at(x + 1, y + 44), 0x00000000u);
                EXPECT_EQ(c.at(x - 1, y + 10), 0x00000000u);
                EXPECT_EQ(c.at(x + 66, y + 10), pic::Untouched);
            }
        }
    }
}

TEST(Scopes, TraceOverwritesTheFrameAtTheRightEdge) {
    pic::Canvas c = Scopes(0.0f, KVX_SCOPES_WIN);
    auto off = Offsets(c, 0);
    const int x = BoxX(0), centre = BoxY(0) + 22;
    EXPECT_EQ(c.at(x + 64, centre + off[62]), Trace); // the light right edge
    EXPECT_EQ(c.at(x + 65, centre + off[63]), Trace); // the outline column
    EXPECT_EQ(c.at(x + 64, centre + off[62] + 1), 0xFFF0F0F0u);
}

TEST(Scopes, DependOnTheTimeAlone) {
    // The same time after another history (an earlier frame of the other
    // variant) and over another canvas (full of trace colour, which must not
    // show through) paints the same boxes...
    pic::Canvas a;
    KVX_UseScopes(KVX_SCOPES_DOS);
    KVX_DrawScopes(a.data(), 9.1f);
    KVX_Release();
    KVX_DrawScopes(a.data(), 2.5f);
    pic::Canvas b;
    b.clear(Trace);
    KVX_DrawScopes(b.data(), 2.5f);
    const KVX_Area& box = KVX_ScopeArea;
    for (int y = box.y; y < box.y + box.h; y++) {
        for (int x = box.x; x < box.x + box.w; x++) {
            uint32_t want = a.at(x, y) == pic::Untouched ? Trace : a.at(x, y);
            ASSERT_EQ(b.at(x, y), want) << x << "," << y;
        }
    }
    // ...and a tenth of a second later every trace has moved.
    pic::Canvas later = Scopes(2.6f, KVX_SCOPES_WIN);
    for (int e = 0; e < KVX_ScopeCount; e++) {
        EXPECT_NE(Offsets(a, e), Offsets(later, e)) << "box " << e;
    }
}

} // namespace
