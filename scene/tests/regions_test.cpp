// The regions that picture checks compare or leave out, held to the painting:
// each is where the scene paints what it names, and no larger.
#include "scene/parts.h"
#include "scene/regions.h"
#include "testkit/picture.h"

#include <cstdlib>
#include <cstring>

namespace {

bool Inside(const KVX_Area& a, int x, int y) {
    return x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
}

bool InNoteCells(int x, int y) {
    for (int c = 0; c < KVX_NoteChannels; c++) {
        if (Inside(KVX_NoteCells(c), x, y)) {
            return true;
        }
    }
    return false;
}

// The smallest area holding every pixel where a and b differ.
KVX_Area Bounds(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int x0 = SCR_Width, y0 = SCR_Height, x1 = -1, y1 = -1;
    for (int y = 0; y < SCR_Height; y++) {
        for (int x = 0; x < SCR_Width; x++) {
            size_t i = static_cast<size_t>(y) * SCR_Width + x;
            if (a[i] != b[i]) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void ExpectArea(const KVX_Area& got, const KVX_Area& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
}

// A frame at time 0, whose rows the generator fills from this seed.
std::vector<uint32_t> FrameWithSeed(unsigned seed) {
    pic::FreshScene();
    std::srand(seed);
    std::vector<uint32_t> canvas(SCR_Width * SCR_Height, 0);
    KVX_Render(canvas.data(), 0.0f);
    return canvas;
}

TEST(Regions, TheScopeAreaIsExactlyWhatTheOscilloscopesPaint) {
    pic::Canvas untouched, c;
    for (float t : {0.0f, 0.37f, 2.5f, 6.4f}) {
        for (int variant : {KVX_SCOPES_WIN, KVX_SCOPES_DOS}) {
            KVX_UseScopes(variant);
            KVX_DrawScopes(c.data(), t);
        }
    }
    KVX_Release();
    ExpectArea(Bounds(c.px, untouched.px), KVX_ScopeArea);
    // Inside the panel, which the scene paints first.
    EXPECT_TRUE(Inside(KVX_PanelArea, KVX_ScopeArea.x, KVX_ScopeArea.y));
    EXPECT_TRUE(Inside(KVX_PanelArea, KVX_ScopeArea.x + KVX_ScopeArea.w - 1,
                       KVX_ScopeArea.y + KVX_ScopeArea.h - 1));
}

TEST(Regions, OnlyTheNoteCellsDependOnTheGenerator) {
    auto a = FrameWithSeed(1), b = FrameWithSeed(2);
    std::vector<size_t> perChannel(KVX_NoteChannels, 0);
    for (int y = 0; y < SCR_Height; y++) {
        for (int x = 0; x < SCR_Width; x++) {
            size_t i = static_cast<size_t>(y) * SCR_Width + x;
            if (a[i] == b[i]) {
                continue;
            }
            ASSERT_TRUE(InNoteCells(x, y)) << "(" << x << ", " << y << ") differs";
            for (int c = 0; c < KVX_NoteChannels; c++) {
                perChannel[c] += Inside(KVX_NoteCells(c), x, y);
            }
        }
    }
    for (int c = 0; c < KVX_NoteChannels; c++) {
        EXPECT_GT(perChannel[c], 0u) << "channel " << c;
    }
    // Rows of solid glyphs (0xDB, every pixel set) fill the row text's columns
    // and, from the first line to the last, the cells' rows.
    pic::FreshScene();
    const std::string solid(KVX_RowChars, '\xDB');
    for (int32_t r = 0; r < KVX_PatternCount; r++) {
        KVX_SetPatternRow(r, solid.c_str());
    }
    std::vector<uint32_t> full(SCR_Width * SCR_Height, 0);
    KVX_DrawPattern(full.data(), 0.0f);
    pic::FreshScene();
    std::vector<uint32_t> empty(SCR_Width * SCR_Height, 0);
    KVX_DrawPattern(empty.data(), 0.0f);
    KVX_Area text = Bounds(full, empty);
    EXPECT_EQ(text.x, KVX_RowTextArea.x);
    EXPECT_EQ(text.w, KVX_RowTextArea.w);
    EXPECT_EQ(text.y, KVX_NoteCells(0).y);
    EXPECT_EQ(text.h, KVX_NoteCells(0).h);
    EXPECT_TRUE(Inside(KVX_RowTextArea, text.x, text.y));
    EXPECT_TRUE(Inside(KVX_RowTextArea, text.x + text.w - 1, text.y + text.h - 1));
    // Each channel's note field: three glyphs after the nine of the cell before.
    for (int c = 0; c < KVX_NoteChannels; c++) {
        EXPECT_EQ(KVX_NoteCells(c).x, text.x + 8 * 9 * (c + 1)) << c;
        EXPECT_EQ(KVX_NoteCells(c).w, 8 * 3) << c;
    }
}

} // namespace
