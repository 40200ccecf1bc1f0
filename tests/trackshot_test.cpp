// The capture tool as a user runs it: formats, names, errors and exit codes.
#include "scene/kvx.h"
#include "tests/picture.h"
#include "tests/shot_run.h"
#include "tools/image_io.h"
#include "tools/shot.h"

#include <signal.h>

#if TRACK_HAVE_GIF
#include <gif_lib.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace shottest;

namespace {

TEST_F(Trackshot, HelpAndUsageErrors) {
    Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: trackshot"), std::string::npos);
    for (const char* word : {"--scale", "--crf", "--webm-good", "--cold", ".mp4", ".webm", ".mkv",
                             ".y4m", "SIGTERM", "Exit status"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }

    const char* bad[] = {
        "",
        "--times",
        "--times x -o f.png",
        "--times 1,,2 -o f-%d.png",
        "--times -1 -o f.png",
        "--times nan -o f.png",
        "--times 1e300 -o f.png",
        "--times 0 --from 0 --to 1 --fps 5 -o f-%d.png",
        "--from 0 --to 1 -o f-%d.png",
        "--from 1 --to 0 --fps 5 -o f-%d.png",
        "--from 0 --to 1 --fps 0 -o f-%d.png",
        "--times 0",
        "--times 0 -o f.bmp",
        "--times 0,1 -o f.png",
        "--times 0 -o f-%d-%d.png",
        "--times 0 -o f-%s.png",
        "--times 0 -o f-%n.png",
        "--times 0 -o f.png --host amiga",
        "--times 0 -o f.png --frobnicate",
        "--times 0 -o f.png --scale 0",
        "--times 0 -o f.png --scale 9",
        "--times 0 -o f.png --scale 1.5",
        "--times 0 -o f.raw --scale 2",
        "--times 0 -o f.png --crf 20",
        "--times 0 -o f.mp4 --crf 52",
        "--times 0 -o f.webm --crf 64",
        "--times 0 -o f.mkv --crf 10",
        "--times 0 -o f.mp4 --webm-good",
        "--times 0,1 -o f.y4m",
        "--times 0 -o f-%d.mp4",
        "--times 0 -o f.avi",
        "--from 0 --to 1 --fps 2 --crf 20 --output -", // not the dir: the stream
    };
    for (const char* args : bad) {
        std::string a = args;
        // Output names are relative to the test folder.
        size_t o = a.find("-o ");
        if (o != std::string::npos) {
            a.insert(o + 3, dir_.string() + "/");
        }
        Result r = Run(a);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err.rfind("trackshot: ", 0), 0u) << args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        EXPECT_TRUE(Files().empty()) << args;
    }
}

TEST_F(Trackshot, UnwritableOutputLeavesNothingBehind) {
    std::ofstream(Out("plain")) << "x";
    Result r = Run("--times 0,0.05 -o " + Out("plain") + "/f-%d.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("plain/f-0.png"), std::string::npos) << r.err;
    Result missing = Run("--times 0 -o " + Out("no/such/dir/f.raw"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(Files(), std::vector<std::string>{"plain"});
}

// A write that fails half-way (the file-size limit stands in for a full disk:
// the write is refused with EFBIG where a full disk gives ENOSPC) leaves neither
// the file nor its temporary one.
TEST_F(Trackshot, WriteFailingHalfwayLeavesNothingBehind) {
    const std::string limit = "trap \"\" XFSZ; ulimit -f 8;"; // 4 KiB
    for (const char* name : {"f.png", "f.ppm", "f.raw", TRACK_HAVE_GIF ? "f.gif" : "f.png"}) {
        Result r = Run("--times 0 -o " + Out(name), limit);
        EXPECT_EQ(r.status, 1) << name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
        EXPECT_NE(r.err.find(Out(name)), std::string::npos) << r.err;
        EXPECT_EQ(Files(), std::vector<std::string>{}) << name;
    }
}

// The temporary name fits wherever the final one does.
TEST_F(Trackshot, LongestFileNameWorks) {
    std::string name = std::string(246, 'n') + ".png";
    ASSERT_EQ(name.size(), 250u);
    Result r = Run("--times 0 -o " + Out(name));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(), std::vector<std::string>{name});
    EXPECT_EQ(shot::TemporaryName("d/" + std::string(255, 'x')),
              "d/" + std::string(244, 'x') + ".tmp-XXXXXX");
    EXPECT_EQ(shot::TemporaryName("a.b/f.png"), "a.b/f.png.tmp-XXXXXX");
}

// A run stopped by a signal removes its temporary file and dies of the signal,
// as shells expect.
TEST_F(Trackshot, InterruptedRunLeavesNothingAndDiesOfTheSignal) {
    if (!TRACK_HAVE_GIF) {
        GTEST_SKIP() << "a long run into one file needs .gif (giflib)";
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::string out = Out("long.gif");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A shell starts background jobs with SIGINT ignored; trackshot gets it as
            // an interactive one would.
            signal(SIGINT, SIG_DFL);
            execl(TRACKSHOT, TRACKSHOT, "-q", "--from", "0", "--to", "4000", "--fps", "25", "-o",
                  out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits until the temporary file is there, so the signal comes mid-write.
        bool started = false;
        for (int i = 0; i < 500 && !started; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            started = !Files().empty();
        }
        EXPECT_TRUE(started) << strsignal(sig);
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
        EXPECT_EQ(Files(), std::vector<std::string>{}) << strsignal(sig);
    }
}

TEST_F(Trackshot, ScaledPicturesAreBlocksOfTheCanvas) {
    auto frame = pic::RenderRun({3.2f}, KVX_SCOPES_WIN)[0];
    for (int n : {2, 3}) {
        std::string png = Out("s" + std::to_string(n) + ".png");
        std::string ppm = Out("s" + std::to_string(n) + ".ppm");
        ASSERT_EQ(Run("--cold --times 3.2 --scale " + std::to_string(n) + " -o " + png).status, 0);
        ASSERT_EQ(Run("--cold --times 3.2 --scale " + std::to_string(n) + " -o " + ppm).status, 0);
        std::vector<uint32_t> big;
        int w, h;
        std::string error;
        ASSERT_TRUE(shot::ReadPng(png, &big, &w, &h, &error)) << error;
        ASSERT_EQ(w, 640 * n);
        ASSERT_EQ(h, 480 * n);
        std::string p = Slurp(ppm);
        std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        ASSERT_EQ(p.substr(0, header.size()), header);
        ASSERT_EQ(p.size(), header.size() + size_t(w) * h * 3);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                uint32_t want = frame[size_t(y / n) * 640 + x / n] & 0xFFFFFF;
                size_t i = size_t(y) * w + x;
                ASSERT_EQ(big[i], want) << n << ": (" << x << ", " << y << ")";
                const uint8_t* q = reinterpret_cast<const uint8_t*>(p.data() + header.size());
                ASSERT_EQ((uint32_t(q[3 * i]) << 16) | (q[3 * i + 1] << 8) | q[3 * i + 2], want);
            }
        }
    }
}

#if TRACK_HAVE_GIF
// The frames of a GIF as the screen shows them, each image drawn over the last.
std::vector<std::vector<uint32_t>> GifFrames(const std::string& path, int* w, int* h) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    std::vector<std::vector<uint32_t>> frames;
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        return frames;
    }
    *w = gif->SWidth;
    *h = gif->SHeight;
    std::vector<uint32_t> screen(size_t(*w) * *h, 0);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage& im = gif->SavedImages[i];
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < im.ImageDesc.Height; y++) {
            for (int x = 0; x < im.ImageDesc.Width; x++) {
                const GifColorType& c = map->Colors[im.RasterBits[y * im.ImageDesc.Width + x]];
                screen[size_t(im.ImageDesc.Top + y) * *w + im.ImageDesc.Left + x] =
                    (uint32_t(c.Red) << 16) | (c.Green << 8) | c.Blue;
            }
        }
        frames.push_back(screen);
    }
    DGifCloseFile(gif, &code);
    return frames;
}

