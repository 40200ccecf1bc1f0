#include "testkit/picture.h"

#include "scene/tools.h"
#include "hosts/shot/image_io.h"
#include "testkit/picture_check.h"

#include <cstdlib>

namespace pic {

// Every golden test has Golden in its name, so one command rewrites them all.
constexpr const char* UpdateGoldens = "TRACK_UPDATE_GOLDEN=1 ctest --preset test -R 'Golden'";

void FreshScene() {
    KVX_Release();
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
    KVX_UseScopes(host);
    for (float t : times) {
        KVX_Render(canvas.data(), t);
        frames.push_back(canvas);
    }
    return frames;
}

std::vector<std::vector<uint32_t>> RenderAs(const std::vector<float>& times, int host) {
    KVX_Release();
    KVX_UseHost(host);
    EXPECT_EQ(KVX_Init(), 1);
    std::vector<uint32_t> canvas(SCR_Width * SCR_Height, 0);
    std::vector<std::vector<uint32_t>> frames;
    for (float t : times) {
        KVX_Render(canvas.data(), t);
        frames.push_back(canvas);
    }
    return frames;
}

::testing::AssertionResult MatchesGolden(const std::string& name,
                                         const std::vector<uint32_t>& frame) {
    std::string golden = std::string(TRACK_GOLDEN_DIR) + "/" + name + ".png";
    std::string error;
    shot::Image actual{frame, SCR_Width, SCR_Height};
    if (std::getenv("TRACK_UPDATE_GOLDEN") != nullptr) {
        if (!shot::WritePngWords(golden, frame.data(), SCR_Width, SCR_Height, &error)) {
            return ::testing::AssertionFailure() << error;
        }
        return ::testing::AssertionSuccess() << "updated " << golden;
    }
    shot::Image expected;
    if (!shot::ReadPicture(golden, &expected, &error, true)) {
        return ::testing::AssertionFailure() << error;
    }
    std::string message =
        shot::CheckPicture(name, TRACK_ACTUAL_DIR, actual, expected, shot::Mask(), shot::WordBits);
    if (message.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << message << "\n  golden:   " << golden
                                         << "\n  if the change is intended: " << UpdateGoldens;
}

::testing::AssertionResult SameFrame(const std::string& name, const std::vector<uint32_t>& actual,
                                     const std::vector<uint32_t>& expected) {
    std::string message = shot::CheckPicture(
        name, TRACK_ACTUAL_DIR, shot::Image{actual, SCR_Width, SCR_Height},
        shot::Image{expected, SCR_Width, SCR_Height}, shot::Mask(), shot::WordBits);
    if (message.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << message;
}

} // namespace pic
