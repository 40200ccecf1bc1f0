// VESA_Open over thousands of generated adapters: it takes the first mode that fits and shows
// the picture, or it fails cleanly; no write lands outside the mapped frame buffer (the
// simulated PC faults on any) and conventional memory outside the program's blocks is untouched.
#include "dos/vesa.h"
#include "platforms/dossim/sim.h"
#include "dos/tests/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <map>
#include <random>

namespace {

constexpr uint32_t FillBytes = 8u << 20; // what SIM_Reset fills with 0x5A

struct Generator {
    std::mt19937 rng;
    explicit Generator(uint32_t seed) : rng(seed) {}
    uint32_t Below(uint32_t n) { return (uint32_t)(rng() % n); }
    bool Chance(int percent) { return Below(100) < (uint32_t)percent; }
    template <typename T> T Pick(std::initializer_list<T> values) {
        return *(values.begin() + Below((uint32_t)values.size()));
    }

    SIM_Mode Mode(const SIM_Adapter& a) {
        SIM_Mode m;
        m.number = (uint16_t)(0x100 + Below(24)); // few numbers, so that duplicates occur
        m.width = Chance(85) ? 640 : Pick<uint16_t>({800, 320, 0, 639, 641, 65535, 1280});
        m.height = Chance(85) ? 480 : Pick<uint16_t>({600, 200, 0, 479, 481, 65535, 960});
        m.bpp = Pick<uint8_t>({32, 32, 32, 24, 24, 24, 16, 15, 8, 0, 4, 255});
        uint32_t rowBytes = m.width * m.bpp / 8;
        switch (Below(6)) {
        case 0:
        case 1:
            m.pitch = (uint16_t)rowBytes;
            break;
        case 2:
            m.pitch = (uint16_t)(rowBytes + Below(600));
            break;
        case 3:
            m.pitch = Pick<uint16_t>({1920, 2048, 2560, 4096, 8192});
            break;
        case 4:
            m.pitch = (uint16_t)(rowBytes - std::min(rowBytes, 1 + Below(64)));
            break;
        default:
            m.pitch = (uint16_t)rng();
            break;
        }
        m.attributes = Chance(85) ? 0x009B : 0x001B;
        switch (Below(10)) {
        case 0:
            m.physBase = 0;
            break;
        case 1:
            m.physBase = a.vramPhys + (Below(64) << 16);
            break;
        case 2:
            m.physBase = (uint32_t)rng();
            break;
        default:
            m.physBase = a.vramPhys;
            break;
        }
        m.infoStatus = Chance(92) ? 0x004F : Pick<uint16_t>({0x014F, 0x0100, 0x024F});
        m.setStatus = Chance(95) ? 0x004F : Pick<uint16_t>({0x014F, 0x034F});
        return m;
    }

    SIM_Adapter Adapter() {
        SIM_Adapter a;
        a.present = Chance(97);
        a.infoStatus = Chance(96) ? 0x004F : 0x014F;
        a.listPlace = Chance(50) ? SIM_ListInRom : SIM_ListInInfoBlock;
        a.vramPhys = Pick<uint32_t>({0xE0000000, 0xD0000000, 0xFC000000, 0x40000000});
        a.totalMemory = Pick<uint16_t>(
            {0, 1, 16, 18, 19, 20, 30, 32, 64, 64, 64, 128, (uint16_t)Below(160), 0xFFFF});
        // Mostly as much memory as the adapter reports; sometimes less, as a host may limit it.
        uint32_t reported = std::min<uint32_t>(a.totalMemory, 256) * 65536;
        a.vramBytes = Chance(85) ? reported : reported / 2;
        int count = (int)Below(10);
        for (int i = 0; i < count; i++) {
            a.modes.push_back(Mode(a));
        }
        return a;
    }
};

// The mode VESA_Open must take (the first in list order that reports 640 x 480 at 32 bits,
// then at 24), and whether it can be used; 0 when none.
const SIM_Mode* FirstFit(const SIM_Adapter& a) {
    if (!a.present || a.infoStatus != 0x004F) {
        return nullptr;
    }
    for (uint8_t bpp : {32, 24}) {
        for (const SIM_Mode& entry : a.modes) {
            const SIM_Mode* m = &entry;
            for (const SIM_Mode& first : a.modes) {
                if (first.number == entry.number) {
                    m = &first; // the BIOS answers for a number with its first mode
                    break;
                }
            }
            if (m->infoStatus == 0x004F && m->width == 640 && m->height == 480 && m->bpp == bpp) {
                return m;
            }
        }
    }
    return nullptr;
}

bool Usable(const SIM_Adapter& a, const SIM_Mode& m, bool* mapFails) {
    uint64_t rowBytes = 640u * m.bpp / 8, memory = (uint64_t)a.totalMemory * 65536;
    *mapFails = false;
    if (!(m.attributes & 0x80) || m.physBase == 0 || m.pitch < rowBytes ||
        479u * m.pitch + rowBytes > memory || m.setStatus != 0x004F) {
        return false;
    }
    *mapFails = memory == 0 || m.physBase < a.vramPhys ||
                m.physBase + memory > (uint64_t)a.vramPhys + a.vramBytes;
    return !*mapFails;
}

std::vector<uint32_t> Image(uint32_t seed) {
    std::vector<uint32_t> image(640 * 480);
    uint32_t v = seed * 2654435761u + 1;
    for (uint32_t& p : image) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        p = v;
    }
    return image;
}