TEST_F(Trackshot, ScaledGifIsBlocksOfTheCanvas) {
    ASSERT_EQ(Run("--times 0,3.2 --scale 2 -o " + Out("s.gif")).status, 0);
    auto frames = pic::RenderRun({0.0f, 3.2f}, KVX_SCOPES_WIN);
    int w = 0, h = 0;
    auto gif = GifFrames(Out("s.gif"), &w, &h);
    ASSERT_EQ(gif.size(), 2u);
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    for (size_t f = 0; f < 2; f++) {
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                ASSERT_EQ(gif[f][size_t(y) * w + x],
                          frames[f][size_t(y / 2) * 640 + x / 2] & 0xFFFFFF)
                    << "frame " << f << " (" << x << ", " << y << ")";
            }
        }
    }
}
#endif

// Pale text in the pattern rows' note columns: the rows hold notes.
size_t NotePixels(const std::vector<uint32_t>& frame) {
    size_t n = 0;
    for (int y = 202; y < 202 + 18 * 15; y++) {
        for (int x = 32 + 9 * 8; x < 32 + 72 * 8; x++) {
            n += (frame[size_t(y) * 640 + x] & 0xFFFFFF) == 0xFFFFC0;
        }
    }
    return n;
}

// A run that starts late shows what a program running since 0 shows: one frame
// at the start of the cycle comes first and is not written. --cold shows the
// late first frame of a host as it is.
TEST_F(Trackshot, LateStartsLookLikeAProgramRunningSince0) {
    struct Case {
        const char* args;
        std::vector<float> asHost; // the times a host would have painted
    } cases[] = {
        {"--times 3.2", {0.0f, 3.2f}},
        {"--times 12.95", {12.8f, 12.95f}},
        {"--from 6.3 --to 6.5 --fps 10", {0.0f, 6.3f, 6.4f}},
        {"--times 0.05", {0.05f}},
        {"--cold --times 3.2", {3.2f}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string(c.args) + " -o " + Out("w-%d.raw")).status, 0) << c.args;
        auto frames = pic::RenderRun(c.asHost, KVX_SCOPES_WIN);
        size_t skipped = c.asHost.size() - (Files().size());
        for (size_t i = 0; i < Files().size(); i++) {
            EXPECT_EQ(RawWords(Slurp(Out("w-" + std::to_string(i) + ".raw"))), frames[i + skipped])
                << c.args << " frame " << i;
        }
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    auto warm = pic::RenderRun({0.0f, 3.2f}, KVX_SCOPES_WIN)[1];
    auto cold = pic::RenderRun({3.2f}, KVX_SCOPES_WIN)[0];
    EXPECT_GT(NotePixels(warm), 1000u);
    EXPECT_EQ(NotePixels(cold), 0u);
}

