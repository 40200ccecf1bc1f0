// The capture tool as a user runs it: formats, names, errors and exit codes.
#include "scene/tools.h"
#include "testkit/picture.h"
#include "hosts/shot/tests/shot_run.h"
#include "hosts/shot/fill.h"
#include "hosts/shot/gif_writer.h"
#include "hosts/shot/image_io.h"
#include "hosts/shot/shot.h"

#include <signal.h>
#include <sys/resource.h>

#if TRACK_HAVE_GIF
#include <gif_lib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

using namespace shottest;

namespace {

TEST_F(Trackshot, HelpAndUsageErrors) {
    Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: trackshot"), std::string::npos);
    for (const char* word : {"--scale", "--crf", "--webm-good", "--cold", "--fill", ".mp4", ".webm",
                             ".mkv", ".y4m", "SIGTERM", "SIGXCPU", "Exit status"}) {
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
        "--fps 30 -o f.png", // a rate alone: neither a list nor a run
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
        "--times 0 -o f.png --size 1920",
        "--times 0 -o f.png --size 1920x",
        "--times 0 -o f.png --size -1920x1080",
        "--times 0 -o f.png --size 639x480",
        "--times 0 -o f.png --size 640x479",
        "--times 0 -o f.png --size 9000x9000",
        "--times 0 -o f.png --size 1920x1080 --scale 2",
        "--times 0 -o f.png --scale 1 --size 1920x1080",
        "--times 0 -o f.raw --size 1280x960",
        "--times 0 -o f.mp4 --size 1281x960",
        "--times 0 -o f.webm --size 1280x961",
        "--times 0 -o f.png --fill", // fills the frame of --size
        "--times 0 -o f.png --scale 2 --fill",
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

TEST_F(Trackshot, NoClobberWritesNothingWhereAFileIsThere) {
    std::ofstream(Out("a.png")) << "mine";
    std::ofstream(Out("f-0001.png")) << "mine";
    fs::create_symlink("nowhere.png", dir_ / "dangling.png");
    struct Case {
        const char* args;
        int status;
        const char* named; // in the one line on stderr
    } cases[] = {
        {"-n --times 0 -o a.png", 1, "a.png"},
        {"--no-clobber --times 0,1,2 -o f-%04d.png", 1, "f-0001.png"},
        {"-n --times 0 -o dangling.png", 1, "dangling.png"}, // neither through nor over
        {"-n --times 0 -o b.png", 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string a = c.args;
        a.insert(a.find("-o ") + 3, dir_.string() + "/");
        Result r = Run(a);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        if (c.named != nullptr) {
            EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
    // The series wrote none of its frames, not even those before the one there.
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.png", "b.png", "dangling.png", "f-0001.png"}));
    EXPECT_EQ(Slurp(Out("a.png")), "mine");
    EXPECT_EQ(Slurp(Out("f-0001.png")), "mine");
    // Without -n the file is written over, as documented.
    ASSERT_EQ(Run("--times 0 -o " + Out("a.png")).status, 0);
    EXPECT_NE(Slurp(Out("a.png")), "mine");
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

// Starts a long run into one .gif; before the exec, child() sets up the child.
template <typename Child> pid_t StartLongGif(const std::string& out, Child child) {
    pid_t pid = fork();
    if (pid == 0) {
        // No core files from the signals that dump one.
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        child();
        execl(TRACKSHOT, TRACKSHOT, "-q", "--from", "0", "--to", "4000", "--fps", "25", "-o",
              out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// A run stopped by any signal whose default ends a process, sent or brought on
// by a limit, removes its temporary file and dies of that signal, as shells
// expect; a signal ignored by whoever started it (nohup's SIGHUP) stays ignored.
TEST_F(Trackshot, InterruptedRunLeavesNothingAndDiesOfTheSignal) {
    if (!TRACK_HAVE_GIF) {
        GTEST_SKIP() << "a long run into one file needs .gif (giflib)";
    }
    struct Case {
        int sig;
        bool cpuLimit; // brought on by a CPU-time limit of 1 s rather than sent
    } cases[] = {
        {SIGINT, false},    {SIGTERM, false}, {SIGHUP, false},       {SIGQUIT, false},
        {SIGABRT, false},   {SIGUSR1, false}, {SIGUSR2, false},      {SIGALRM, false},
        {SIGVTALRM, false}, {SIGPROF, false}, {SIGRTMIN + 1, false}, {SIGXCPU, true},
    };
    std::string out = Out("long.gif");
    for (const Case& c : cases) {
        pid_t pid = StartLongGif(out, [&] {
            // A shell starts background jobs with SIGINT ignored; trackshot gets it as
            // an interactive one would.
            signal(SIGINT, SIG_DFL);
            if (c.cpuLimit) {
                struct rlimit cpu = {1, RLIM_INFINITY};
                setrlimit(RLIMIT_CPU, &cpu);
            }
        });
        ASSERT_GE(pid, 0);
        // Waits until the temporary file is there, so the signal comes mid-write.
        bool started = false;
        for (int i = 0; i < 6000 && !started; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            started = !Files().empty();
        }
        EXPECT_TRUE(started) << strsignal(c.sig);
        if (!c.cpuLimit) {
            kill(pid, c.sig);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig)
            << strsignal(c.sig) << ": " << status;
        EXPECT_EQ(Files(), std::vector<std::string>{}) << strsignal(c.sig);
        fs::remove_all(dir_); // each case from an empty folder, whatever the last left
        fs::create_directories(dir_);
    }

    // Ignored from the start: the signal is dropped as it is sent, so the next
    // one is what ends the run.
    pid_t pid = StartLongGif(out, [] { signal(SIGHUP, SIG_IGN); });
    ASSERT_GE(pid, 0);
    for (int i = 0; i < 6000 && Files().empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGHUP);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(Trackshot, ScaledPicturesAreBlocksOfTheCanvas) {
    auto frame = pic::RenderAs({3.2f}, KVX_SCOPES_WIN)[0];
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

// Every pixel of a frame of w x h: the scene scaled by n with its corner at
// (x0, y0), black around it.
void ExpectPlaced(const std::vector<uint32_t>& got, int w, int h,
                  const std::vector<uint32_t>& scene, int n, int x0, int y0,
                  const std::string& what) {
    ASSERT_EQ(got.size(), size_t(w) * h) << what;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int sx = x - x0, sy = y - y0;
            bool in = sx >= 0 && sy >= 0 && sx < 640 * n && sy < 480 * n;
            uint32_t want = in ? scene[size_t(sy / n) * 640 + sx / n] & 0xFFFFFF : 0;
            ASSERT_EQ(got[size_t(y) * w + x] & 0xFFFFFF, want)
                << what << ": (" << x << ", " << y << ")";
        }
    }
}

TEST_F(Trackshot, SizedFramesHoldTheSceneAtTheLargestWholeScaleCentredOnBlack) {
    auto frame = pic::RenderRun({3.2f}, KVX_SCOPES_WIN)[0];
    struct Case {
        const char* size;
        int w, h, scale, x, y;
    } cases[] = {
        {"640x480", 640, 480, 1, 0, 0},           {"641x481", 641, 481, 1, 0, 0},
        {"1500x1000", 1500, 1000, 2, 110, 20},    {"1920x1080", 1920, 1080, 2, 320, 60},
        {"2560x1440", 2560, 1440, 3, 320, 0},     {"800x2000", 800, 2000, 1, 80, 760},
        {"8192x8192", 8192, 8192, 12, 256, 1216}, // the largest allowed
    };
    for (const Case& c : cases) {
        std::string png = Out(std::string(c.size) + ".png");
        Result r = Run("--cold --times 3.2 --size " + std::string(c.size) + " -o " + png);
        ASSERT_EQ(r.status, 0) << c.size << ": " << r.err;
        std::vector<uint32_t> got;
        int w, h;
        std::string error;
        ASSERT_TRUE(shot::ReadPng(png, &got, &w, &h, &error)) << error;
        ASSERT_EQ(w, c.w) << c.size;
        ASSERT_EQ(h, c.h) << c.size;
        ExpectPlaced(got, w, h, frame, c.scale, c.x, c.y, c.size);
    }
    // .ppm: the same pixels as the .png.
    ASSERT_EQ(Run("--cold --times 3.2 --size 1500x1000 -o " + Out("s.ppm")).status, 0);
    std::string p = Slurp(Out("s.ppm"));
    const std::string header = "P6\n1500 1000\n255\n";
    ASSERT_EQ(p.substr(0, header.size()), header);
    ASSERT_EQ(p.size(), header.size() + 1500u * 1000 * 3);
    std::vector<uint32_t> ppm(1500 * 1000);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(p.data() + header.size());
    for (size_t i = 0; i < ppm.size(); i++) {
        ppm[i] = (uint32_t(q[3 * i]) << 16) | (q[3 * i + 1] << 8) | q[3 * i + 2];
    }
    ExpectPlaced(ppm, 1500, 1000, frame, 2, 110, 20, "s.ppm");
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
    auto frames = pic::RenderAs({0.0f, 3.2f}, KVX_SCOPES_WIN);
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

#if TRACK_HAVE_GIF
TEST_F(Trackshot, SizedGifHoldsTheSceneCentredOnBlack) {
    ASSERT_EQ(Run("--times 0,3.2 --size 1500x1000 -o " + Out("s.gif")).status, 0);
    auto frames = pic::RenderAs({0.0f, 3.2f}, KVX_SCOPES_WIN);
    int w = 0, h = 0;
    auto gif = GifFrames(Out("s.gif"), &w, &h);
    ASSERT_EQ(gif.size(), 2u);
    for (size_t f = 0; f < 2; f++) {
        ExpectPlaced(gif[f], w, h, frames[f], 2, 110, 20, "frame " + std::to_string(f));
    }
}
#endif

// --fill by its definition: the canvas enlarged n times by whole pixels, then
// each pixel of a w x h picture the exact mean of the enlarged pixels under its
// footprint, each weighted by the part it covers (every byte alike).
std::vector<uint32_t> FillByDefinition(const std::vector<uint32_t>& canvas, int w, int h, int n) {
    const int64_t bw = 640 * n, bh = 480 * n;
    std::vector<uint32_t> big(size_t(bw * bh));
    for (int64_t y = 0; y < bh; y++) {
        for (int64_t x = 0; x < bw; x++) {
            big[size_t(y * bw + x)] = canvas[size_t(y / n) * 640 + size_t(x / n)];
        }
    }
    // In units of 1/w (1/h) of an enlarged pixel: output pixel i covers
    // [i * bw, (i + 1) * bw), enlarged pixel u covers [u * w, (u + 1) * w).
    auto overlap = [](int64_t i, int64_t u, int64_t in, int64_t out) {
        return std::max<int64_t>(0,
                                 std::min((i + 1) * in, (u + 1) * out) - std::max(i * in, u * out));
    };
    std::vector<uint32_t> out(size_t(w) * h);
    const uint64_t total = uint64_t(bw) * uint64_t(bh);
    for (int oy = 0; oy < h; oy++) {
        for (int ox = 0; ox < w; ox++) {
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int64_t v = oy * bh / h; v <= ((oy + 1) * bh - 1) / h; v++) {
                for (int64_t u = ox * bw / w; u <= ((ox + 1) * bw - 1) / w; u++) {
                    uint64_t weight = uint64_t(overlap(ox, u, bw, w) * overlap(oy, v, bh, h));
                    for (int k = 0; k < 4; k++) {
                        sum[k] += weight * ((big[size_t(v * bw + u)] >> (8 * k)) & 0xFF);
                    }
                }
            }
            uint32_t word = 0;
            for (int k = 0; k < 4; k++) {
                word |= uint32_t((sum[k] + total / 2) / total) << (8 * k);
            }
            out[size_t(oy) * w + ox] = word;
        }
    }
    return out;
}

// The part of a frame at (x, y), w x h pixels.
std::vector<uint32_t> Cut(const std::vector<uint32_t>& frame, int frameWidth, int x, int y, int w,
                          int h) {
    std::vector<uint32_t> part;
    for (int r = y; r < y + h; r++) {
        auto row = frame.begin() + std::ptrdiff_t(size_t(r) * frameWidth + x);
        part.insert(part.end(), row, row + w);
    }
    return part;
}

struct FillCase {
    int frameWidth, frameHeight;
    shot::FillPlacement place; // x, y, width, height, whole
};
const FillCase fillCases[] = {
    {1080, 1920, {0, 555, 1080, 810, 2}},  // 9:16
    {1080, 1080, {0, 135, 1080, 810, 2}},  // 1:1
    {1920, 1080, {240, 0, 1440, 1080, 3}}, // 16:9: the height limits
    {641, 2000, {0, 759, 641, 481, 2}},    // 480.75 rows, rounded
    {1920, 1440, {0, 0, 1920, 1440, 3}},   // the whole scale fits exactly
    {640, 480, {0, 0, 640, 480, 1}},
};

// The largest 4:3 size that fits, centred; every pixel of it as the definition
// gives, the rest of the frame untouched.
TEST(Fill, IsAWholeEnlargementThenAnAreaAverage) {
    std::mt19937 random(7);
    std::vector<uint32_t> canvas(640 * 480);
    for (uint32_t& w : canvas) {
        w = static_cast<uint32_t>(random());
    }
    for (const FillCase& c : fillCases) {
        std::string what = std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight);
        shot::Filler filler(c.frameWidth, c.frameHeight);
        const shot::FillPlacement& p = filler.Placement();
        EXPECT_EQ(
            std::vector<int>({p.x, p.y, p.width, p.height, p.whole}),
            std::vector<int>({c.place.x, c.place.y, c.place.width, c.place.height, c.place.whole}))
            << what;
        const uint32_t untouched = 0x12345678;
        std::vector<uint32_t> frame(size_t(c.frameWidth) * c.frameHeight, untouched);
        filler.Render(canvas.data(), frame.data());
        EXPECT_EQ(Cut(frame, c.frameWidth, p.x, p.y, p.width, p.height),
                  FillByDefinition(canvas, p.width, p.height, p.whole))
            << what;
        size_t outside = std::count(frame.begin(), frame.end(), untouched);
        EXPECT_EQ(outside, frame.size() - size_t(p.width) * p.height) << what;
    }
    shot::FillPlacement most = shot::PlaceFilled(8192, 8192);
    EXPECT_EQ(std::vector<int>({most.x, most.y, most.width, most.height, most.whole}),
              std::vector<int>({0, 1024, 8192, 6144, 13}));
}

// A GIF's blends go by halves: a pixel is one canvas colour, the mean of two
// or of four, whatever the size.
TEST(Fill, GifBlendsByHalves) {
    std::vector<uint32_t> canvas(640 * 480);
    for (size_t i = 0; i < canvas.size(); i++) {
        canvas[i] = (i % 640 + i / 640) % 2 ? 0x00FFFFFF : 0; // every pixel's neighbours differ
    }
    for (const FillCase& c : fillCases) {
        shot::Filler filler(c.frameWidth, c.frameHeight, 2);
        std::vector<uint32_t> frame(size_t(c.frameWidth) * c.frameHeight, 0);
        filler.Render(canvas.data(), frame.data());
        for (uint32_t w : frame) {
            uint32_t v = w & 0xFF;
            ASSERT_TRUE(v == 0 || v == 0xFF || v == 0x80)
                << c.frameWidth << "x" << c.frameHeight << ": " << std::hex << w;
        }
    }
}

// Through trackshot: every format gets the filled frame, black around it, and
// the plain --size frame where the whole scale fills it.
TEST_F(Trackshot, FilledFramesAreTheDefinitionCentredOnBlack) {
    auto scene = pic::RenderRun({3.2f}, KVX_SCOPES_WIN)[0];
    for (const FillCase& c : fillCases) {
        std::string size = std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight);
        Result r = Run("--cold --times 3.2 --size " + size + " --fill -o " + Out("f.png"));
        ASSERT_EQ(r.status, 0) << size << ": " << r.err;
        std::vector<uint32_t> got;
        int w, h;
        std::string error;
        ASSERT_TRUE(shot::ReadPng(Out("f.png"), &got, &w, &h, &error)) << error;
        ASSERT_EQ(std::vector<int>({w, h}), std::vector<int>({c.frameWidth, c.frameHeight}));
        const shot::FillPlacement& p = c.place;
        std::vector<uint32_t> want = FillByDefinition(scene, p.width, p.height, p.whole);
        for (uint32_t& word : want) {
            word &= 0xFFFFFF;
        }
        EXPECT_EQ(Cut(got, w, p.x, p.y, p.width, p.height), want) << size;
        EXPECT_EQ(size_t(std::count(got.begin(), got.end(), 0u)),
                  size_t(w) * h - size_t(p.width) * p.height +
                      size_t(std::count(want.begin(), want.end(), 0u)))
            << size << ": black around it";
        if (p.whole * 640 == p.width) {
            ASSERT_EQ(Run("--cold --times 3.2 --size " + size + " -o " + Out("p.png")).status, 0);
            std::vector<uint32_t> plain;
            ASSERT_TRUE(shot::ReadPng(Out("p.png"), &plain, &w, &h, &error)) << error;
            EXPECT_EQ(got, plain) << size;
        }
    }
#if TRACK_HAVE_GIF
    ASSERT_EQ(Run("--cold --times 3.2 --size 1080x1920 --fill -o " + Out("f.gif")).status, 0);
    int w = 0, h = 0;
    auto gif = GifFrames(Out("f.gif"), &w, &h);
    ASSERT_EQ(gif.size(), 1u);
    shot::Filler halves(1080, 1920, 2);
    std::vector<uint32_t> want(1080 * 1920, 0);
    halves.Render(scene.data(), want.data());
    for (uint32_t& word : want) {
        word &= 0xFFFFFF;
    }
    EXPECT_EQ(gif[0], want);
#endif
    if (TRACK_HAVE_FFMPEG) {
        // The video's frame is the filled one: its size, black bars (luma 16) above.
        ASSERT_EQ(
            Run("--cold --from 3.2 --to 3.3 --fps 10 --size 1080x1920 --fill -o " + Out("f.y4m"))
                .status,
            0);
        std::string y4m = Slurp(Out("f.y4m"));
        EXPECT_EQ(y4m.rfind("YUV4MPEG2 W1080 H1920 ", 0), 0u) << y4m.substr(0, 60);
        size_t frame = y4m.find("FRAME\n");
        ASSERT_NE(frame, std::string::npos);
        const uint8_t* luma = reinterpret_cast<const uint8_t*>(y4m.data() + frame + 6);
        EXPECT_EQ(luma[554 * 1080], 16);
        EXPECT_NE(std::count(luma + 555 * 1080, luma + 556 * 1080, 16), 1080);
    }
}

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

// The frames of a program of host rendering fps frames a second since 0, frame by frame
// into one canvas as a host does; the frames numbered in keep are returned.
std::vector<std::vector<uint32_t>> ProgramFrames(double fps, std::vector<int> keep, int host) {
    KVX_Release();
    KVX_UseHost(host);
    EXPECT_EQ(KVX_Init(), 1);
    std::vector<uint32_t> canvas(size_t(SCR_Width) * SCR_Height, 0);
    std::vector<std::vector<uint32_t>> frames;
    for (int k = 0; k <= keep.back(); k++) {
        KVX_Render(canvas.data(), float(k / fps));
        if (std::find(keep.begin(), keep.end(), k) != keep.end()) {
            frames.push_back(canvas);
        }
    }
    KVX_Release();
    return frames;
}

// A still or a late start at t shows what a program rendering at --fps (60 unless given)
// since 0 shows at t, notes included, with the generator of --host. --cold shows the late
// first frame of a host as it is.
TEST_F(Trackshot, LateStartsLookLikeAProgramRunningSince0) {
    struct Case {
        const char* args;
        double fps;
        std::vector<int> frames; // of the program, one per file
        int host;
    } cases[] = {
        {"--times 3.2 --fps 30", 30, {96}, KVX_SCOPES_WIN},
        {"--times 7.0 --fps 10", 10, {70}, KVX_SCOPES_WIN},
        {"--from 6.3 --to 6.5 --fps 10", 10, {63, 64}, KVX_SCOPES_WIN},
        {"--times 3.2", 60, {192}, KVX_SCOPES_WIN},
        {"--times 6.45 --host dos", 60, {387}, KVX_SCOPES_DOS},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string(c.args) + " -o " + Out("w-%d.raw")).status, 0) << c.args;
        auto frames = ProgramFrames(c.fps, c.frames, c.host);
        ASSERT_EQ(Files().size(), frames.size()) << c.args;
        for (size_t i = 0; i < frames.size(); i++) {
            auto got = RawWords(Slurp(Out("w-" + std::to_string(i) + ".raw")));
            EXPECT_EQ(got, frames[i]) << c.args << " frame " << i;
            EXPECT_GT(NotePixels(got), 1000u) << c.args;
        }
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ASSERT_EQ(Run("--cold --times 3.2 -o " + Out("c.raw")).status, 0);
    EXPECT_EQ(NotePixels(RawWords(Slurp(Out("c.raw")))), 0u);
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

// At the lowest rates a frame outlasts what any container holds: a GIF shows
// each for its longest delay, and no start overflows.
TEST(FrameStarts, RatesTooLowForTheirFormatGiveTheLongestFrames) {
    shot::Options run;
    run.times.resize(3);
    for (double fps : {1e-300, 1e-9, 0.0001}) {
        run.fps = fps;
        if (TRACK_HAVE_GIF) {
            EXPECT_EQ(shot::GifDelays(run), (std::vector<int>{65535, 65535, 65535})) << fps;
        }
        std::vector<int64_t> starts = shot::FrameStarts(run, 90000, 1);
        EXPECT_TRUE(starts[1] > 0 && starts[2] > starts[1] && starts[3] > starts[2]) << fps;
    }
}

TEST(Progress, SaysTheRateAndTheTimeLeftAndCountsInTheRightNumber) {
    struct Case {
        size_t frames, total;
        double seconds;
        const char* line;
    } cases[] = {
        {100, 400, 4, "a: frame 100 of 400, 25 frames/s, 12 s left"},
        {50, 2000, 5, "a: frame 50 of 2000, 10 frames/s, 3 min 15 s left"},
        {30, 100000, 5, "a: frame 30 of 100000, 6.0 frames/s, 4 h 37 min left"},
        {3, 10, 10, "a: frame 3 of 10, 0.3 frames/s, 24 s left"},
        {5, 1000, 100, "a: frame 5 of 1000, 0.05 frames/s, 5 h 31 min left"},
        {400, 400, 8, "a: frame 400 of 400, 50 frames/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shot::ProgressText("a", c.frames, c.total, c.seconds), c.line);
    }
    EXPECT_EQ(shot::WroteText("s.png", 1), "wrote s.png, 1 frame");
    EXPECT_EQ(shot::WroteText("s.gif", 2), "wrote s.gif, 2 frames");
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
    auto frames = pic::RenderAs({0.0f, 3.2f}, KVX_SCOPES_WIN);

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
    auto frames = pic::RenderAs(times, KVX_SCOPES_WIN);
    EXPECT_EQ(RawWords(Slurp(Out("f-0009.raw"))), frames[9]);
}

// The tool's whole frames against golden pictures pin the complete picture of
// both programs, the order of rendering included: each frame of each list is
// scene/tests/golden/shot-NAME-I.png.
TEST_F(Trackshot, GoldenFrames) {
    struct Case {
        const char* name;
        const char* args;
    } cases[] = {
        {"win", "--times 0,0.05,6.4"},
        {"win-backwards", "--times 6.4,0.05,0"},
        {"dos", "--host dos --times 0,0.05,6.4"},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(Run(std::string(k.args) + " -o " + Out("h-%d.raw")).status, 0) << k.args;
        for (int i = 0; i < 3; i++) {
            const std::string name = "shot-" + std::string(k.name) + "-" + std::to_string(i);
            EXPECT_TRUE(
                pic::MatchesGolden(name, RawWords(Slurp(Out("h-" + std::to_string(i) + ".raw")))))
                << k.args << " frame " << i;
        }
    }
}

} // namespace
