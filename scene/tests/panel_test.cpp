// The control panel: layout, labels and the parts that never change.
#include "scene/tools.h"
#include "scene/regions.h"
#include "testkit/picture.h"

namespace {

constexpr uint32_t PanelColour = 0xFF607080;
constexpr uint32_t Black = 0x00000000;

bool InScopes(int x, int y) {
    const KVX_Area& s = KVX_ScopeArea;
    return x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h;
}

uint32_t At(const std::vector<uint32_t>& f, int x, int y) {
    return f[y * SCR_Width + x];
}

TEST(Panel, SameAtEveryTimeOutsideTheScopes) {
    auto frames = pic::RenderRun({0.0f, 1.37f, 6.4f, 1234.5f}, KVX_SCOPES_WIN);
    size_t scopeDiffs = 0;
    for (size_t f = 1; f < frames.size(); f++) {
        for (int y = 0; y < KVX_PanelArea.h; y++) {
            for (int x = 0; x < SCR_Width; x++) {
                if (InScopes(x, y)) {
                    scopeDiffs += At(frames[f], x, y) != At(frames[0], x, y);
                } else {
                    ASSERT_EQ(At(frames[f], x, y), At(frames[0], x, y)) << x << "," << y;
                }
            }
        }
    }
    EXPECT_GT(scopeDiffs, 0u); // the traces do move
}

TEST(Panel, LabelsSitWhereTheLayoutPutsThem) {
    auto f = pic::RenderRun({0.0f}, KVX_SCOPES_WIN)[0];
    struct Label {
        const char* text;
        int x, y;
    } labels[] = {
        {"About", 300, 2},    {"Ply S", 362, 2},  {"Nibble", 296, 22}, {"Extend", 296, 82},
        {"Config", 358, 162}, {"Rec", 370, 62},   {"Rec", 370, 82},    {"Add", 294, 182},
        {"Sub", 322, 182},    {"Help", 366, 182}, {"00-08", 594, 2},   {"38-40", 594, 142},
        {"Bank", 598, 174},
    };
    for (const Label& l : labels) {
        EXPECT_TRUE(pic::ShowsText(f, l.text, l.x, l.y, Black));
    }
    for (int i = 0; i < 6; i++) {
        char t[3] = {'0', static_cast<char>('0' + i), 0};
        EXPECT_TRUE(pic::ShowsText(f, t, 414, 2 + 15 * i, 0xFFFFFFFF));
    }
    for (int i = 0; i < 5; i++) {
        char t[3] = {'0', static_cast<char>('0' + i), 0};
        EXPECT_TRUE(pic::ShowsText(f, t, 414, 109 + 15 * i, 0xFFFFFFFF));
    }
    EXPECT_TRUE(pic::ShowsText(f, "00 00", 4, 22, 0xFFFFFFFF));
}

TEST(Panel, FramesAndGaps) {
    auto f = pic::RenderRun({0.0f}, KVX_SCOPES_WIN)[0];
    // Column 0: the strip's outline left of the position box, panel colour elsewhere.
    for (int y = 0; y < 200; y++) {
        EXPECT_EQ(At(f, 0, y), (y >= 23 && y <= 35) ? Black : PanelColour) << y;
    }
    EXPECT_EQ(At(f, 51, 30), 0xFFF0F0F0u); // the box's light edge over the strip's outline
    // The first row number sits in the grey header strip (rows 4..18).
    uint32_t digitRows = 0;
    for (int y = 0; y < 200; y++) {
        for (int x = 414; x < 430; x++) {
            if (At(f, x, y) == 0xFFFFFFFF && y < 19) {
                digitRows |= 1u << (y - 4);
            }
        }
    }
    EXPECT_EQ(digitRows, 0x1FFu << 1); // rows 5..13
    EXPECT_EQ(At(f, 420, 18), 0xFF808080u);
    // Free rows between grid buttons and a free band between the grid's columns.
    for (int i = 1; i <= 9; i++) {
        for (int x = 293; x <= 408; x++) {
            ASSERT_EQ(At(f, x, 20 * i), PanelColour) << x << "," << 20 * i;
        }
    }
    for (int y = 0; y < 200; y++) {
        for (int x = 347; x <= 354; x++) {
            ASSERT_EQ(At(f, x, y), PanelColour) << x << "," << y;
        }
    }
    for (int x = 411; x <= 588; x++) {
        EXPECT_EQ(At(f, x, 106), PanelColour) << x;
    }
    // The Bank button reaches below the panel; the pattern view paints over it.
    for (int y = 200; y <= 201; y++) {
        for (int x = 591; x <= 636; x++) {
            EXPECT_EQ(At(f, x, y), 0xFF000000u) << x << "," << y;
        }
    }
    EXPECT_EQ(At(f, 600, 199), 0xFFA0A0A0u);
}

} // namespace
