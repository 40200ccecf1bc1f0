#include "testkit/picture_check.h"

#include "hosts/shot/image_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace shot {

namespace {

bool Inside(const KVX_Area& a, int x, int y) {
    return x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
}

constexpr uint32_t DiffDiffers = 0xFF00FF;
constexpr uint32_t DiffLeftOut = 0x404040;

std::string Hex(uint32_t v, uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, bits == WordBits ? "0x%08x" : "0x%06x", v & bits);
    return text;
}

bool ReadPpm(const std::string& path, Image* picture, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // "P6", width, height, maxval, each after white space or a comment.
    std::string fields[4];
    int c = std::fgetc(f);
    for (std::string& field : fields) {
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
            if (c == '#') {
                while (c != '\n' && c != EOF) {
                    c = std::fgetc(f);
                }
            }
            c = std::fgetc(f);
        }
        while (c != EOF && !std::isspace(c) && field.size() < 16) {
            field += static_cast<char>(c);
            c = std::fgetc(f);
        }
    }
    int w = std::atoi(fields[1].c_str()), h = std::atoi(fields[2].c_str());
    if (fields[0] == "P6" &&
        (w > static_cast<int>(MaxPictureSide) || h > static_cast<int>(MaxPictureSide) ||
         fields[1].size() > 9 || fields[2].size() > 9)) {
        std::fclose(f);
        *error = path + ": unreadable picture: its header claims " + fields[1] + " x " + fields[2] +
                 " pixels, more than " + std::to_string(MaxPictureSide) + " a side";
        return false;
    }
    if (fields[0] != "P6" || fields[3] != "255" || w <= 0 || h <= 0 || w > 16384 || h > 16384 ||
        !std::isspace(c)) {
        std::fclose(f);
        *error = path + ": not a binary 8-bit PPM";
        return false;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    size_t got = std::fread(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
    if (got != rgb.size()) {
        *error = path + ": the PPM ends early";
        return false;
    }
    picture->width = w;
    picture->height = h;
    picture->pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < picture->pixels.size(); i++) {
        picture->pixels[i] =
            uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    return true;
}

} // namespace

bool Mask::Compares(int x, int y) const {
    bool in = only.empty();
    for (const KVX_Area& a : only) {
        in = in || Inside(a, x, y);
    }
    if (!in) {
        return false;
    }
    for (const KVX_Area& a : skip) {
        if (Inside(a, x, y)) {
            return false;
        }
    }
    return true;
}

bool NamedRegion(const std::string& name, std::vector<KVX_Area>* areas) {
    if (name == "panel") {
        areas->push_back(KVX_PanelArea);
    } else if (name == "scopes") {
        areas->push_back(KVX_ScopeArea);
    } else if (name == "view") {
        areas->push_back(KVX_ViewArea);
    } else if (name == "rows") {
        areas->push_back(KVX_RowTextArea);
    } else if (name == "notes") {
        for (int32_t c = 0; c < KVX_NoteChannels; c++) {
            areas->push_back(KVX_NoteCells(c));
        }
    } else if (name == "overlay") {
        areas->push_back(KVX_OverlayCorner);
    } else {
        return false;
    }
    return true;
}

const char* RegionNames() {
    return "panel, scopes, view, rows, notes, overlay";
}

Difference Compare(const Image& actual, const Image& expected, const Mask& mask, uint32_t bits) {
    Difference d;
    if (actual.width != expected.width || actual.height != expected.height) {
        d.compared = d.count = std::max(actual.pixels.size(), expected.pixels.size());
        return d;
    }
    for (int y = 0; y < actual.height; y++) {
        for (int x = 0; x < actual.width; x++) {
            if (!mask.Compares(x, y)) {
                continue;
            }
            size_t i = static_cast<size_t>(y) * actual.width + x;
            d.compared++;
            if (((actual.pixels[i] ^ expected.pixels[i]) & bits) != 0 && d.count++ == 0) {
                d.x = x;
                d.y = y;
                d.actual = actual.pixels[i];
                d.expected = expected.pixels[i];
            }
        }
    }
    return d;
}

std::string CheckPicture(const std::string& name, const std::string& dir, const Image& actual,
                         const Image& expected, const Mask& mask, uint32_t bits) {
    Difference d = Compare(actual, expected, mask, bits);
    if (d.count == 0) {
        return "";
    }
    std::string base = dir + "/" + name;
    std::string message = "picture " + name + ": ";
    bool sameSize = actual.width == expected.width && actual.height == expected.height;
    if (sameSize) {
        message += std::to_string(d.count) + " of " + std::to_string(d.compared) +
                   " pixels differ, first at (" + std::to_string(d.x) + ", " + std::to_string(d.y) +
                   "): " + Hex(d.actual, bits) + ", expected " + Hex(d.expected, bits);
    } else {
        message += "the picture is " + std::to_string(actual.width) + "x" +
                   std::to_string(actual.height) + ", expected " + std::to_string(expected.width) +
                   "x" + std::to_string(expected.height);
    }

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string error, failures;
    auto write = [&](const std::string& path, const Image& p, bool words) {
        bool ok = words ? WritePngWords(path, p.pixels.data(), p.width, p.height, &error)
                        : WritePng(path, p.pixels.data(), p.width, p.height, &error);
        if (!ok) {
            failures += "\n  not written: " + error;
        }
    };
    write(base + "-actual.png", actual, bits == WordBits);
    write(base + "-expected.png", expected, bits == WordBits);
    message += "\n  actual:   " + base + "-actual.png";
    message += "\n  expected: " + base + "-expected.png";
    if (sameSize) {
        Image diff = expected;
        for (int y = 0; y < diff.height; y++) {
            for (int x = 0; x < diff.width; x++) {
                size_t i = static_cast<size_t>(y) * diff.width + x;
                uint32_t& p = diff.pixels[i];
                if (!mask.Compares(x, y)) {
                    p = DiffLeftOut;
                } else if (((actual.pixels[i] ^ p) & bits) != 0) {
                    p = DiffDiffers;
                } else {
                    p = (p & 0xFCFCFC) >> 2;
                }
            }
        }
        write(base + "-diff.png", diff, false);
        message +=
            "\n  diff:     " + base + "-diff.png (magenta: differs, dark grey: not compared)";
    }
    return message + failures;
}

bool ReadPicture(const std::string& path, Image* picture, std::string* error, bool keepAlpha) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    char magic[2] = {0, 0};
    size_t got = std::fread(magic, 1, 2, f);
    std::fclose(f);
    if (got == 2 && magic[0] == 'P' && magic[1] == '6') {
        return ReadPpm(path, picture, error);
    }
    return ReadPng(path, &picture->pixels, &picture->width, &picture->height, error, keepAlpha);
}

} // namespace shot