TEST(WarmUpTime, IsTheStartOfTheFirstTimesCycle) {
    struct Case {
        float first;
        bool needed;
        float warm;
    } cases[] = {
        {0.0f, false, 0},
        {0.05f, false, 0},
        {0.1f, true, 0.0f},
        {3.2f, true, 0.0f},
        {6.4f, false, 0},
        {6.35f, true, 0.0f},
        {6.55f, true, 6.4f},
        {100.25f, true, 96.0f},
        // Near 1e8 s single precision has no time within the cycle's first tenth.
        {1e8f, false, 0},
    };
    for (const Case& c : cases) {
        float warm = -1;
        EXPECT_EQ(shot::WarmUpTime(c.first, &warm), c.needed) << c.first;
        if (c.needed) {
            EXPECT_EQ(warm, c.warm) << c.first;
            EXPECT_EQ(int32_t(10.0 * double(warm)) & 63, 0) << c.first;
        }
    }
}

TEST(FrameStarts, RunsKeepTheirLengthAndListsLastUntilTheNextTime) {
    shot::Options run;
    run.fps = 30;
    run.times.resize(9);
    EXPECT_EQ(shot::FrameStarts(run, 100, 0),
              (std::vector<int64_t>{0, 3, 7, 10, 13, 17, 20, 23, 27, 30}));
    shot::Options list;
    list.times = {0.05f, 0.05f, 1.0f, 1.0f, 2.5f};
    EXPECT_EQ(shot::FrameStarts(list, 100, 0), (std::vector<int64_t>{0, 10, 105, 115, 265, 415}));
    list.times = {0.5f, 0.5f};
    EXPECT_EQ(shot::FrameStarts(list, 1000, 1), (std::vector<int64_t>{0, 100, 200}));
    list.times = {3.0f, 3.00001f};
    EXPECT_EQ(shot::FrameStarts(list, 100, 1), (std::vector<int64_t>{0, 1, 2}));
}

