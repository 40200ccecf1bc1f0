// The frames of the library against the reference painter (the scene painted
// call by call with the library's sines): equal pixel for pixel over long runs
// of scattered times, in both oscilloscope arithmetics.
#include "scene/parts.h"
#include "testkit/picture.h"
#include "scene/tests/reference_painter.h"

#include <cstdlib>
#include <iterator>
#include <random>

namespace {

// A run: frames at 60 per second through the first regeneration window and
// beyond, backward jumps, the same time twice, regeneration windows of late
// cycles, negative times, and scattered times up to 1e5 s and beyond the quick
// sine's reach.
std::vector<float> ScatteredTimes() {
    std::vector<float> t;
    for (int i = 0; i < 40; i++) {
        t.push_back(i / 60.0f);
    }
    for (float x : {0.05f, 0.0f, 3.2f, 3.2f, 0.099f, 0.1f, -0.05f, -3.3f, 6.4f, 6.45f, 12.8f,
                    100.25f, 1234.5f, 99999.9f, 1e5f, 2e5f, 1e6f, 3e7f}) {
        t.push_back(x);
    }
    std::mt19937 gen(12);
    std::uniform_real_distribution<float> any(0.0f, 1e5f);
    std::uniform_int_distribution<int> cycle(0, 15000);
    std::uniform_real_distribution<float> early(0.0f, 0.1f);
    for (int i = 0; i < 600; i++) {
        t.push_back(any(gen));
        t.push_back(6.4f * (float)cycle(gen) + early(gen)); // inside a regeneration window
    }
    return t;
}

// What a host may leave on the canvas between frames (an overlay, a stale
// frame): the scene must repaint what it paints and leave the rest alone.
void Scribble(std::vector<uint32_t>& canvas, size_t frame) {
    for (size_t i = frame % 97; i < canvas.size(); i += 997) {
        canvas[i] = 0x01000000u * (uint32_t)(frame & 0xFF) + (uint32_t)i;
    }
}

using Painter = void (*)(uint32_t*, float);

// A word-wise hash: the frames are many, the byte-wise one too slow for them.
uint64_t Hash(const std::vector<uint32_t>& canvas) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : canvas) {
        h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

// The hash of every frame of the run, from a fresh generator and a canvas of
// stale pixels.
std::vector<uint64_t> RunHashes(Painter paint, const std::vector<float>& times, size_t stopAt,
                                std::vector<uint32_t>* last) {
    std::srand(1);
    std::vector<uint32_t> canvas(SCR_Width * SCR_Height, 0x12345678);
    std::vector<uint64_t> hashes;
    for (size_t i = 0; i < times.size() && i <= stopAt; i++) {
        Scribble(canvas, i);
        paint(canvas.data(), times[i]);
        hashes.push_back(Hash(canvas));
    }
    *last = canvas;
    return hashes;
}

class SameAsReference : public testing::TestWithParam<int> {
  protected:
    // The pictures' names: exactness-win-frame-12 and the like.
    std::string Name(const std::string& what) const {
        return std::string("exactness-") + (GetParam() == KVX_SCOPES_DOS ? "dos-" : "win-") + what;
    }
    void SetUp() override {
        ref::Init(GetParam());
        KVX_Release();
        ASSERT_EQ(KVX_Init(), 1);
        KVX_UseScopes(GetParam());
    }
    void TearDown() override {
        KVX_Release();
        ref::Done();
    }
};

TEST_P(SameAsReference, EveryFrameOfAScatteredRun) {
    const std::vector<float> times = ScatteredTimes();
    std::vector<uint32_t> expected, actual;
    auto want = RunHashes(ref::Render, times, times.size(), &expected);
    auto got = RunHashes(KVX_Render, times, times.size(), &actual);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < times.size(); i++) {
        if (got[i] == want[i]) {
            continue;
        }
        // Paint both runs again up to the first differing frame to show it.
        RunHashes(ref::Render, times, i, &expected);
        RunHashes(KVX_Render, times, i, &actual);
        ASSERT_TRUE(pic::SameFrame(Name("frame-" + std::to_string(i)), actual, expected))
            << "frame " << i << " at " << times[i] << " s";
    }
}

