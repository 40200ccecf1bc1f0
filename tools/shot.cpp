#include "tools/shot.h"

#include "core/gfx.h"
#include "scene/kvx.h"
#include "tools/gif_writer.h"
#include "tools/image_io.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace shot {

namespace {

// Keeps 10 x seconds, the scene's line number, inside a 32-bit integer.
constexpr double MaxSeconds = 100000000.0;
constexpr size_t MaxFrames = 1000000;

bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

bool ParseTime(const std::string& text, float* value, std::string* error) {
    double v;
    if (!ParseNumber(text, &v) || v < 0 || v > MaxSeconds) {
        *error = "bad time '" + text + "': need seconds from 0 to 100000000";
        return false;
    }
    // SceneTimes are single-precision, as the hosts form them.
    *value = std::strtof(text.c_str(), nullptr);
    return true;
}

bool ParseTimes(const std::string& list, std::vector<float>* times, std::string* error) {
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        float t;
        if (!ParseTime(list.substr(start, comma - start), &t, error)) {
            return false;
        }
        times->push_back(t);
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
}

std::string Extension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

using WriteFn = bool (*)(const std::string&, const uint32_t*, int, int, std::string*);

// One file per frame, named by the output pattern.
class FileSink : public FrameSink {
  public:
    FileSink(std::string pattern, WriteFn write) : pattern_(std::move(pattern)), write_(write) {}
    bool Frame(size_t index, const uint32_t* canvas, std::string* error) override {
        return write_(FormatName(pattern_, index), canvas, SCR_Width, SCR_Height, error);
    }
    bool Finish(std::string*) override { return true; }

  private:
    std::string pattern_;
    WriteFn write_;
};

} // namespace

const char* Usage() {
    return "usage: trackshot (--times T[,T...] | --from A --to B --fps N) -o FILE [options]\n"
           "\n"
           "Renders the tracker scene at the given SceneTimes (seconds) exactly as the\n"
           "programs do (one canvas cleared once, the scene set up once, the frames in\n"
           "order) and writes the frames to files.\n"
           "\n"
           "  --times LIST      comma-separated times, rendered in that order\n"
           "  --from A --to B --fps N\n"
           "                    an evenly spaced run: A, A + 1/N, ... up to but not\n"
           "                    including B\n"
           "  -o, --output FILE where to write; the extension picks the format:\n"
           "                    .png  the picture as shown (RGB)\n"
           "                    .ppm  the same as binary PPM\n"
           "                    .raw  the canvas words, 640 x 480 little-endian\n"
           "                          32-bit 0xAARRGGBB, alpha kept\n"
           "                    .gif  one animated GIF of every frame, lossless,\n"
           "                          each frame shown for 1/N s (or until the next\n"
           "                          time of the list)\n"
           "                    For several frames the name holds a frame-number field,\n"
           "                    as in out/frame-%04d.png (frames count from 0).\n"
           "  --host win|dos    oscilloscopes of the Windows (default) or DOS program\n"
           "  -q, --quiet       no progress messages\n"
           "  -h, --help        this text\n"
           "\n"
           "Exit status: 0 when every frame was written, 1 when writing failed,\n"
           "2 for bad arguments.\n";
}

bool CheckPattern(const std::string& pattern, bool* hasField, std::string* error) {
    *hasField = false;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            i = j;
            continue;
        }
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
            j++;
        }
        if (j >= pattern.size() || pattern[j] != 'd' || j - i > 4) {
            *error = "bad output name '" + pattern + "': only one %d field (like %04d) is allowed";
            return false;
        }
        if (*hasField) {
            *error = "bad output name '" + pattern + "': more than one %d field";
            return false;
        }
        *hasField = true;
        i = j;
    }
    return true;
}

std::string FormatName(const std::string& pattern, size_t index) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            i++;
            continue;
        }
        size_t j = i + 1;
        bool zero = pattern[j] == '0';
        int width = std::atoi(pattern.c_str() + j);
        while (pattern[j] != 'd') {
            j++;
        }
        std::string digits = std::to_string(index);
        if (static_cast<int>(digits.size()) < width) {
            digits.insert(0, width - digits.size(), zero ? '0' : ' ');
        }
        out += digits;
        i = j;
    }
    return out;
}

