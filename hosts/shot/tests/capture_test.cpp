// trackshot's video output read back with FFmpeg's libraries: the lossless
// formats frame for frame, the lossy ones by frame count, size, times and how
// close they come to the PNG frames; and every way a video write can fail.
#include "hosts/shot/tests/shot_run.h"
#include "hosts/shot/tests/video_read.h"
#include "hosts/shot/image_io.h"
#include "hosts/shot/shot.h"
#include "hosts/shot/video_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

using namespace shottest;

namespace {

// The lossy formats at their default quality, against the same conversion to
// yuv420p done on the PNG frames: the luma PSNR of every frame must reach this.
// Measured on 3.0 to 4.0 s at 30 fps: .mp4 (crf 20) 37.1 dB at scale 1 and 38.6
// at scale 3, .webm (crf 32) 42.9; crf 28 in .mp4, where rings show round the
// text but it still reads, gives 33.9. See docs/capture.md.
constexpr double MinLumaPsnr = 35.0;

class Capture : public Trackshot {
  protected:
    void SetUp() override {
        Trackshot::SetUp();
        shot::SetVideoPlugin(VIDEO_PLUGIN);
    }
    // trackshot's PNG frames for args, as 0x00RRGGBB words.
    std::vector<std::vector<uint32_t>> PngFrames(const std::string& args, size_t count) {
        Result r = Run("-q " + args + " -o " + Out("png-%04d.png"));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<uint32_t>> frames;
        for (size_t i = 0; i < count; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "png-%04zu.png", i);
            std::vector<uint32_t> px;
            int w, h;
            std::string error;
            EXPECT_TRUE(shot::ReadPng(Out(name), &px, &w, &h, &error)) << error;
            frames.push_back(std::move(px));
            fs::remove(Out(name));
        }
        return frames;
    }
    vid::Video Read(const std::string& name) {
        vid::Video v;
        std::string error;
        EXPECT_TRUE(vid::Read(Out(name), &v, &error)) << error;
        return v;
    }
};

void ExpectTimes(const vid::Video& v, const std::vector<double>& starts, double end, double slack,
                 const std::string& what) {
    ASSERT_EQ(v.frames.size(), starts.size()) << what;
    for (size_t i = 0; i < starts.size(); i++) {
        EXPECT_NEAR(v.frames[i].seconds - v.frames[0].seconds, starts[i], slack)
            << what << " frame " << i;
    }
    EXPECT_NEAR(v.duration, end, slack + 1e-3) << what;
}

std::vector<double> Even(size_t n, double fps) {
    std::vector<double> t;
    for (size_t i = 0; i < n; i++) {
        t.push_back(static_cast<double>(i) / fps);
    }
    return t;
}

// Five frames across the regeneration at 6.4 s, at 30 fps.
const char* const Across = "--from 6.35 --to 6.5 --fps 30";

TEST_F(Capture, LosslessFileAndStreamAreThePngFramesExactly) {
    auto png = PngFrames(Across, 5);
    ASSERT_EQ(Run(std::string(Across) + " -o " + Out("a.mkv")).status, 0);
    ASSERT_EQ(Run(std::string(Across) + " -o " + Out("a.y4m")).status, 0);
    Result stream = Run(std::string(Across) + " -o -");
    ASSERT_EQ(stream.status, 0) << stream.err;
    EXPECT_TRUE(stream.out == Slurp(Out("a.y4m"))) << "the stream differs from the file";
    EXPECT_EQ(stream.out.substr(0, 26), "YUV4MPEG2 W640 H480 F30:1 ");

    vid::Video mkv = Read("a.mkv");
    EXPECT_EQ(mkv.codec, "ffv1");
    EXPECT_EQ(mkv.rate, 30);
    ExpectTimes(mkv, Even(5, 30), 5 / 30.0, 1e-3, "mkv");
    vid::Video y4m = Read("a.y4m");
    EXPECT_EQ(y4m.pixels, "yuv420p");
    ASSERT_EQ(y4m.frames.size(), 5u);
    for (size_t i = 0; i < 5 && i < mkv.frames.size(); i++) {
        EXPECT_TRUE(mkv.frames[i].rgb == png[i]) << "mkv frame " << i;
        EXPECT_TRUE(y4m.frames[i].yuv == vid::ToYuv(png[i], 640, 480, false)) << "y4m frame " << i;
    }
    EXPECT_NE(png[0], png[4]);
}