// The oscilloscopes alone at many more times: every sample's offset, whether
// the quick sine or the library decided it.
TEST_P(SameAsReference, OscilloscopesAtManyTimes) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> any(-1e5f, 1e5f);
    std::uniform_real_distribution<float> near(0.0f, 20.0f);
    pic::Canvas want, got;
    for (int i = 0; i < 20000; i++) {
        float t = i % 2 ? any(gen) : near(gen);
        ref::DrawScopes(want.data(), t);
        KVX_DrawScopes(got.data(), t);
        if (got.px != want.px) {
            ASSERT_TRUE(pic::SameFrame(Name("scopes"), got.px, want.px)) << "at " << t << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, SameAsReference, testing::Values(KVX_SCOPES_WIN, KVX_SCOPES_DOS),
                         [](const testing::TestParamInfo<int>& p) {
                             return p.param == KVX_SCOPES_DOS ? "dos" : "win";
                         });

// The life of the scene's state: set up, shut down (which keeps everything, as
// the programs end at once), released, set up again, each time painting the same
// frames; the backdrop painted afresh equals its recording.
TEST(SceneState, InitAfterReleaseAndTheBackdropEitherWay) {
    auto first = pic::RenderRun({0.0f, 0.05f, 3.2f}, KVX_SCOPES_WIN);
    const uint32_t bytes = KVX_BackdropBytes();
    KVX_Done();
    EXPECT_EQ(KVX_BackdropBytes(), bytes);
    for (char* row : PatternRows) {
        EXPECT_NE(row, nullptr);
    }
    KVX_Release();
    EXPECT_EQ(KVX_BackdropBytes(), 0u);
    for (char* row : PatternRows) {
        EXPECT_EQ(row, nullptr);
    }
    KVX_Release(); // twice is harmless
    EXPECT_EQ(pic::RenderRun({0.0f, 0.05f, 3.2f}, KVX_SCOPES_WIN), first);
    EXPECT_GT(KVX_BackdropBytes(), 0u);

    pic::Canvas recorded, painted, banded;
    KVX_DrawBackdrop(recorded.data());
    // In bands, as a frame draws it: cut inside runs, at a row's first pixel, one
    // row high, to the end.
    const int32_t cuts[] = {0, 1, 7, 125, 126, 203, 479, SCR_Height};
    for (size_t i = 0; i + 1 < std::size(cuts); i++) {
        KVX_DrawBackdropRows(banded.data(), cuts[i], cuts[i + 1]);
    }
    EXPECT_EQ(banded.px, recorded.px) << "the backdrop drawn in bands";
    KVX_FreeBackdrop();
    KVX_DrawBackdrop(painted.data()); // without a recording: painted call by call
    EXPECT_EQ(recorded.px, painted.px);
    for (int x = 0; x < SCR_Width; x++) {
        ASSERT_EQ(recorded.at(x, SCR_Height - 1), pic::Untouched) << "the last row is no one's";
    }
    KVX_Release();
}

// A release puts everything back as at process start: after a set-up with the DOS program's
// arithmetic and generator that drew rows, a new set-up paints what the first set-up of a
// process paints, the build's arithmetic and the C library's rand, empty rows included.
TEST(SceneState, ReleaseIsTheStartAgain) {
    KVX_Release();
    KVX_UseHost(KVX_SCOPES_DOS);
    ASSERT_EQ(KVX_Init(), 1);
    pic::Canvas canvas;
    KVX_Render(canvas.data(), 0.0f);
    KVX_Release();
    ASSERT_EQ(KVX_Init(), 1);
    ref::Init(KVX_SCOPES_DEFAULT);
    pic::Canvas got, want;
    for (float t : {3.2f, 0.0f, 9.3f}) {
        std::srand(1);
        KVX_Render(got.data(), t);
        std::srand(1);
        ref::Render(want.data(), t);
        EXPECT_TRUE(got.px == want.px) << "at " << t;
    }
    ref::Done();
    KVX_Release();
}

} // namespace
