// KVX_ChangedRows: after each frame, every row that differs from the frame before it on the
// same canvas lies in the rows it names; ordinary frames name the oscilloscopes' rows alone.
#include "core/gfx.h"
#include "scene/tools.h"
#include "scene/regions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr size_t Pixels = size_t(SCR_Width) * SCR_Height;

struct Sequence {
    const char* name;
    std::vector<float> times;
    size_t narrow; // frames that must name the oscilloscopes' rows alone
};

TEST(ChangedRows, HoldEveryChangedRow) {
    std::vector<float> steady, jumps;
    for (int i = 0; i < 90; i++) {
        steady.push_back(6.3f + float(i) / 60); // across the rebuild at 6.4 s
    }
    for (float t : {3.0f, 3.01f, 1.0f, 1.0f, 1.05f, 12.8f, 12.85f, 100.0f, 100.001f}) {
        jumps.push_back(t);
    }
    const Sequence runs[] = {{"60 fps", steady, 50}, {"jumps", jumps, 3}};
    for (const Sequence& run : runs) {
        for (int host : {KVX_SCOPES_WIN, KVX_SCOPES_DOS}) {
            KVX_UseScopes(host);
            ASSERT_TRUE(KVX_Init());
            std::vector<uint32_t> canvas(Pixels, 0), before;
            size_t narrow = 0;
            for (size_t i = 0; i < run.times.size(); i++) {
                before = canvas;
                KVX_Render(canvas.data(), run.times[i]);
                int32_t top = -1, bottom = -1;
                int known = KVX_ChangedRows(canvas.data(), &top, &bottom);
                if (i == 0) {
                    EXPECT_EQ(known, 0) << run.name << ": the first frame on the canvas";
                }
                if (!known) {
                    EXPECT_EQ(top, 0);
                    EXPECT_EQ(bottom, SCR_Height);
                    continue;
                }
                for (int32_t y = 0; y < SCR_Height; y++) {
                    if (y >= top && y < bottom) {
                        continue;
                    }
                    const size_t row = size_t(y) * SCR_Width;
                    ASSERT_TRUE(std::equal(canvas.begin() + row, canvas.begin() + row + SCR_Width,
                                           before.begin() + row))
                        << run.name << ", t " << run.times[i] << ": row " << y
                        << " changed outside " << top << " .. " << bottom;
                }
                narrow += bottom <= KVX_ViewArea.y;
            }
            EXPECT_GE(narrow, run.narrow) << run.name;
            KVX_Release();
        }
    }
}

// Another canvas, or a new set-up, is not the frame before.
TEST(ChangedRows, OtherCanvasOrNewSetUpIsAllRows) {
    ASSERT_TRUE(KVX_Init());
    std::vector<uint32_t> a(Pixels), b(Pixels);
    int32_t top, bottom;
    KVX_Render(a.data(), 1.0f);
    KVX_Render(a.data(), 1.01f);
    EXPECT_EQ(KVX_ChangedRows(a.data(), &top, &bottom), 1);
    EXPECT_EQ(KVX_ChangedRows(b.data(), &top, &bottom), 0) << "b holds no frame";
    KVX_Render(b.data(), 1.02f);
    EXPECT_EQ(KVX_ChangedRows(b.data(), &top, &bottom), 0);
    KVX_Render(a.data(), 1.03f);
    EXPECT_EQ(KVX_ChangedRows(a.data(), &top, &bottom), 0) << "b's frame came between";
    KVX_Release();
    ASSERT_TRUE(KVX_Init());
    KVX_Render(a.data(), 1.04f);
    EXPECT_EQ(KVX_ChangedRows(a.data(), &top, &bottom), 0) << "a new set-up";
    EXPECT_EQ(bottom, SCR_Height);
    KVX_Release();
}

} // namespace
