// The simulated PC itself, where the host's tests lean on it.
#include "dos/seam.h"
#include "dossim/sim.h"
#include "dossim/tests/fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(SimulatedPc, StrayWriteOutsideWhatAPcOffersFaults) {
    SIM_Reset(ConfigWith(MakeAdapter({SIM_MakeMode(0x112, 32, 2560)})));
    SIM_Memory(0x1000)[0] = 1;                       // conventional memory is there
    EXPECT_DEATH(SIM_Memory(0xA0000)[0] = 1, "");    // VGA memory is not
    EXPECT_DEATH(SIM_Memory(0xC0000)[0] = 1, "");    // the ROM is read-only
    EXPECT_DEATH(SIM_Memory(0xD0000000)[0] = 1, ""); // unmapped video memory
}

TEST(SimulatedPc, CtrlCWithoutAHandlerEndsTheProgramAsDosWould) {
    SIM_Config config = ConfigWith(MakeAdapter({}), 0.0, SIM_KeyChar, 0x03);
    SIM_Reset(config);
    bool completed = SIM_Invoke(
        [](void*) {
            PC_Regs r = {};
            r.eax = 0x0B00;
            PC_Int(0x21, &r);
        },
        nullptr);
    EXPECT_FALSE(completed);
    EXPECT_EQ(SIM.abort, "Ctrl-C ended the program through DOS");
    EXPECT_TRUE(SIM.exited);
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
