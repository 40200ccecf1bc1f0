#include "tests/picture.h"

#include "scene/kvx.h"
#include "tools/image_io.h"

#include <cstdlib>
#include <sys/stat.h>

namespace pic {

void FreshScene() {
    KVX_Done();
    std::srand(1);
    ASSERT_EQ(KVX_Init(), 1);
}

::testing::AssertionResult ShowsText(const std::vector<uint32_t>& frame, const char* text, int x,
                                     int y, uint32_t colour) {
    std::vector<uint32_t> mark(frame.size(), 0);
    GFX_Text(text, mark.data(), x, y, SCR_Width, SCR_Height, 1);
    size_t bits = 0;
    for (size_t i = 0; i < frame.size(); i++) {
        if (mark[i] == 0) {
            continue;
        }
        bits++;
        if (frame[i] != colour) {
            return ::testing::AssertionFailure()
                   << "'" << text << "' at (" << x << ", " << y << "): pixel (" << i % SCR_Width
                   << ", " << i / SCR_Width << ") is " << std::hex << frame[i];
        }
    }
    if (bits == 0) {
        return ::testing::AssertionFailure() << "'" << text << "' has no pixels on the canvas";
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::vector<uint32_t>> RenderRun(const std::vector<float>& times, int host) {
    FreshScene();
    std::vector<uint32_t> canvas(SCR_Width * SCR_Height, 0);
    std::vector<std::vector<uint32_t>> frames;
    KVX_ScopeVariant = host;
    for (float t : times) {
        KVX_Render(canvas.data(), t);
        frames.push_back(canvas);
    }
    KVX_ScopeVariant = KVX_SCOPES_WIN;
    return frames;
}

uint64_t Hash(const std::vector<uint32_t>& frame) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : frame) {
        for (int b = 0; b < 4; b++) {
            h = (h ^ ((w >> (8 * b)) & 0xFF)) * 1099511628211ull;
        }
    }
    return h;
}

::testing::AssertionResult MatchesGolden(const std::string& name,
                                         const std::vector<uint32_t>& frame) {
    std::string golden = std::string(TRACK_GOLDEN_DIR) + "/" + name + ".png";
    std::string error;
    if (std::getenv("TRACK_UPDATE_GOLDEN") != nullptr) {
        if (!shot::WritePngWords(golden, frame.data(), SCR_Width, SCR_Height, &error)) {
            return ::testing::AssertionFailure() << error;
        }
        return ::testing::AssertionSuccess() << "updated " << golden;
    }
    std::vector<uint32_t> expected;
    int w = 0, h = 0;
    if (!shot::ReadPng(golden, &expected, &w, &h, &error, true)) {
        return ::testing::AssertionFailure() << error;
    }
    if (w != SCR_Width || h != SCR_Height) {
        return ::testing::AssertionFailure() << golden << " is " << w << " x " << h;
    }
    size_t differ = 0, first = 0;
    std::vector<uint32_t> diff(frame.size());
    for (size_t i = 0; i < frame.size(); i++) {
        bool same = frame[i] == expected[i];
        if (!same && differ++ == 0) {
            first = i;
        }
        diff[i] = same ? (frame[i] & 0x00FFFFFF) >> 2 : 0xFFFF00FF;
    }
    if (differ == 0) {
        return ::testing::AssertionSuccess();
    }
    mkdir(TRACK_ACTUAL_DIR, 0777);
    std::string actual = std::string(TRACK_ACTUAL_DIR) + "/" + name + ".png";
    std::string diffName = std::string(TRACK_ACTUAL_DIR) + "/" + name + "-diff.png";
    shot::WritePngWords(actual, frame.data(), SCR_Width, SCR_Height, &error);
    shot::WritePng(diffName, diff.data(), SCR_Width, SCR_Height, &error);
    char where[64];
    std::snprintf(where, sizeof where, "(%zu, %zu): %08X, expected %08X", first % SCR_Width,
                  first / SCR_Width, frame[first], expected[first]);
    return ::testing::AssertionFailure()
           << differ << " pixels differ from " << golden << ", first at " << where
           << "\n  actual: " << actual << "\n  diff (magenta = differs): " << diffName
           << "\n  if the change is intended: TRACK_UPDATE_GOLDEN=1 ctest --preset test -R Golden";
}

} // namespace pic
