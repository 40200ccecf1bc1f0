// The simulated PC itself, where the host's tests lean on it.
#include "dos/dpmi.h"
#include "dos/seam.h"
#include "platforms/dossim/sim.h"
#include "dos/tests/fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SimulatedPc, StrayWriteOutsideWhatAPcOffersFaults) {
    SIM_Reset(ConfigWith(MakeAdapter({SIM_MakeMode(0x112, 32, 2560)})));
    SIM_Memory(0x1000)[0] = 1;                       // conventional memory is there
    EXPECT_DEATH(SIM_Memory(0x0070)[0] = 1, "");     // the interrupt table is not the program's
    EXPECT_DEATH(SIM_Memory(0x046C)[0] = 1, "");     // nor the BIOS's time of day
    EXPECT_DEATH(SIM_Memory(0xA0000)[0] = 1, "");    // VGA memory is not there
    EXPECT_DEATH(SIM_Memory(0xC0000)[0] = 1, "");    // the ROM is read-only
    EXPECT_DEATH(SIM_Memory(0xD0000000)[0] = 1, ""); // unmapped video memory
}

TEST(SimulatedPc, CtrlCWithoutAHandlerEndsTheProgramAsDosWould) {
    // Both console functions the program uses check for it: the key test and the output.
    for (uint32_t eax : {0x0B00u, 0x0200u}) {
        SCOPED_TRACE(eax);
        SIM_Reset(ConfigWith(MakeAdapter({}), 0.0, SIM_KeyChar, 0x03));
        bool completed = SIM_Invoke(
            [](void* eax) {
                PC_Regs r = {};
                r.eax = *(uint32_t*)eax;
                r.edx = 'x';
                PC_Int(0x21, &r);
            },
            &eax);
        EXPECT_FALSE(completed);
        EXPECT_EQ(SIM.abort, "Ctrl-C ended the program through DOS");
        EXPECT_TRUE(SIM.exited);
        EXPECT_EQ(SIM.output, "^C\r\n");
    }
}

// 4F02h through DPMI 0300h, then the whole 640 x 480 x 32 frame written through the mapped
// linear frame buffer.
struct ModeSet {
    uint16_t bx;
    uint16_t status;
};

void SetModeAndFill(void* arg) {
    ModeSet* set = (ModeSet*)arg;
    RealModeRegs r = {};
    r.eax = 0x4F02;
    r.ebx = set->bx;
    ASSERT_TRUE(DPMI_RealInt(0x10, &r));
    set->status = (uint16_t)r.eax;
    uint32_t lfb = DPMI_MapPhysical(0xE0000000, 640 * 480 * 4);
    ASSERT_NE(lfb, 0u);
    std::memset(PC_FlatPtr(lfb, 640 * 480 * 4), 0x77, 640 * 480 * 4);
}

TEST(SimulatedPc, ModeSetTakesTheLinearFrameBufferOnlyWithBit14) {
    struct Case {
        const char* what;
        uint16_t attributes, bx, status, displayMode;
        uint32_t shown; // every pixel of the screen afterwards
    };
    const Case cases[] = {
        {"linear", 0x009B, 0x4112, 0x004F, 0x112, 0x777777},
        // The banked mode: the aperture reaches nothing on the screen.
        {"banked", 0x009B, 0x0112, 0x004F, 0x112, 0x000000},
        {"banked, memory kept", 0x009B, 0x8112, 0x004F, 0x112, 0x5A5A5A},
        {"linear asked of a mode without it", 0x001B, 0x4112, 0x014F, 0x03, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SIM_Mode mode = SIM_MakeMode(0x112, 32, 2560);
        mode.attributes = c.attributes;
        SIM_Reset(ConfigWith(MakeAdapter({mode})));
        ModeSet set = {c.bx, 0};
        ASSERT_TRUE(SIM_Invoke(SetModeAndFill, &set));
        EXPECT_EQ(set.status, c.status);
        EXPECT_EQ(SIM.displayMode, c.displayMode);
        int w, h;
        std::vector<uint32_t> screen = SIM_Screen(&w, &h);
        if (c.displayMode != 0x03) {
            EXPECT_EQ(screen, std::vector<uint32_t>(640 * 480, c.shown));
        }
    }
}

// DPMI 0300h runs the interrupt with the record's flags and on its SS:SP.
void ReadRtc(void* arg) {
    RealModeRegs* r = (RealModeRegs*)arg;
    r->eax = 0x0200;
    ASSERT_TRUE(DPMI_RealInt(0x1A, r));
}

void AllocStack(void* segment) {
    DosBuffer b;
    ASSERT_TRUE(DPMI_AllocDos(16, &b));
    *(uint16_t*)segment = b.segment;
}

TEST(SimulatedPc, RealModeInterruptTakesTheRecordsFlagsAndStack) {
    SIM_Reset(ConfigWith(MakeAdapter({})));
    for (uint16_t carry : {0, 1}) {
        RealModeRegs r = {};
        r.flags = carry;
        ASSERT_TRUE(SIM_Invoke(ReadRtc, &r));
        EXPECT_EQ(r.flags & PC_Carry, carry) << "the BIOS leaves the carry as it found it";
        EXPECT_EQ(r.ecx, 0x1200u); // 12:00
    }
    // A stack in a block of its own takes the interrupt's frame just below SP.
    uint16_t segment = 0;
    ASSERT_TRUE(SIM_Invoke(AllocStack, &segment));
    RealModeRegs r = {};
    r.ss = segment;
    r.sp = 256;
    uint8_t before = SIM_Memory(segment * 16u + 255)[0];
    ASSERT_TRUE(SIM_Invoke(ReadRtc, &r));
    EXPECT_NE(SIM_Memory(segment * 16u + 255)[0], before);
    EXPECT_EQ(r.ss, segment);
    EXPECT_EQ(r.sp, 256);
    EXPECT_EQ(SIM_StrayWrites(), "");
    // A stack the program does not own is a stray write: 60 bytes below 8000:0100.
    r.ss = 0x8000;
    ASSERT_TRUE(SIM_Invoke(ReadRtc, &r));
    EXPECT_EQ(SIM_StrayWrites(), "a write to conventional memory at 0x800c4");
}

TEST(SimulatedPc, ReadWithNoKeyComingIsAHang) {
    SIM_Config config = ConfigWith(MakeAdapter({}), 0.0);
    config.keys.clear();
    SIM_Reset(config);
    bool completed = SIM_Invoke(
        [](void*) {
            PC_Regs r = {};
            r.eax = 0x0800;
            PC_Int(0x21, &r);
        },
        nullptr);
    EXPECT_FALSE(completed);
    EXPECT_EQ(SIM.abort, "hang: the program waits for a key that never comes");
}

} // namespace
