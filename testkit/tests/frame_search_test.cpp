// The frame search against frames painted as the programs paint them: the
// scene's own KVX_Render, frame after frame from 0, with the program's
// generator behind the scene's draw source.
#include "testkit/frame_search.h"

#include "scene/parts.h"
#include "scene/regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testkit::Band;
using testkit::Host;

Host HostNamed(const std::string& name) {
    Host h;
    EXPECT_TRUE(testkit::HostByName(name, &h)) << name;
    return h;
}

// The frame a program shows at step `last` after rendering every `every`-th step
// from 0 (a frame rate), and how many of those frames rebuilt the rows.
struct ProgramRun {
    shot::Image frame;
    int64_t rebuilds = 0;
    shot::Image previous; // the frame before, and its rebuilds
    int64_t previousRebuilds = 0;
};

// With `then`, one frame more at that step after `last`.
ProgramRun RunProgram(const Host& host, int64_t every, int64_t last, int64_t first = 0,
                      int64_t then = -1) {
    EXPECT_TRUE(testkit::SceneReady());
    KVX_ClearPattern();
    KVX_UseHost(host.scopes);
    KVX_SetGenerator(host.draws == testkit::DrawsDos ? KVX_DosRand : KVX_WinRand);
    ProgramRun run;
    run.frame.width = SCR_Width;
    run.frame.height = SCR_Height;
    run.frame.pixels.assign(static_cast<size_t>(SCR_Width) * SCR_Height, 0);
    std::vector<int64_t> steps;
    for (int64_t s = first; s < last; s += every) {
        steps.push_back(s);
    }
    steps.push_back(last);
    if (then >= 0) {
        steps.push_back(then);
    }
    for (int64_t s : steps) {
        run.previous = run.frame;
        run.previousRebuilds = run.rebuilds;
        float t = testkit::SecondsOf(host, s);
        KVX_Render(run.frame.pixels.data(), t);
        run.rebuilds += (static_cast<int32_t>(10.0 * static_cast<double>(t)) & 63) == 0;
    }
    KVX_SetGenerator(nullptr);
    return run;
}

testkit::Result Find(const shot::Image& shot, const Host& host, bool bands = false,
                     std::vector<KVX_Area> skip = {}, double maxSeconds = 30,
                     int64_t maxRebuilds = 500) { // more than any run here makes (at most 101)
    testkit::Options o;
    o.maxSeconds = maxSeconds;
    o.maxRebuilds = maxRebuilds;
    o.bands = bands;
    o.mask.skip = skip;
    return testkit::FindFrame(shot, host, o, "search", TRACK_TESTKIT_OUT);
}

// Each host's clock, arithmetic and generator: a running program's frame is found at its
// step with its rebuild count, in a later cycle too, and with empty rows for a program
// whose first frame came after the first rebuild window.
TEST(FrameSearch, FindsTheStepAndTheRebuildsOfARunningProgram) {
    struct Case {
        const char* host;
        int64_t every, last, first;
    } cases[] = {
        {"win", 1, 3273, 0},   // about Wine's rate: 100 rebuilds in each window
        {"win", 17, 13000, 0}, // about 60 fps, third cycle
        {"dos", 3, 1460, 0},   // ticks: 67 fps, second cycle
        {"page-dos", 16, 7010, 0},
        {"win", 5, 5123, 200}, // first frame at 0.2 s: the rows stay empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " at step " + std::to_string(c.last));
        Host host = HostNamed(c.host);
        ProgramRun run = RunProgram(host, c.every, c.last, c.first);
        testkit::Result r = Find(run.frame, host);
        ASSERT_TRUE(r.equal) << r.message;
        ASSERT_EQ(r.bands.size(), 1u);
        EXPECT_EQ(r.bands[0].step, c.last);
        EXPECT_EQ(r.bands[0].rebuilds, run.rebuilds);
        EXPECT_EQ(r.bands[0].top, 0);
        EXPECT_EQ(r.bands[0].bottom, SCR_Height);
    }
}

