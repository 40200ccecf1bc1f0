// The conversion of the scene's frames to yuv420p (limited range, BT.601 or
// BT.709) that trackshot's video writers use, done from the canvas itself: every
// canvas pixel is an N x N block of the picture, so each output sample is a few
// table look-ups and stores, no filter.
//
// The definition, on the whole picture of 0x00RRGGBB words: each pixel's luma is
//     Y = (YR*R + YG*G + YB*B + 16.5 * 2^16) >> 16,
// and each 2 x 2 block's chroma, with R, G, B the sums over its four pixels,
//     U = (UR*R + UG*G + UB*B + 128.5 * 2^18) >> 18   (V likewise),
// with the coefficients of YuvCoefficients. Pixels outside the canvas's place in
// the picture are black.
#ifndef TOOLS_YUV_H
#define TOOLS_YUV_H

#include <cstdint>

namespace shot {

// Each weight times 2^16, rounded.
struct YuvCoefficients {
    int yr, yg, yb, ur, ug, ub, vr, vg, vb;
};
YuvCoefficients MakeYuvCoefficients(bool bt709);

// Where the canvas lies in the picture: canvasWidth x canvasHeight words, each
// as a scale x scale block, its top left corner at (x, y) of a width x height
// picture (both even); the rest of the picture is black.
struct YuvLayout {
    const uint32_t* canvas;
    int canvasWidth, canvasHeight, scale;
    int x, y, width, height;
};

// yuv420p planes of the picture; planes[i] rows are strides[i] bytes apart.
// Chroma rows [first, last) of the picture (luma rows 2 * first to 2 * last), so
// that threads can share a frame.
void ToYuv420Rows(const YuvLayout& layout, bool bt709, uint8_t* const planes[3],
                  const int strides[3], int first, int last);

// The whole picture, spread over up to `threads` threads (1: this one); a band
// whose thread cannot start is converted here. False when an allocation failed,
// in this thread or a helper (the planes then hold no whole picture).
[[nodiscard]] bool ToYuv420(const YuvLayout& layout, bool bt709, uint8_t* const planes[3],
                            const int strides[3], int threads);

} // namespace shot

#endif
