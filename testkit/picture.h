// Helpers for picture tests: a canvas, pixel facts and golden-image comparison.
#ifndef TESTKIT_PICTURE_H
#define TESTKIT_PICTURE_H

#include "core/gfx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pic {

constexpr uint32_t Untouched = 0x12345678; // a value the scene never writes

// A canvas filled with a marker value, so that every write shows.
struct Canvas {
    std::vector<uint32_t> px = std::vector<uint32_t>(SCR_Width * SCR_Height, Untouched);
    uint32_t* data() { return px.data(); }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * SCR_Width + x]; }
    void clear(uint32_t v) { px.assign(px.size(), v); }
};

// Sets the scene up afresh: row buffers of a previous set-up are freed and the
// generator goes back to its unseeded start (seed 1), so a test sees what a new
// process sees.
void FreshScene();

// Renders times in order into one canvas cleared once, as a host does, and
// returns the frames.
std::vector<std::vector<uint32_t>> RenderRun(const std::vector<float>& times, int host);

// The same with the draws of host's program (KVX_UseHost), as trackshot --host renders
// them; the C library's rand is the draw source again afterwards.
std::vector<std::vector<uint32_t>> RenderAs(const std::vector<float>& times, int host);

// Checks that text drawn at (x, y) in colour shows in frame: every set glyph
// pixel holds colour.
::testing::AssertionResult ShowsText(const std::vector<uint32_t>& frame, const char* text, int x,
                                     int y, uint32_t colour);

// Compares a frame with scene/tests/golden/NAME.png (RGBA: the canvas words exactly).
// On a mismatch shot::CheckPicture writes the actual frame, the golden and a
// diff image to the build tree (scene/tests/actual) and says how to update: every
// test with Golden in its name again with TRACK_UPDATE_GOLDEN=1, which then
// writes the goldens instead.
::testing::AssertionResult MatchesGolden(const std::string& name,
                                         const std::vector<uint32_t>& frame);

// Compares two whole frames word for word; on a mismatch writes NAME-actual.png,
// NAME-expected.png and NAME-diff.png to the build tree (scene/tests/actual), as
// MatchesGolden does, and names them.
::testing::AssertionResult SameFrame(const std::string& name, const std::vector<uint32_t>& actual,
                                     const std::vector<uint32_t>& expected);

} // namespace pic

#endif
