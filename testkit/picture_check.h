// The one picture comparison of every test: an actual picture against an
// expected one, over the pixels a mask leaves in. A mismatch writes three
// files, NAME-actual.png, NAME-expected.png and NAME-diff.png (differing
// pixels magenta, pixels left out dark grey, equal ones the expected picture
// dimmed), and yields one message in one format for every harness:
//
//   picture NAME: 12 of 290160 pixels differ, first at (4, 80): 0xffffff, expected 0x000000
//     actual:   DIR/NAME-actual.png
//     expected: DIR/NAME-expected.png
//     diff:     DIR/NAME-diff.png (magenta: differs, dark grey: not compared)
//
// piccmp (piccmp.cpp) is the same comparison for the Python and JavaScript
// harnesses.
#ifndef TOOLS_PICTURE_CHECK_H
#define TOOLS_PICTURE_CHECK_H

#include "scene/regions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shot {

struct Image {
    std::vector<uint32_t> pixels; // 0xAARRGGBB, rows width apart
    int width = 0, height = 0;
};

// The pixels compared: those inside one of `only` (every pixel when it is
// empty) and inside none of `skip`.
struct Mask {
    std::vector<KVX_Area> only, skip;
    bool Compares(int x, int y) const;
};

// The scene's regions by name, for the command line: panel, scopes, view,
// rows, notes (seven areas), overlay. False for an unknown name.
bool NamedRegion(const std::string& name, std::vector<KVX_Area>* areas);
// The names NamedRegion knows, comma-separated.
const char* RegionNames();

struct Difference {
    size_t compared = 0; // pixels the mask left in
    size_t count = 0;    // of those, how many differ
    int x = -1, y = -1;  // the first in reading order
    uint32_t actual = 0, expected = 0;
};

// Which bits of each pixel count: the colour as the screen shows it, or the
// canvas words exactly (alpha byte included).
constexpr uint32_t ColourBits = 0x00FFFFFF;
constexpr uint32_t WordBits = 0xFFFFFFFF;

// Pictures of different sizes compare as wholly different (count = compared
// = the larger size, no first pixel).
Difference Compare(const Image& actual, const Image& expected, const Mask& mask,
                   uint32_t bits = ColourBits);

// Compares; on a mismatch writes DIR/NAME-{actual,expected,diff}.png and
// returns the message above, "" when the pictures are equal. The actual and
// expected files hold the canvas words (RGBA) when bits is WordBits, so that
// an actual file can become the new expectation.
std::string CheckPicture(const std::string& name, const std::string& dir, const Image& actual,
                         const Image& expected, const Mask& mask, uint32_t bits = ColourBits);

// Reads a PNG or a binary 8-bit PPM (P6); the words' top byte is 0, or the
// PNG's alpha with keepAlpha.
bool ReadPicture(const std::string& path, Image* picture, std::string* error,
                 bool keepAlpha = false);

} // namespace shot

#endif
