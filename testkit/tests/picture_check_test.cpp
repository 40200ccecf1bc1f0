// The one picture comparison of every harness: what it counts, what it
// writes, and piccmp, its command line.
#include "hosts/shot/image_io.h"
#include "testkit/picture_check.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t Ground = 0x607080;

shot::Image Plain() {
    return {std::vector<uint32_t>(SCR_Width * SCR_Height, Ground), SCR_Width, SCR_Height};
}

void Set(shot::Image* p, int x, int y, uint32_t v) {
    p->pixels[static_cast<size_t>(y) * p->width + x] = v;
}

class PictureCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("picture-check-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(PictureCheck, CountsOnlyThePixelsTheMaskLeavesIn) {
    // One changed pixel in the scopes, one in a note field, one at the bottom right.
    shot::Image expected = Plain(), actual = Plain();
    Set(&actual, 100, 100, 0xFFFFFF);
    Set(&actual, KVX_NoteCells(3).x + 5, 300, 0xFFFFC0);
    Set(&actual, 639, 479, 0x000001);
    struct Case {
        std::vector<const char*> only, skip;
        size_t count;
        int x, y;
    } cases[] = {
        {{}, {}, 3, 100, 100},
        {{"panel"}, {}, 1, 100, 100},
        {{"panel"}, {"scopes"}, 0, -1, -1},
        {{}, {"scopes", "notes"}, 1, 639, 479},
        {{"view"}, {"rows"}, 1, 639, 479},
        {{"overlay"}, {}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        shot::Mask mask;
        for (const char* r : c.only) {
            ASSERT_TRUE(shot::NamedRegion(r, &mask.only)) << r;
        }
        for (const char* r : c.skip) {
            ASSERT_TRUE(shot::NamedRegion(r, &mask.skip)) << r;
        }
        shot::Difference d = shot::Compare(actual, expected, mask);
        SCOPED_TRACE(::testing::Message()
                     << c.only.size() << " only, " << c.skip.size() << " skip");
        EXPECT_EQ(d.count, c.count);
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.y, c.y);
    }
    std::vector<KVX_Area> none;
    EXPECT_FALSE(shot::NamedRegion("scope", &none));
    // The alpha byte counts only where the canvas words are compared.
    shot::Image words = Plain();
    Set(&words, 7, 7, 0xFF000000 | Ground);
    EXPECT_EQ(shot::Compare(words, expected, shot::Mask()).count, 0u);
    EXPECT_EQ(shot::Compare(words, expected, shot::Mask(), shot::WordBits).count, 1u);
}

TEST_F(PictureCheck, AMismatchWritesActualExpectedAndDiffAndSaysWhere) {
    shot::Image expected = Plain(), actual = Plain();
    EXPECT_EQ(shot::CheckPicture("same", dir_.string(), actual, expected, shot::Mask()), "");
    EXPECT_TRUE(fs::is_empty(dir_)) << "files written for equal pictures";

    Set(&actual, 300, 40, 0xFFFFFF);
    Set(&actual, 10, 100, 0xFFFFFF); // in the scopes, left out
    shot::Mask mask;
    shot::NamedRegion("scopes", &mask.skip);
    std::string d = dir_.string();
    const int compared = SCR_Width * SCR_Height - KVX_ScopeArea.w * KVX_ScopeArea.h;
    EXPECT_EQ(shot::CheckPicture("panel", d, actual, expected, mask),
              "picture panel: 1 of " + std::to_string(compared) +
                  " pixels differ, first at (300, 40): 0xffffff, expected "
                  "0x607080\n  actual:   " +
                  d + "/panel-actual.png\n  expected: " + d + "/panel-expected.png\n  diff:     " +
                  d + "/panel-diff.png (magenta: differs, dark grey: not compared)");
    shot::Image got;
    std::string error;
    ASSERT_TRUE(shot::ReadPicture(Path("panel-actual.png"), &got, &error)) << error;
    EXPECT_EQ(got.pixels, actual.pixels);
    ASSERT_TRUE(shot::ReadPicture(Path("panel-expected.png"), &got, &error)) << error;
    EXPECT_EQ(got.pixels, expected.pixels);
    ASSERT_TRUE(shot::ReadPicture(Path("panel-diff.png"), &got, &error)) << error;
    EXPECT_EQ(got.pixels[40 * SCR_Width + 300], 0xFF00FFu);
    EXPECT_EQ(got.pixels[100 * SCR_Width + 10], 0x404040u);
    EXPECT_EQ(got.pixels[0], (Ground & 0xFCFCFC) >> 2);

    // Another size: said so, without a diff.
    shot::Image small{std::vector<uint32_t>(4, Ground), 2, 2};
    std::string sized = shot::CheckPicture("sized", d, small, expected, shot::Mask());
    EXPECT_EQ(sized.substr(0, sized.find('\n')),
              "picture sized: the picture is 2x2, expected 640x480");
    EXPECT_FALSE(fs::exists(Path("sized-diff.png")));
}

