// The viewer's own arithmetic: the window geometry (the clock and the overlay
// are hosts/meter/'s, tested there).
#include "view.h"

#include "core/gfx.h"
#include "hosts/meter/meter.h"

#include "hosts/shot/image_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

TEST(Fit, ScalesByWholeFactorsAndLetterboxes) {
    struct Case {
        int w, h, scale;
        VIEW_Rect rect;
    } cases[] = {
        {640, 480, 1, {0, 0, 640, 480}},
        {1920, 1080, 2, {320, 60, 1280, 960}},
        {1280, 1024, 2, {0, 32, 1280, 960}},
        {2560, 1440, 3, {320, 0, 1920, 1440}},
        {1366, 768, 1, {363, 144, 640, 480}},
        {320, 480, 1, {0, 120, 320, 240}}, // smaller than the scene: shrunk, aspect kept
        {640, 240, 1, {160, 0, 320, 240}},
        {0, 0, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        VIEW_Rect r = VIEW_FitRect(c.w, c.h);
        EXPECT_EQ(VIEW_ScaleFor(c.w, c.h), c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(r.x, c.rect.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.rect.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.rect.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.rect.h) << c.w << "x" << c.h;
    }
}

// Every window size from 1 x 1 to past 3 x the scene, odd ones included: the
// picture is centred (the odd pixel of the margin right or below), inside the
// window, and the largest that fits: a whole multiple of the scene where the
// window holds it, else the largest 4:3 rectangle, one side the window's.
TEST(Fit, EveryWindowSizeIsCentredInsideAndAsLargeAsFits) {
    long wrong = 0;
    for (int w = 1; w <= 2000; w += 7) {
        for (int h = 1; h <= 1500; h += 5) {
            VIEW_Rect r = VIEW_FitRect(w, h);
            bool ok = r.x == (w - r.w) / 2 && r.y == (h - r.h) / 2 && r.x >= 0 && r.y >= 0 &&
                      r.x + r.w <= w && r.y + r.h <= h;
            if (w >= SCR_Width && h >= SCR_Height) {
                int s = VIEW_ScaleFor(w, h);
                ok = ok && r.w == SCR_Width * s && r.h == SCR_Height * s &&
                     (SCR_Width * (s + 1) > w || SCR_Height * (s + 1) > h);
            } else {
                // 4:3 to the pixel: the other side is the window's, scaled down.
                ok = ok && ((r.w == w && r.h == static_cast<int>(int64_t{w} * 3 / 4)) ||
                            (r.h == h && r.w == static_cast<int>(int64_t{h} * 4 / 3)));
            }
            if (!ok && wrong++ < 5) {
                ADD_FAILURE() << w << "x" << h << ": " << r.w << "x" << r.h << "+" << r.x << "+"
                              << r.y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace {

// The scaler against the plain definition: output pixel (x, y) of the
// rectangle is scene pixel (x * 640 / w, y * 480 / h); nothing outside the
// rectangle is touched.
TEST(Scale, EveryOutputPixelIsItsNearestScenePixelAndNothingElseIsWritten) {
    std::vector<uint32_t> scene(static_cast<size_t>(SCR_Width) * SCR_Height);
    for (size_t i = 0; i < scene.size(); i++) {
        scene[i] = static_cast<uint32_t>(i * 2654435761u);
    }
    const uint32_t untouched = 0xDEADBEEF;
    const VIEW_Rect cases[] = {
        {0, 0, 640, 480}, {3, 5, 1280, 960}, {1, 0, 1920, 1440}, {7, 2, 320, 240},
        {0, 9, 213, 160}, {2, 2, 639, 479},  {0, 0, 0, 0},
    };
    for (const VIEW_Rect& to : cases) {
        const int pitch = to.x + to.w + 3; // rows longer than the rectangle
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * (to.y + to.h + 2), untouched);
        VIEW_Scale(scene.data(), out.data(), pitch, to);
        long wrong = 0;
        for (int y = 0; y < to.y + to.h + 2; y++) {
            for (int x = 0; x < pitch; x++) {
                bool inside = x >= to.x && x < to.x + to.w && y >= to.y && y < to.y + to.h;
                uint32_t want = untouched;
                if (inside) {
                    int sx = static_cast<int>(static_cast<int64_t>(x - to.x) * SCR_Width / to.w);
                    int sy = static_cast<int>(static_cast<int64_t>(y - to.y) * SCR_Height / to.h);
                    want = scene[static_cast<size_t>(sy) * SCR_Width + sx];
                }
                wrong += out[static_cast<size_t>(y) * pitch + x] != want;
            }
        }
        EXPECT_EQ(wrong, 0) << to.w << "x" << to.h << "+" << to.x << "+" << to.y;
    }
}

// Running, the clock is hosts/meter/'s; paused, the frame stays and the arrows move
// it by 1/60 s; resumed, it goes on from where it stood, however long the pause.
TEST(Clock, PauseHoldsStepsMoveByFramesResumeContinues) {
    VIEW_Clock clock;
    VIEW_ClockStart(&clock, 4000000000u); // the 32-bit clock wraps during the run
    EXPECT_EQ(VIEW_ClockTime(&clock, 4000000000u + 1500), METER_SceneTime(1500, 0));
    VIEW_ClockStep(&clock, 5); // not paused: no effect
    EXPECT_EQ(VIEW_ClockTime(&clock, 4000000000u + 1500), 1.5f);

    VIEW_ClockPause(&clock, 4000000000u + 3200);
    EXPECT_EQ(VIEW_ClockTime(&clock, 4000000000u + 9999999), 3.2f);
    VIEW_ClockStep(&clock, 1);
    EXPECT_EQ(VIEW_ClockTime(&clock, 0), static_cast<float>(3.2 + 1.0 / 60));
    VIEW_ClockStep(&clock, -3);
    EXPECT_EQ(VIEW_ClockTime(&clock, 0), static_cast<float>(3.2 - 2.0 / 60));
    VIEW_ClockStep(&clock, 62); // 3.2 + 1 s
    EXPECT_EQ(VIEW_ClockTime(&clock, 0), 4.2f);

    // Resumed an hour later at 4.2 s, 0.25 s after that it shows 4.45 s.
    uint32_t resume = 4000000000u + 3600000;
    VIEW_ClockPause(&clock, resume);
    EXPECT_FALSE(clock.paused);
    EXPECT_EQ(VIEW_ClockTime(&clock, resume), 4.2f);
    EXPECT_EQ(VIEW_ClockTime(&clock, resume + 250), 4.45f);
}

TEST(Clock, StepsBackStopAtZero) {
    VIEW_Clock clock;
    VIEW_ClockStart(&clock, 100);
    VIEW_ClockPause(&clock, 150); // 0.05 s: three frames of 1/60 s back reach 0
    VIEW_ClockStep(&clock, -2);
    EXPECT_EQ(VIEW_ClockTime(&clock, 0), static_cast<float>(0.05 - 2.0 / 60));
    VIEW_ClockStep(&clock, -10);
    EXPECT_GE(VIEW_ClockTime(&clock, 0), 0.0f);
    EXPECT_LT(VIEW_ClockTime(&clock, 0), 1.0f / 60);
    VIEW_ClockPause(&clock, 1000);
    EXPECT_GE(VIEW_ClockTime(&clock, 1000), 0.0f);
    EXPECT_LT(VIEW_ClockTime(&clock, 1000), 1.0f / 60);
}

// ---- S's picture file ----

// The names in a folder, but . and ..
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(dir);
    return names;
}

// A folder of its own on the file system of base, removed with its files.
struct Folder {
    std::string path;
    explicit Folder(const std::string& base) {
        std::string pattern = base + "/viewshot-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            path = buffer.data();
    }
    ~Folder() {
        for (const std::string& name : Entries(path))
            unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    bool TakesUnnamedFiles() const {
        int fd = open(path.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
};

std::vector<std::string>* seenWhileWriting = nullptr;
std::string watched;

std::vector<uint32_t> Picture() {
    std::vector<uint32_t> pixels(SCR_Width * SCR_Height);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    return pixels;
}

// Where the file system has unnamed files (the build folder, /tmp): the picture
// is one until complete, so the folder shows nothing while it is written; then
// it has its name, the whole picture and the mode the umask gives; a name that
// is taken is refused, the file there untouched.
TEST(Shot, WrittenUnseenThenNamedNeverOverAFile) {
    std::vector<uint32_t> pixels = Picture();
    for (const char* base : {".", "/tmp"}) {
        Folder folder(base);
        ASSERT_FALSE(folder.path.empty()) << base;
        std::vector<std::string> seen;
        seenWhileWriting = &seen;
        watched = folder.path;
        VIEW_ShotHook = [] { *seenWhileWriting = Entries(watched); };
        std::string name = folder.path + "/trackview-0001.png";
        char error[512] = "";
        int how =
            VIEW_WriteShot(name.c_str(), pixels.data(), SCR_Width, SCR_Height, error, sizeof error);
        VIEW_ShotHook = nullptr;
        ASSERT_NE(how, 0) << base << ": " << error;
        if (!folder.TakesUnnamedFiles()) {
            EXPECT_EQ(how, 2) << base;
            continue;
        }
        EXPECT_EQ(how, 1) << base << ": not written as an unnamed file";
        EXPECT_TRUE(seen.empty()) << base << ": " << seen.size() << " entries, first "
                                  << (seen.empty() ? "" : seen[0]) << ", while writing";
        std::vector<uint32_t> back;
        int w = 0, h = 0;
        std::string readError;
        ASSERT_TRUE(shot::ReadPng(name, &back, &w, &h, &readError)) << readError;
        EXPECT_EQ(w, SCR_Width);
        EXPECT_EQ(h, SCR_Height);
        EXPECT_TRUE(back == pixels) << base;
        mode_t mask = umask(0);
        umask(mask);
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        std::vector<uint32_t> other(pixels.size(), 0x00FF00);
        errno = 0;
        EXPECT_EQ(
            VIEW_WriteShot(name.c_str(), other.data(), SCR_Width, SCR_Height, error, sizeof error),
            0);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_NE(std::string(error).find("trackview-0001.png"), std::string::npos) << error;
        ASSERT_TRUE(shot::ReadPng(name, &back, &w, &h, &readError)) << readError;
        EXPECT_TRUE(back == pixels) << base << ": the taken name was written over";
        EXPECT_EQ(Entries(folder.path).size(), 1u);
    }
}

// Killed (SIGKILL, which nothing can catch) while the picture is being
// written: the folder is left as it was.
TEST(Shot, KilledHalfwayLeavesNothing) {
    Folder folder(".");
    ASSERT_FALSE(folder.path.empty());
    if (!folder.TakesUnnamedFiles())
        GTEST_SKIP() << "the build folder's file system has no unnamed files";
    std::vector<uint32_t> pixels = Picture();
    std::string name = folder.path + "/trackview-0001.png";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VIEW_ShotHook = [] { raise(SIGKILL); };
        char error[512];
        VIEW_WriteShot(name.c_str(), pixels.data(), SCR_Width, SCR_Height, error, sizeof error);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::vector<std::string> left = Entries(folder.path);
    EXPECT_TRUE(left.empty()) << left.size() << " files left, first " << left[0];
}

} // namespace