// Enlarged, the lossless formats are still the PNG frames exactly: the writers
// make the picture from the canvas themselves.
TEST_F(Capture, ScaledLosslessAreThePngFramesExactly) {
    const char* args = "--from 6.35 --to 6.45 --fps 30 --scale 3";
    auto png = PngFrames(args, 3);
    ASSERT_EQ(Run(std::string(args) + " -o " + Out("s.mkv")).status, 0);
    ASSERT_EQ(Run(std::string(args) + " -o " + Out("s.y4m")).status, 0);
    vid::Video mkv = Read("s.mkv"), y4m = Read("s.y4m");
    ASSERT_EQ(mkv.frames.size(), 3u);
    ASSERT_EQ(y4m.frames.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_TRUE(mkv.frames[i].rgb == png[i]) << "mkv frame " << i;
        EXPECT_TRUE(y4m.frames[i].yuv == vid::ToYuv(png[i], 1920, 1440, false))
            << "y4m frame " << i;
    }
}

// FFmpeg's libraries are loaded for a video only: the dynamic loader lists what it loads.
TEST_F(Capture, StillsLoadNoVideoLibraries) {
    struct Case {
        const char* args;
        bool loads;
    } cases[] = {
        {"--help", false},
        {"--times 3.2 -o f.png", false},
        {"--times 0,0.1 -o f.gif", false},
        {"--times 0,0.1 -o f.mp4", true},
    };
    for (const Case& c : cases) {
        std::string args = c.args;
        size_t o = args.find("-o ");
        if (o != std::string::npos) {
            args.insert(o + 3, dir_.string() + "/");
        }
        Result r = Run(args, "LD_DEBUG=files");
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.err.find("libavcodec") != std::string::npos, c.loads) << c.args;
        EXPECT_EQ(r.err.find("trackshot-video") != std::string::npos, c.loads) << c.args;
    }
}