bool ParseArgs(const std::vector<std::string>& args, Options* options, std::string* error) {
    Options o;
    bool haveTimes = false, haveFrom = false, haveTo = false;
    double from = 0, to = 0;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size()) {
                *error = "option " + a + " needs a value";
                return false;
            }
            *v = args[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "--times") {
            if (!value(&v) || !ParseTimes(v, &o.times, error)) {
                return false;
            }
            haveTimes = true;
        } else if (a == "--from" || a == "--to") {
            double t;
            if (!value(&v)) {
                return false;
            }
            if (!ParseNumber(v, &t) || t < 0 || t > MaxSeconds) {
                *error = "bad time '" + v + "' for " + a + ": need seconds from 0 to 100000000";
                return false;
            }
            (a == "--from" ? from : to) = t;
            (a == "--from" ? haveFrom : haveTo) = true;
        } else if (a == "--fps") {
            if (!value(&v)) {
                return false;
            }
            if (!ParseNumber(v, &o.fps) || o.fps <= 0 || o.fps > 1000) {
                *error = "bad frame rate '" + v + "': need a number above 0, at most 1000";
                return false;
            }
        } else if (a == "-o" || a == "--output") {
            if (!value(&o.output)) {
                return false;
            }
        } else if (a == "--host") {
            if (!value(&v)) {
                return false;
            }
            if (v == "win") {
                o.host = KVX_SCOPES_WIN;
            } else if (v == "dos") {
                o.host = KVX_SCOPES_DOS;
            } else {
                *error = "bad host '" + v + "': win or dos";
                return false;
            }
        } else {
            *error = "unknown argument '" + a + "' (see --help)";
            return false;
        }
    }
    if (o.help) {
        *options = o;
        return true;
    }
    bool run = haveFrom || haveTo || o.fps > 0;
    if (haveTimes == run) {
        *error = "give either --times or --from, --to and --fps (see --help)";
        return false;
    }
    if (run) {
        if (!haveFrom || !haveTo || o.fps <= 0) {
            *error = "a run needs all of --from, --to and --fps";
            return false;
        }
        if (to <= from) {
            *error = "--to must be later than --from";
            return false;
        }
        double count = std::ceil((to - from) * o.fps - 1e-9);
        if (count > MaxFrames) {
            *error = "too many frames (at most 1000000)";
            return false;
        }
        for (size_t k = 0; k < static_cast<size_t>(count); k++) {
            o.times.push_back(static_cast<float>(from + static_cast<double>(k) / o.fps));
        }
    }
    if (o.output.empty()) {
        *error = "no output file: give -o FILE";
        return false;
    }
    *options = o;
    return true;
}

std::unique_ptr<FrameSink> MakeSink(const Options& options, std::string* error) {
    bool hasField;
    if (!CheckPattern(options.output, &hasField, error)) {
        return nullptr;
    }
    std::string ext = Extension(options.output);
    WriteFn write = nullptr;
    if (ext == "png") {
        write = WritePng;
    } else if (ext == "ppm") {
        write = WritePpm;
    } else if (ext == "raw") {
        write = WriteRaw;
    } else if (ext == "gif") {
        if (hasField) {
            *error = "output name '" + options.output +
                     "': a .gif holds every frame in one file, so it takes no %d field";
            return nullptr;
        }
        return MakeGifSink(options, FormatName(options.output, 0), error);
    } else {
        *error = "unknown output format '" + options.output + "': use .png, .ppm, .raw or .gif";
        return nullptr;
    }
    if (!hasField && options.times.size() > 1) {
        *error = "output name '" + options.output +
                 "' needs a frame-number field such as %04d for " +
                 std::to_string(options.times.size()) + " frames";
        return nullptr;
    }
    return std::make_unique<FileSink>(options.output, write);
}

bool Run(const Options& options, FrameSink* sink, std::string* error) {
    std::vector<uint32_t> canvas(static_cast<size_t>(SCR_Width) * SCR_Height, 0);
    KVX_ScopeVariant = options.host;
    if (!KVX_Init()) {
        *error = "the scene could not be set up (out of memory)";
        return false;
    }
    for (size_t i = 0; i < options.times.size(); i++) {
        KVX_Render(canvas.data(), options.times[i]);
        if (!sink->Frame(i, canvas.data(), error)) {
            return false;
        }
    }
    KVX_Done();
    return sink->Finish(error);
}

} // namespace shot
