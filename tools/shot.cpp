#include "tools/shot.h"

#include "core/gfx.h"
#include "scene/kvx.h"
#include "tools/gif_writer.h"
#include "tools/image_io.h"
#include "tools/video_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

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

using WriteFn = bool (*)(const std::string&, const uint32_t*, int, int, std::string*);

// One file per frame, named by the output pattern.
class FileSink : public FrameSink {
  public:
    FileSink(std::string pattern, WriteFn write) : pattern_(std::move(pattern)), write_(write) {}
    bool Frame(size_t index, const Picture& p, std::string* error) override {
        return write_(FormatName(pattern_, index), p.pixels, p.width, p.height, error);
    }
    bool Finish(std::string*) override { return true; }

  private:
    std::string pattern_;
    WriteFn write_;
};

bool ParseWhole(const std::string& text, int low, int high, int* value) {
    double v;
    if (!ParseNumber(text, &v) || v != std::floor(v) || v < low || v > high) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// Each canvas pixel as an n x n block.
void Enlarge(const uint32_t* canvas, int n, std::vector<uint32_t>* out) {
    const size_t w = static_cast<size_t>(SCR_Width) * n;
    out->resize(w * SCR_Height * n);
    uint32_t* row = out->data();
    for (int y = 0; y < SCR_Height; y++) {
        const uint32_t* src = canvas + static_cast<size_t>(y) * SCR_Width;
        for (int x = 0; x < SCR_Width; x++) {
            std::fill_n(row + static_cast<size_t>(x) * n, n, src[x]);
        }
        for (int k = 1; k < n; k++) {
            std::copy_n(row, w, row + k * w);
        }
        row += n * w;
    }
}

} // namespace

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

const VideoFormat* FindVideoFormat(const std::string& extension) {
    // The lossy formats' default quality keeps the pattern's 8 x 16 text legible
    // (see docs/capture.md for the measurement).
    static const VideoFormat formats[] = {
        {"mp4", "mp4", "libx264", "H.264", 51, 20},
        {"webm", "webm", "libvpx-vp9", "VP9", 63, 32},
        {"mkv", "matroska", "ffv1", "FFV1", -1, -1},
        {"y4m", "yuv4mpegpipe", "wrapped_avframe", "YUV4MPEG2", -1, -1},
    };
    for (const VideoFormat& f : formats) {
        if (extension == f.extension) {
            return &f;
        }
    }
    return nullptr;
}

std::vector<int64_t> FrameStarts(const Options& options, int64_t unitsPerSecond, int64_t minUnits) {
    const size_t n = options.times.size();
    const double units = static_cast<double>(unitsPerSecond);
    std::vector<int64_t> starts(n + 1, 0);
    int64_t last = std::llround(units / 10);
    for (size_t i = 0; i < n; i++) {
        int64_t length;
        if (options.fps > 0) {
            length = std::llround(units * static_cast<double>(i + 1) / options.fps) -
                     std::llround(units * static_cast<double>(i) / options.fps);
        } else if (i + 1 < n && options.times[i + 1] > options.times[i]) {
            length =
                std::llround(units * options.times[i + 1]) - std::llround(units * options.times[i]);
        } else if (i > 0 && i + 1 == n) {
            length = last;
        } else {
            length = std::llround(units / 10);
        }
        last = std::max(length, minUnits);
        starts[i + 1] = starts[i] + last;
    }
    return starts;
}

Progress::Progress(std::string name, size_t total, bool quiet)
    : name_(std::move(name)), total_(total), quiet_(quiet), tty_(isatty(STDERR_FILENO) != 0),
      start_(Clock::now()), last_(start_) {}

void Progress::Done(size_t frames) {
    if (quiet_) {
        return;
    }
    Clock::time_point now = Clock::now();
    double every = tty_ ? 0.25 : 5.0;
    if (now - start_ < std::chrono::seconds(3) ||
        (shown_ && std::chrono::duration<double>(now - last_).count() < every)) {
        return;
    }
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "%strackshot: %s: frame %zu of %zu%s", tty_ ? "\r" : "", name_.c_str(),
                 frames, total_, tty_ ? "" : "\n");
}

void Progress::Wrote() {
    if (shown_) {
        std::fprintf(stderr, "%strackshot: wrote %s, %zu frames\n", tty_ ? "\n" : "", name_.c_str(),
                     total_);
    }
}

