// view_check: compares a screenshot of trackview's window with trackshot's
// frames. Used by view_e2e.sh.
//
//   view_check find CAPTURE.png FRAMES-%04d.png COUNT [--overlay]
//   view_check same A.png B.png [--scopes]
//
// Looks for a frame (index 0 .. COUNT-1) equal to the capture everywhere but in
// the oscilloscope boxes, whose picture changes with every millisecond of the
// clock. With --overlay the top-left corner is left out of that comparison and
// must instead hold the frame-rate text, white glyphs of the scene's font drawn
// over the frame; the text is read back and printed.
// Prints "frame K" (and "overlay TEXT"); exit 0 on success, 1 when nothing
// matches (the capture, the closest frame and a diff image are written beside
// the capture), 2 on bad arguments or unreadable files.
// `same` compares two pictures in all their pixels, or with --scopes in the
// oscilloscope boxes alone; exit 0 when equal, 1 (with the count and a diff
// image beside A) when not.
#include "core/gfx.h"
#include "tools/image_io.h"
#include "tools/shot.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Image = std::vector<uint32_t>;

constexpr int ScopeX0 = 1, ScopeX1 = 283, ScopeY0 = 79, ScopeY1 = 193;
constexpr int TextCells = 12; // "%3.1f fps" stays far below this many glyphs
constexpr int TextW = 8 * TextCells, TextH = 16;

bool InScopes(int x, int y) {
    return x >= ScopeX0 && x <= ScopeX1 && y >= ScopeY0 && y <= ScopeY1;
}
bool InText(int x, int y) {
    return x < TextW && y < TextH;
}

bool Load(const std::string& path, Image* image) {
    int w = 0, h = 0;
    std::string error;
    if (!shot::ReadPng(path, image, &w, &h, &error)) {
        std::fprintf(stderr, "view_check: %s\n", error.c_str());
        return false;
    }
    if (w != SCR_Width || h != SCR_Height) {
        std::fprintf(stderr, "view_check: %s is %dx%d, not %dx%d\n", path.c_str(), w, h, SCR_Width,
                     SCR_Height);
        return false;
    }
    return true;
}

// Differing pixels outside the areas left out of the comparison.
long Differences(const Image& a, const Image& b, bool overlay, Image* diff) {
    long count = 0;
    for (int y = 0; y < SCR_Height; y++) {
        for (int x = 0; x < SCR_Width; x++) {
            size_t i = static_cast<size_t>(y) * SCR_Width + x;
            bool skip = InScopes(x, y) || (overlay && InText(x, y));
            bool differs = !skip && (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
            count += differs;
            if (diff) {
                (*diff)[i] = differs ? 0xFF00FF : skip ? 0x404040 : (b[i] & 0xFEFEFE) >> 1;
            }
        }
    }
    return count;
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

void WriteEvidence(const std::string& capturePath, const Image& capture, const Image& closest,
                   const Image& diff) {
    std::string base = capturePath.substr(0, capturePath.rfind('.'));
    std::string error;
    bool ok =
        shot::WritePng(base + "-actual.png", capture.data(), SCR_Width, SCR_Height, &error) &&
        shot::WritePng(base + "-expected.png", closest.data(), SCR_Width, SCR_Height, &error) &&
        shot::WritePng(base + "-diff.png", diff.data(), SCR_Width, SCR_Height, &error);
    if (!ok) {
        std::fprintf(stderr, "view_check: %s\n", error.c_str());
        return;
    }
    std::fprintf(stderr,
                 "view_check: see %s-actual.png, %s-expected.png (the closest frame) and "
                 "%s-diff.png (differences in magenta, left-out areas grey)\n",
                 base.c_str(), base.c_str(), base.c_str());
}

int Find(const std::string& capturePath, const std::string& pattern, size_t count, bool overlay) {
    Image capture;
    if (!Load(capturePath, &capture)) {
        return 2;
    }
    long best = -1;
    size_t bestIndex = 0;
    Image bestFrame;
    for (size_t k = 0; k < count; k++) {
        Image frame;
        if (!Load(shot::FormatName(pattern, k), &frame)) {
            return 2;
        }
        long d = Differences(capture, frame, overlay, nullptr);
        if (best < 0 || d < best) {
            best = d;
            bestIndex = k;
            bestFrame = std::move(frame);
        }
        if (d == 0) {
            break;
        }
    }
    if (best != 0) {
        Image diff(capture.size());
        Differences(capture, bestFrame, overlay, &diff);
        std::fprintf(stderr,
                     "view_check: no frame matches; the closest, %zu, differs in %ld pixels\n",
                     bestIndex, best);
        WriteEvidence(capturePath, capture, bestFrame, diff);
        return 1;
    }
    std::printf("frame %zu\n", bestIndex);
    if (!overlay) {
        return 0;
    }
    std::string text;
    if (!ReadOverlay(capture, bestFrame, &text)) {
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

int Same(const std::string& pathA, const std::string& pathB, bool scopesOnly) {
    Image a, b;
    if (!Load(pathA, &a) || !Load(pathB, &b)) {
        return 2;
    }
    long count = 0;
    Image diff(a.size());
    for (int y = 0; y < SCR_Height; y++) {
        for (int x = 0; x < SCR_Width; x++) {
            size_t i = static_cast<size_t>(y) * SCR_Width + x;
            bool skip = scopesOnly && !InScopes(x, y);
            bool differs = !skip && (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
            count += differs;
            diff[i] = differs ? 0xFF00FF : skip ? 0x404040 : (b[i] & 0xFEFEFE) >> 1;
        }
    }
    if (count == 0) {
        return 0;
    }
    std::fprintf(stderr, "view_check: %s and %s differ in %ld pixels%s\n", pathA.c_str(),
                 pathB.c_str(), count, scopesOnly ? " of the oscilloscopes" : "");
    WriteEvidence(pathA, a, b, diff);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "same") == 0) {
        bool scopes = argc == 5 && std::strcmp(argv[4], "--scopes") == 0;
        if (argc == 4 || scopes) {
            return Same(argv[2], argv[3], scopes);
        }
    }
    if (argc >= 5 && std::strcmp(argv[1], "find") == 0) {
        bool overlay = argc == 6 && std::strcmp(argv[5], "--overlay") == 0;
        long count = std::atol(argv[4]);
        if (count > 0 && (argc == 5 || overlay)) {
            return Find(argv[2], argv[3], static_cast<size_t>(count), overlay);
        }
    }
    std::fprintf(stderr, "usage: view_check find CAPTURE.png FRAMES-%%04d.png COUNT [--overlay]\n"
                         "       view_check same A.png B.png [--scopes]\n");
    return 2;
}