TEST(Run, NoFrameIsAnError) {
    struct Sink : shot::FrameSink {
        bool Frame(size_t, const shot::Picture&, std::string*) override { return true; }
        bool Finish(std::string*) override { return true; }
    } sink;
    shot::Options none;
    std::string error;
    EXPECT_FALSE(shot::Run(none, &sink, &error));
    EXPECT_EQ(error, "no frame to render");
}

// A run from A to B holds A, however low the rate.
TEST_F(Trackshot, SlowRunHoldsItsFirstFrame) {
    Result r = Run("--from 0 --to 1 --fps 1e-10 -o " + Out("f-%d.raw"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"f-0.raw"});
}

TEST_F(Trackshot, FormatsCarryTheCanvas) {
    ASSERT_EQ(Run("--times 0,3.2 -o " + Out("f-%02d.raw")).status, 0);
    ASSERT_EQ(Run("--times 0,3.2 -o " + Out("f-%d.png")).status, 0);
    ASSERT_EQ(Run("--times 0,3.2 -o " + Out("f%%-%d.ppm")).status, 0);
    auto frames = pic::RenderRun({0.0f, 3.2f}, KVX_SCOPES_WIN);

    std::string raw = Slurp(Out("f-01.raw"));
    ASSERT_EQ(raw.size(), 640u * 480 * 4);
    EXPECT_EQ(RawWords(raw), frames[1]); // alpha kept, both blacks included

    std::vector<uint32_t> png;
    int w, h;
    std::string error;
    ASSERT_TRUE(shot::ReadPng(Out("f-1.png"), &png, &w, &h, &error)) << error;
    ASSERT_EQ(png.size(), frames[1].size());
    for (size_t i = 0; i < png.size(); i++) {
        ASSERT_EQ(png[i], frames[1][i] & 0x00FFFFFF) << i;
    }

    std::string ppm = Slurp(Out("f%-1.ppm"));
    const std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    ASSERT_EQ(ppm.size(), header.size() + 640u * 480 * 3);
    for (size_t i = 0; i < frames[1].size(); i += 997) {
        uint32_t v = frames[1][i];
        EXPECT_EQ(static_cast<uint8_t>(ppm[header.size() + 3 * i]), (v >> 16) & 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(ppm[header.size() + 3 * i + 2]), v & 0xFF);
    }
}

TEST_F(Trackshot, RunsAreEvenlySpacedAndEndBeforeTo) {
    ASSERT_EQ(Run("--from 0 --to 1 --fps 10 -q -o " + Out("f-%04d.raw")).status, 0);
    auto names = Files();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "f-0000.raw");
    EXPECT_EQ(names.back(), "f-0009.raw");
    std::vector<float> times;
    for (int k = 0; k < 10; k++) {
        times.push_back(static_cast<float>(k / 10.0));
    }
    auto frames = pic::RenderRun(times, KVX_SCOPES_WIN);
    EXPECT_EQ(RawWords(Slurp(Out("f-0009.raw"))), frames[9]);
}

// Whole-frame hashes of the tool's output pin the complete picture of both
// programs, the order of rendering included.
TEST_F(Trackshot, WholeFrameHashes) {
    struct Case {
        const char* args;
        std::vector<uint64_t> hashes;
    } cases[] = {
        {"--times 0,0.05,6.4", {0x862a7d0e646449f1, 0x56b28bfd53beeccc, 0x441be6745cad0ab0}},
        {"--times 6.4,0.05,0", {0x4c5fca5778410310, 0x56b28bfd53beeccc, 0x5fa56858947b1891}},
        {"--host dos --times 0,0.05,6.4",
         {0xbed555609055fa20, 0x56b28bfd53beeccc, 0x441be6745cad0ab0}},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(Run(std::string(k.args) + " -o " + Out("h-%d.raw")).status, 0) << k.args;
        for (size_t i = 0; i < k.hashes.size(); i++) {
            uint64_t h = pic::Hash(RawWords(Slurp(Out("h-" + std::to_string(i) + ".raw"))));
            EXPECT_EQ(h, k.hashes[i]) << k.args << " frame " << i << ": 0x" << std::hex << h;
        }
    }
}

} // namespace
