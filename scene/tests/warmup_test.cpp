// The warm-up's jump against the replay it stands for, and the orbit tables against the
// generators they were made from.
#include "scene/parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Host {
    int host;
    const KVX_Orbit* orbit;
    KVX_Generator generator;
    const char* name;
};
const Host Hosts[] = {
    {KVX_SCOPES_WIN, &KVX_WinOrbit, KVX_WinRand, "win"},
    {KVX_SCOPES_DOS, &KVX_DosOrbit, KVX_DosRand, "dos"},
};

// Draws counted on their way from the host's generator to the scene; the scene sees a source
// that is not a generator at its start, so it replays.
KVX_Generator Counted;
uint64_t Draws;
int CountingDraw() {
    Draws++;
    return Counted();
}

void Fresh(const Host& h) {
    KVX_Release();
    KVX_UseHost(h.host);
    ASSERT_EQ(KVX_Init(), 1);
}

std::vector<std::string> Rows() {
    return std::vector<std::string>(PatternRows, PatternRows + KVX_PatternCount);
}

// The draws of one rebuild, read back from its rows: one a channel, and one more a note.
uint64_t DrawsOf(const std::vector<std::string>& rows) {
    uint64_t draws = 0;
    for (const std::string& row : rows) {
        for (int ch = 1; ch <= 7; ch++) {
            draws += row[9 * ch] == '.' ? 1 : 2;
        }
    }
    return draws;
}

struct Outcome {
    std::vector<std::string> rows;
    uint64_t draws;        // since the start
    std::vector<int> next; // the generator's next draws
};

Outcome Next(const Host& h, std::vector<std::string> rows, uint64_t draws) {
    Outcome o{std::move(rows), draws, {}};
    for (int i = 0; i < 1000; i++) {
        o.next.push_back(h.generator());
    }
    return o;
}

Outcome Replayed(const Host& h, float t, double fps) {
    Fresh(h);
    Counted = h.generator;
    Draws = 0;
    KVX_SetGenerator(CountingDraw);
    KVX_WarmUp(t, fps);
    KVX_SetGenerator(h.generator);
    return Next(h, Rows(), Draws);
}

Outcome Jumped(const Host& h, float t, double fps) {
    Fresh(h);
    KVX_WarmUp(t, fps);
    double before = 0;
    const double rebuilds = KVX_Rebuilds(t, fps);
    KVX_OrbitState(h.host, rebuilds - 1, &before);
    return Next(h, Rows(), uint64_t(before) + DrawsOf(Rows()));
}

// The rebuilds the replay makes, counted its way: a cycle of the view at a time, the first
// frame on its line by bisection, then frame by frame.
double ReplayedRebuilds(float seconds, double fps) {
    auto time = [fps](double k) { return float(k / fps); };
    auto line = [](float t) { return int32_t(10.0 * double(t)); };
    const double end = double(seconds) * fps + 2;
    double k = 0, count = 0;
    for (int32_t start = 0; start <= line(seconds); start += 64) {
        if (line(time(k)) < start) {
            for (double step = 1099511627776.0; step >= 1; step /= 2) {
                if (k + step < end && line(time(k + step)) < start) {
                    k += step;
                }
            }
            k++;
        }
        for (; time(k) < seconds && line(time(k)) == start; k++) {
            count++;
        }
    }
    return count;
}

// Rows, draw count and the next 1,000 draws as the replay leaves them, for both programs,
// at rates whole, rational (29.97, 30000 / 1001 given as its double) and neither, at times
// where the replay is quick: inside and outside a rebuild window, at a rebuild frame, up to
// 1e6 s. (Past a lap of the orbit, 381,299 rebuilds for DOS, the replay takes too long here:
// TheTablesAreTheGeneratorsOrbits holds the laps.)
TEST(WarmUp, TheJumpLeavesWhatTheReplayLeaves) {
    struct Case {
        double fps;
        float seconds;
    } cases[] = {
        {60, 0.05f},      {60, 6.4f},
        {60, 6.45f},      {60, 3.2f},
        {60, 1000.0f},    {60, 10000.3f},
        {29.97, 6.4f},    {29.97, 4321.05f},
        {144, 5000.0f},   {1000, 640.05f},
        {1000, 1000.05f}, {30000.0 / 1001, 20000.0f},
        {7.3, 65536.5f},  {std::sqrt(2.0) * 40, 12345.6f},
        {1, 1000000.0f},
    };
    for (const Host& h : Hosts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(h.name) + " at " + std::to_string(c.fps) + " fps, " +
                         std::to_string(c.seconds) + " s");
            Outcome replayed = Replayed(h, c.seconds, c.fps);
            Outcome jumped = Jumped(h, c.seconds, c.fps);
            EXPECT_EQ(jumped.rows, replayed.rows);
            EXPECT_EQ(jumped.draws, replayed.draws);
            EXPECT_EQ(jumped.next, replayed.next);
        }
    }
    KVX_Release();
}

// At the largest time the jump takes no longer than a still: the rows of the last rebuild,
// and the generator where that rebuild left it.
TEST(WarmUp, TheJumpReachesTheLargestTime) {
    struct Case {
        const Host& h;
        double fps;
    } cases[] = {{Hosts[0], 60}, {Hosts[1], 60}, {Hosts[0], 29.97}, {Hosts[1], 1000}};
    for (const Case& c : cases) {
        Fresh(c.h);
        KVX_WarmUp(1e8f, c.fps);
        const double rebuilds = KVX_Rebuilds(1e8f, c.fps);
        double draws = 0;
        EXPECT_EQ(KVX_GeneratorState(c.h.host), KVX_OrbitState(c.h.host, rebuilds, &draws));
        std::vector<std::string> jumped = Rows();
        KVX_SetGeneratorState(c.h.host, KVX_OrbitState(c.h.host, rebuilds - 1, &draws));
        KVX_RebuildPattern();
        EXPECT_EQ(Rows(), jumped) << c.h.name << " at " << c.fps << " fps";
    }
    KVX_Release();
}

