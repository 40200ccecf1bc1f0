// view_check: finds a screenshot of trackview's window among the frames of the
// Windows program's picture (trackview's default; --host dos: the DOS
// program's) on its clock of whole milliseconds, every pixel. Used by
// view_e2e.sh.
//
//   view_check find CAPTURE.png [--host win|dos] [--overlay]
//
// With --overlay the overlay's corner is left out of that search and must
// instead hold the frame-rate text, white glyphs of the scene's font drawn over
// the frame; the text is read back and printed.
// Prints "frame MILLISECONDS REBUILDS LINE", LINE the scene's pattern line at
// that time (and "overlay TEXT"); exit 0 on success,
// 1 when nothing matches (shot::CheckPicture's three files, with the closest
// frame as the expected one, go beside the capture), 2 on bad arguments or
// unreadable files.
#include "core/gfx.h"
#include "scene/parts.h"
#include "testkit/frame_search.h"
#include "testkit/picture_check.h"
#include "hosts/shot/shot.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Image = std::vector<uint32_t>;

constexpr int TextCells = 12; // "%3.1f fps" stays far below this many glyphs

bool Load(const std::string& path, shot::Image* image) {
    std::string error;
    if (!shot::ReadPicture(path, image, &error)) {
        std::fprintf(stderr, "view_check: %s\n", error.c_str());
        return false;
    }
    if (image->width != SCR_Width || image->height != SCR_Height) {
        std::fprintf(stderr, "view_check: %s is %dx%d, not %dx%d\n", path.c_str(), image->width,
                     image->height, SCR_Width, SCR_Height);
        return false;
    }
    return true;
}

// The glyph in one 8-pixel cell of the corner: its set pixels white, its clear
// pixels showing the frame beneath. 0 when no glyph of the overlay's alphabet fits.
char ReadCell(const Image& capture, const Image& frame, int cell) {
    static const char alphabet[] = " 0123456789.fps-";
    for (const char* c = alphabet; *c; c++) {
        const uint8_t* glyph = &Font8x16[static_cast<uint8_t>(*c) * 16];
        bool fits = true;
        for (int y = 0; y < 16 && fits; y++) {
            for (int x = 0; x < 8 && fits; x++) {
                size_t i = static_cast<size_t>(y) * SCR_Width + cell * 8 + x;
                bool set = glyph[y] & (0x80 >> x);
                uint32_t want = set ? 0xFFFFFF : frame[i] & 0xFFFFFF;
                fits = (capture[i] & 0xFFFFFF) == want;
            }
        }
        if (fits) {
            return *c;
        }
    }
    return 0;
}

bool ReadOverlay(const Image& capture, const Image& frame, std::string* text) {
    text->clear();
    for (int cell = 0; cell < TextCells; cell++) {
        char c = ReadCell(capture, frame, cell);
        if (c == 0) {
            std::fprintf(stderr, "view_check: cell %d of the overlay is no glyph of the font\n",
                         cell);
            return false;
        }
        *text += c;
    }
    while (!text->empty() && text->back() == ' ') {
        text->pop_back();
    }
    return true;
}

// "%3.1f fps" of a rate: digits, a point, one digit, " fps".
bool IsFpsText(const std::string& text) {
    size_t point = text.find('.');
    if (point == std::string::npos || point == 0 || text.substr(point + 2) != " fps") {
        return false;
    }
    for (size_t i = 0; i <= point + 1; i++) {
        if (i != point && !std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

int Find(const std::string& capturePath, bool dos, bool overlay) {
    shot::Image capture;
    if (!Load(capturePath, &capture)) {
        return 2;
    }
    // trackview's clock is the page's: whole milliseconds.
    testkit::Host host;
    testkit::HostByName(dos ? "page-dos" : "page", &host);
    testkit::Options options;
    options.maxSeconds = 600;
    if (overlay) {
        options.mask.skip.push_back(KVX_OverlayCorner);
    }
    size_t slash = capturePath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : capturePath.substr(0, slash);
    std::string name = capturePath.substr(slash + 1);
    name = name.substr(0, name.rfind('.'));
    testkit::Result found = testkit::FindFrame(capture, host, options, name, dir);
    const testkit::Band& frame = found.bands.at(0);
    if (!found.equal) {
        std::fprintf(stderr,
                     "view_check: no frame matches; the closest is %lld ms after %lld "
                     "rebuilds\n%s\n",
                     static_cast<long long>(frame.step), static_cast<long long>(frame.rebuilds),
                     found.message.c_str());
        return 1;
    }
    std::printf("frame %lld %lld %ld\n", static_cast<long long>(frame.step),
                static_cast<long long>(frame.rebuilds),
                static_cast<long>(KVX_PatternLine(testkit::SecondsOf(host, frame.step))));
    if (!overlay) {
        return 0;
    }
    std::string text;
    shot::Image painted = testkit::PaintFrame(host, frame.step, frame.rebuilds);
    if (!ReadOverlay(capture.pixels, painted.pixels, &text)) {
        return 1;
    }
    std::printf("overlay %s\n", text.c_str());
    if (!IsFpsText(text)) {
        std::fprintf(stderr, "view_check: the overlay reads '%s', not a \"%%3.1f fps\" text\n",
                     text.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool overlay = false, dos = false, good = argc >= 3 && std::strcmp(argv[1], "find") == 0;
    for (int i = 3; i < argc && good; i++) {
        if (std::strcmp(argv[i], "--overlay") == 0) {
            overlay = true;
        } else if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "win") == 0 || std::strcmp(argv[i + 1], "dos") == 0)) {
            dos = std::strcmp(argv[++i], "dos") == 0;
        } else {
            good = false;
        }
    }
    if (good) {
        return Find(argv[2], dos, overlay);
    }
    std::fprintf(stderr, "usage: view_check find CAPTURE.png [--host win|dos] [--overlay]\n");
    return 2;
}