// Without its plug-in trackshot still writes stills, and a video is a failed write.
TEST_F(Capture, MissingPluginIsAFailedWrite) {
    fs::copy_file(TRACKSHOT, Out("trackshot"));
    fs::permissions(Out("trackshot"), fs::perms::owner_all);
    std::string self = Out("trackshot");
    std::string cmd = self + " --times 0 -o " + Out("f.png") + " && " + self + " --times 0 -o " +
                      Out("f.mp4") + " 2>" + Out("err");
    int raw = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    std::string err = Slurp(Out("err"));
    EXPECT_EQ(err.rfind("trackshot: " + Out("f.mp4") + ": cannot load the video writers (", 0), 0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    fs::remove(Out("err"));
    fs::remove(Out("trackshot"));
    EXPECT_EQ(Files(), std::vector<std::string>{"f.png"});
}

TEST_F(Capture, LossyVideosKeepTheText) {
    struct Case {
        const char* args;
        const char* file;
        const char* codec;
        int scale;
        size_t frames;
    } cases[] = {
        {"--from 3.1 --to 3.3 --fps 30", "a.mp4", "h264", 1, 6},
        {"--from 3.1 --to 3.2 --fps 30", "a.webm", "vp9", 1, 3},
        {"--from 3.1 --to 3.2 --fps 30 --webm-good", "g.webm", "vp9", 1, 3},
        {"--from 3.1 --to 3.2 --fps 30", "c.webm", "vp9", 3, 3},
        {"--from 3.1 --to 3.2 --fps 30", "b.mp4", "h264", 3, 3},
    };
    for (const Case& c : cases) {
        std::string scale = " --scale " + std::to_string(c.scale);
        std::string stills = c.args;
        if (stills.find(" --webm-good") != std::string::npos) {
            stills.erase(stills.find(" --webm-good")); // the same frames
        }
        auto png = PngFrames(stills + scale, c.frames);
        Result r = Run(std::string(c.args) + scale + " -o " + Out(c.file));
        ASSERT_EQ(r.status, 0) << c.file << ": " << r.err;
        vid::Video v = Read(c.file);
        EXPECT_EQ(v.codec, c.codec);
        EXPECT_EQ(v.pixels, "yuv420p") << c.file;
        EXPECT_EQ(v.width, 640 * c.scale);
        EXPECT_EQ(v.height, 480 * c.scale);
        ExpectTimes(v, Even(c.frames, 30), c.frames / 30.0, 1e-3, c.file);
        double worst = 99;
        const int w = 640 * c.scale, h = 480 * c.scale;
        for (size_t i = 0; i < v.frames.size() && i < png.size(); i++) {
            auto ideal = vid::ToYuv(png[i], w, h, true);
            worst = std::min(worst, vid::LumaPsnr(v.frames[i].yuv, ideal, size_t(w) * h));
        }
        EXPECT_GE(worst, MinLumaPsnr) << c.file;
        std::printf("%s: lowest luma PSNR %.2f dB\n", c.file, worst);
    }
    // The index comes before the pictures, so a browser plays while it loads.
    std::string mp4 = Slurp(Out("a.mp4"));
    EXPECT_LT(mp4.find("moov"), mp4.find("mdat"));
}

// The video for sites: 16:9 at 1080p, the scene at 2 x in the middle.
TEST_F(Capture, SizedMp4HoldsTheSceneAt2xInTheMiddle) {
    const char* args = "--from 3.1 --to 3.2 --fps 30 --size 1920x1080";
    auto png = PngFrames(args, 3);
    Result r = Run(std::string(args) + " -o " + Out("s.mp4"));
    ASSERT_EQ(r.status, 0) << r.err;
    vid::Video v = Read("s.mp4");
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.width, 1920);
    EXPECT_EQ(v.height, 1080);
    ASSERT_EQ(v.frames.size(), 3u);
    const size_t pixels = 1920 * 1080;
    for (size_t i = 0; i < v.frames.size(); i++) {
        // The PNG frames put the scene at 2 x, centred (trackshot's tests show
        // that pixel by pixel): a scene out of place loses its text.
        auto ideal = vid::ToYuv(png[i], 1920, 1080, true);
        EXPECT_GE(vid::LumaPsnr(v.frames[i].yuv, ideal, pixels), MinLumaPsnr) << i;
        // The bars: the top 60 rows and the left 320 columns are black (luma 16).
        for (size_t y : {0, 30, 59}) {
            for (size_t x : {0, 960, 1919}) {
                EXPECT_NEAR(v.frames[i].yuv[y * 1920 + x], 16, 2)
                    << i << " (" << x << ", " << y << ")";
            }
        }
        for (size_t x : {0, 160, 319, 1600, 1919}) {
            EXPECT_NEAR(v.frames[i].yuv[540 * 1920 + x], 16, 2) << i << " (" << x << ", 540)";
        }
    }
}

TEST_F(Capture, ListedTimesLastUntilTheNext) {
    for (const char* file : {"l.mkv", "l.mp4", "l.webm"}) {
        Result r = Run(std::string("--times 0,0.5,0.6,2 -o ") + Out(file));
        ASSERT_EQ(r.status, 0) << file << ": " << r.err;
        // The last frame lasts as long as the one before it.
        ExpectTimes(Read(file), {0, 0.5, 0.6, 2.0}, 3.4, 1e-3, file);
    }
}

