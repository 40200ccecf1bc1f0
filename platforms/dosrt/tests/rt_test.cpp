// The DOS runtime against the host's C library: the sine to one unit in the last place, the
// formatted prints the scene and the host use, the never-seeded generator, and the heap.
#include "platforms/dosrt/rt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

double UlpsApart(double a, double b) {
    if (a == b) {
        return 0;
    }
    double ulp = std::nextafter(std::fabs(b), INFINITY) - std::fabs(b);
    return std::fabs(a - b) / ulp;
}

TEST(DosRtSin, WithinOneUlpOfTheCLibraryOverTheScopesRangeAndBeyond) {
    std::mt19937_64 gen(5);
    // The scopes' phases stay far below 1e6; 1e12 shows the reduction still holds there.
    for (double limit : {1.0, 4.0, 100.0, 1e6, 1e12}) {
        std::uniform_real_distribution<double> dist(-limit, limit);
        double worst = 0;
        for (int i = 0; i < 200000; i++) {
            double x = dist(gen);
            worst = std::max(worst, UlpsApart(DOSRT_Sin(x), std::sin(x)));
        }
        EXPECT_LE(worst, 1.0) << "range " << limit;
    }
}

TEST(DosRtSin, ArgumentsNextToMultiplesOfHalfPi) {
    // Where the reduction cancels most: the result is tiny and must still be right.
    for (int k = 1; k < 200000; k += 7) {
        double x = k * 1.5707963267948966;
        for (double y : {std::nextafter(x, 0.0), x, std::nextafter(x, 1e300)}) {
            EXPECT_LE(UlpsApart(DOSRT_Sin(y), std::sin(y)), 1.0) << y;
        }
    }
}

TEST(DosRtSin, SpecialValues) {
    EXPECT_EQ(DOSRT_Sin(0.0), 0.0);
    EXPECT_TRUE(std::signbit(DOSRT_Sin(-0.0)));
    EXPECT_EQ(DOSRT_Sin(1e-300), 1e-300);
    EXPECT_TRUE(std::isnan(DOSRT_Sin(INFINITY)));
    EXPECT_TRUE(std::isnan(DOSRT_Sin(-INFINITY)));
    EXPECT_TRUE(std::isnan(DOSRT_Sin(NAN)));
}

struct FormatCase {
    const char* format;
    long long value;
};

TEST(DosRtFormat, IntegersAsTheCLibraryPrintsThem) {
    const FormatCase cases[] = {
        {"%02x", 0},     {"%02x", 0x3f},       {"%02x", 0x1ff},
        {"%1d", 3},      {"%1d", 0},           {"%d", -2147483647 - 1},
        {"%5d", -42},    {"%-5d|", 42},        {"%05d", -42},
        {"%+d", 7},      {"% d", 7},           {"%X", 0xbeef},
        {"%.3d", 5},     {"%u", 4000000000LL}, {"%x", 0},
        {"%8.3x", 0x1f}, {"%.0d", 0},          {"%%%d", 1},
    };
    for (const FormatCase& c : cases) {
        char ours[64], theirs[64];
        int n = DOSRT_Format(ours, sizeof ours, c.format, (int)c.value);
        int m = std::snprintf(theirs, sizeof theirs, c.format, (int)c.value);
        EXPECT_STREQ(ours, theirs) << c.format;
        EXPECT_EQ(n, m) << c.format;
    }
}

