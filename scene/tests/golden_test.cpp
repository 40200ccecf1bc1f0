// Whole frames of a run, compared with the committed pictures in scene/tests/golden.
#include "scene/tools.h"
#include "testkit/picture.h"

namespace {

// The run renders all times in order in one canvas, as a host does; the pattern
// rows therefore depend on every frame before.
TEST(Golden, WindowsProgramRun) {
    auto frames = pic::RenderRun({0.0f, 0.05f, 3.2f, 6.45f, 100.25f}, KVX_SCOPES_WIN);
    EXPECT_TRUE(pic::MatchesGolden("win-0.00", frames[0]));
    EXPECT_TRUE(pic::MatchesGolden("win-3.20", frames[2]));
    EXPECT_TRUE(pic::MatchesGolden("win-6.45", frames[3]));
    EXPECT_TRUE(pic::MatchesGolden("win-100.25", frames[4]));
}

TEST(Golden, DosProgramRun) {
    auto frames = pic::RenderRun({0.0f, 3.2f}, KVX_SCOPES_DOS);
    EXPECT_TRUE(pic::MatchesGolden("dos-0.00", frames[0]));
    EXPECT_TRUE(pic::MatchesGolden("dos-3.20", frames[1]));
}

} // namespace
