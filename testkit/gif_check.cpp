// gif_check: decodes an animated GIF the way a viewer shows it and compares
// every frame with trackshot's PNG frames. Used by gif_e2e.sh.
//
//   gif_check GIF FRAMES-%04d.png COUNT DELAYS
//
// DELAYS: the expected frame delays in 1/100 s, comma-separated. Exit 0 when
// the GIF loops forever and holds COUNT frames equal to the PNGs with those
// delays; 1 otherwise (for the first differing frame, shot::CheckPicture's three
// files go beside the GIF).
#include "core/gfx.h"
#include "testkit/picture_check.h"
#include "hosts/shot/shot.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Image = std::vector<uint32_t>;

int Fail(const std::string& message) {
    std::fprintf(stderr, "gif_check: %s\n", message.c_str());
    return 1;
}

bool LoopsForever(const SavedImage& first) {
    for (int i = 0; i + 1 < first.ExtensionBlockCount; i++) {
        const ExtensionBlock& app = first.ExtensionBlocks[i];
        const ExtensionBlock& sub = first.ExtensionBlocks[i + 1];
        if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
            std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.ByteCount == 3 &&
            sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0) {
            return true;
        }
    }
    return false;
}

// Paints one image of the file over the picture so far.
bool Paint(const GifFileType* gif, const SavedImage& image, Image* screen, std::string* error) {
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (map == nullptr || d.Left < 0 || d.Top < 0 || d.Left + d.Width > SCR_Width ||
        d.Top + d.Height > SCR_Height) {
        *error = "an image without a palette or outside the screen";
        return false;
    }
    for (int y = 0; y < d.Height; y++) {
        for (int x = 0; x < d.Width; x++) {
            int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
            if (index >= map->ColorCount) {
                *error = "a pixel outside its palette";
                return false;
            }
            const GifColorType& c = map->Colors[index];
            (*screen)[static_cast<size_t>(d.Top + y) * SCR_Width + d.Left + x] =
                static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
        }
    }
    return true;
}

// Frame k of the GIF at path, as the screen shows it, against trackshot's PNG frame k:
// "" when equal, else why not (CheckPicture's files beside the GIF).
std::string CompareWithPng(const char* path, const std::string& pattern, int k,
                           const Image& screen) {
    shot::Image frame;
    std::string error;
    std::string png = shot::FormatName(pattern, static_cast<size_t>(k));
    if (!shot::ReadPicture(png, &frame, &error)) {
        return error;
    }
    std::string gifPath = path;
    size_t slash = gifPath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : gifPath.substr(0, slash);
    std::string name = gifPath.substr(slash + 1) + "-frame-" + std::to_string(k);
    std::string message =
        shot::CheckPicture(name, dir, {screen, SCR_Width, SCR_Height}, frame, shot::Mask());
    return message.empty() ? ""
                           : "frame " + std::to_string(k) + " differs from " + png + "\n" + message;
}

int Check(const char* path, const std::string& pattern, int count, const std::string& delayList) {
    std::vector<int> delays;
    std::stringstream list(delayList);
    for (std::string item; std::getline(list, item, ',');) {
        delays.push_back(std::atoi(item.c_str()));
    }
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path, &code);
    if (gif == nullptr) {
        return Fail(std::string(path) + ": " + GifErrorString(code));
    }
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> owner(gif, [](GifFileType* g) {
        int ignored;
        DGifCloseFile(g, &ignored);
    });
    if (DGifSlurp(gif) != GIF_OK) {
        return Fail(std::string(path) + ": " + GifErrorString(gif->Error));
    }
    if (gif->SWidth != SCR_Width || gif->SHeight != SCR_Height || gif->ImageCount != count) {
        return Fail("the GIF is " + std::to_string(gif->SWidth) + "x" +
                    std::to_string(gif->SHeight) + " with " + std::to_string(gif->ImageCount) +
                    " frames, not 640x480 with " + std::to_string(count));
    }
    if (!LoopsForever(gif->SavedImages[0])) {
        return Fail("the GIF does not loop forever");
    }
    Image screen(static_cast<size_t>(SCR_Width) * SCR_Height, 0);
    for (int k = 0; k < count; k++) {
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, k, &gcb) != GIF_OK) {
            return Fail("frame " + std::to_string(k) + " has no graphics control block");
        }
        int want = k < static_cast<int>(delays.size()) ? delays[k] : delays.back();
        if (gcb.DelayTime != want || gcb.TransparentColor != NO_TRANSPARENT_COLOR ||
            (gcb.DisposalMode != DISPOSE_DO_NOT && gcb.DisposalMode != DISPOSAL_UNSPECIFIED)) {
            return Fail("frame " + std::to_string(k) + ": delay " + std::to_string(gcb.DelayTime) +
                        " (want " + std::to_string(want) + "), disposal " +
                        std::to_string(gcb.DisposalMode) + ", transparent " +
                        std::to_string(gcb.TransparentColor));
        }
        std::string error;
        if (!Paint(gif, gif->SavedImages[k], &screen, &error)) {
            return Fail("frame " + std::to_string(k) + ": " + error);
        }
        error = CompareWithPng(path, pattern, k, screen);
        if (!error.empty()) {
            return Fail(error);
        }
    }
    std::printf("%d frames equal\n", count);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::atoi(argv[3]) <= 0) {
        std::fprintf(stderr, "usage: gif_check GIF FRAMES-%%04d.png COUNT DELAYS\n");
        return 2;
    }
    return Check(argv[1], argv[2], std::atoi(argv[3]), argv[4]);
}
