// The capture tool as a user runs it: formats, names, errors and exit codes.
#include "scene/kvx.h"
#include "tests/picture.h"
#include "tools/image_io.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string err, out;
};

class Trackshot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("trackshot-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result Run(const std::string& args) {
        std::string cmd = std::string(TRACKSHOT) + " " + args + " >" + (dir_ / "stdout").string() +
                          " 2>" + (dir_ / "stderr").string();
        int raw = std::system(cmd.c_str());
        Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ / "stderr"),
                 Slurp(dir_ / "stdout")};
        fs::remove(dir_ / "stdout");
        fs::remove(dir_ / "stderr");
        return r;
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Out(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

std::vector<uint32_t> RawWords(const std::string& bytes) {
    std::vector<uint32_t> w(bytes.size() / 4);
    for (size_t i = 0; i < w.size(); i++) {
        for (int b = 0; b < 4; b++) {
            w[i] |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 * i + b])) << (8 * b);
        }
    }
    return w;
}

TEST_F(Trackshot, HelpAndUsageErrors) {
    Result help = Run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: trackshot"), std::string::npos);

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
