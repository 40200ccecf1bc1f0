#include "hosts/shot/fill.h"

#include "core/gfx.h"

#include <algorithm>

namespace shot {

namespace {

// The footprints of `out` output pixels over `in` canvas pixels (out >= in),
// in units of 1/out canvas pixel: output pixel i covers [i * in, (i + 1) * in),
// canvas pixel c covers [c * out, (c + 1) * out).
// With levels > 0 each weight is rounded to a multiple of in / levels (in is a
// multiple of levels).
template <typename Tap> std::vector<Tap> Footprints(int in, int out, int levels) {
    std::vector<Tap> taps(static_cast<size_t>(out));
    for (int i = 0; i < out; i++) {
        const int64_t start = static_cast<int64_t>(i) * in, end = start + in;
        int first = static_cast<int>(start / out);
        const int64_t edge = static_cast<int64_t>(first + 1) * out;
        int weight = static_cast<int>(end <= edge ? in : edge - start);
        if (levels > 0) {
            const int step = in / levels;
            weight = (weight + step / 2) / step * step;
            if (weight == 0) {
                first++;
                weight = in;
            }
        }
        taps[i] = Tap{first, weight};
    }
    return taps;
}

uint32_t Byte(uint32_t word, int shift) {
    return (word >> shift) & 0xFF;
}

} // namespace

FillPlacement PlaceFilled(int frameWidth, int frameHeight) {
    FillPlacement p;
    // The side that limits is filled exactly; the other is rounded.
    if (static_cast<int64_t>(frameWidth) * SCR_Height <=
        static_cast<int64_t>(frameHeight) * SCR_Width) {
        p.width = frameWidth;
        p.height = std::min(frameHeight, (frameWidth * SCR_Height + SCR_Width / 2) / SCR_Width);
    } else {
        p.height = frameHeight;
        p.width = std::min(frameWidth, (frameHeight * SCR_Width + SCR_Height / 2) / SCR_Height);
    }
    p.x = (frameWidth - p.width) / 2;
    p.y = (frameHeight - p.height) / 2;
    p.whole =
        std::max((p.width + SCR_Width - 1) / SCR_Width, (p.height + SCR_Height - 1) / SCR_Height);
    return p;
}

Filler::Filler(int frameWidth, int frameHeight, int levels)
    : place_(PlaceFilled(frameWidth, frameHeight)), frameWidth_(frameWidth),
      columns_(Footprints<Tap>(SCR_Width, place_.width, levels)),
      rows_(Footprints<Tap>(SCR_Height, place_.height, levels)) {
    for (std::vector<uint32_t>& s : sums_) {
        s.resize(static_cast<size_t>(place_.width) * 4);
    }
}

// Each output column's four byte sums over one canvas row, weighted in units
// of 1/SCR_Width (at most 255 * 640 each).
void Filler::Sums(const uint32_t* row, uint32_t* sums) const {
    for (size_t i = 0; i < columns_.size(); i++, sums += 4) {
        const Tap t = columns_[i];
        const uint32_t a = row[t.first];
        const uint32_t b = t.weight == SCR_Width ? a : row[t.first + 1];
        const uint32_t wa = static_cast<uint32_t>(t.weight), wb = SCR_Width - wa;
        for (int k = 0; k < 4; k++) {
            sums[k] = wa * Byte(a, 8 * k) + wb * Byte(b, 8 * k);
        }
    }
}

void Filler::Render(const uint32_t* canvas, uint32_t* frame) {
    // Weighted by 1/SCR_Width across and 1/SCR_Height down: at most
    // 255 * 640 * 480, within 32 bits.
    constexpr uint32_t total = static_cast<uint32_t>(SCR_Width) * SCR_Height;
    summed_[0] = summed_[1] = -1;
    for (size_t j = 0; j < rows_.size(); j++) {
        const Tap t = rows_[j];
        const int second = t.weight == SCR_Height ? t.first : t.first + 1;
        // The two canvas rows' sums, each made once a frame.
        const uint32_t* s[2];
        for (int h = 0; h < 2; h++) {
            const int wanted = h == 0 ? t.first : second;
            int slot = summed_[0] == wanted ? 0 : summed_[1] == wanted ? 1 : -1;
            if (slot < 0) {
                slot = summed_[0] == t.first ? 1 : 0; // keep the other row of this pair
                Sums(canvas + static_cast<size_t>(wanted) * SCR_Width, sums_[slot].data());
                summed_[slot] = wanted;
            }
            s[h] = sums_[slot].data();
        }
        const uint32_t wa = static_cast<uint32_t>(t.weight), wb = SCR_Height - wa;
        uint32_t* out =
            frame + static_cast<size_t>(place_.y + static_cast<int>(j)) * frameWidth_ + place_.x;
        for (size_t i = 0; i < columns_.size(); i++) {
            uint32_t word = 0;
            for (int k = 0; k < 4; k++) {
                const uint32_t v = wa * s[0][4 * i + k] + wb * s[1][4 * i + k];
                word |= ((v + total / 2) / total) << (8 * k);
            }
            out[i] = word;
        }
    }
}

} // namespace shot
