// trackdos-sim end to end: its screenshots are the frames trackshot paints for the same
// SceneTimes, and its exit status and last line tell how the program ended.
#include "hosts/shot/image_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct Result {
    int status;
    std::string out;
};

// Runs a command line, its standard output captured.
Result Execute(const std::string& command) {
    Result r{-1, ""};
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) {
        return r;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) {
        r.out.append(buffer, n);
    }
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string LastLine(const std::string& text) {
    size_t end = text.find_last_not_of('\n');
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

std::string Dir(const std::string& name) {
    std::string dir = std::string(DOSSIM_TEST_OUT) + "/" + name;
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0) << dir;
    return dir;
}

class Screenshot : public testing::TestWithParam<const char*> {};

// The frame of a shot, painted by trackshot from the program's frame times up to it.
void ExpectShotIsTrackshotsFrame(const std::string& dir, const std::string& shotFile, size_t frame,
                                 const std::vector<std::string>& times) {
    ASSERT_LT(frame, times.size());
    std::string list;
    for (size_t i = 0; i <= frame; i++) {
        list += (i ? "," : "") + times[i];
    }
    Result shot = Execute(std::string(TRACKSHOT) + " --cold --host dos --times " + list + " -o " +
                          dir + "/f-%04d.png");
    ASSERT_EQ(shot.status, 0);
    char name[64];
    std::snprintf(name, sizeof name, "/f-%04zu.png", frame);
    std::vector<uint32_t> actual, expected;
    int aw = 0, ah = 0, ew = 0, eh = 0;
    std::string error;
    ASSERT_TRUE(shot::ReadPng(shotFile, &actual, &aw, &ah, &error)) << error;
    ASSERT_TRUE(shot::ReadPng(dir + name, &expected, &ew, &eh, &error)) << error;
    ASSERT_EQ(aw, ew);
    ASSERT_EQ(ah, eh);
    size_t differ = 0;
    for (size_t i = 0; i < actual.size(); i++) {
        differ += actual[i] != expected[i];
    }
    EXPECT_EQ(differ, 0u) << "compare " << shotFile << " with " << dir << name;
}

TEST_P(Screenshot, IsTheFrameTrackshotPaintsForTheSameTimes) {
    std::string dir = Dir(std::string("runner-") + GetParam());
    // The first frame, at SceneTime 0, is one where the DOS program's double-precision
    // oscilloscopes differ from the Windows program's.
    Result sim = Execute(std::string(TRACKDOS_SIM) + " --vbe " + GetParam() +
                         " --key-at 0.9 --shot 0.02:" + dir + "/first.png --shot 0.75:" + dir +
                         "/later.png --frames " + dir + "/frames.txt");
    ASSERT_EQ(sim.status, 0) << sim.out;
    EXPECT_EQ(LastLine(sim.out).rfind("trackdos-sim: exit status 0, timer divisor 0xFFFF, "
                                      "vector 0x1C back: yes, text mode: yes, ",
                                      0),
              0u)
        << sim.out;
    std::ifstream in(dir + "/frames.txt");
    std::vector<std::string> times;
    for (std::string line; std::getline(in, line);) {
        times.push_back(line);
    }
    size_t first = sim.out.find(", frame ");
    ASSERT_NE(first, std::string::npos) << sim.out;
    EXPECT_EQ(std::stoul(sim.out.substr(first + 8)), 0u);
    ExpectShotIsTrackshotsFrame(dir, dir + "/first.png", 0, times);
    size_t later = sim.out.find(", frame ", first + 1);
    ASSERT_NE(later, std::string::npos) << sim.out;
    size_t frame = std::stoul(sim.out.substr(later + 8));
    EXPECT_GT(frame, 20u);
    ExpectShotIsTrackshotsFrame(dir, dir + "/later.png", frame, times);
}

INSTANTIATE_TEST_SUITE_P(Adapters, Screenshot, testing::Values("32", "32pad", "24", "24pad"));

struct EndCase {
    const char* args;
    int status;
    const char* lastLine;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.args;
}

class Ending : public testing::TestWithParam<EndCase> {};