// A frame no host paints: one pixel of the notes wrong, or the notes of the other
// program's generator. The closest frame is named, with CheckPicture's message.
TEST(FrameSearch, ReportsTheClosestFrameAndWhereItDiffers) {
    Host win = HostNamed("win");
    ProgramRun run = RunProgram(win, 7, 7042);
    shot::Image faulty = run.frame;
    faulty.pixels[300 * SCR_Width + 200] ^= 0xFFFFFF;
    testkit::Result r = Find(faulty, win);
    EXPECT_FALSE(r.equal);
    ASSERT_EQ(r.bands.size(), 1u);
    EXPECT_EQ(r.bands[0].step, 7042);
    EXPECT_EQ(r.bands[0].rebuilds, run.rebuilds);
    EXPECT_EQ(r.difference.count, 1u);
    EXPECT_EQ(r.message.rfind("picture search: 1 of 307200 pixels differ, first at (200, 300)", 0),
              0u)
        << r.message;
    EXPECT_NE(r.message.find("search-diff.png"), std::string::npos);

    // The DOS program's notes where the Windows program's belong: time right, rows not.
    Host dos = HostNamed("page-dos");
    Host winNotes = dos;
    winNotes.draws = testkit::DrawsWin;
    ProgramRun other = RunProgram(winNotes, 16, 7010);
    r = Find(other.frame, dos);
    EXPECT_FALSE(r.equal);
    ASSERT_EQ(r.bands.size(), 1u);
    EXPECT_EQ(r.bands[0].step, 7010);
    EXPECT_GT(r.difference.count, 100u);

    // A picture of another size.
    shot::Image small;
    small.width = 320;
    small.height = 240;
    small.pixels.assign(320 * 240, 0);
    r = Find(small, win);
    EXPECT_FALSE(r.equal);
    EXPECT_NE(r.message.find("320x240"), std::string::npos) << r.message;
}

// One wrong pixel is found wherever it is, at the picture's edges too: its corners, the
// first and the last row, the last column; and with bands in the last row of each band,
// the first row of the next, and the last column.
TEST(FrameSearch, FindsAWrongPixelAtEveryEdge) {
    struct At {
        int x, y;
    };
    // The picture with one pixel inverted at each place in turn: the search must name it alone.
    auto expectEachFound = [](const shot::Image& picture, const auto& places, auto find) {
        for (At at : places) {
            SCOPED_TRACE("(" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")");
            shot::Image faulty = picture;
            faulty.pixels[at.y * SCR_Width + at.x] ^= 0xFFFFFF;
            testkit::Result r = find(faulty);
            EXPECT_FALSE(r.equal);
            EXPECT_EQ(r.difference.count, 1u) << r.message;
            EXPECT_EQ(r.difference.x, at.x);
            EXPECT_EQ(r.difference.y, at.y);
        }
    };
    Host win = HostNamed("win");
    ProgramRun run = RunProgram(win, 7, 7042);
    const At whole[] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {639, 300}, {320, 0}};
    expectEachFound(run.frame, whole, [&](const shot::Image& faulty) {
        return Find(faulty, win, false, {}, 8, run.rebuilds + 3); // at 7.042 s
    });

    // Two frames torn in row 150 at pixel 100: the upper band ends there, the lower at 479.
    Host dos = HostNamed("dos");
    ProgramRun two = RunProgram(dos, 4, 1300, 0, 1302);
    shot::Image torn = two.previous;
    std::copy_n(two.frame.pixels.begin(), 150 * SCR_Width + 100, torn.pixels.begin());
    ASSERT_TRUE(Find(torn, dos, true).equal);
    const At banded[] = {{639, 0},   {0, 149},   {639, 149}, {0, 150},
                         {639, 150}, {639, 300}, {639, 479}};
    SCOPED_TRACE("bands");
    expectEachFound(torn, banded, [&](const shot::Image& faulty) {
        return Find(faulty, dos, true, {}, 7, two.rebuilds + 3); // at 6.5 s
    });
}

