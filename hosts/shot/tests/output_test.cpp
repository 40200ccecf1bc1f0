// trackshot's output under hostile conditions: closed descriptors, broken pipes,
// file-size limits, links, devices, FIFOs and directories. Whatever happens, the
// output is complete or absent, and nothing that was not a file is replaced.
#include "hosts/shot/tests/shot_run.h"
#include "hosts/shot/out_file.h"
#include "hosts/shot/shot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace shottest;

namespace {

// A run long enough to be caught in the middle.
const char* const LongRun[] = {"--from", "0", "--to", "4000", "--fps", "25"};

class Output : public Trackshot {
  protected:
    // Starts trackshot on a long run into out; before the exec, child() sets up
    // the child's descriptors.
    template <typename Child> pid_t Start(const std::string& out, Child child, bool quiet) {
        pid_t pid = fork();
        if (pid == 0) {
            child();
            std::vector<const char*> argv{TRACKSHOT};
            if (quiet) {
                argv.push_back("-q");
            }
            argv.insert(argv.end(), std::begin(LongRun), std::end(LongRun));
            argv.push_back("-o");
            argv.push_back(out.c_str());
            argv.push_back(nullptr);
            execv(TRACKSHOT, const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        return pid;
    }
    // Waits until the run has its temporary file.
    bool Started() {
        for (int i = 0; i < 500; i++) {
            if (!Files().empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static int Finish(pid_t pid, int sig) {
        if (sig != 0) {
            kill(pid, sig);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

// With 0, 1 and 2 closed, the file must not become standard error, where the
// progress lines would go into it.
TEST_F(Output, ClosedStandardDescriptorsNeverBecomeTheFile) {
    if (!TRACK_HAVE_GIF) {
        GTEST_SKIP() << "a long run into one file needs .gif (giflib)";
    }
    pid_t pid = Start(
        Out("long.gif"),
        [] {
            close(0);
            close(1);
            close(2);
        },
        false);
    ASSERT_TRUE(Started());
    for (int fd = 0; fd <= 2; fd++) {
        char link[64], target[4096] = {0};
        std::snprintf(link, sizeof link, "/proc/%d/fd/%d", static_cast<int>(pid), fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        EXPECT_EQ(std::string(target, n > 0 ? static_cast<size_t>(n) : 0), "/dev/null") << fd;
    }
    int status = Finish(pid, SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

// Standard error into a pipe nobody reads: the first progress line (after 3 s)
// meets SIGPIPE, which must not leave the temporary file.
TEST_F(Output, BrokenPipeLeavesNoTemporaryFile) {
    if (!TRACK_HAVE_GIF) {
        GTEST_SKIP() << "a long run into one file needs .gif (giflib)";
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t pid = Start(
        Out("long.gif"),
        [&] {
            signal(SIGPIPE, SIG_DFL);
            dup2(fds[1], 2);
        },
        false);
    close(fds[1]);
    int status = Finish(pid, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

// The stream into a pipe that closes ends as shells expect: killed by SIGPIPE,
// without a word.
TEST_F(Output, StreamIntoAClosedPipeDiesOfSigpipe) {
    if (!TRACK_HAVE_FFMPEG) {
        GTEST_SKIP() << "the stream needs the FFmpeg libraries";
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    std::string err = Out("err");
    pid_t pid = Start(
        "-",
        [&] {
            signal(SIGPIPE, SIG_DFL);
            dup2(fds[1], 1);
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
        },
        true);
    close(fds[1]);
    int status = Finish(pid, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(Slurp(err), "");
}

// The one function every tool calls first: with 1 and 2 closed, they come back
// on /dev/null and the next file opened is not one of them.
TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNull) {
    pid_t pid = fork();
    if (pid == 0) {
        close(1);
        close(2);
        shot::OpenStandardDescriptors();
        struct stat null, one, two;
        bool ok = stat("/dev/null", &null) == 0 && fstat(1, &one) == 0 && fstat(2, &two) == 0 &&
                  one.st_rdev == null.st_rdev && two.st_rdev == null.st_rdev &&
                  open("/dev/null", O_RDONLY) > 2;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A file-size limit with SIGXFSZ at its default (as prlimit --fsize leaves it):
// a failed write of status 1 and one line, not a death that leaves the
// temporary file.
TEST_F(Output, FileSizeLimitIsAFailedWrite) {
    struct Case {
        const char* name; // written; the folder must be empty after
        const char* args;
        bool needs;
    } cases[] = {
        {"f-%d.png", "--times 0,0.1,0.2", true},
        {"f-%d.ppm", "--times 0,0.1,0.2", true},
        {"f-%d.raw", "--times 0,0.1,0.2", true},
        {"f.gif", "--times 0,0.1,0.2", TRACK_HAVE_GIF},
        {"f.mkv", "--from 0 --to 1 --fps 30", TRACK_HAVE_FFMPEG},
        {"f.mp4", "--from 0 --to 1 --fps 30", TRACK_HAVE_FFMPEG},
        {"f.webm", "--from 0 --to 1 --fps 30", TRACK_HAVE_FFMPEG},
        {"f.y4m", "--from 0 --to 1 --fps 30", TRACK_HAVE_FFMPEG},
    };
    for (const Case& c : cases) {
        if (!c.needs) {
            continue;
        }
        Result r = Run(std::string(c.args) + " -o " + Out(c.name), "trap - XFSZ; ulimit -f 8;");
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("too large"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(Files(), std::vector<std::string>{}) << c.name;
    }
}

// A long series of pictures shows its progress as one file does.
TEST_F(Output, LongSeriesShowsProgress) {
    fs::create_directories(dir_ / "s");
    std::string err = (dir_.parent_path() / (dir_.filename().string() + ".err")).string();
    pid_t pid = Start(
        Out("s/f-%06d.ppm"),
        [&] {
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
        },
        false);
    bool progress = false;
    for (int i = 0; i < 100 && !progress; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        progress = Slurp(err).find("f-%06d.ppm: frame ") != std::string::npos;
    }
    Finish(pid, SIGTERM);
    EXPECT_TRUE(progress) << Slurp(err);
    EXPECT_NE(Slurp(err).find(" of 100000, "), std::string::npos) << Slurp(err);
    EXPECT_NE(Slurp(err).find(" frames/s, "), std::string::npos) << Slurp(err);
    EXPECT_NE(Slurp(err).find(" left\n"), std::string::npos) << Slurp(err);
    fs::remove(err);
}

// Out of memory: one line, status 1 and no file, whichever allocation fails
// (ours, libpng's, giflib's, an encoder's). Run on a build without the
// sanitizers, whose shadow memory no such limit leaves room for.
// The fault of hosts/shot/tests/fault_preload.cpp in trackshot_plain, on the processors given.
std::string WithFault(const char* fault, const std::string& processors) {
    return std::string("env LD_PRELOAD=") + TRACKSHOT_FAULT + " TRACKSHOT_FAULT=" + fault +
           " taskset -c " + processors + " ";
}

// Under a memory limit the failing allocation is whichever comes first, in this
// thread or in a helper; the fault makes every allocation of the conversion's
// helper threads fail, which then ends the run the same way.
TEST_F(Output, OutOfMemoryIsOneLineAndNoFile) {
    if (std::system("command -v prlimit >/dev/null") != 0) {
        GTEST_SKIP() << "no prlimit (util-linux) to limit the memory";
    }
    // The conversion takes helper threads when at least two processors are allowed.
    const std::string two = Processors(2);
    const bool helpers = two.find(',') != std::string::npos;
    struct Case {
        const char* name;
        int megabytes;  // the limit, 0 for none
        bool inAHelper; // the fault in the conversion's helper threads
    } cases[] = {{"o.png", 100, false}, {"o.gif", 150, false}, {"o.mkv", 300, false},
                 {"o.mp4", 300, false}, {"o.mp4", 600, false}, {"o.mp4", 0, true},
                 {"o.webm", 0, true},   {"o.y4m", 0, true}};
    for (const Case& c : cases) {
        std::string name = c.name;
        if ((name == "o.gif" && !TRACK_HAVE_GIF) ||
            (name != "o.gif" && name != "o.png" && !TRACK_HAVE_FFMPEG) ||
            (c.inAHelper && !helpers)) {
            continue;
        }
        std::string cmd =
            (c.inAHelper ? WithFault("alloc", two)
                         : "prlimit --as=" + std::to_string(c.megabytes << 20) + " ") +
            TRACKSHOT_PLAIN + (name == "o.png" ? " --times 0" : " --from 0 --to 0.2 --fps 30") +
            " --scale 8 -o " + Out(name) + " >/dev/null 2>" + Out("err");
        int raw = std::system(cmd.c_str());
        std::string err = Slurp(Out("err"));
        fs::remove(Out("err"));
        std::string what = name + (c.inAHelper ? " with a helper thread's allocation failing"
                                               : " in " + std::to_string(c.megabytes) + " MB");
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << what << ": " << raw << " " << err;
        EXPECT_EQ(err, "trackshot: " + Out(name) + ": out of memory\n") << what;
        EXPECT_EQ(Files(), std::vector<std::string>{}) << what;
    }
    if (TRACK_HAVE_FFMPEG && !helpers) {
        GTEST_SKIP() << "one processor allowed: no helper threads to fail";
    }
}

// A conversion thread that cannot start leaves its rows to the thread that
// asked for it: the stream equals the one made with every thread.
TEST_F(Output, ConversionThreadsThatCannotStartLeaveNoRowUnconverted) {
    if (!TRACK_HAVE_FFMPEG) {
        GTEST_SKIP() << "no video writers";
    }
    const std::string four = Processors(4);
    if (four.find(',') == std::string::npos) {
        GTEST_SKIP() << "one processor allowed: no helper threads";
    }
    const std::string run =
        std::string(TRACKSHOT_PLAIN) + " -q --from 3 --to 3.1 --fps 30 --scale 4";
    ASSERT_EQ(std::system(("taskset -c " + four + " " + run + " -o " + Out("all.y4m")).c_str()), 0);
    ASSERT_EQ(std::system((WithFault("thread", four) + run + " -o " + Out("few.y4m")).c_str()), 0);
    std::string all = Slurp(Out("all.y4m")), few = Slurp(Out("few.y4m"));
    ASSERT_EQ(all.size(), 3 * (2560u * 1920 * 3 / 2 + 6) + all.find('\n') + 1);
    EXPECT_TRUE(all == few) << "the stream differs where a thread could not start";
}

mode_t Mode(const std::string& path, bool follow = false) {
    struct stat st;
    int r = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    return r == 0 ? st.st_mode : 0;
}

// A link is written through: its target gets the new file, the link stays.
TEST_F(Output, LinksAreFollowedAndStay) {
    fs::create_directories(dir_ / "real");
    std::ofstream(Out("real/old.ppm")) << "old";
    fs::create_symlink("real/old.ppm", dir_ / "link.ppm");     // to a file
    fs::create_symlink("real/new.ppm", dir_ / "dangling.ppm"); // to none yet
    fs::create_symlink("link.ppm", dir_ / "twice.ppm");        // to a link
    // A chain of relative links, each read from its own folder: sub/c.ppm.
    fs::create_directories(dir_ / "sub");
    fs::create_symlink("sub/b.ppm", dir_ / "chain.ppm");
    fs::create_symlink("c.ppm", dir_ / "sub/b.ppm");
    for (const char* name : {"link.ppm", "dangling.ppm", "twice.ppm", "chain.ppm"}) {
        Result r = Run(std::string("--times 0 -o ") + Out(name));
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_TRUE(S_ISLNK(Mode(Out(name)))) << name;
    }
    EXPECT_EQ(Slurp(Out("real/old.ppm")).substr(0, 2), "P6");
    EXPECT_EQ(Slurp(Out("real/new.ppm")).substr(0, 2), "P6");
    EXPECT_TRUE(S_ISLNK(Mode(Out("sub/b.ppm"))));
    EXPECT_EQ(Slurp(Out("sub/c.ppm")).substr(0, 2), "P6");
    EXPECT_EQ(Files(), (std::vector<std::string>{"chain.ppm", "dangling.ppm", "link.ppm", "real",
                                                 "real/new.ppm", "real/old.ppm", "sub", "sub/b.ppm",
                                                 "sub/c.ppm", "twice.ppm"}));
}

// What is not a regular file is written straight or refused, never replaced.
TEST_F(Output, DevicesAndFifosAreWrittenStraight) {
    fs::create_symlink("/dev/null", dir_ / "null.png");
    Result r = Run("--times 0 -o " + Out("null.png"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISLNK(Mode(Out("null.png"))));

    fs::create_symlink("/dev/full", dir_ / "full.png");
    r = Run("--times 0 -o " + Out("full.png"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("No space left"), std::string::npos) << r.err;
    EXPECT_TRUE(S_ISLNK(Mode(Out("full.png"))));
    EXPECT_TRUE(S_ISCHR(Mode("/dev/full")));

    ASSERT_EQ(mkfifo(Out("pipe.ppm").c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = Slurp(Out("pipe.ppm")); });
    r = Run("--times 0 -o " + Out("pipe.ppm"));
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISFIFO(Mode(Out("pipe.ppm"))));
    EXPECT_EQ(got.size(), std::string("P6\n640 480\n255\n").size() + 640 * 480 * 3);
    EXPECT_EQ(Files(), (std::vector<std::string>{"full.png", "null.png", "pipe.ppm"}));
}

// A replaced file keeps its permission bits.
TEST_F(Output, ReplacedFileKeepsItsMode) {
    for (mode_t mode : {0600, 0640, 0755}) {
        std::ofstream(Out("f.png")) << "old";
        fs::permissions(Out("f.png"), static_cast<fs::perms>(mode));
        Result r = Run("--times 0 -o " + Out("f.png"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Mode(Out("f.png")) & 07777, mode);
    }
}

// A new file gets 0666 less the umask, as any program's new file does, even
// one its owner may not write (which the video muxer opens again by name).
TEST_F(Output, NewFileModeFollowsTheUmask) {
    for (mode_t mask : {022, 027, 077, 0222}) {
        for (const char* name :
             {"n.png", TRACK_HAVE_GIF ? "n.gif" : "n.ppm", TRACK_HAVE_FFMPEG ? "n.mkv" : "n.ppm"}) {
            char set[32];
            std::snprintf(set, sizeof set, "umask %03o;", static_cast<unsigned>(mask));
            Result r = Run("--times 0 -o " + Out(name), set);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Mode(Out(name)) & 07777, 0666 & ~mask) << name << " under umask " << set;
            fs::remove(Out(name));
        }
    }
}

// The name a run's file is to take, filled by someone else just before it is
// put in place.
std::string appearing;
void FileAppears(const std::string& target) {
    std::ofstream(target) << "theirs";
    appearing = target;
}

// -n replaces nothing, not even a file that appears while the run writes its
// own: the last step refuses it, and that file stays as it is.
TEST_F(Output, NoClobberRefusesAFileThatAppearsDuringTheRun) {
    struct Case {
        const char *name, *times;
    } cases[] = {{"f.png", "0"}, {"s-%d.ppm", "0,0.1"}, {TRACK_HAVE_GIF ? "f.gif" : "f.ppm", "0"}};
    for (const Case& c : cases) {
        const char* name = c.name;
        shot::Options options;
        std::string error;
        ASSERT_TRUE(
            shot::ParseArgs({"-n", "-q", "--times", c.times, "-o", Out(name)}, &options, &error))
            << error;
        std::unique_ptr<shot::FrameSink> sink = shot::MakeSink(options, &error);
        ASSERT_TRUE(sink) << error;
        appearing.clear();
        shot::SetBeforePlacing(FileAppears);
        bool ok = shot::Run(options, sink.get(), &error);
        shot::SetBeforePlacing(nullptr);
        shot::SetNoReplace(false); // as the other tests of this process expect
        sink.reset();
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(error, appearing + ": exists already, not replaced") << name;
        EXPECT_EQ(Slurp(appearing), "theirs") << name;
        EXPECT_EQ(Files(), std::vector<std::string>{fs::path(appearing).filename().string()})
            << name;
        fs::remove(appearing);
    }
}

// Both ways of taking a new name refuse every name that is there, a dangling
// link included, and leave it as it is.
TEST_F(Output, NewNamesNeverReplace) {
    for (shot::NewName how : {shot::NewName::Rename, shot::NewName::Link}) {
        std::ofstream(Out("t")) << "new";
        std::ofstream(Out("there")) << "old";
        fs::create_symlink("nowhere", dir_ / "dangling");
        for (const char* name : {"there", "dangling"}) {
            EXPECT_EQ(shot::PlaceNew(Out("t"), Out(name), how), EEXIST) << name;
        }
        EXPECT_EQ(Slurp(Out("there")), "old");
        EXPECT_TRUE(S_ISLNK(Mode(Out("dangling"))));
        EXPECT_EQ(Slurp(Out("t")), "new");
        EXPECT_EQ(shot::PlaceNew(Out("t"), Out("free"), how), 0);
        EXPECT_EQ(Slurp(Out("free")), "new");
        EXPECT_EQ(Files(), (std::vector<std::string>{"dangling", "free", "there"}));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

// A directory is refused at once, not after the whole run has been rendered
// (100,000 frames would outlast the timeout).
TEST_F(Output, DirectoryIsRefusedBeforeRendering) {
    fs::create_directories(dir_ / "d.gif");
    fs::create_directories(dir_ / "f-00000.png");
    fs::create_symlink("d.gif", dir_ / "l.gif");
    for (const char* name : {"d.gif", "l.gif", "f-%05d.png"}) {
        Result r = Run(std::string("-q --from 0 --to 4000 --fps 25 -o ") + Out(name), "timeout 30");
        EXPECT_EQ(r.status, 1) << name << ": " << r.err;
        EXPECT_NE(r.err.find("is a directory"), std::string::npos) << name << ": " << r.err;
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"d.gif", "f-00000.png", "l.gif"}));
}

} // namespace