TEST(DosRtFormat, TheSceneLabelsStringsAndTruncation) {
    char buf[16];
    EXPECT_EQ(DOSRT_Format(buf, sizeof buf, "%02x-%02x", 8, 16), 5);
    EXPECT_STREQ(buf, "08-10");
    EXPECT_EQ(DOSRT_Format(buf, sizeof buf, "[%-4s|%3s|%.2s]", "ab", "c", "xyz"), 13);
    EXPECT_STREQ(buf, "[ab  |  c|xy]");
    EXPECT_EQ(DOSRT_Format(buf, sizeof buf, "%c%c", 'o', 'k'), 2);
    EXPECT_STREQ(buf, "ok");
    // snprintf's contract: the full length is returned, the text is cut and terminated.
    char small[4];
    EXPECT_EQ(DOSRT_Format(small, sizeof small, "%02x-%02x", 0xab, 0xcd), 5);
    EXPECT_STREQ(small, "ab-");
    EXPECT_EQ(DOSRT_Format(nullptr, 0, "%d", 12345), 5);
    // A conversion the runtime does not know is copied as it stands.
    EXPECT_EQ(DOSRT_Format(buf, sizeof buf, "%q%d", 1), 3);
    EXPECT_STREQ(buf, "%q1");
}

TEST(DosRtRand, ThePortableGeneratorNeverSeeded) {
    DOSRT_SeedRand(1);
    uint32_t next = 1;
    for (int i = 0; i < 1000; i++) {
        next = next * 1103515245u + 12345u;
        ASSERT_EQ(DOSRT_Rand(), (int)((next / 65536u) % 32768u)) << i;
    }
    DOSRT_SeedRand(1);
    EXPECT_EQ(DOSRT_Rand(), 16838); // the C standard's example generator, first value
}

TEST(DosRtStrings, CopyConcatenateLengthAndMemory) {
    char row[32];
    DOSRT_StrCpy(row, "...");
    DOSRT_StrCat(row, " C-");
    DOSRT_StrCat(row, "4");
    EXPECT_STREQ(row, "... C-4");
    EXPECT_EQ(DOSRT_StrLen(row), 7u);
    EXPECT_EQ(DOSRT_StrLen(""), 0u);
    unsigned char a[37], b[37];
    for (size_t off = 0; off < 4; off++) {
        DOSRT_MemSet(a, 0x5a, sizeof a);
        DOSRT_MemSet(a + off, 0xc3, 29);
        for (size_t i = 0; i < sizeof a; i++) {
            EXPECT_EQ(a[i], i >= off && i < off + 29 ? 0xc3 : 0x5a) << off << " " << i;
        }
        DOSRT_MemCpy(b, a, sizeof a);
        EXPECT_EQ(DOSRT_MemCmp(a, b, sizeof a), 0);
    }
    char s[] = "abcdefgh";
    DOSRT_MemMove(s + 2, s, 5);
    EXPECT_STREQ(s, "ababcdeh");
}

TEST(DosRtHeap, AlignedBlocksReuseAndExhaustion) {
    alignas(16) static unsigned char arena[4096];
    DOSRT_HeapInit((uintptr_t)arena + 3, (uintptr_t)arena + sizeof arena);
    void* a = DOSRT_Malloc(100);
    void* b = DOSRT_Malloc(1);
    void* z = DOSRT_Malloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ((uintptr_t)a % 16, 0u);
    EXPECT_EQ((uintptr_t)b % 16, 0u);
    EXPECT_GE((uintptr_t)b, (uintptr_t)a + 100);
    DOSRT_Free(a);
    EXPECT_EQ(DOSRT_Malloc(64), a); // first fit reuses the freed block
    size_t left = DOSRT_HeapLeft();
    DOSRT_Free(z); // the last block goes back to the bump region
    EXPECT_GT(DOSRT_HeapLeft(), left);
    EXPECT_EQ(DOSRT_Malloc(sizeof arena), nullptr);
    EXPECT_EQ(DOSRT_Malloc((size_t)-1), nullptr);
    std::vector<void*> blocks;
    while (void* p = DOSRT_Malloc(200)) {
        blocks.push_back(p);
    }
    EXPECT_GE(blocks.size(), 10u);
    EXPECT_LE((uintptr_t)blocks.back() + 200, (uintptr_t)arena + sizeof arena);
    DOSRT_Free(nullptr);
}

} // namespace
