// The pattern view and the regeneration of the rows.
#include "scene/parts.h"
#include "testkit/picture.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t White = 0xFFFFFFFF, Pale = 0xFFFFFFC0;

std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (char* r : PatternRows) {
        rows.emplace_back(r);
    }
    return rows;
}

void ExpectLines(const std::vector<uint32_t>& f, int n) {
    for (int i = 0; i < 18; i++) {
        int idx = (n + i) & 63;
        char label[3];
        std::snprintf(label, sizeof label, "%02x", idx);
        uint32_t colour = idx % 4 == 0 ? White : Pale;
        EXPECT_TRUE(pic::ShowsText(f, label, 4, 202 + 15 * i, colour)) << "line " << i;
        EXPECT_TRUE(pic::ShowsText(f, label, SCR_Width - 27, 202 + 15 * i, colour)) << "line " << i;
        EXPECT_TRUE(pic::ShowsText(f, PatternRows[idx], 32, 202 + 15 * i, Pale)) << "line " << i;
    }
}

TEST(Pattern, LineNumbersFollowTheTime) {
    auto f = pic::RenderRun({0.0f}, KVX_SCOPES_WIN)[0];
    ExpectLines(f, 0); // rows 00 .. 11, the bar on row 09
    EXPECT_TRUE(pic::ShowsText(f, "09", 4, 337, Pale));
    auto g = pic::RenderRun({0.0f, 6.0f}, KVX_SCOPES_WIN)[1];
    ExpectLines(g, 60); // 3c, 3d, 3e, 3f, 00, ..., 0d; the bar on 05
    EXPECT_TRUE(pic::ShowsText(g, "05", 4, 337, Pale));
    EXPECT_TRUE(pic::ShowsText(g, "3c", 613, 202, White));
}

// A cell is a note name and octave 0..3 (or "..."), then " .. 00".
bool IsCell(const std::string& c, bool mayHoldNote) {
    static const std::string names[] = {"c.", "c#", "d.", "d#", "e.", "f.",
                                        "f#", "g.", "g#", "a.", "a#", "b."};
    if (c.size() != 9 || c.substr(3) != " .. 00") {
        return false;
    }
    if (c.substr(0, 3) == "...") {
        return true;
    }
    return mayHoldNote &&
           std::find(std::begin(names), std::end(names), c.substr(0, 2)) != std::end(names) &&
           c[2] >= '0' && c[2] <= '3';
}

TEST(Pattern, RowsHaveTheTrackerFormat) {
    pic::FreshScene();
    size_t notes = 0;
    for (int regen = 0; regen < 20; regen++) {
        KVX_UpdatePattern(0.0f);
        for (const std::string& r : Rows()) {
            ASSERT_EQ(r.size(), 72u) << r;
            for (int cell = 0; cell < 8; cell++) {
                std::string c = r.substr(9 * cell, 9);
                ASSERT_TRUE(IsCell(c, cell > 0)) << "cell " << cell << " of '" << r << "'";
                notes += c[0] != '.';
            }
        }
    }
    // 12 of 32 values are notes: about 3,360 of 8,960 channels.
    EXPECT_GT(notes, 3000u);
    EXPECT_LT(notes, 3700u);
}

TEST(Pattern, RegeneratesOnlyInTheFirstTenthOfEachCycle) {
    pic::FreshScene();
    for (const std::string& r : Rows()) {
        EXPECT_EQ(r, ""); // empty until the first regeneration
    }
    KVX_UpdatePattern(0.0f);
    auto at0 = Rows();
    KVX_UpdatePattern(0.09f);
    auto at009 = Rows();
    EXPECT_NE(at009, at0); // every frame below 0.1 s draws afresh
    struct Case {
        float t;
        bool regenerates;
    } cases[] = {
        {0.1f, false}, {6.3f, false},  {std::nextafter(6.4f, 0.0f), false},
        {6.4f, true},  {6.45f, true},  {6.5f, false},
        {12.8f, true}, {65.0f, false},
    };
    for (const Case& k : cases) {
        auto before = Rows();
        KVX_UpdatePattern(k.t);
        EXPECT_EQ(Rows() != before, k.regenerates) << k.t;
    }
}

TEST(Pattern, ALateFirstFrameShowsEmptyRows) {
    pic::FreshScene();
    std::vector<uint32_t> canvas(SCR_Width * SCR_Height, 0);
    KVX_Render(canvas.data(), 2.0f);
    // Between the line numbers only the bar and the black view show.
    for (int y = 202; y < 480; y++) {
        for (int x = 32; x < 608; x++) {
            uint32_t v = canvas[y * SCR_Width + x];
            ASSERT_TRUE(v == 0xFF000000 || v == 0xFF607080 || v == 0xFFF0F0F0 || v == 0xFF404040 ||
                        v == 0x00000000)
                << x << "," << y;
        }
    }
}

TEST(Pattern, BarAcrossTheFullWidthAndTheLastRowUntouched) {
    pic::FreshScene();
    pic::Canvas c;
    KVX_Render(c.data(), 0.0f);
    const int last = SCR_Width - 1;
    for (int y = 337; y <= 351; y++) {
        EXPECT_EQ(c.at(last, y), 0x00000000u) << y;
    }
    EXPECT_EQ(c.at(last, 352), 0xFF404040u);
    for (int x = 0; x < last; x++) {
        ASSERT_EQ(c.at(x, 337), 0xFFF0F0F0u) << x;
    }
    EXPECT_EQ(c.at(0, 353), 0x00000000u);
    for (int x = 1; x <= last; x++) {
        ASSERT_EQ(c.at(x, 353), 0xFF404040u) << x;
    }
    for (int x = 0; x <= last; x++) {
        ASSERT_EQ(c.at(x, 336), 0x00000000u) << x;
        ASSERT_EQ(c.at(x, 354), 0x00000000u) << x;
        ASSERT_EQ(c.at(x, SCR_Height - 1), pic::Untouched) << x;
    }
    EXPECT_EQ(c.at(300, 345), 0xFF607080u);
    EXPECT_EQ(c.at(300, 250), 0xFF000000u);
}

} // namespace
