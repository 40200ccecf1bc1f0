// The pattern's random draws, with the generator replaced by a script: this
// binary defines rand itself, so the scene linked into it draws from the script.
#include "core/gfx.h"
#include "scene/parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> Script;
size_t Draws = 0;

} // namespace

extern "C" int rand(void) {
    int v = Script.empty() ? 0 : Script[Draws % Script.size()];
    Draws++;
    return v;
}

namespace {

std::string Regenerate(const std::vector<int>& script) {
    static bool ready = KVX_Init() != 0;
    EXPECT_TRUE(ready);
    Script = script;
    Draws = 0;
    KVX_UpdatePattern(0.0f);
    return PatternRows[0];
}

const std::string Empty = "... .. 00";

std::string Repeat(const std::string& cell, int n) {
    std::string s;
    while (n-- > 0) {
        s += cell;
    }
    return s;
}

TEST(PatternDraws, EmptyChannelsDrawOnceNotesTwice) {
    struct Case {
        std::vector<int> script;
        size_t draws;
        std::string cell;
    } cases[] = {
        {{31}, 448, Empty},       // never a note: one draw a channel
        {{12}, 448, Empty},       // 12 is the first value without a note
        {{44}, 448, Empty},       // only the low five bits count: 44 & 31 = 12
        {{0}, 896, "c.0 .. 00"},  // a note and an octave draw every channel
        {{43}, 896, "b.3 .. 00"}, // 43 & 31 = 11; octave 43 % 4 = 3
        {{32 + 3, 6}, 896, "d#2 .. 00"},
    };
    for (const Case& k : cases) {
        std::string row0 = Regenerate(k.script);
        EXPECT_EQ(Draws, k.draws) << k.cell;
        EXPECT_EQ(row0, Empty + Repeat(k.cell, 7));
        EXPECT_EQ(std::string(PatternRows[63]), row0);
    }
}

TEST(PatternDraws, DrawsComeRowByRowChannelByChannel) {
    // Channel 0: note g (7) octave 1; channel 1: empty; channel 2: a# (10) octave 0; the rest
    // empty.
    std::string row0 = Regenerate({7, 1, 20, 10, 4, 31, 31, 31, 31});
    EXPECT_EQ(row0, Empty + "g.1 .. 00" + Empty + "a#0 .. 00" + Repeat(Empty, 4));
    // 64 rows of 9 draws.
    EXPECT_EQ(Draws, 64u * 9);
}

// The programs' generators from their start state: the values their C runtimes return
// unseeded, each again after a reset in the middle of the sequence.
TEST(DrawSources, TheProgramsGeneratorsFromTheirStart) {
    struct Case {
        int (*draw)(void);
        void (*reset)(void);
        std::vector<int> first;
    } cases[] = {
        {KVX_WinRand, KVX_ResetWinRand, {41, 18467, 6334, 26500, 19169}},
        {KVX_DosRand, KVX_ResetDosRand, {16838, 5758, 10113, 17515, 31051}},
    };
    for (const Case& k : cases) {
        k.reset();
        for (int round = 0; round < 2; round++) {
            std::vector<int> got;
            for (size_t i = 0; i < k.first.size(); i++) {
                got.push_back(k.draw());
            }
            EXPECT_EQ(got, k.first) << "round " << round;
            k.reset();
        }
    }
}

// The rows draw from the source set, and from rand again once it is cleared; a host's
// generator starts afresh each time it is chosen.
TEST(DrawSources, TheRowsDrawFromTheSourceSet) {
    Regenerate({31});
    struct Case {
        int host;
        std::string cell0; // channel 1 from the first two draws
    } cases[] = {
        {KVX_SCOPES_WIN, "a.3 .. 00"}, // 41 & 31 = 9, 18467 % 4 = 3
        {KVX_SCOPES_DOS, "f#2 .. 00"}, // 16838 & 31 = 6, 5758 % 4 = 2
    };
    for (const Case& k : cases) {
        for (int twice = 0; twice < 2; twice++) {
            KVX_UseHost(k.host);
            Draws = 0;
            KVX_UpdatePattern(0.0f);
            EXPECT_EQ(Draws, 0u);
            EXPECT_EQ(std::string(PatternRows[0]).substr(9, 9), k.cell0) << k.host;
        }
        EXPECT_EQ(KVX_ScopeVariant(), k.host);
    }
    KVX_SetGenerator(nullptr); // the C library's rand again: the script
    EXPECT_EQ(Regenerate({0}), Empty + Repeat("c.0 .. 00", 7));
    EXPECT_EQ(Draws, 896u);
}

std::vector<std::string> Rows() {
    return std::vector<std::string>(PatternRows, PatternRows + KVX_PatternCount);
}

// The scene set up afresh with the Windows program's generator at its start.
void Fresh() {
    KVX_Release();
    KVX_UseHost(KVX_SCOPES_WIN);
    ASSERT_EQ(KVX_Init(), 1);
}

// A warmed-up frame at t holds the rows of a program that rendered every frame k / fps
// (single precision, as trackshot's runs form them) since 0 up to t; cold, the rows of a
// program whose first frame came at t.
TEST(WarmUp, RowsOfAProgramRunningSince0) {
    std::vector<uint32_t> canvas(size_t(SCR_Width) * SCR_Height, 0);
    struct Case {
        int frame;
        double fps;
    } cases[] = {
        {96, 30},  // 3.2 s: past six rebuilds at 30 fps (0, 1/30, ... 0.0967)
        {70, 10},  // 7.0 s: the second cycle's one rebuild at 6.4
        {64, 10},  // 6.4 s itself: the still's own frame is the second cycle's rebuild
        {387, 60}, // 6.45 s: inside the second cycle's first tenth
        {3, 60},   // 0.05 s: inside the first
        {20, 1},   // 20 s: at 1 fps no frame falls in the cycles at 6.4 and 12.8
        {0, 60},
    };
    for (const Case& c : cases) {
        Fresh();
        for (int k = 0; k <= c.frame; k++) {
            KVX_Render(canvas.data(), float(k / c.fps));
        }
        std::vector<std::string> program = Rows();
        const float t = float(c.frame / c.fps);
        Fresh();
        KVX_WarmUp(t, c.fps);
        KVX_Render(canvas.data(), t);
        EXPECT_EQ(Rows(), program) << "frame " << c.frame << " at " << c.fps << " fps";
    }
    // Two rates give different rows at the same time; cold, the rows stay empty.
    Fresh();
    KVX_WarmUp(3.2f, 60);
    std::vector<std::string> at60 = Rows();
    Fresh();
    KVX_WarmUp(3.2f, 30);
    EXPECT_NE(Rows(), at60);
    Fresh();
    KVX_Render(canvas.data(), 3.2f);
    EXPECT_EQ(Rows(), std::vector<std::string>(KVX_PatternCount, ""));
    KVX_Release();
}

} // namespace
