// trackshot's videos at the edges of their rates and times, and what their
// headers say: rates kept as exact fractions, limits per container refused as
// bad arguments, the colour range as it is, headers other readers take.
#include "hosts/shot/tests/shot_run.h"
#include "hosts/shot/tests/video_read.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace shottest;

namespace {

class Rates : public Trackshot {
  protected:
    vid::Video Read(const std::string& name) {
        vid::Video v;
        std::string error;
        EXPECT_TRUE(vid::Read(Out(name), &v, &error)) << error;
        return v;
    }
};

// A non-whole rate is a fraction, kept exactly: 29.97002997 is NTSC's 30000/1001,
// 29.97 is 2997/100; each frame starts at i / rate, to the container's tick.
TEST_F(Rates, NonWholeRatesAreKeptExactly) {
    struct Case {
        const char* fps;
        int num, den;
    } rates[] = {{"29.97002997", 30000, 1001},
                 {"29.97", 2997, 100},
                 {"23.976023976", 24000, 1001},
                 {"0.5", 1, 2}};
    for (const Case& rate : rates) {
        for (const char* ext : {"mkv", "mp4", "webm", "y4m"}) {
            std::string name = std::string("r.") + ext, what = name + " at " + rate.fps;
            double fps = static_cast<double>(rate.num) / rate.den;
            std::string to = std::to_string(3.5 / fps);
            Result r = Run(std::string("-q --from 0 --to ") + to + " --fps " + rate.fps + " -o " +
                           Out(name));
            ASSERT_EQ(r.status, 0) << what << ": " << r.err;
            vid::Video v = Read(name);
            EXPECT_EQ(v.rateNum * rate.den, v.rateDen * rate.num)
                << what << ": " << v.rateNum << "/" << v.rateDen;
            // Matroska keeps whole milliseconds.
            double tick = std::string(ext) == "mkv" || std::string(ext) == "webm" ? 0.5e-3 : 1e-6;
            ASSERT_EQ(v.frames.size(), 4u) << what;
            for (size_t i = 0; i < v.frames.size(); i++) {
                EXPECT_NEAR(v.frames[i].seconds - v.frames[0].seconds,
                            static_cast<double>(i) * rate.den / rate.num, tick)
                    << what << " frame " << i;
            }
            fs::remove(Out(name));
        }
    }
}

// The lowest rate of each container works; below it, a bad argument that says the limit.
TEST_F(Rates, LowestRatesWorkAndLowerOnesAreBadArguments) {
    struct Case {
        const char* ext;
        const char* fps;
        int status;
        const char* says; // in the message, for a refusal
    } cases[] = {
        {"mp4", "0.00001", 0, ""},
        {"mp4", "0.000009", 2, "at least 0.00001"},
        {"mkv", "0.000001", 0, ""},
        {"mkv", "1e-7", 2, "at least 0.000001"},
        {"webm", "0.000001", 0, ""},
        {"y4m", "0.000001", 0, ""},
        {"y4m", "1e-300", 2, "at least 0.000001"},
    };
    for (const Case& c : cases) {
        std::string name = std::string("low.") + c.ext, what = name + " at " + c.fps;
        // Two frames (one where 2 / fps is past the longest run).
        std::string to = std::to_string(std::min(1.5 / std::strtod(c.fps, nullptr), 1e8));
        Result r =
            Run(std::string("-q --from 0 --to ") + to + " --fps " + c.fps + " -o " + Out(name));
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        if (c.status == 0) {
            vid::Video v = Read(name);
            EXPECT_EQ(v.frames.size(), 2u) << what;
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
            EXPECT_EQ(Files(), std::vector<std::string>{}) << what;
        }
        fs::remove(Out(name));
    }
}

// Matroska keeps whole milliseconds: times closer than that are refused, not
// written as frames at one time; the other containers keep them apart.
TEST_F(Rates, TimesCloserThanTheContainerKeepsAreRefused) {
    const char* close = "--times 0,0.0001,0.0002 -o ";
    for (const char* name : {"c.webm", "c.mkv"}) {
        Result r = Run(close + Out(name));
        EXPECT_EQ(r.status, 2) << name << ": " << r.err;
        EXPECT_NE(r.err.find("1 ms"), std::string::npos) << name << ": " << r.err;
    }
    EXPECT_EQ(Files(), std::vector<std::string>{});
    Result r = Run(close + Out("c.mp4"));
    ASSERT_EQ(r.status, 0) << r.err;
    vid::Video v = Read("c.mp4");
    ASSERT_EQ(v.frames.size(), 3u);
    EXPECT_LT(v.frames[0].seconds, v.frames[1].seconds);
    EXPECT_LT(v.frames[1].seconds, v.frames[2].seconds);
}

// The lossless .mkv holds the canvas's RGB, full range; the YUV ones are limited.
TEST_F(Rates, ColourRangeIsWhatThePixelsAre) {
    for (const char* name : {"t.mkv", "t.mp4", "t.webm"}) {
        ASSERT_EQ(Run(std::string("-q --times 3,3.1 -o ") + Out(name)).status, 0) << name;
        EXPECT_EQ(Read(name).range, std::string(name) == "t.mkv" ? "pc" : "tv") << name;
    }
}

// GStreamer's reader takes a YUV4MPEG2 header line of at most 80 bytes, its
// newline included; at 29.97 fps libavformat's with the range made 84. Ours holds
// the range at every rate and at the largest size. With gst-launch-1.0 installed,
// a .y4m and a .mkv decode there.
TEST_F(Rates, HeadersOtherReadersTake) {
    for (const char* args : {"--fps 30", "--fps 29.97", "--fps 29.97002997", "--fps 0.000001",
                             "--fps 29.97 --size 8192x8192"}) {
        std::string name = "h.y4m";
        ASSERT_EQ(Run(std::string("-q --from 0 --to 1e-9 ") + args + " -o " + Out(name)).status, 0)
            << args;
        std::string bytes = Slurp(Out(name));
        fs::remove(Out(name));
        size_t end = bytes.find('\n');
        const std::string line = bytes.substr(0, end);
        EXPECT_LT(end, 80u) << args << ": " << line;
        EXPECT_EQ(line.substr(0, 10), "YUV4MPEG2 ") << args;
        for (const char* field : {" Ip", " A1:1", " C420jpeg", " XCOLORRANGE=LIMITED"}) {
            EXPECT_NE(line.find(field), std::string::npos) << args << ": " << line;
        }
        EXPECT_EQ(bytes.substr(end + 1, 6), "FRAME\n") << args;
    }
    if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") != 0) {
        if (std::getenv("TRACK_NO_SKIP") != nullptr) {
            FAIL() << "gst-launch-1.0 is missing (scripts/setup.sh installs it)";
        }
        GTEST_SKIP() << "no gst-launch-1.0 here: GStreamer's reading of .y4m and .mkv not checked";
    }
    ASSERT_EQ(Run("-q --from 0 --to 0.1 --fps 29.97 -o " + Out("g.y4m")).status, 0);
    ASSERT_EQ(Run("-q --from 0 --to 0.1 --fps 29.97 -o " + Out("g.mkv")).status, 0);
    for (const char* pipeline :
         {"filesrc location=g.y4m ! decodebin ! videoconvert ! fakesink",
          "filesrc location=g.mkv ! matroskademux ! decodebin ! videoconvert ! fakesink"}) {
        std::string cmd =
            "cd " + dir_.string() + " && gst-launch-1.0 -q " + pipeline + " >gst.log 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << pipeline << ": " << Slurp(Out("gst.log"));
    }
}

// The tags as ffprobe reads them: limited range, chroma sited at the centre of
// each 2 x 2 block, as the conversion makes it, in H.264's stream (.mp4), in
// Matroska's video element (.webm) and in the YUV4MPEG2 header.
TEST_F(Rates, ChromaSitingAndRangeAreTagged) {
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) {
        if (std::getenv("TRACK_NO_SKIP") != nullptr) {
            FAIL() << "ffprobe is missing (scripts/setup.sh installs it)";
        }
        GTEST_SKIP() << "no ffprobe here: the tags are not read back";
    }
    for (const char* name : {"t.mp4", "t.webm", "t.y4m"}) {
        ASSERT_EQ(Run(std::string("-q --from 3 --to 3.1 --fps 30 -o ") + Out(name)).status, 0)
            << name;
        std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries "
                          "stream=color_range,chroma_location -of default=noprint_wrappers=1 " +
                          Out(name) + " >" + Out("probe") + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
        EXPECT_EQ(Slurp(Out("probe")), "color_range=tv\nchroma_location=center\n") << name;
    }
}

} // namespace
