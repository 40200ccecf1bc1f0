// Every platform call that can fail, failed once in turn during one scripted
// run: each run must end as defined, never crash and never hang.
#include "fixture.h"

#include <set>

namespace {

// Two frames, Space, two frames with the overlay, a switch to another
// program and back (which loses the surfaces), then Esc on every frame until
// the program ends, so that a lost key cannot keep it running.
void Script() {
    WINSTUB.modeBurst = 2;
    WINSTUB.tickStep = 300;
    WINSTUB.mmStep = 40;
    // The callback runs inside KVX_Render, before that frame is presented, and keys are only
    // queued. Space at frame 2 therefore shows the overlay from frame 3, and frame 4 is still
    // presented before the deactivation posted there is read.
    FAKE.onRender = [](int n) {
        if (n == 2) {
            WINSTUB_Key(VK_SPACE);
        }
        if (n == 4) {
            WINSTUB_Post(WM_ACTIVATEAPP, 0, 0);
        }
        if (n >= 7) {
            WINSTUB_Key(VK_ESCAPE);
        }
    };
    // The loop waits only while the queue is empty and the program is inactive. Without the
    // activation posted here no frame would be rendered again, so Esc would never come. The count
    // bounds how often the surfaces are lost.
    WINSTUB.onWait = [] {
        if (WINSTUB_Count("WaitMessage") < 3) {
            WINSTUB_LoseSurfaces();
            WINSTUB_Post(WM_ACTIVATEAPP, 1, 0);
        }
    };
}

// A failure of one of these makes WIN_Init return 0, which WIN_Run reports in a single box.
const std::set<std::string> kWinInit = {"RegisterClassA", "CreateWindowExA"};
// These fail inside DDRAW_Init, which shows its own box before WIN_Run adds the one naming the
// step.
const std::set<std::string> kDDrawInit = {"DirectDrawCreateEx", "SetCooperativeLevel",
                                          "SetDisplayMode", "CreateSurface", "GetAttachedSurface"};

// An undisturbed run supplies the list of calls; each one marked failable is then failed by its
// index in a run of its own. This works only while the script is deterministic, so that index i
// means the same call in every run up to the failure.
TEST_F(Trackscr, EveryCallThatCanFailFailsOnceInTurn) {
    Script();
    ASSERT_EQ(RunProgram(), 0);
    ASSERT_EQ(WINSTUB.violations, std::vector<std::string>{});
    ASSERT_GE(WINSTUB.restores, 1) << "the script loses the surfaces";
    // Copies, because ResetProgram clears the log before every further run.
    const std::vector<std::string> baseline = WINSTUB.calls;
    const std::vector<char> failable = WINSTUB.failable;
    const int baselineFrames = (int)FAKE.times.size();

    std::set<std::string> covered;
    for (size_t i = 0; i < baseline.size(); i++) {
        if (!failable[i]) {
            continue;
        }
        const std::string call = baseline[i];
        const std::string name = call.substr(0, call.find('('));
        covered.insert(name);
        // DirectDraw calls inside the loop also get the lost-surface answer.
        std::vector<HRESULT> results = {DDERR_GENERIC};
        // Only the results of these three calls reach DDRAW_Recover, which restores the surfaces
        // for DDERR_SURFACELOST and does nothing for DDERR_GENERIC.
        if (name == "Lock" || name == "GetDC" || name == "Flip") {
            results.push_back(DDERR_SURFACELOST);
        }
        for (HRESULT result : results) {
            SCOPED_TRACE("call " + std::to_string(i) + " fails: " + call +
                         (result == DDERR_SURFACELOST ? " (surface lost)" : ""));
            // The reset comes first: done later, it would wipe out the script and the planned
            // failure.
            ResetProgram();
            Script();
            WINSTUB.failAt = (long)i;
            WINSTUB.failAtResult = result;
            int status = RunProgram();
            ASSERT_EQ(WINSTUB.calls[i], call) << "the run is not repeatable";
            // Without this check a failure that was never injected would pass as one the program
            // had survived.
            ASSERT_TRUE(WINSTUB.failed[i]);
            EXPECT_EQ(WINSTUB.violations, std::vector<std::string>{});
            EXPECT_FALSE(WINSTUB.backLocked);
            EXPECT_FALSE(WINSTUB.dcHeld);

            if (kWinInit.count(name)) {
                EXPECT_EQ(status, 1);
                ASSERT_EQ(WINSTUB.boxes.size(), 1u);
                EXPECT_EQ(WINSTUB.boxes[0].text, "WIN_Init");
            } else if (name == "malloc") {
                // WIN_Run returns 1 without a box when the canvas cannot be allocated.
                EXPECT_EQ(status, 1);
                EXPECT_EQ(WINSTUB.boxes.size(), 0u);
            } else if (kDDrawInit.count(name)) {
                EXPECT_EQ(status, 1);
                ASSERT_EQ(WINSTUB.boxes.size(), 2u);
                EXPECT_EQ(WINSTUB.boxes[0].caption, "Error");
                EXPECT_EQ(WINSTUB.boxes[1].text, "DDRAW_Init");
            } else {
                // Anything else costs at most a frame's picture: the program
                // runs on and ends normally through Esc.
                EXPECT_EQ(status, 0);
                EXPECT_EQ(WINSTUB.boxes.size(), 0u);
                EXPECT_EQ(FAKE.dones, 1);
                EXPECT_GE((int)FAKE.times.size(), baselineFrames - 1);
                // Looser than the bound on rendered frames, because even the undisturbed run skips
                // the flip of the frame whose lock finds the surfaces lost.
                EXPECT_GE(WINSTUB.flips, baselineFrames - 3);
                if (result == DDERR_SURFACELOST) {
                    // The restore must directly follow the failed call, with no other platform
                    // call between them.
                    EXPECT_EQ(WINSTUB.calls[i + 1], "Restore(primary)");
                }
            }
            // A failed start-up step must end the program before the message loop, so nothing is
            // rendered and the queue is never looked at.
            if (status == 1) {
                EXPECT_EQ(FAKE.times.size(), 0u);
                EXPECT_EQ(WINSTUB_Count("PeekMessageA"), 0);
            }
        }
    }
    // The script reaches every kind of call that can fail.
    const std::set<std::string> expected = {"LoadCursorA",
                                            "LoadIconA",
                                            "RegisterClassA",
                                            "GetSystemMetrics",
                                            "CreateWindowExA",
                                            "UpdateWindow",
                                            "SetFocus",
                                            "malloc",
                                            "DirectDrawCreateEx",
                                            "SetCooperativeLevel",
                                            "SetDisplayMode",
                                            "CreateSurface",
                                            "GetAttachedSurface",
                                            "PeekMessageA",
                                            "GetMessageA",
                                            "WaitMessage",
                                            "PostMessageA",
                                            "Lock",
                                            "Unlock",
                                            "GetDC",
                                            "SetBkMode",
                                            "SetTextColor",
                                            "TextOutA",
                                            "ReleaseDC",
                                            "Flip",
                                            "Restore"};
    // Equality works both ways: a call the script no longer reaches fails the test, and so does a
    // newly failable one missing from the list.
    EXPECT_EQ(covered, expected);
}

} // namespace
