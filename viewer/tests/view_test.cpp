// The viewer's own arithmetic: the window geometry (the clock and the overlay
// are meter/'s, tested there).
#include "view.h"

#include <gtest/gtest.h>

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

} // namespace