TEST_P(Ending, ExitStatusIsTheProgramsAndTheLastLineSaysHow) {
    Result r = Execute(std::string(TRACKDOS_SIM) + " " + GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(LastLine(r.out), GetParam().lastLine) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Ending,
    testing::Values(
        EndCase{"--vbe none", 1,
                "trackdos-sim: exit status 1, timer divisor untouched, vector 0x1C back: yes, "
                "text mode: yes, 0 frames in 0.001 s"},
        EndCase{"--vbe 16 --key-at 1", 1,
                "trackdos-sim: exit status 1, timer divisor untouched, vector 0x1C back: yes, "
                "text mode: yes, 0 frames in 0.001 s"},
        EndCase{"--key ctrl-break --key-at 0.1", 0,
                "trackdos-sim: exit status 0, timer divisor 0xFFFF, vector 0x1C back: yes, "
                "text mode: yes, 5 frames in 0.106 s"},
        EndCase{"--bogus", 2, ""}, EndCase{"--vbe 8", 2, ""}, EndCase{"--key-at -1", 2, ""},
        EndCase{"--shot 1", 2, ""}));

// Every file asked for is there, complete, or the exit status says it is not
// (3, whatever the program's own status), and nothing half-written is left.
TEST(sim, ExitStatusSaysWhenAFileWasNotWritten) {
    struct Case {
        const char* args; // DIR stands for the case's folder
        int status;
        std::vector<std::string> files;
    } cases[] = {
        {"--key-at 0.3 --shot 0.1:DIR/a.png --frames DIR/f.txt", 0, {"a.png", "f.txt"}},
        {"--key-at 0.3 --shot 0.1:DIR/no/a.png", 3, {}},
        {"--key-at 0.3 --shot 0.1:DIR/a.png --shot 0.5:DIR/late.png", 3, {"a.png"}},
        {"--key-at 0.3 --frames DIR/no/f.txt", 3, {}},
        {"--vbe none --shot 0.1:DIR/a.png", 3, {}}, // the program's own status is 1
        {"--vbe 16 --frames DIR/f.txt", 1, {"f.txt"}},
        {"--key-at 0.3 --shot 0.1:DIR/a.bmp", 2, {}},
        {"--key-at 0.3 --shot 0.1:DIR/a", 2, {}},
        // Its own closing line is output too.
        {"--key-at 0.3 >/dev/full", 3, {}},
        // Two outputs into one file: the second would overwrite the first.
        {"--key-at 0.3 --shot 0.1:DIR/k.png --frames DIR/k.png", 2, {}},
        {"--key-at 0.3 --shot 0.1:DIR/k.png --shot 0.2:DIR/./k.png", 2, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string dir = Dir("sim-output-" + std::to_string(n++));
        std::string args = c.args;
        for (size_t at; (at = args.find("DIR")) != std::string::npos;) {
            args.replace(at, 3, dir);
        }
        Result r = Execute(std::string(TRACKDOS_SIM) + " " + args);
        EXPECT_EQ(r.status, c.status) << c.args;
        Result left = Execute("ls -A '" + dir + "'");
        std::string want;
        for (const std::string& f : c.files) {
            want += f + "\n";
        }
        EXPECT_EQ(left.out, want) << c.args;
    }
}

// Output names that are not plain files: a link's target is written and the link
// stays; a device is written straight, never replaced, and its failure is status 3.
TEST(Runner, LinksAndDevicesAreWrittenThroughNotReplaced) {
    std::string dir = Dir("sim-links");
    ASSERT_EQ(std::system(("ln -s real.txt '" + dir + "/link.txt' && ln -s /dev/full '" + dir +
                           "/full.txt'")
                              .c_str()),
              0);
    std::string sim = std::string(TRACKDOS_SIM) + " --key-at 0.3 --frames " + dir;
    EXPECT_EQ(Execute(sim + "/link.txt").status, 0);
    EXPECT_EQ(Execute(sim + "/full.txt").status, 3);
    EXPECT_EQ(Execute(sim + "/plain.txt").status, 0);
    // The links stay, and the target holds what a plain file gets: a line a frame.
    EXPECT_EQ(Execute("cd '" + dir +
                      "' && find . -type l | sort && cmp real.txt plain.txt && "
                      "test -s real.txt && echo same")
                  .out,
              "./full.txt\n./link.txt\nsame\n");
}

TEST(Runner, HelpNamesEveryOption) {
    Result r = Execute(std::string(TRACKDOS_SIM) + " --help");
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--vbe", "--key-at", "--shot", "--key ", "--frames", "--help", "Exit status: 3"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

TEST(Runner, FailedStartPrintsTheProgramsLineFirst) {
    Result r = Execute(std::string(TRACKDOS_SIM) + " --vbe 16");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "trackdos: no 640 x 480 mode at 32 or 24 bits per pixel");
}

} // namespace