TEST_F(Capture, FailedWritesLeaveNothingBehind) {
    std::ofstream(Out("plain")) << "x";
    for (const char* ext : {"mp4", "webm", "mkv", "y4m"}) {
        std::string file = std::string("f.") + ext;
        const std::string places[] = {Out("no/such/" + file), Out("plain/" + file)};
        for (const std::string& place : places) {
            Result r = Run(std::string(Across) + " -o " + place);
            EXPECT_EQ(r.status, 1) << place;
            EXPECT_EQ(r.err, "trackshot: " + place + ": cannot create: " +
                                 (place.find("plain") != std::string::npos
                                      ? "Not a directory\n"
                                      : "No such file or directory\n"));
        }
        // The file-size limit refuses the write half-way, as a full disk does.
        Result r = Run(std::string(Across) + " -o " + Out(file), "trap \"\" XFSZ; ulimit -f 8;");
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.err.rfind("trackshot: " + Out(file) + ": cannot write: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(Files(), std::vector<std::string>{"plain"}) << file;
    }
}

// A real full disk and a read-only folder, on a small file system of the test's
// own (where the system lets a user mount one in a namespace of their own).
TEST_F(Capture, FullAndReadOnlyFileSystems) {
    fs::create_directories(Out("mnt"));
    if (std::system(("unshare -rm mount -t tmpfs none " + Out("mnt") + " 2>/dev/null").c_str()) !=
        0) {
        GTEST_SKIP() << "no file system of the test's own here (unshare -rm, mount -t tmpfs)";
    }
    struct Case {
        const char* mount;
        const char* file;
        const char* says;
    } cases[] = {
        {"size=64k", "full.mp4", "No space left on device"},
        {"size=64k", "full-%d.png", "No space left on device"},
        {"ro,size=64k", "ro.mkv", "Read-only file system"},
    };
    for (const Case& c : cases) {
        std::string place = Out("mnt/" + std::string(c.file));
        std::string scale = std::string(c.file) == "full-%d.png" ? " --scale 8" : "";
        Result r =
            Run(std::string(Across) + scale + " -o " + place + " 2>" + Out("err") + "; echo $? >" +
                    Out("status") + "; ls -A " + Out("mnt") + " >" + Out("left") + "'",
                "unshare -rm sh -c 'mount -t tmpfs -o " + std::string(c.mount) + " none " +
                    Out("mnt") + " &&");
        std::string err = Slurp(Out("err")), status = Slurp(Out("status"));
        EXPECT_EQ(status, "1\n") << c.file << ": " << err << r.err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.file << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Slurp(Out("left")), "") << c.file;
    }
}

TEST_F(Capture, MissingEncoderIsOneLineAndNoFile) {
    const shot::VideoFormat absent = {"mp4", "mp4", "no-such-encoder", "H.264", 51, 20};
    shot::Options options;
    options.times = {0.0f, 0.05f};
    options.fps = 20;
    options.output = Out("f.mp4");
    std::string error;
    auto sink = shot::MakeVideoSink(options, absent, options.output, &error);
    ASSERT_TRUE(sink) << error;
    EXPECT_FALSE(shot::Run(options, sink.get(), &error));
    EXPECT_EQ(error,
              Out("f.mp4") +
                  ": the installed FFmpeg libraries have no H.264 encoder (no-such-encoder)");
    sink.reset();
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(Capture, StreamIsNotForATerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string terminal = ptsname(master);
    std::string cmd =
        std::string(TRACKSHOT) + " " + Across + " -o - >" + terminal + " 2>" + Out("err");
    int raw = std::system(cmd.c_str());
    close(master);
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(Slurp(Out("err"))
                  .rfind("trackshot: -o - writes a YUV4MPEG2 stream, not for a "
                         "terminal",
                         0),
              0u);
}

// A long run reports its progress as the GIF does; stopped, it leaves nothing.
TEST_F(Capture, LongRunShowsProgressAndInterruptedLeavesNothing) {
    std::string out = Out("long.mp4"),
                err = (dir_.parent_path() / (dir_.filename().string() + ".err")).string();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        execl(TRACKSHOT, TRACKSHOT, "--from", "0", "--to", "4000", "--fps", "25", "-o", out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    bool progress = false;
    for (int i = 0; i < 300 && !progress; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        progress = Slurp(err).find("long.mp4: frame ") != std::string::npos;
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(progress) << Slurp(err);
    EXPECT_NE(Slurp(err).find(" of 100000"), std::string::npos) << Slurp(err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(Files(), std::vector<std::string>{});
    fs::remove(err);
}

} // namespace