TEST(RandomAdapters, OpenTakesTheFirstFitAndShowsThePictureOrFailsCleanly) {
    const char* env = std::getenv("DOSSIM_RANDOM_RUNS");
    const int runs = env ? std::atoi(env) : 4000;
    int opened = 0;
    std::map<std::string, int> causes;
    for (int run = 0; run < runs; run++) {
        Generator gen((uint32_t)run + 1);
        SIM_Config config;
        config.adapter = gen.Adapter();
        const SIM_Adapter& a = config.adapter;
        SCOPED_TRACE("run " + std::to_string(run));
        SIM_Reset(config);
        const SIM_Mode* fit = FirstFit(a);
        bool mapFails = false;
        const bool usable = fit && Usable(a, *fit, &mapFails);

        const bool ok = OpenDisplay();
        ASSERT_EQ(ok, usable) << (VESA_Error ? VESA_Error : "");
        ASSERT_EQ(SIM_StrayWrites(), "");
        if (!ok) {
            ASSERT_NE(VESA_Error, nullptr);
            ASSERT_EQ(std::string(VESA_Error).rfind("trackdos: ", 0), 0u);
            ASSERT_EQ(SIM.displayMode, 0x03);
            ASSERT_EQ(SIM.modeSets.size(), mapFails ? 1u : 0u);
            std::string cause = VESA_Error;
            size_t hex = cause.find(" 0x");
            causes[hex == std::string::npos ? cause
                                            : cause.substr(0, hex) + cause.substr(hex + 6)]++;
            continue;
        }
        opened++;
        ASSERT_EQ(VESA_Mode, fit->number);
        ASSERT_EQ(VESA_Converter, fit->bpp == 32 ? VESA_Copy32 : VESA_Pack24);
        std::vector<uint32_t> image = Image((uint32_t)run);
        BlitImage(image);
        int w, h;
        std::vector<uint32_t> screen = SIM_Screen(&w, &h);
        ASSERT_EQ(ComparePictures("random-" + std::to_string(run), screen, image, w, h), "");
        // The padding at the end of each scan line keeps what it held.
        uint64_t start = fit->physBase - a.vramPhys;
        uint32_t rowBytes = 640u * fit->bpp / 8;
        if (start + 480ull * fit->pitch <= FillBytes) {
            for (uint32_t y = 0; y < 480; y += 37) {
                const uint8_t* row = SIM_Video() + start + (uint64_t)y * fit->pitch;
                for (uint32_t x = rowBytes; x < fit->pitch; x++) {
                    ASSERT_EQ(row[x], 0x5A) << "row " << y << " byte " << x;
                }
            }
        }
        ASSERT_EQ(SIM_StrayWrites(), "");
    }
    for (const auto& [cause, count] : causes) {
        std::printf("%6d  %s\n", count, cause.c_str());
    }
    std::printf("%6d  opened\n", opened);
    // The generator must reach both outcomes often enough to mean something.
    EXPECT_GT(opened, runs / 20);
    EXPECT_LT(opened, runs * 9 / 10);
}

} // namespace
