// The whole program on the simulated PC: its start, its time base, its keys and its end.
#include "dos/timer.h"
#include "dos/vesa.h"
#include "dos/trackdos.h"
#include "platforms/dossim/program.h"
#include "platforms/dossim/sim.h"
#include "dos/tests/fixture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdlib>

namespace {

SIM_Adapter Named(const char* name) {
    SIM_Adapter a;
    EXPECT_TRUE(SIM_NamedAdapter(name, &a));
    return a;
}

double CallTime(const char* name, int nth = 0) {
    for (const SIM_Call& c : SIM.calls) {
        if (c.name == name && nth-- == 0) {
            return c.seconds;
        }
    }
    return -1;
}

// The end every run that got the display must reach.
void ExpectCleanEnd() {
    EXPECT_TRUE(SIM.exited) << SIM.abort;
    EXPECT_EQ(SIM.displayMode, 0x03);
    EXPECT_TRUE(SIM_VectorIsOriginal(0x1C));
    EXPECT_TRUE(SIM_VectorIsOriginal(0x23));
    EXPECT_EQ(SIM_StrayWrites(), "");
}

// --- The picture -----------------------------------------------------------------------------

class Picture : public testing::TestWithParam<const char*> {};

TEST_P(Picture, ScreenShowsExactlyTheScenesFrames) {
    // The first frame (SceneTime 0) is one where the DOS program's double-precision
    // oscilloscopes differ from the Windows program's; the last one comes after the pattern
    // rows were built.
    std::vector<uint32_t> first;
    SIM.onPass = [&](double) {
        int w, h;
        if (SIM.frames.size() == 1 && first.empty()) {
            first = SIM_Screen(&w, &h);
        }
    };
    int status = RunProgram(ConfigWith(Named(GetParam()), 0.7));
    SIM.onPass = nullptr;
    ASSERT_EQ(status, 0);
    ExpectCleanEnd();
    ASSERT_GT(SIM.frames.size(), 10u);
    EXPECT_GE(SIM.frames.back(), 0.6f);
    EXPECT_EQ(ComparePictures(std::string("first-") + GetParam(), first, ExpectedLastFrame({0.0f}),
                              640, 480),
              "");
    EXPECT_EQ(ComparePictures(std::string("last-") + GetParam(), SIM.lastPicture,
                              ExpectedLastFrame(SIM.frames), 640, 480),
              "");
}

INSTANTIATE_TEST_SUITE_P(Adapters, Picture, testing::Values("32", "32pad", "24", "24pad"));

// After every present the screen equals the canvas, rows left alone because they had not
// changed included: checked at the top of each pass, when the last frame has gone out. The
// first frames go out whole, most later ones as the oscilloscopes' rows alone, and at 24 bits
// per pixel (the real heap having room for the shadow) as the spans of them that differ.
TEST_P(Picture, ScreenEqualsTheCanvasAfterEveryPresent) {
    size_t checked = 0, whole = 0, some = 0, spans = 0;
    std::string firstDifference;
    SIM.onPass = [&](double) {
        int w, h;
        std::vector<uint32_t> screen = SIM_Screen(&w, &h);
        if (SIM_LastCanvas == nullptr || screen.empty() || !firstDifference.empty()) {
            return;
        }
        (VESA_RowsPresented == 480 ? whole : some)++;
        spans += VESA_PixelsWritten < VESA_RowsPresented * 640;
        std::vector<uint32_t> canvas(SIM_LastCanvas, SIM_LastCanvas + 640 * 480);
        for (uint32_t& p : canvas) {
            p &= 0x00FFFFFF; // the screen has no alpha byte
        }
        checked++;
        if (screen != canvas) {
            firstDifference = ComparePictures(std::string("present-") + GetParam() + "-frame-" +
                                                  std::to_string(SIM.frames.size()),
                                              screen, canvas, w, h);
        }
    };
    int status = RunProgram(ConfigWith(Named(GetParam()), 0.7));
    SIM.onPass = nullptr;
    ASSERT_EQ(status, 0);
    EXPECT_EQ(firstDifference, "");
    EXPECT_GT(checked, 10u);
    EXPECT_EQ(checked, SIM.frames.size());
    EXPECT_GE(whole, 1u);
    EXPECT_GT(some, checked / 2);
    if (std::string(GetParam()).compare(0, 2, "24") == 0) {
        EXPECT_GT(spans, checked / 2);
    } else {
        EXPECT_EQ(spans, 0u);
    }
}

// --- The timer -------------------------------------------------------------------------------

TEST(Timer, RunsAt200HzWhileTheProgramRunsAndIsPutBack) {
    ASSERT_EQ(RunProgram(ConfigWith(Named("32"), 1.0)), 0);
    ExpectCleanEnd();
    EXPECT_EQ(SIM.controlBytes, (std::vector<uint8_t>{0x36, 0x36}));
    EXPECT_EQ(SIM.divisors, (std::vector<uint16_t>{0x174D, 0xFFFF}));
    // Every tick between hooking and unhooking reached the handler, which sent one EOI each.
    double hooked = CallTime("DOS 25h", 1), unhooked = CallTime("DOS 25h", 2);
    double expected = (unhooked - hooked) * 1193182.0 / 5965.0;
    EXPECT_NEAR((double)SIM.handlerCalls, expected, 1.5);
    EXPECT_EQ(TIMER_Ticks, SIM.handlerCalls);
    EXPECT_EQ(SIM.eois, SIM.handlerCalls);
    EXPECT_EQ(SIM.eoisInHandler, SIM.handlerCalls);
}

TEST(Timer, SceneTimeAdvancesInStepsOf200thsFromZero) {
    ASSERT_EQ(RunProgram(ConfigWith(Named("32"), 1.0)), 0);
    ASSERT_GT(SIM.frames.size(), 20u);
    EXPECT_EQ(SIM.frames.front(), 0.0f);
    for (size_t i = 0; i < SIM.frames.size(); i++) {
        float t = SIM.frames[i];
        double steps = std::round((double)t * 200.0);
        EXPECT_EQ(t, (float)(steps / 200.0)) << "frame " << i;
        if (i > 0) {
            EXPECT_GE(t, SIM.frames[i - 1]) << "frame " << i;
        }
    }
    EXPECT_NEAR(SIM.frames.back(), 1.0, 0.05);
}

TEST(Timer, TickCountWrappingPast2To32DoesNotDisturbSceneTime) {
    SIM_Config config = ConfigWith(Named("32"), 1.0);
    config.startTicks = 0xFFFFFFFFu - 40;
    ASSERT_EQ(RunProgram(config), 0);
    EXPECT_LT(TIMER_Ticks, 1000u); // it did wrap
    for (size_t i = 1; i < SIM.frames.size(); i++) {
        EXPECT_GE(SIM.frames[i], SIM.frames[i - 1]);
        EXPECT_LT(SIM.frames[i] - SIM.frames[i - 1], 0.05f);
    }
    EXPECT_NEAR(SIM.frames.back(), 1.0, 0.05);
}

// --- The probes built from the loop ---------------------------------------------------------

TEST(Probes, TheLoopCountsWhatItShowsAndTakesAStoppedClock) {
    // trackbench.exe reports these two numbers of a whole run.
    ASSERT_EQ(RunProgram(ConfigWith(Named("32"), 1.0)), 0);
    EXPECT_EQ(DOS_Frames, SIM.frames.size());
    uint32_t lastFrame = (uint32_t)std::lround(SIM.frames.back() * 200.0);
    EXPECT_GE(DOS_LoopTicks, lastFrame);
    EXPECT_LE(DOS_LoopTicks, lastFrame + 5) << "a pass paints and copies in about four ticks";

    // trackstill.exe stops the clock: every frame, and the screen at the end, is the scene at
    // that moment.
    SIM_Reset(ConfigWith(Named("24pad"), 0.5));
    std::srand(1);
    ASSERT_EQ(SIM_RunProgram([] {
                  DOS_Clock = [](uint32_t) { return 7.3f; };
                  return DOS_Main(0, nullptr);
              }),
              0);
    ExpectCleanEnd();
    ASSERT_GT(SIM.frames.size(), 5u);
    EXPECT_EQ(SIM.frames, std::vector<float>(SIM.frames.size(), 7.3f));
    EXPECT_EQ(ComparePictures("still", SIM.lastPicture, ExpectedLastFrame({7.3f}), 640, 480), "");
}

// The BIOS counted ~11 times too fast while the timer ran at 200 Hz; the end sets it again
// from the real-time clock.
struct ClockCase {
    const char* name;
    uint32_t rtcStart;
    double keyAt;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeOfDay : public testing::TestWithParam<ClockCase> {};

TEST_P(TimeOfDay, IsSetFromTheRealTimeClockAtTheEnd) {
    SIM_Config config = ConfigWith(Named("32"), GetParam().keyAt);
    config.rtcSeconds = GetParam().rtcStart;
    uint32_t fastCount = 0;
    SIM.onPass = [&](double) { fastCount = SIM_BiosTicks(); };
    ASSERT_EQ(RunProgram(config), 0);
    SIM.onPass = nullptr;
    uint32_t s = SIM_RtcSeconds();
    uint32_t right = (uint32_t)((uint64_t)s * 1193180 / 65536);
    uint32_t rightAtStart = (uint32_t)((uint64_t)GetParam().rtcStart * 1193180 / 65536);
    uint64_t advanced = ((uint64_t)fastCount + 0x1800B0 - rightAtStart) % 0x1800B0;
    EXPECT_GT(advanced, (uint64_t)(GetParam().keyAt * 150)); // 18.2 a second would be ~55
    EXPECT_NEAR((double)SIM_BiosTicks(), (double)right, 1.0);
    EXPECT_EQ(SIM_Memory(0x470)[0], 0); // no false midnight
}

INSTANTIATE_TEST_SUITE_P(Clocks, TimeOfDay,
                         testing::Values(ClockCase{"noon", 12 * 3600, 3.0},
                                         // the fast count passes midnight
                                         ClockCase{"beforeMidnight", 86400 - 4, 3.0}),
                         [](const testing::TestParamInfo<ClockCase>& info) {
                             return info.param.name;
                         }); // the fast count passes midnight

// --- Keys ------------------------------------------------------------------------------------

TEST(Keys, KeyBeforeTheFirstFrameEndsAfterTheBlackFrame) {
    ASSERT_EQ(RunProgram(ConfigWith(Named("32"), 0.0)), 0);
    ExpectCleanEnd();
    EXPECT_TRUE(SIM.frames.empty());
    EXPECT_EQ(SIM.divisors, (std::vector<uint16_t>{0x174D, 0xFFFF}));
    ASSERT_EQ(SIM.lastPicture.size(), 640u * 480);
    for (uint32_t p : SIM.lastPicture) {
        ASSERT_EQ(p, 0u);
    }
    EXPECT_TRUE(SIM.typeAhead.empty());
    EXPECT_EQ(SIM.output, "");
}

struct KeyCase {
    const char* name;
    SIM_KeyKind kind;
    uint8_t code;
    const char* echo; // what DOS itself writes
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class EndingKey : public testing::TestWithParam<KeyCase> {};

TEST_P(EndingKey, EndsThroughTheNormalEndAndIsConsumedWhole) {
    const KeyCase& k = GetParam();
    ASSERT_EQ(RunProgram(ConfigWith(Named("32"), 0.3, k.kind, k.code)), 0);
    ExpectCleanEnd();
    EXPECT_EQ(SIM.divisors.back(), 0xFFFF);
    EXPECT_TRUE(SIM.typeAhead.empty());
    EXPECT_TRUE(SIM.pending.empty());
    EXPECT_EQ(SIM.output, k.echo);
    EXPECT_NEAR(SIM.frames.back(), 0.3, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Keys, EndingKey,
                         testing::Values(KeyCase{"space", SIM_KeyChar, ' ', ""},
                                         KeyCase{"zero", SIM_KeyChar, 0, ""},
                                         KeyCase{"f1", SIM_KeyExtended, 0x3B, ""},
                                         KeyCase{"up", SIM_KeyExtended, 0x48, ""},
                                         KeyCase{"ctrlC", SIM_KeyChar, 0x03, "^C\r\n"},
                                         KeyCase{"ctrlBreak", SIM_KeyBreak, 0, "^C\r\n"}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return info.param.name;
                         });

TEST(Keys, OnlyTheFirstKeyIsConsumed) {
    SIM_Config config = ConfigWith(Named("32"), 0.2);
    SIM_Key second;
    second.seconds = 0.2;
    second.code = 'b';
    config.keys.push_back(second);
    ASSERT_EQ(RunProgram(config), 0);
    EXPECT_EQ(SIM.typeAhead, (std::vector<uint8_t>{'b'}));
}

// --- Starts that fail ------------------------------------------------------------------------

struct StartCase {
    const char* name;
    const char* adapter;
    int failAllocation;
    const char* line;
    bool blackFrame; // the display was opened (and the text mode is back)
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedStart : public testing::TestWithParam<StartCase> {};

TEST_P(FailedStart, ExitsWithOneAndOneLineNamingTheCause) {
    const StartCase& c = GetParam();
    SIM_Config config = ConfigWith(Named(c.adapter), 0.2);
    config.failAllocation = c.failAllocation;
    EXPECT_EQ(RunProgram(config), 1);
    EXPECT_EQ(SIM.output, std::string(c.line) + "\r\n");
    ExpectCleanEnd();
    EXPECT_TRUE(SIM.divisors.empty()); // the timer was never touched
    EXPECT_TRUE(SIM.frames.empty());
    EXPECT_EQ(SIM.modeSets.size(), c.blackFrame ? 1u : 0u);
    EXPECT_EQ(SIM.lastPicture.empty(), !c.blackFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedStart,
    testing::Values(
        StartCase{"canvas", "32", 0, "trackdos: not enough memory for the canvas", false},
        StartCase{"scene", "32", 1, "trackdos: not enough memory for the scene", true},
        StartCase{"noMode", "16", -1, "trackdos: no 640 x 480 mode at 32 or 24 bits per pixel",
                  false},
        StartCase{"noVbe", "none", -1,
                  "trackdos: no VESA BIOS extensions (VBE function 4F00h failed)", false}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST(FailedStart, TheRealImagesHeapHoldsTheProgramAndLessIsReported) {
    // The simulated heap is as large as the real image's, counted as its runtime counts.
    ASSERT_EQ(RunProgram(ConfigWith(Named("32"), 0.2)), 0);
    const uint32_t peak = SIM.heapPeak;
    ASSERT_GT(peak, 640u * 480 * 4);
    struct {
        uint32_t heapBytes;
        const char* line;
    } const cases[] = {
        {640 * 480 * 4 + 15, "trackdos: not enough memory for the canvas"}, // its header
        {peak - 1, "trackdos: not enough memory for the scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heapBytes);
        SIM_Config config = ConfigWith(Named("32"), 0.2);
        config.heapBytes = c.heapBytes;
        EXPECT_EQ(RunProgram(config), 1);
        EXPECT_EQ(SIM.output, std::string(c.line) + "\r\n");
        ExpectCleanEnd();
    }
}

// The n-th "DOS 25h" of a normal run fails: 0 hooks 0x23, 1 hooks 0x1C.
struct HookCase {
    const char* name;
    const char* call;
    int nth;
    const char* line;
};

void PrintTo(const HookCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedHook : public testing::TestWithParam<HookCase> {};

TEST_P(FailedHook, LeavesTimerAndVectorsAlone) {
    SIM_Config config = ConfigWith(Named("32"), 0.2);
    ASSERT_EQ(RunProgram(config), 0);
    int seen = 0;
    for (size_t i = 0; i < SIM.calls.size() && config.failCall < 0; i++) {
        if (SIM.calls[i].name == GetParam().call && seen++ == GetParam().nth) {
            config.failCall = (int)i;
        }
    }
    ASSERT_GE(config.failCall, 0);
    EXPECT_EQ(RunProgram(config), 1);
    EXPECT_EQ(SIM.output, std::string(GetParam().line) + "\r\n");
    ExpectCleanEnd();
    EXPECT_TRUE(SIM.divisors.empty());
    EXPECT_TRUE(SIM.frames.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, FailedHook,
    testing::Values(
        HookCase{"getBreak", "DOS 35h", 0,
                 "trackdos: the Ctrl-C handler (interrupt 0x23) could not be installed"},
        HookCase{"setBreak", "DOS 25h", 0,
                 "trackdos: the Ctrl-C handler (interrupt 0x23) could not be installed"},
        HookCase{"getTimer", "DOS 35h", 1,
                 "trackdos: the timer interrupt 0x1C could not be hooked"},
        HookCase{"setTimer", "DOS 25h", 1,
                 "trackdos: the timer interrupt 0x1C could not be hooked"}),
    [](const testing::TestParamInfo<HookCase>& info) { return info.param.name; });

TEST(FailedEnd, VectorThatCannotBePutBackIsReported) {
    SIM_Config config = ConfigWith(Named("32"), 0.2);
    ASSERT_EQ(RunProgram(config), 0);
    int seen = 0;
    for (size_t i = 0; i < SIM.calls.size() && config.failCall < 0; i++) {
        if (SIM.calls[i].name == "DOS 25h" && seen++ == 2) {
            config.failCall = (int)i;
        }
    }
    EXPECT_EQ(RunProgram(config), 1);
    EXPECT_EQ(SIM.output, "trackdos: interrupt 0x1C could not be put back\r\n");
    EXPECT_EQ(SIM.divisors.back(), 0xFFFF);
    EXPECT_EQ(SIM.displayMode, 0x03);
}

// --- Every platform call failing once ------------------------------------------------------------

// A run whose platform calls are made to fail one at a time.
struct RunCase {
    const char* name;
    const char* adapter;
    KeyCase key;
    int failAllocation; // a failed start that prints its line
    int status;         // of the run without failures
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class FailingCall : public testing::TestWithParam<RunCase> {};

TEST_P(FailingCall, EachRunEndsAsDefined) {
    const KeyCase& key = GetParam().key;
    SIM_Config config = ConfigWith(Named(GetParam().adapter), 0.1, key.kind, key.code);
    config.failAllocation = GetParam().failAllocation;
    ASSERT_EQ(RunProgram(config), GetParam().status);
    const std::vector<SIM_Call> baseline = SIM.calls;
    ASSERT_GT(baseline.size(), 5u);
    for (size_t i = 0; i < baseline.size(); i++) {
        const std::string failed = baseline[i].name;
        SCOPED_TRACE("call " + std::to_string(i) + ": " + failed);
        config.failCall = (int)i;
        int status = RunProgram(config);
        ASSERT_TRUE(SIM.exited) << SIM.abort;
        EXPECT_EQ(SIM_StrayWrites(), "");
        if (status == 0) {
            EXPECT_EQ(SIM.output, key.echo);
        } else {
            ASSERT_EQ(status, 1);
            std::string line = SIM.output;
            const std::string echo = key.echo;
            if (line.compare(0, echo.size(), echo) == 0) {
                line.erase(0, echo.size());
            }
            if (failed != "DOS 02h") {
                EXPECT_EQ(line.rfind("trackdos: ", 0), 0u) << line;
                EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
            }
        }
        if (!SIM.divisors.empty()) {
            EXPECT_EQ(SIM.divisors.back(), 0xFFFF);
        }
        if (failed != "DOS 25h") {
            EXPECT_TRUE(SIM_VectorIsOriginal(0x1C));
            EXPECT_TRUE(SIM_VectorIsOriginal(0x23));
        } else if (!SIM_VectorIsOriginal(0x1C)) {
            EXPECT_EQ(status, 1); // a vector that could not be put back is reported
        }
        if (failed != "BIOS 10h/00h") {
            EXPECT_EQ(SIM.displayMode, 0x03);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailingCall,
    testing::Values(RunCase{"space", "32", {"space", SIM_KeyChar, ' ', ""}, -1, 0},
                    RunCase{"f1", "24pad", {"f1", SIM_KeyExtended, 0x3B, ""}, -1, 0},
                    RunCase{"ctrlC", "32", {"ctrlC", SIM_KeyChar, 0x03, "^C\r\n"}, -1, 0},
                    RunCase{"noMode", "16", {"space", SIM_KeyChar, ' ', ""}, -1, 1},
                    RunCase{"noScene", "32", {"space", SIM_KeyChar, ' ', ""}, 1, 1}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// --- Runs one after another in one process -----------------------------------------------------

// What a run shows of itself: its calls with their times, its frames, its output and its last
// picture.
struct RunRecord {
    int status;
    std::vector<std::string> calls;
    std::vector<float> frames;
    std::string output;
    std::vector<uint32_t> lastPicture;
};

RunRecord Record(int status) {
    RunRecord r{status, {}, SIM.frames, SIM.output, SIM.lastPicture};
    for (const SIM_Call& c : SIM.calls) {
        r.calls.push_back(c.name + " @" + std::to_string(c.seconds) + (c.failed ? " failed" : ""));
    }
    return r;
}

struct EarlierRun {
    const char* name;
    int (*run)();
};

void PrintTo(const EarlierRun& c, std::ostream* os) {
    *os << c.name;
}

class AfterAnEarlierRun : public testing::TestWithParam<EarlierRun> {};

// Each module of the program puts its own values back when the simulated PC loads the program
// again: whatever an earlier run left (a hooked break, a stopped clock, a mode, a shadow of
// the screen, a failure message), the next run is the run of a fresh process.
TEST_P(AfterAnEarlierRun, TheNextRunIsTheRunOfAFreshProcess) {
    const SIM_Config config = ConfigWith(Named("24pad"), 0.4);
    const RunRecord fresh = Record(RunProgram(config));
    ASSERT_EQ(fresh.status, 0);
    GetParam().run();
    const RunRecord again = Record(RunProgram(config));
    EXPECT_EQ(again.status, fresh.status);
    EXPECT_EQ(again.calls, fresh.calls);
    EXPECT_EQ(again.frames, fresh.frames);
    EXPECT_EQ(again.output, fresh.output);
    EXPECT_TRUE(again.lastPicture == fresh.lastPicture) << "the last pictures differ";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AfterAnEarlierRun,
    testing::Values(EarlierRun{"ctrlBreak",
                               [] {
                                   return RunProgram(ConfigWith(Named("32"), 0.3, SIM_KeyBreak, 0));
                               }},
                    EarlierRun{"stoppedClock",
                               [] {
                                   SIM_Reset(ConfigWith(Named("32"), 0.3));
                                   std::srand(1);
                                   return SIM_RunProgram([] {
                                       DOS_Clock = [](uint32_t) { return 7.3f; };
                                       return DOS_Main(0, nullptr);
                                   });
                               }},
                    EarlierRun{"noMode", [] { return RunProgram(ConfigWith(Named("16"), 0.3)); }}),
    [](const testing::TestParamInfo<EarlierRun>& info) { return info.param.name; });

} // namespace
