// --fill: the scene enlarged to fill a frame that a whole scale leaves mostly
// black (1080 x 1920, 1080 x 1080), the way retro footage is enlarged: by whole
// pixels to the smallest whole scale at least as large as the frame's limiting
// side, then reduced smoothly to the largest 4:3 size that fits, centred.
//
// The reduction is an area average (each output pixel the mean of the pixels
// its footprint covers, weighted by how much of each it covers, in the stored
// RGB values, as libswscale's "area" filter does). Over a whole-pixel
// enlargement this is the same as averaging the canvas itself over each output
// pixel's footprint, which is how it is computed: a footprint spans less than
// one canvas pixel, so an output pixel is one canvas colour, or a blend of the
// two (four at a corner) whose edge it straddles. Every canvas pixel thus
// takes the same width, sharp, with at most one blended pixel at each edge,
// never the alternating 1- and 2-pixel columns that nearest-neighbour gives.
// Where the whole scale fits exactly (1920 x 1440: 3x) nothing is blended and
// the frame is the plain --size frame.
#ifndef TOOLS_FILL_H
#define TOOLS_FILL_H

#include <cstdint>
#include <vector>

namespace shot {

// Where the filled scene lies in a frame: width x height pixels, the top left
// corner at (x, y); whole is the smallest whole scale at least that large.
struct FillPlacement {
    int x, y, width, height, whole;
};
FillPlacement PlaceFilled(int frameWidth, int frameHeight);

// The canvas (SCR_Width x SCR_Height words) resampled into the placement of a
// frame frameWidth pixels wide; the rest of the frame is left as it is. Each
// of the word's four bytes is averaged alike, so an unblended pixel is the
// canvas word itself.
class Filler {
  public:
    // levels > 0: each blend's weights rounded to multiples of 1/levels, so
    // that fewer colours are made (a GIF holds 256).
    Filler(int frameWidth, int frameHeight, int levels = 0);
    const FillPlacement& Placement() const { return place_; }
    void Render(const uint32_t* canvas, uint32_t* frame);

  private:
    // An output column's (or row's) footprint: the first canvas column it
    // covers and how much of its footprint lies there; the rest lies in the next.
    struct Tap {
        int first, weight;
    };
    void Sums(const uint32_t* canvasRow, uint32_t* sums) const;

    FillPlacement place_;
    int frameWidth_;
    std::vector<Tap> columns_, rows_;
    std::vector<uint32_t> sums_[2]; // two canvas rows, each column's four sums
    int summed_[2] = {-1, -1};      // the canvas rows they hold
};

} // namespace shot

#endif