const char* Usage() {
    static const std::string text =
        "usage: trackshot (--times T[,T...] | --from A --to B --fps N) -o FILE [options]\n"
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
        "                    .gif  one animated GIF of every frame, lossless\n"
        "                    .mp4  H.264 video (yuv420p), plays everywhere\n"
        "                    .webm VP9 video\n"
        "                    .mkv  FFV1 video in RGB, lossless\n"
        "                    .y4m  YUV4MPEG2 (yuv420p), the raw frames every encoder\n"
        "                          reads; a run at a rate only\n"
        "                    -     the .y4m stream on standard output (not a terminal)\n"
        "                    Each frame of a .gif or a video lasts 1/N s, or until the\n"
        "                    next time of the list.\n"
        "                    For several frames of .png, .ppm or .raw the name holds a\n"
        "                    frame-number field, as in out/frame-%04d.png (from 0).\n"
        "  --scale N         each pixel as an N x N block, N from 1 to 8 (not .raw);\n"
        "                    --scale 3 gives 1920 x 1440\n"
        "  --crf N           quality of .mp4 (0-51, default " +
        std::to_string(FindVideoFormat("mp4")->defaultCrf) +
        ") and .webm\n"
        "                    (0-63, default " +
        std::to_string(FindVideoFormat("webm")->defaultCrf) +
        "); lower is better and larger\n"
        "  --webm-good       .webm at libvpx's \"good\" deadline (cpu-used 4) instead\n"
        "                    of the default realtime one (cpu-used 6): about half\n"
        "                    the size, several times slower\n"
        "  --cold            no warm-up: a run whose first time lies past the first\n"
        "                    0.1 s of its 6.4 s cycle shows the rows a program shows\n"
        "                    whose first frame came at that time (empty until the\n"
        "                    next cycle); by default one frame at the start of that\n"
        "                    cycle is rendered first, and not written, so that the\n"
        "                    run looks like a program running since 0\n"
        "  --host win|dos    oscilloscopes of the Windows (default) or DOS program\n"
        "  -q, --quiet       no progress messages\n"
        "  -h, --help        this text\n"
        "\n"
        "Files are written under a temporary name and renamed when complete; a failed\n"
        "or interrupted run (SIGINT, SIGTERM, SIGHUP) leaves no partial file (of a\n"
        "series of pictures, the frames before stay).\n"
        "Exit status: 0 when every frame was written, 1 when writing failed,\n"
        "2 for bad arguments; killed by the signal when interrupted.\n";
    return text.c_str();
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
        } else if (a == "--cold") {
            o.cold = true;
        } else if (a == "--webm-good") {
            o.webmGood = true;
        } else if (a == "--scale") {
            if (!value(&v)) {
                return false;
            }
            if (!ParseWhole(v, 1, 8, &o.scale)) {
                *error = "bad scale '" + v + "': need a whole number from 1 to 8";
                return false;
            }
        } else if (a == "--crf") {
            if (!value(&v)) {
                return false;
            }
            if (!ParseWhole(v, 0, 63, &o.crf)) {
                *error = "bad quality '" + v + "' for --crf: need a whole number, 0-51 for " +
                         ".mp4, 0-63 for .webm";
                return false;
            }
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
        // A run holds A whenever B is later; B itself is left out even where the
        // product comes out a hair above a whole number.
        double count = std::ceil((to - from) * o.fps * (1 - 1e-9));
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
    if (options.output == "-") {
        if (isatty(STDOUT_FILENO)) {
            *error = "-o - writes a YUV4MPEG2 stream, not for a terminal: pipe it into a "
                     "program (| ffmpeg -i - ...) or redirect it to a file";
            return nullptr;
        }
        if (options.crf >= 0) {
            *error = "--crf sets the quality of .mp4 and .webm, not of the YUV4MPEG2 stream";
            return nullptr;
        }
        return MakeVideoSink(options, *FindVideoFormat("y4m"), "-", error);
    }
    bool hasField;
    if (!CheckPattern(options.output, &hasField, error)) {
        return nullptr;
    }
    std::string ext = Extension(options.output);
    const VideoFormat* video = FindVideoFormat(ext);
    if (options.crf >= 0 && (video == nullptr || video->maxCrf < 0)) {
        *error = "--crf sets the quality of .mp4 and .webm, not of '" + options.output + "'";
        return nullptr;
    }
    if (options.webmGood && ext != "webm") {
        *error = "--webm-good sets the speed of .webm, not of '" + options.output + "'";
        return nullptr;
    }
    if (ext == "gif" || video != nullptr) {
        if (hasField) {
            *error = "output name '" + options.output + "': a ." + ext +
                     " holds every frame in one file, so it takes no %d field";
            return nullptr;
        }
        if (video == nullptr) {
            return MakeGifSink(options, FormatName(options.output, 0), error);
        }
        if (options.crf > video->maxCrf) {
            *error = "bad quality " + std::to_string(options.crf) + " for ." + ext +
                     ": --crf takes 0 to " + std::to_string(video->maxCrf);
            return nullptr;
        }
        return MakeVideoSink(options, *video, FormatName(options.output, 0), error);
    }
    WriteFn write = nullptr;
    if (ext == "png") {
        write = WritePng;
    } else if (ext == "ppm") {
        write = WritePpm;
    } else if (ext == "raw") {
        if (options.scale != 1) {
            *error = ".raw holds the canvas words as they are, so it takes no --scale";
            return nullptr;
        }
        write = WriteRaw;
    } else {
        *error = "unknown output format '" + options.output +
                 "': use .png, .ppm, .raw, .gif, .mp4, .webm, .mkv or .y4m";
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
    if (options.times.empty()) {
        *error = "no frame to render";
        return false;
    }
    std::vector<uint32_t> canvas(static_cast<size_t>(SCR_Width) * SCR_Height, 0);
    KVX_ScopeVariant = options.host;
    if (!KVX_Init()) {
        *error = "the scene could not be set up (out of memory)";
        return false;
    }
    float warm;
    if (!options.cold && WarmUpTime(options.times[0], &warm)) {
        KVX_Render(canvas.data(), warm);
    }
    std::vector<uint32_t> large;
    Picture picture{canvas.data(), SCR_Width, SCR_Height, canvas.data(), 1};
    if (options.scale > 1) {
        picture = Picture{nullptr, SCR_Width * options.scale, SCR_Height * options.scale,
                          canvas.data(), options.scale};
    }
    const bool enlarge = options.scale > 1 && !sink->TakesCanvas();
    bool ok = true;
    for (size_t i = 0; i < options.times.size() && ok; i++) {
        KVX_Render(canvas.data(), options.times[i]);
        if (enlarge) {
            Enlarge(canvas.data(), options.scale, &large);
            picture.pixels = large.data();
        }
        ok = sink->Frame(i, picture, error);
    }
    KVX_Done();
    // A process may run more than once (the tests do): the scene's memory goes back.
    KVX_Release();
    return ok && sink->Finish(error);
}

} // namespace shot
