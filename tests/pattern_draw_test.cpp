// The pattern's random draws, with the generator replaced by a script: this
// binary defines rand itself, so the scene linked into it draws from the script.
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

} // namespace
