// Runs trackscr's shell and presenter on the stand-in layer, one fresh
// process state per test, with the scene replaced by a recording fake.
#ifndef WIN_TESTS_FIXTURE_H
#define WIN_TESTS_FIXTURE_H

#include "win/trackscr.h"
#include "winstub.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The fake scene: KVX_Init answers initResult; KVX_Render records its time,
// paints a picture that differs from frame to frame in every row but the last
// (which the real scene leaves to the canvas's clear), then calls onRender.
struct FakeScene {
    int initResult = 1;
    int inits = 0;
    int dones = 0;
    std::vector<float> times;
    std::function<void(int frame)> onRender;
};
extern FakeScene FAKE;

// Every module-level value of the program back to its start-up state, and a
// freshly booted stand-in machine.
void ResetProgram();
// WinMain as the platform would call it.
int RunProgram();
// Names of the logged calls, without their arguments.
std::vector<std::string> CallNames();

class Trackscr : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
    void TearDown() override;
};

#endif