// piccmp as the harnesses run it: a PPM screenshot against PNG frames.
TEST_F(PictureCheck, PiccmpFindsTheEqualFrameOrReportsTheClosest) {
    auto run = [&](const std::string& args) {
        std::string cmd =
            std::string(PICCMP) + " " + args + " >" + Path("out") + " 2>" + Path("err");
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    auto slurp = [&](const char* name) {
        std::ifstream in(Path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The shot differs from a in the panel, from b in the panel and in the view.
    shot::Image shot = Plain(), a = Plain(), b = Plain();
    Set(&shot, 200, 10, 0x123456);
    Set(&shot, 500, 300, 0);
    Set(&a, 500, 300, 0);
    std::string error;
    ASSERT_TRUE(shot::WritePng(Path("a.png"), a.pixels.data(), SCR_Width, SCR_Height, &error));
    ASSERT_TRUE(shot::WritePng(Path("b.png"), b.pixels.data(), SCR_Width, SCR_Height, &error));
    ASSERT_TRUE(shot::WritePpm(Path("s.ppm"), shot.pixels.data(), SCR_Width, SCR_Height, &error));
    std::string files = Path("s.ppm") + " " + Path("b.png") + " " + Path("a.png");

    EXPECT_EQ(run("--out " + dir_.string() + " " + files), 1);
    EXPECT_EQ(slurp("out"), "");
    EXPECT_NE(slurp("err").find("the closest is 1, " + Path("a.png")), std::string::npos);
    EXPECT_NE(slurp("err").find("picture picture: 1 of 307200 pixels differ, first at (200, 10): "
                                "0x123456, expected 0x607080"),
              std::string::npos)
        << slurp("err");
    EXPECT_TRUE(fs::exists(Path("picture-diff.png")));

    EXPECT_EQ(run("--skip panel --name view " + files), 0);
    EXPECT_EQ(slurp("out"), "equal 1 " + Path("a.png") + "\n");

    for (const char* bad :
         {"", "--only nowhere s.ppm s.ppm", "--name", "--bogus a b", "s.ppm /no/such/file.png"}) {
        EXPECT_EQ(run(bad), 2) << bad;
    }
    EXPECT_EQ(run("--regions"), 0);
    const KVX_Area& s = KVX_ScopeArea;
    const std::string scopes = "scopes " + std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                               std::to_string(s.w) + " " + std::to_string(s.h) + "\n";
    EXPECT_NE(slurp("out").find(scopes), std::string::npos) << slurp("out");
}

// A PNG chunk: length, type, data and the CRC of type and data.
std::string Chunk(const char* type, const std::string& data) {
    std::string body = type + data, out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(data.size() >> shift);
    }
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(crc >> shift);
    }
    return out;
}

// A PNG of a few bytes whose header claims width x height: reading it must not
// try to allocate that picture first.
std::string ClaimingPng(uint32_t width, uint32_t height) {
    std::string ihdr;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            ihdr += static_cast<char>(v >> shift);
        }
    }
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    Bytef idat[16];
    uLongf size = sizeof idat;
    const Bytef row[1] = {0};
    compress(idat, &size, row, 1);
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", ihdr) +
           Chunk("IDAT", std::string(reinterpret_cast<char*>(idat), size)) + Chunk("IEND", "");
}

TEST_F(PictureCheck, PiccmpRefusesHugePicturesBeforeReadingThem) {
    shot::Image plain = Plain();
    std::string error;
    ASSERT_TRUE(shot::WritePng(Path("p.png"), plain.pixels.data(), SCR_Width, SCR_Height, &error));
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"huge.png", ClaimingPng(100000, 100000)},
        {"wide.png", ClaimingPng(16385, 1)},
        {"huge.ppm", "P6\n100000 100000\n255\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
        for (std::string args :
             {Path(c.name) + " " + Path("p.png"), Path("p.png") + " " + Path(c.name)}) {
            std::string cmd = std::string(PICCMP) + " " + args + " >/dev/null 2>" + Path("err");
            int raw = std::system(cmd.c_str());
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << c.name << ": " << raw;
            std::ifstream in(Path("err"));
            std::string err(std::istreambuf_iterator<char>(in), {});
            EXPECT_NE(err.find("unreadable picture"), std::string::npos) << c.name << ": " << err;
        }
    }
}

} // namespace
