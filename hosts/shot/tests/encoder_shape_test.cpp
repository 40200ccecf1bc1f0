// The video writers' threads: the processors come from the affinity mask and a
// cgroup's CPU limit, and the encoder's threads and look-ahead from a memory
// budget that grows with the frame; x264's own record of its settings in the
// stream says what it was given.
#include "hosts/shot/tests/shot_run.h"
#include "hosts/shot/encoder_shape.h"

#include <fstream>

using namespace shottest;

namespace {

class Cgroup : public Trackshot {
  protected:
    void Limit(const std::string& group, const std::string& text) {
        fs::create_directories(dir_ / ("." + group));
        std::ofstream(dir_ / ("." + group) / "cpu.max") << text;
    }
};

TEST_F(Cgroup, TheTightestLimitOfTheGroupAndItsParentsRoundedUp) {
    const std::string root = dir_.string();
    EXPECT_EQ(shot::CgroupCores(root, "0::/a/b\n"), 0) << "no cpu.max anywhere";
    Limit("/a/b", "max 100000\n");
    EXPECT_EQ(shot::CgroupCores(root, "0::/a/b\n"), 0) << "\"max\": no limit";
    Limit("/a", "200000 100000\n");
    EXPECT_EQ(shot::CgroupCores(root, "0::/a/b\n"), 2) << "the parent's limit";
    Limit("/a/b", "150000 100000\n");
    EXPECT_EQ(shot::CgroupCores(root, "0::/a/b\n"), 2) << "1.5 processors rounded up";
    Limit("/a/b", "50000 100000\n");
    EXPECT_EQ(shot::CgroupCores(root, "0::/a/b\n"), 1) << "the group's own, tighter";
    Limit("/a", "25000 50000\n");
    Limit("/a/b", "800000 100000\n");
    EXPECT_EQ(shot::CgroupCores(root, "0::/a/b\n"), 1) << "the parent's, tighter";
    // A cgroup namespace's root has a cpu.max of its own.
    Limit("", "300000 100000\n");
    EXPECT_EQ(shot::CgroupCores(root, "0::/\n"), 3);
    EXPECT_EQ(shot::CgroupCores(root, "12:cpu,cpuacct:/a/b\n0::/\n"), 3) << "v1 lines ignored";
    EXPECT_EQ(shot::CgroupCores(root, "4:cpu:/a/b\n"), 0) << "no cgroup v2";
    Limit("/c", "garbage\n");
    EXPECT_EQ(shot::CgroupCores(root, "0::/c\n"), 3);
}

// The affinity mask of the thread that asks, within the cgroup's limit.
TEST(Cores, AreTheAffinityMasks) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::ifstream self("/proc/self/cgroup");
    const int limit =
        shot::CgroupCores("/sys/fs/cgroup", std::string(std::istreambuf_iterator<char>(self), {}));
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; c++) {
        if (CPU_ISSET(c, &all)) {
            cpus.push_back(c);
        }
    }
    const int n = static_cast<int>(cpus.size());
    EXPECT_EQ(shot::AllowedCores(), limit > 0 ? std::min(limit, n) : n);
    for (int k : {1, 2}) {
        if (k > n) {
            break;
        }
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int i = 0; i < k; i++) {
            CPU_SET(cpus[static_cast<size_t>(i)], &some);
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(shot::AllowedCores(), limit > 0 ? std::min(limit, k) : k) << k << " allowed";
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// Threads as the cores allow and look-ahead as the frame's budget allows: 4K
// gets 4 threads (within 1.5 GB), 1920 x 1440 as many (within 350 MB), neither
// more on more cores; small frames a thread a core, at most 16.
TEST(EncoderShape, FitsTheFrame) {
    const double vp9 = shot::VpxHeld; // its token buffer, taken from its look-ahead
    struct Case {
        int width, height, cores;
        double held;
        int threads, lookahead;
    } cases[] = {
        {3840, 2160, 4, 0, 4, 3},    {3840, 2160, 15, 0, 4, 3},  {3840, 2160, 2, 0, 2, 12},
        {1920, 1440, 4, 0, 4, 3},    {1920, 1440, 64, 0, 4, 3},  {1920, 1440, 1, 0, 1, 17},
        {640, 480, 4, 0, 4, 40},     {640, 480, 1, 0, 1, 40},    {640, 480, 64, 0, 16, 40},
        {5120, 3840, 4, 0, 1, 4},    {8192, 8192, 4, 0, 1, 1},   {1920, 1080, 15, 0, 5, 6},
        {640, 480, 16, vp9, 16, 40}, {1920, 1440, 4, vp9, 4, 1}, {3840, 2160, 4, vp9, 4, 1},
        {5120, 3840, 4, vp9, 1, 1},
    };
    for (const Case& c : cases) {
        shot::EncoderShape s = shot::ShapeFor(c.width, c.height, c.cores, c.held);
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                                 std::to_string(c.cores) + " cores" + (c.held > 0 ? ", VP9" : "");
        EXPECT_EQ(s.threads, c.threads) << what;
        EXPECT_EQ(s.lookahead, c.lookahead) << what;
    }
    EXPECT_NEAR(shot::EncoderBudget(1920, 1440), 200e6, 1);
    EXPECT_NEAR(shot::EncoderBudget(3840, 2160), 48 * 1.5 * 3840 * 2160, 1);
    EXPECT_NEAR(shot::EncoderBudget(8192, 8192), 600e6, 1);
    EXPECT_EQ(shot::ConversionThreads(3840, 2160, 4), 4);
    EXPECT_EQ(shot::ConversionThreads(3840, 2160, 15), 8);
    EXPECT_EQ(shot::ConversionThreads(640, 480, 15), 1);
}

// x264 writes its settings into the stream: what trackshot gave it, under taskset.
class Encoder : public Trackshot {
  protected:
    // "threads=N rc_lookahead=M" of the .mp4 made by args on the processors given.
    std::string Settings(const std::string& processors, const std::string& args) {
        std::string out = Out("s.mp4");
        Result r = Run(args + " -o " + out, "taskset -c " + processors);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string bytes = Slurp(out);
        auto field = [&](const std::string& name) {
            size_t at = bytes.find(" " + name + "=");
            return at == std::string::npos ? name + "=?"
                                           : bytes.substr(at + 1, bytes.find(' ', at + 1) - at - 1);
        };
        fs::remove(out);
        return field("threads") + " " + field("rc_lookahead");
    }
};

TEST_F(Encoder, ThreadsComeFromTheAllowedProcessors) {
    EXPECT_EQ(Settings(Processors(1), "-q --from 0 --to 0.1 --fps 30"),
              "threads=1 rc_lookahead=40");
    const std::string four = Processors(4);
    if (std::count(four.begin(), four.end(), ',') != 3) {
        GTEST_SKIP() << "fewer than four processors allowed";
    }
    EXPECT_EQ(Settings(four, "-q --from 0 --to 0.1 --fps 30"), "threads=4 rc_lookahead=40");
    EXPECT_EQ(Settings(four, "-q --from 0 --to 0.1 --fps 30 --size 3840x2160"),
              "threads=4 rc_lookahead=3");
}

} // namespace