// The count of rebuilds, periods and all, against the replay's count, at times up to 1e6
// (the frame times' binades up to 2^19, where one period of 32 s spans 5 cycles) and at
// the edges of binades.
TEST(WarmUp, TheCountIsTheReplays) {
    const double rates[] = {
        60, 29.97, 144, 1000, 30000.0 / 1001, 24000.0 / 1001, 12.5, 0.5, std::sqrt(2.0) * 40};
    const float times[] = {0.0001f,    31.99f,    64.05f,    4096.03f,  65536.0f,
                           131072.02f, 262144.1f, 999999.9f, 1000000.0f};
    for (double fps : rates) {
        for (float t : times) {
            EXPECT_EQ(KVX_Rebuilds(t, fps), ReplayedRebuilds(t, fps)) << fps << " fps at " << t;
        }
    }
    EXPECT_EQ(KVX_Rebuilds(0.0f, 60), 0);
    EXPECT_EQ(KVX_Rebuilds(1.0f, 0), 0);
}

// One program rebuild from the state the generator is set to, counting its draws.
uint64_t Rebuild(const Host& h, uint32_t* state, int times) {
    KVX_SetGeneratorState(h.host, *state);
    Counted = h.generator;
    Draws = 0;
    KVX_SetGenerator(CountingDraw);
    for (int i = 0; i < times; i++) {
        KVX_RebuildPattern();
    }
    KVX_SetGenerator(h.generator);
    *state = KVX_GeneratorState(h.host);
    return Draws;
}

uint32_t Low21(uint32_t state) {
    return state & 0x1FFFFF;
}

// Each table as the generator makes it: the first entries and a sample of the rest by
// rebuilding the rows for real from one entry's state to the next; the cycle closes on
// itself after `cycle` rebuilds and not after any of its whole fractions; the start state
// lies outside it.
TEST(Orbit, TheTablesAreTheGeneratorsOrbits) {
    for (const Host& h : Hosts) {
        SCOPED_TRACE(h.name);
        Fresh(h);
        const KVX_Orbit& o = *h.orbit;
        ASSERT_GT(o.count, 8);
        EXPECT_EQ(o.count, (o.cycle + KVX_OrbitStride - 1) / KVX_OrbitStride);
        uint32_t state = 1;
        uint64_t draws = Rebuild(h, &state, o.tail);
        EXPECT_EQ(draws, o.draws[0]);
        for (int m = 1; m < 8; m++) {
            draws += Rebuild(h, &state, KVX_OrbitStride);
            EXPECT_EQ(draws, o.draws[m]) << m;
        }
        for (int m = 9; m < o.count; m += o.count / 7) {
            double before = 0, after = 0;
            uint32_t at =
                KVX_OrbitState(h.host, o.tail + double(KVX_OrbitStride) * (m - 1), &before);
            uint64_t made = Rebuild(h, &at, KVX_OrbitStride);
            EXPECT_EQ(made, uint64_t(o.draws[m] - o.draws[m - 1])) << m;
            EXPECT_EQ(at, KVX_OrbitState(h.host, o.tail + double(KVX_OrbitStride) * m, &after));
            EXPECT_EQ(uint64_t(after - before), made);
        }
        // The last entry on to the cycle's end comes back to its start.
        double d = 0;
        uint32_t last =
            KVX_OrbitState(h.host, o.tail + double(KVX_OrbitStride) * (o.count - 1), &d);
        uint32_t start = KVX_OrbitState(h.host, o.tail, &d);
        uint64_t lap = Rebuild(h, &last, o.cycle - KVX_OrbitStride * (o.count - 1));
        EXPECT_EQ(Low21(last), Low21(start));
        EXPECT_EQ(uint32_t(o.draws[o.count - 1] - o.draws[0] + lap), o.cycleDraws);
        // The least period: no whole fraction cycle / f closes it.
        for (int32_t f = 2; f <= o.cycle; f++) {
            if (o.cycle % f == 0) {
                EXPECT_NE(Low21(KVX_OrbitState(h.host, o.tail + o.cycle / f, &d)), Low21(start))
                    << f;
            }
        }
        // Laps on: a few rebuilds from a state one or two laps on lead where the program's do.
        for (double lap : {1.0, 2.0, 1000.0}) {
            double j = o.tail + lap * o.cycle + 5000, from = 0, to = 0;
            uint32_t s = KVX_OrbitState(h.host, j - 3, &from);
            uint64_t made = Rebuild(h, &s, 3);
            EXPECT_EQ(s, KVX_OrbitState(h.host, j, &to)) << lap;
            EXPECT_EQ(to - from, double(made));
            double base = 0;
            KVX_OrbitState(h.host, j - lap * o.cycle, &base);
            EXPECT_EQ(to, base + lap * double(o.cycleDraws));
        }
        // The tail: the state before the cycle's start is not the one the cycle ends on.
        uint32_t before = KVX_OrbitState(h.host, o.tail - 1, &d);
        uint32_t end = KVX_OrbitState(h.host, o.tail + o.cycle - 1, &d);
        EXPECT_NE(Low21(before), Low21(end));
    }
    KVX_Release();
}

} // namespace
