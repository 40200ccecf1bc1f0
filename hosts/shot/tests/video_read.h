// Reads a video file back with FFmpeg's libraries, for the tests of trackshot's
// video output.
#ifndef TESTS_VIDEO_READ_H
#define TESTS_VIDEO_READ_H

#include <cstdint>
#include <string>
#include <vector>

namespace vid {

struct Frame {
    double seconds;            // presentation time
    std::vector<uint32_t> rgb; // 0x00RRGGBB, converted with the stream's colour matrix
    std::vector<uint8_t> yuv;  // Y, U and V planes, packed, when the stream is yuv420p
};

struct Video {
    std::string codec;  // libavcodec's name of the decoder
    std::string pixels; // the stream's pixel format
    int width = 0, height = 0;
    double duration = 0;          // the container's, in seconds
    double rate = 0;              // the stream's frame rate, 0 when it has none
    int rateNum = 0, rateDen = 0; // the same as a fraction
    std::string range;            // the stream's colour range: "tv", "pc" or "unknown"
    std::vector<Frame> frames;
};

bool Read(const std::string& path, Video* video, std::string* error);

// The yuv420p planes (packed) that trackshot makes of 0x00RRGGBB words.
std::vector<uint8_t> ToYuv(const std::vector<uint32_t>& rgb, int width, int height, bool bt709);

// Peak signal-to-noise ratio, in dB, of two RGB pictures over all three
// channels, and of the luma planes (the first `pixels` bytes) of two yuv420p ones.
double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixels);

} // namespace vid

#endif
