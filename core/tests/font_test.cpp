// The scene's own digits and letters in the font table.
#include "core/gfx.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int LastRow(int code) {
    int last = -1;
    for (int j = 0; j < 16; j++) {
        if (Font8x16[16 * code + j] != 0) {
            last = j;
        }
    }
    return last;
}

TEST(Font, OwnDesignIsShorterThanTheVgaGlyphs) {
    std::string chars;
    for (char c = '0'; c <= '9'; c++)
        chars += c;
    for (char c = 'A'; c <= 'Z'; c++)
        chars += c;
    for (char c = 'a'; c <= 'z'; c++)
        chars += c;
    for (unsigned char c : chars) {
        for (int j : {0, 1, 2, 15}) {
            EXPECT_EQ(Font8x16[16 * c + j], 0) << c << " row " << j;
        }
        int last = LastRow(c);
        int want = 11;
        if (c == 'Q')
            want = 12;
        if (c == 'p' || c == 'q')
            want = 13;
        if (c == 'g' || c == 'j' || c == 'y')
            want = 14;
        EXPECT_EQ(last, want) << c;
    }
    for (int j = 0; j < 16; j++) {
        EXPECT_EQ(Font8x16[j], 0x20) << j; // code 0: a line in the third column
    }
}

} // namespace
