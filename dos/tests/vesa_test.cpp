// The presenter: which mode it takes, how it copies, and how it refuses what it cannot use.
#include "dos/vesa.h"
#include "platforms/dossim/program.h"
#include "platforms/dossim/sim.h"
#include "dos/tests/fixture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ConverterCall {
    uint32_t flat;
    const void* src;
    uint32_t count;
};
std::vector<ConverterCall> Calls;
VESA_RowConverter Recorded;

void Record(void* dst, const void* src, uint32_t count) {
    Calls.push_back({(uint32_t)((uint8_t*)dst - SIM_Memory(0)), src, count});
    Recorded(dst, src, count);
}

struct ChoiceCase {
    const char* name;
    std::vector<SIM_Mode> modes;
    uint16_t mode;   // expected choice
    bool pack24;     // expected converter
    size_t calls;    // converter calls for one frame
    uint32_t count;  // pixels a call
    uint32_t stride; // bytes between calls
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ModeChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ModeChoice, TakesTheModeAndCopiesAsItsScanLinesNeed) {
    const ChoiceCase& c = GetParam();
    SIM_Reset(ConfigWith(MakeAdapter(c.modes)));
    ASSERT_TRUE(OpenDisplay()) << VESA_Error;
    EXPECT_EQ(VESA_Mode, c.mode);
    ASSERT_EQ(SIM.modeSets.size(), 1u);
    EXPECT_EQ(SIM.modeSets[0], c.mode | 0xC000); // linear frame buffer, memory kept
    EXPECT_EQ(VESA_Converter, c.pack24 ? VESA_Pack24 : VESA_Copy32);
    EXPECT_EQ(VESA_RowByRow, c.calls > 1);

    std::vector<uint32_t> image(640 * 480);
    for (size_t i = 0; i < image.size(); i++) {
        image[i] = (uint32_t)(i * 2654435761u);
    }
    Calls.clear();
    Recorded = VESA_Converter;
    VESA_Converter = Record;
    BlitImage(image);
    ASSERT_EQ(Calls.size(), c.calls);
    for (size_t i = 0; i < Calls.size(); i++) {
        EXPECT_EQ(Calls[i].count, c.count) << "call " << i;
        EXPECT_EQ(Calls[i].flat, Calls[0].flat + i * c.stride) << "call " << i;
        EXPECT_EQ(Calls[i].src, image.data() + i * 640) << "call " << i;
    }
    int w, h;
    std::vector<uint32_t> screen = SIM_Screen(&w, &h);
    EXPECT_EQ(ComparePictures(std::string("choice-") + c.name, screen, image, w, h), "");
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ModeChoice,
    testing::Values(
        ChoiceCase{"packed32", {SIM_MakeMode(0x112, 32, 2560)}, 0x112, false, 1, 307200, 0},
        ChoiceCase{"padded32", {SIM_MakeMode(0x112, 32, 4096)}, 0x112, false, 480, 640, 4096},
        ChoiceCase{"packed24", {SIM_MakeMode(0x112, 24, 1920)}, 0x112, true, 1, 307200, 0},
        ChoiceCase{"padded24", {SIM_MakeMode(0x112, 24, 2048)}, 0x112, true, 480, 640, 2048},
        ChoiceCase{"24before32",
                   {SIM_MakeMode(0x110, 24, 1920), SIM_MakeMode(0x129, 32, 2560)},
                   0x129,
                   false,
                   1,
                   307200,
                   0},
        ChoiceCase{"twoMatches",
                   {SIM_MakeMode(0x120, 32, 4096), SIM_MakeMode(0x121, 32, 2560)},
                   0x120,
                   false,
                   480,
                   640,
                   4096},
        ChoiceCase{"16and15before24",
                   {SIM_MakeMode(0x110, 15, 1280), SIM_MakeMode(0x111, 16, 1280),
                    SIM_MakeMode(0x112, 24, 1920)},
                   0x112,
                   true,
                   1,
                   307200,
                   0},
        ChoiceCase{"otherSizesSkipped",
                   {SIM_MakeMode(0x115, 32, 3200, 800, 600),
                    SIM_MakeMode(0x10F, 32, 1280, 320, 200), SIM_MakeMode(0x112, 32, 2560)},
                   0x112,
                   false,
                   1,
                   307200,
                   0}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// Only the rows the caller names go out, as one block where scan lines are contiguous; the
// whole image after a mode set and for an image other than the one presented last. At 24
// bits per pixel with the shadow, within those rows only the spans that differ (in groups of
// four pixels, near ones joined), and for the rest of the presents none where nothing did
// (VESA_Blit included); without it as at 32. The screen shows the image after each.
struct ChangedCase {
    const char* name;
    SIM_Mode mode;
    std::vector<uint32_t> counts; // pixels of each converter call for rows 5 and 6
    bool spans = false;           // only what differs goes out
    int failAllocation = -1;      // 0: no room for the shadow
};

void PrintTo(const ChangedCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangedRows : public testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedRows, OnlyTheyAreWrittenAndTheScreenAlwaysShowsTheImage) {
    const ChangedCase& c = GetParam();
    SIM_Config config = ConfigWith(MakeAdapter({c.mode}));
    config.failAllocation = c.failAllocation;
    SIM_Reset(config);
    ASSERT_TRUE(OpenDisplay()) << VESA_Error;
    std::vector<uint32_t> image(640 * 480), other(640 * 480, 0x123456);
    for (size_t i = 0; i < image.size(); i++) {
        image[i] = (uint32_t)(i * 2654435761u);
    }
    Recorded = VESA_Converter;
    VESA_Converter = Record;
    auto blit = [&](const char* step, const std::vector<uint32_t>& what, int32_t top,
                    int32_t bottom) {
        Calls.clear();
        if (top < 0 && bottom < 0) {
            BlitImage(what);
        } else {
            BlitImageRows(what, top, bottom);
        }
        int w, h;
        std::vector<uint32_t> screen = SIM_Screen(&w, &h);
        EXPECT_EQ(ComparePictures(std::string("changed-") + GetParam().name + "-" + step, screen,
                                  what, w, h),
                  "");
        uint32_t pixels = 0;
        std::vector<uint32_t> counts;
        for (const ConverterCall& c : Calls) {
            counts.push_back(c.count);
            pixels += c.count;
        }
        EXPECT_EQ(pixels, VESA_PixelsWritten) << step;
        if (!c.spans) {
            EXPECT_EQ(pixels, VESA_RowsPresented * 640) << step;
        }
        return counts;
    };
    const size_t whole = VESA_RowByRow ? 480u : 1u;
    const size_t unchanged = c.spans ? 0u : whole;       // every row named, none changed
    EXPECT_EQ(blit("first", image, 5, 7).size(), whole); // after the mode set
    EXPECT_EQ(blit("same", image, 5, 5), std::vector<uint32_t>{});
    for (uint32_t column : {9u, 14u, 30u, 100u, 639u}) {
        image[5 * 640 + column] ^= 1;
    }
    image[6 * 640] ^= 0xFF000000; // the alpha byte: a change all the same
    EXPECT_EQ(blit("rows", image, 5, 7), c.counts);
    EXPECT_EQ(blit("clipped", image, -20, 1000).size(), unchanged);
    EXPECT_EQ(blit("other", other, 5, 7).size(), whole);
    EXPECT_EQ(blit("back", image, 5, 7).size(), whole);
    EXPECT_EQ(blit("whole", image, -1, -1).size(), unchanged);
    int set = 0;
    SIM_Invoke([](void* ok) { *(int*)ok = VESA_SetMode(VESA_Mode); }, &set);
    ASSERT_EQ(set, 1);
    EXPECT_EQ(blit("after-mode-set", image, 5, 7).size(), whole);
    EXPECT_EQ(blit("then-rows", image, 5, 7), c.spans ? std::vector<uint32_t>{} : c.counts);
    // Pixels changed back are written again.
    image[5 * 640 + 639] ^= 1;
    EXPECT_EQ(blit("changed-back", image, 5, 7), c.spans ? std::vector<uint32_t>{4} : c.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChangedRows,
    testing::Values(
        ChangedCase{"packed32", SIM_MakeMode(0x112, 32, 2560), {1280}},
        ChangedCase{"padded32", SIM_MakeMode(0x112, 32, 4096), {640, 640}},
        // Row 5: 9 and 14 joined as 8 .. 15, then 28 .. 31, 100 .. 103 and 636 .. 639 on
        // their own; row 6: 0 .. 3.
        ChangedCase{"packed24", SIM_MakeMode(0x112, 24, 1920), {8, 4, 4, 4, 4}, true},
        ChangedCase{"padded24", SIM_MakeMode(0x112, 24, 2048), {8, 4, 4, 4, 4}, true},
        ChangedCase{"padded24at2112", SIM_MakeMode(0x112, 24, 2112), {8, 4, 4, 4, 4}, true},
        ChangedCase{"packed24noShadow", SIM_MakeMode(0x112, 24, 1920), {1280}, false, 0},
        ChangedCase{"padded24noShadow", SIM_MakeMode(0x112, 24, 2048), {640, 640}, false, 0}),
    [](const testing::TestParamInfo<ChangedCase>& info) { return info.param.name; });

// Arbitrary frames, not the scene's (whose last column never changes): presents of a
// few changed pixels each, mostly in a few rows and at a row's ends, many of them changing a
// pixel back to what it was a frame before, every row named. After every one the screen is
// the image, however the presenter chooses what to write.
class ArbitraryFrames : public testing::TestWithParam<ChangedCase> {};

TEST_P(ArbitraryFrames, EveryChangedPixelReachesTheScreen) {
    SIM_Config config = ConfigWith(MakeAdapter({GetParam().mode}));
    config.failAllocation = GetParam().failAllocation;
    SIM_Reset(config);
    ASSERT_TRUE(OpenDisplay()) << VESA_Error;
    std::vector<uint32_t> image(640 * 480, 0xFF000000);
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int frame = 0; frame < 100; frame++) {
        for (uint32_t k = 0, changes = 1 + next(6); k < changes; k++) {
            // Three rows and a row's ends mostly, so that pixels change again and again;
            // each change flips between two values, so every other one puts the old back.
            uint32_t row[] = {0, 479, next(480)}, column[] = {0, 638, 639, next(640)};
            image[row[next(3)] * 640 + column[next(4)]] ^= 0x00FFFFFF;
        }
        BlitImageRows(image, 0, 480);
        int w, h;
        std::vector<uint32_t> screen = SIM_Screen(&w, &h);
        ASSERT_EQ(ComparePictures(std::string("arbitrary-") + GetParam().name + "-" +
                                      std::to_string(frame),
                                  screen, image, w, h),
                  "")
            << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ArbitraryFrames,
    testing::Values(ChangedCase{"packed32", SIM_MakeMode(0x112, 32, 2560), {}},
                    ChangedCase{"padded32", SIM_MakeMode(0x112, 32, 4096), {}},
                    ChangedCase{"packed24", SIM_MakeMode(0x112, 24, 1920), {}},
                    ChangedCase{"padded24", SIM_MakeMode(0x112, 24, 2048), {}},
                    ChangedCase{"padded24at2112", SIM_MakeMode(0x112, 24, 2112), {}},
                    ChangedCase{"packed24noShadow", SIM_MakeMode(0x112, 24, 1920), {}, false, 0}),
    [](const testing::TestParamInfo<ChangedCase>& info) { return info.param.name; });

// The packer on its own, against the byte-by-byte form, for every count up to past two
// blocks of sixteen (and so every remainder of its wider forms).
TEST(Pack24, LowThreeBytesOfEachPixelInOrder) {
    std::vector<uint32_t> src(37);
    for (size_t i = 0; i < src.size(); i++) {
        src[i] = 0xA0000000u + (uint32_t)(i * 0x030201u + 0x102030u);
    }
    const size_t bytes = 3 * src.size() + 7;
    for (uint32_t count = 0; count <= src.size(); count++) {
        std::vector<uint8_t> want(bytes, 0xEE), got(bytes, 0xEE);
        for (uint32_t i = 0; i < count; i++) {
            want[3 * i] = (uint8_t)src[i];
            want[3 * i + 1] = (uint8_t)(src[i] >> 8);
            want[3 * i + 2] = (uint8_t)(src[i] >> 16);
        }
        VESA_Pack24(got.data() + 1, src.data(), count);
        EXPECT_EQ(std::vector<uint8_t>(got.begin() + 1, got.end()),
                  std::vector<uint8_t>(want.begin(), want.end() - 1))
            << count << " pixels";
    }
}

TEST(ModeChoice, ListInTheInfoBlockIsReadThere) {
    SIM_Adapter a = MakeAdapter({SIM_MakeMode(0x101, 8, 640), SIM_MakeMode(0x112, 32, 2560)});
    a.listPlace = SIM_ListInInfoBlock;
    SIM_Reset(ConfigWith(a));
    ASSERT_TRUE(OpenDisplay()) << VESA_Error;
    EXPECT_EQ(VESA_Mode, 0x112);
}

TEST(ModeChoice, ModeWhoseInformationFailsIsSkipped) {
    // The buffer still holds the 24-bit mode's block from the first search when the broken
    // entry is asked again in the second: taking that for the broken mode's would pick it.
    SIM_Mode broken = SIM_MakeMode(0x120, 24, 1920);
    broken.infoStatus = 0x014F;
    SIM_Reset(ConfigWith(MakeAdapter({broken, SIM_MakeMode(0x121, 24, 1920)})));
    ASSERT_TRUE(OpenDisplay()) << VESA_Error;
    EXPECT_EQ(VESA_Mode, 0x121);
}

TEST(ModeChoice, RegistersCarryOverAndTheHostSuppliesTheStack) {
    SIM_Reset(ConfigWith(MakeAdapter({SIM_MakeMode(0x112, 32, 2560)})));
    ASSERT_TRUE(OpenDisplay());
    EXPECT_EQ(VESA_Regs.ss, 0);
    EXPECT_EQ(VESA_Regs.sp, 0);
    EXPECT_EQ(VESA_Regs.eax & 0xFFFF, 0x004Fu); // written back by the host
    EXPECT_EQ(VESA_Regs.ebx, 0xC112u);
}

// What the presenter refuses, and the cause it gives: the display stays as it was.
struct RefusalCase {
    const char* name;
    SIM_Adapter adapter;
    const char* error;
    bool modeWasSet; // the failure came after the switch, which is then undone
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

SIM_Adapter With(std::vector<SIM_Mode> modes, void (*change)(SIM_Adapter*)) {
    SIM_Adapter a = MakeAdapter(std::move(modes));
    change(&a);
    return a;
}

SIM_Mode Mode32() {
    return SIM_MakeMode(0x112, 32, 2560);
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, FailsCleanlyWithItsCause) {
    const RefusalCase& c = GetParam();
    SIM_Reset(ConfigWith(c.adapter));
    EXPECT_FALSE(OpenDisplay());
    ASSERT_NE(VESA_Error, nullptr);
    EXPECT_EQ(std::string(VESA_Error), c.error);
    EXPECT_EQ(SIM.displayMode, 0x03);
    EXPECT_EQ(SIM.modeSets.size(), c.modeWasSet ? 1u : 0u);
    EXPECT_EQ(VESA_Mode, 0);
    EXPECT_EQ(SIM_StrayWrites(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, Refusal,
    testing::Values(
        RefusalCase{"noVbe", With({Mode32()}, [](SIM_Adapter* a) { a->present = false; }),
                    "trackdos: no VESA BIOS extensions (VBE function 4F00h failed)", false},
        RefusalCase{"infoStatus", With({Mode32()}, [](SIM_Adapter* a) { a->infoStatus = 0x024F; }),
                    "trackdos: no VESA BIOS extensions (VBE function 4F00h failed)", false},
        RefusalCase{"emptyList", With({}, [](SIM_Adapter*) {}),
                    "trackdos: no 640 x 480 mode at 32 or 24 bits per pixel", false},
        RefusalCase{"only16",
                    With({SIM_MakeMode(0x110, 15, 1280), SIM_MakeMode(0x111, 16, 1280)},
                         [](SIM_Adapter*) {}),
                    "trackdos: no 640 x 480 mode at 32 or 24 bits per pixel", false},
        RefusalCase{"noLinear",
                    With({Mode32()}, [](SIM_Adapter* a) { a->modes[0].attributes = 0x001B; }),
                    "trackdos: VBE mode 0x112 has no linear frame buffer", false},
        RefusalCase{"physBaseZero",
                    With({Mode32()}, [](SIM_Adapter* a) { a->modes[0].physBase = 0; }),
                    "trackdos: VBE mode 0x112 reports no frame buffer address", false},
        RefusalCase{"shortScanLines", With({SIM_MakeMode(0x112, 32, 2000)}, [](SIM_Adapter*) {}),
                    "trackdos: VBE mode 0x112 reports scan lines shorter than its pixels", false},
        RefusalCase{
            "tooLittleMemory",
            With({SIM_MakeMode(0x112, 32, 4096)}, [](SIM_Adapter* a) { a->totalMemory = 16; }),
            "trackdos: VBE mode 0x112 needs more video memory than the adapter reports", false},
        RefusalCase{"setFails",
                    With({Mode32()}, [](SIM_Adapter* a) { a->modes[0].setStatus = 0x014F; }),
                    "trackdos: the video BIOS could not set VBE mode 0x112", false},
        RefusalCase{"mapRefused",
                    With({Mode32()}, [](SIM_Adapter* a) { a->modes[0].physBase = 0xF0000000; }),
                    "trackdos: the frame buffer of VBE mode 0x112 could not be mapped", true}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(Refusal, DepthOtherThan32IsSearchedOnce) {
    SIM_Reset(
        ConfigWith(MakeAdapter({SIM_MakeMode(0x112, 24, 1920), SIM_MakeMode(0x113, 15, 1280)})));
    SIM_LoadProgram();
    int ok = 1;
    SIM_Invoke([](void* r) { *(int*)r = VESA_Open(640, 480, 16); }, &ok);
    EXPECT_EQ(ok, 0);
    size_t queries = 0;
    for (const SIM_Call& call : SIM.calls) {
        queries += call.name == "VBE 4F01h";
    }
    EXPECT_EQ(queries, 2u);
    EXPECT_STREQ(VESA_Error, "trackdos: no 640 x 480 mode at 16 bits per pixel");
}

} // namespace