// Rows of two frames, as a display without vertical sync shows them: found band by band
// within three consecutive steps; frames further apart are not.
TEST(FrameSearch, BandsOfConsecutiveFrames) {
    Host dos = HostNamed("dos");
    struct Case {
        int64_t lower, upper; // the frames below and above the tear: consecutive frames
        int tear;
        bool found;
        int split = 0; // the tear's row is the upper frame's up to this pixel
    } cases[] = {
        {1300, 1302, 150, true},      // the tear through the oscilloscopes
        {1280, 1281, 420, true},      // in a rebuild window: the rows of two rebuilds
        {1280, 1281, 208, true},      // the same, the tear through the rows' first line
        {1300, 1302, 150, true, 100}, // caught while the row went up
        {1300, 1305, 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.upper) + " over " + std::to_string(c.lower));
        // Frames every 4 ticks up to the lower one, then the upper one.
        ProgramRun run = RunProgram(dos, 4, c.lower, 0, c.upper);
        shot::Image torn = run.previous;
        for (size_t i = 0; i < static_cast<size_t>(c.tear) * SCR_Width + c.split; i++) {
            torn.pixels[i] = run.frame.pixels[i];
        }
        testkit::Result r = Find(torn, dos, true);
        ASSERT_EQ(r.equal, c.found) << r.message;
        if (!c.found) {
            continue;
        }
        ASSERT_EQ(r.bands.size(), 2u);
        EXPECT_EQ(r.bands[0].top, 0);
        EXPECT_EQ(r.bands[0].step, c.upper);
        EXPECT_EQ(r.bands[0].rebuilds, run.rebuilds);
        EXPECT_GE(r.bands[1].top, c.tear);
        EXPECT_LT(r.bands[1].top, c.tear + 45);
        if (c.split > 0) {
            EXPECT_EQ(r.bands[1].top, c.tear);
            EXPECT_GE(r.bands[1].left, c.split);
            EXPECT_LT(r.bands[1].left, KVX_ScopeArea.x + KVX_ScopeArea.w);
        }
        EXPECT_EQ(r.bands[1].bottom, SCR_Height);
        EXPECT_EQ(r.bands[1].rebuilds, run.previousRebuilds);

        // One wrong pixel: the closest frame is pieced together from the same frames, so
        // that it differs there only, not where the frames differ from each other.
        torn.pixels[300 * SCR_Width + 200] ^= 0xFFFFFF;
        r = Find(torn, dos, true);
        EXPECT_FALSE(r.equal);
        EXPECT_EQ(r.difference.count, 1u) << r.message;
        EXPECT_EQ(r.difference.y, 300);
    }
}

// The overlay's corner is left out only when asked to.
TEST(FrameSearch, LeavesOutOnlyWhatItIsTold) {
    Host win = HostNamed("win");
    ProgramRun run = RunProgram(win, 2, 2500);
    for (int y = 4; y < 12; y++) {
        run.frame.pixels[y * SCR_Width + 10] = 0xFFFFFF; // overlay text
    }
    EXPECT_FALSE(Find(run.frame, win).equal);
    testkit::Result r = Find(run.frame, win, false, {KVX_OverlayCorner});
    ASSERT_TRUE(r.equal) << r.message;
    EXPECT_EQ(r.bands[0].step, 2500);
}

// The front end: what it prints and its exit statuses.
TEST(FrameSearch, CommandLine) {
    Host dos = HostNamed("dos");
    ProgramRun run = RunProgram(dos, 3, 1460);
    std::string dir = TRACK_TESTKIT_OUT;
    // The first test of a fresh build may run before any other made the folder.
    std::filesystem::create_directories(dir);
    std::string file = dir + "/cli-shot.ppm";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n640 480\n255\n");
    for (uint32_t p : run.frame.pixels) {
        unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
    struct Case {
        std::string args;
        int status;
        std::string out; // the start of what it prints
    } cases[] = {
        {"--host dos " + file, 0, "equal 1460 7.300 " + std::to_string(run.rebuilds) + " 0 480 0"},
        {"--host win --max-seconds 10 --max-rebuilds 300 --out " + dir + " " + file, 1, ""},
        {"--host amiga " + file, 2, ""},
        {"--host dos --skip sky " + file, 2, ""},
        {"--host dos --max-seconds -1 " + file, 2, ""},
        {"--host dos " + dir + "/missing.ppm", 2, ""},
        {file, 2, ""},
        {"--help", 0, "usage: framefind"},
    };
    // What it says on stderr goes into the message of a failed case.
    const std::string errFile = dir + "/cli-stderr.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string cmd = std::string(FRAMEFIND) + " " + c.args + " 2>" + errFile;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) {
            out += buf;
        }
        int status = pclose(p);
        std::string err;
        if (FILE* e = std::fopen(errFile.c_str(), "r")) {
            while (std::fgets(buf, sizeof buf, e)) {
                err += buf;
            }
            std::fclose(e);
        }
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ", stderr: " << err;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out << err;
    }
}

} // namespace
