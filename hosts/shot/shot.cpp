#include "hosts/shot/shot.h"

#include "core/gfx.h"
#include "scene/tools.h"
#include "hosts/shot/fill.h"
#include "hosts/shot/gif_writer.h"
#include "hosts/shot/image_io.h"
#include "hosts/shot/number.h"
#include "hosts/shot/out_file.h"
#include "hosts/shot/video_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace shot {

namespace {

// Keeps 10 x seconds, the scene's line number, inside a 32-bit integer.
constexpr double MaxSeconds = 100000000.0;
constexpr size_t MaxFrames = 1000000;
// The longest frame FrameStarts gives: a million of them still fit in 63 bits.
constexpr int64_t MaxFrameUnits = 1000000000000;

bool ParseNumber(const std::string& text, double* value) {
    return number::Read(text.c_str(), text.size(), value);
}

bool ParseTime(const std::string& text, float* value, std::string* error) {
    if (!number::ReadSeconds(text.c_str(), text.size(), value)) {
        *error = "bad time '" + text + "': need seconds from 0 to 100000000";
        return false;
    }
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
    FileSink(std::string pattern, WriteFn write, size_t total, bool quiet)
        : pattern_(std::move(pattern)), write_(write), progress_(pattern_, total, quiet) {}
    bool Frame(size_t index, const Picture& p, std::string* error) override {
        if (!write_(FormatName(pattern_, index), p.pixels, p.width, p.height, error)) {
            return false;
        }
        progress_.Done(index + 1);
        return true;
    }
    bool Finish(std::string*) override {
        progress_.Wrote();
        return true;
    }

  private:
    std::string pattern_;
    WriteFn write_;
    Progress progress_;
};

bool ParseWhole(const std::string& text, int low, int high, int* value) {
    double v;
    if (!ParseNumber(text, &v) || v != std::floor(v) || v < low || v > high) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// Each canvas pixel as an n x n block, with the scene's top left corner at
// (x0, y0) of a frame `width` pixels wide; the rest of the frame is left as it is.
void Enlarge(const uint32_t* canvas, int n, int width, int x0, int y0, uint32_t* frame) {
    const size_t w = static_cast<size_t>(width);
    const size_t rowWords = static_cast<size_t>(SCR_Width) * n;
    uint32_t* row = frame + static_cast<size_t>(y0) * w + x0;
    for (int y = 0; y < SCR_Height; y++) {
        const uint32_t* src = canvas + static_cast<size_t>(y) * SCR_Width;
        for (int x = 0; x < SCR_Width; x++) {
            std::fill_n(row + static_cast<size_t>(x) * n, n, src[x]);
        }
        for (int k = 1; k < n; k++) {
            std::copy_n(row, rowWords, row + k * w);
        }
        row += n * w;
    }
}

// "WxH", each a whole number from 1 to 8192.
bool ParseSize(const std::string& text, int* width, int* height) {
    size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    std::string w = text.substr(0, x), h = text.substr(x + 1);
    auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 5 &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(w) || !digits(h)) {
        return false;
    }
    *width = std::atoi(w.c_str());
    *height = std::atoi(h.c_str());
    return *width >= 1 && *width <= 8192 && *height >= 1 && *height <= 8192;
}

// With -n: the first of the run's output files that is there already, or "".
std::string ExistingOutput(const Options& options) {
    if (options.output == "-") {
        return "";
    }
    bool hasField = false;
    std::string error;
    CheckPattern(options.output, &hasField, &error);
    size_t names = hasField ? options.times.size() : 1;
    for (size_t i = 0; i < names; i++) {
        std::string name = FormatName(options.output, i);
        struct stat st;
        if (lstat(name.c_str(), &st) == 0) { // a dangling link too
            return name;
        }
    }
    return "";
}

} // namespace

Placement Place(int width, int height) {
    int s = std::min(width / SCR_Width, height / SCR_Height);
    if (s < 1) {
        return Placement{0, 0, 0};
    }
    return Placement{s, (width - SCR_Width * s) / 2, (height - SCR_Height * s) / 2};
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

const VideoFormat* FindVideoFormat(const std::string& extension) {
    // The lossy formats' default quality keeps the pattern's 8 x 16 text legible
    // (see docs/capture.md for the measurement).
    static const VideoFormat formats[] = {
        {"mp4", "mp4", "libx264", "H.264", 51, 20},
        {"webm", "webm", "libvpx-vp9", "VP9", 63, 32},
        {"mkv", "matroska", "ffv1", "FFV1", -1, -1},
        {"y4m", "rawvideo", "rawvideo", "YUV4MPEG2", -1, -1}, // its header and marks our own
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
        if (options.fps > 0 && units / options.fps >= MaxFrameUnits) {
            // A frame longer than any container holds; rounding the starts
            // themselves would overflow.
            length = MaxFrameUnits;
        } else if (options.fps > 0) {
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

void RateFraction(double fps, int64_t* num, int64_t* den) {
    // The continued fraction's convergents, up to the first within a part in 10^9.
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = fps;
    for (int k = 0; k < 64; k++) {
        double a = std::floor(x);
        if (a > 2e9) {
            break;
        }
        int64_t p2 = static_cast<int64_t>(a) * p1 + p0, q2 = static_cast<int64_t>(a) * q1 + q0;
        if (p2 > INT32_MAX || q2 > INT32_MAX) {
            break;
        }
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        if (std::fabs(static_cast<double>(p1) / static_cast<double>(q1) - fps) <= 1e-9 * fps ||
            x == a) {
            break;
        }
        x = 1 / (x - a);
    }
    *num = p1;
    *den = q1;
}

namespace {

// "1 frame", "2 frames".
std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A time to wait, whole seconds rounded up: "45 s", "3 min 05 s", "2 h 10 min".
std::string Duration(double seconds) {
    const long long s = static_cast<long long>(std::ceil(std::min(seconds, 1e12)));
    char text[64];
    if (s < 60) {
        std::snprintf(text, sizeof text, "%lld s", s);
    } else if (s < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
    }
    return text;
}

} // namespace

std::string ProgressText(const std::string& name, size_t frames, size_t total, double seconds) {
    std::string text = name + ": frame " + std::to_string(frames) + " of " + std::to_string(total);
    if (seconds <= 0 || frames == 0) {
        return text;
    }
    const double rate = static_cast<double>(frames) / seconds;
    char figure[32];
    std::snprintf(figure, sizeof figure, rate >= 10 ? "%.0f" : rate >= 0.1 ? "%.1f" : "%.2g", rate);
    text += std::string(", ") + figure + " frames/s";
    if (frames < total) {
        text += ", " + Duration(static_cast<double>(total - frames) / rate) + " left";
    }
    return text;
}

std::string WroteText(const std::string& name, size_t frames) {
    return "wrote " + name + ", " + Count(frames, "frame", "frames");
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
    std::string line =
        "trackshot: " +
        ProgressText(name_, frames, total_, std::chrono::duration<double>(now - start_).count());
    if (tty_) {
        // Redrawn over the last line, a shorter one padded to cover it.
        size_t length = line.size();
        line.resize(std::max(length, drawn_), ' ');
        drawn_ = length;
        std::fprintf(stderr, "\r%s", line.c_str());
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void Progress::Wrote() {
    if (shown_) {
        std::fprintf(stderr, "%strackshot: %s\n", tty_ ? "\n" : "",
                     WroteText(name_, total_).c_str());
    }
}

const char* Usage() {
    static const std::string text =
        "usage: trackshot (--times T[,T...] [--fps N] | --from A --to B --fps N) -o FILE\n"
        "                 [options]\n"
        "\n"
        "Renders the tracker scene at the given SceneTimes (seconds) exactly as the\n"
        "programs do (one canvas cleared once, the scene set up once, the frames in\n"
        "order) and writes the frames to files.\n"
        "\n"
        "  --times LIST      comma-separated times, rendered in that order\n"
        "  --times LIST --fps N\n"
        "                    the first time shows what a program rendering N frames\n"
        "                    a second since 0 shows then (default 60)\n"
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
        "  --size WxH        frames of W x H pixels (at least 640 x 480; even for\n"
        "                    .mp4, .webm and .y4m) with the scene at the largest whole\n"
        "                    scale that fits, centred on black: --size 1920x1080 puts\n"
        "                    it at 2 x in the middle; not with --scale, not for .raw;\n"
        "                    at 8192x8192 a video takes up to about 5 GB of memory\n"
        "                    (.webm; .mkv 3 GB, .mp4 1.5 GB)\n"
        "  --fill            with --size: the scene enlarged to the largest 4:3 size\n"
        "                    that fits, centred on black, for frames a whole scale\n"
        "                    leaves mostly black (9:16 as 1080x1920, 1:1 as\n"
        "                    1080x1080): enlarged by whole pixels, then reduced by\n"
        "                    an area average, so that every pixel keeps the same\n"
        "                    width, its edges blended by at most one pixel; the\n"
        "                    plain --size frame where the whole scale fills it\n"
        "  --crf N           quality of .mp4 (0-51, default " +
        std::to_string(FindVideoFormat("mp4")->defaultCrf) +
        ") and .webm\n"
        "                    (0-63, default " +
        std::to_string(FindVideoFormat("webm")->defaultCrf) +
        "); lower is better and larger\n"
        "  --webm-good       .webm at libvpx's \"good\" deadline (cpu-used 4) instead\n"
        "                    of the default realtime one (cpu-used 6): about half\n"
        "                    the size, several times slower\n"
        "  --cold            no warm-up: the first frame shows the rows of a program\n"
        "                    whose first frame came at that time (empty until the\n"
        "                    next 6.4 s cycle); by default the first frame shows what\n"
        "                    a program rendering at --fps since 0 shows at that time:\n"
        "                    the note draws of every earlier frame that made new rows\n"
        "                    (each in a cycle's first 0.1 s) are replayed, unpainted\n"
        "  --host win|dos    the Windows (default) or DOS program's picture: its\n"
        "                    oscilloscope arithmetic and its C runtime's generator\n"
        "  -n, --no-clobber  replace no file: write nothing when an output name is\n"
        "                    taken already (a dangling link too), and refuse it at the\n"
        "                    end if a file took it during the run (exit status 1); by\n"
        "                    default existing files are overwritten\n"
        "  -q, --quiet       no progress messages\n"
        "  -h, --help        this text\n"
        "  --version         the version\n"
        "\n"
        "Files are written under a temporary name and renamed when complete; a failed\n"
        "run, or one ended by a signal or a limit (SIGINT, SIGTERM, SIGHUP, SIGPIPE,\n"
        "SIGQUIT, SIGUSR1, SIGALRM, a CPU limit's SIGXCPU, ...; not SIGKILL), leaves\n"
        "no partial file (of a series of pictures, the frames before stay), and\n"
        "trackshot then dies of that signal. A link's target is replaced, a device\n"
        "or a FIFO written straight, a directory refused; a new file's mode is what\n"
        "the umask gives, a replaced one's is kept.\n"
        "The lowest rate is 0.00001 for .mp4, 0.000001 for .mkv, .webm and .y4m;\n"
        "Matroska keeps whole milliseconds.\n"
        "Exit status: 0 when every frame was written, 1 when writing failed (out of\n"
        "memory and a file-size limit included), 2 for bad arguments; killed by the\n"
        "signal when interrupted.\n";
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

namespace {

// What ParseArgs has seen beyond the options themselves.
struct Given {
    bool times = false, from = false, to = false, scale = false;
    double fromTime = 0, toTime = 0;
};

// An option without a value: false when `a` is none.
bool TakeFlag(const std::string& a, Options* o) {
    if (a == "-h" || a == "--help") {
        o->help = true;
    } else if (a == "--version") {
        o->version = true;
    } else if (a == "-q" || a == "--quiet") {
        o->quiet = true;
    } else if (a == "-n" || a == "--no-clobber") {
        o->noClobber = true;
    } else if (a == "--cold") {
        o->cold = true;
    } else if (a == "--webm-good") {
        o->webmGood = true;
    } else if (a == "--fill") {
        o->fill = true;
    } else {
        return false;
    }
    return true;
}

bool TakesValue(const std::string& a) {
    static const char* const names[] = {"--size", "--scale", "--crf", "--times",  "--from",
                                        "--to",   "--fps",   "-o",    "--output", "--host"};
    return std::find(std::begin(names), std::end(names), a) != std::end(names);
}

bool ParseSizeOption(const std::string& v, Options* o, std::string* error) {
    if (!ParseSize(v, &o->width, &o->height)) {
        *error = "bad size '" + v + "': need WIDTHxHEIGHT in pixels, as 1920x1080";
        return false;
    }
    if (Place(o->width, o->height).scale == 0) {
        *error = "size " + v + " is smaller than the scene: need at least 640x480";
        return false;
    }
    return true;
}

bool ParseHost(const std::string& v, int* host, std::string* error) {
    if (v == "win") {
        *host = KVX_SCOPES_WIN;
    } else if (v == "dos") {
        *host = KVX_SCOPES_DOS;
    } else {
        *error = "bad host '" + v + "': win or dos";
        return false;
    }
    return true;
}

// An option `a` (one of TakesValue's) with its value v.
bool TakeValue(const std::string& a, const std::string& v, Options* o, Given* g,
               std::string* error) {
    if (a == "--size") {
        return ParseSizeOption(v, o, error);
    } else if (a == "--scale") {
        g->scale = true;
        if (!ParseWhole(v, 1, 8, &o->scale)) {
            *error = "bad scale '" + v + "': need a whole number from 1 to 8";
            return false;
        }
    } else if (a == "--crf") {
        if (!ParseWhole(v, 0, 63, &o->crf)) {
            *error = "bad quality '" + v + "' for --crf: need a whole number, 0-51 for " +
                     ".mp4, 0-63 for .webm";
            return false;
        }
    } else if (a == "--times") {
        g->times = true;
        return ParseTimes(v, &o->times, error);
    } else if (a == "--from" || a == "--to") {
        double t;
        if (!ParseNumber(v, &t) || t < 0 || t > MaxSeconds) {
            *error = "bad time '" + v + "' for " + a + ": need seconds from 0 to 100000000";
            return false;
        }
        (a == "--from" ? g->fromTime : g->toTime) = t;
        (a == "--from" ? g->from : g->to) = true;
    } else if (a == "--fps") {
        if (!number::ReadRate(v.c_str(), v.size(), &o->fps)) {
            *error = "bad frame rate '" + v + "': need a number above 0, at most 1000";
            return false;
        }
    } else if (a == "--host") {
        return ParseHost(v, &o->host, error);
    } else {
        o->output = v; // -o, --output
    }
    return true;
}

// The times of a run from A up to but not including B at o->fps.
bool AddRun(double from, double to, Options* o, std::string* error) {
    if (to <= from) {
        *error = "--to must be later than --from";
        return false;
    }
    // A run holds A whenever B is later; B itself is left out even where the
    // product comes out a hair above a whole number.
    double count = std::ceil((to - from) * o->fps * (1 - 1e-9));
    if (count > MaxFrames) {
        *error = "too many frames (at most 1000000)";
        return false;
    }
    for (size_t k = 0; k < static_cast<size_t>(count); k++) {
        o->times.push_back(static_cast<float>(from + static_cast<double>(k) / o->fps));
    }
    return true;
}

// The options taken together: which way the times are given, and the rate.
bool Complete(const Given& g, Options* o, std::string* error) {
    if (g.scale && o->width > 0) {
        *error = "--size picks the scale itself: give --size or --scale, not both";
        return false;
    }
    if (o->fill && o->width == 0) {
        *error = "--fill enlarges the scene to fill the frame of --size: give --size WxH too";
        return false;
    }
    bool run = g.from || g.to || (o->fps > 0 && !g.times);
    if (g.times == run) {
        *error = "give either --times or --from, --to and --fps (see --help)";
        return false;
    }
    if (o->fps > 0) {
        o->rate = o->fps;
    }
    if (g.times) {
        o->fps = 0; // the rate of the warm-up only: each frame lasts until the next time
    }
    if (run) {
        if (!g.from || !g.to || o->fps <= 0) {
            *error = "a run needs all of --from, --to and --fps";
            return false;
        }
        if (!AddRun(g.fromTime, g.toTime, o, error)) {
            return false;
        }
    }
    if (o->output.empty()) {
        *error = "no output file: give -o FILE";
        return false;
    }
    return true;
}

} // namespace

bool ParseArgs(const std::vector<std::string>& args, Options* options, std::string* error) {
    Options o;
    Given given;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (TakeFlag(a, &o)) {
            continue;
        }
        if (!TakesValue(a)) {
            *error = "unknown argument '" + a + "' (see --help)";
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = "option " + a + " needs a value";
            return false;
        }
        if (!TakeValue(a, args[++i], &o, &given, error)) {
            return false;
        }
    }
    if (!o.help && !o.version && !Complete(given, &o, error)) {
        return false;
    }
    *options = o;
    return true;
}

namespace {

// -o -: the YUV4MPEG2 stream on standard output.
std::unique_ptr<FrameSink> MakeStreamSink(const Options& options, std::string* error) {
    if (isatty(STDOUT_FILENO)) {
        *error = "-o - writes a YUV4MPEG2 stream, not for a terminal: pipe it into a "
                 "program (| ffmpeg -i - ...) or redirect it to a file";
        return nullptr;
    }
    if (options.crf >= 0) {
        *error = "--crf sets the quality of .mp4 and .webm, not of the YUV4MPEG2 stream";
        return nullptr;
    }
    if (options.width % 2 != 0 || options.height % 2 != 0) {
        *error = "the YUV4MPEG2 stream (yuv420p) needs an even --size";
        return nullptr;
    }
    return MakeVideoSink(options, *FindVideoFormat("y4m"), "-", error);
}

// A .gif or a video (video is null for a .gif): every frame in one file.
std::unique_ptr<FrameSink> MakeOneFileSink(const Options& options, const std::string& ext,
                                           const VideoFormat* video, bool hasField,
                                           std::string* error) {
    if (hasField) {
        *error = "output name '" + options.output + "': a ." + ext +
                 " holds every frame in one file, so it takes no %d field";
        return nullptr;
    }
    if (video == nullptr) {
        return MakeGifSink(options, FormatName(options.output, 0), error);
    }
    if ((options.width % 2 != 0 || options.height % 2 != 0) && ext != "mkv") {
        *error = "." + ext + " (yuv420p) needs an even --size, not " +
                 std::to_string(options.width) + "x" + std::to_string(options.height);
        return nullptr;
    }
    if (options.crf > video->maxCrf) {
        *error = "bad quality " + std::to_string(options.crf) + " for ." + ext +
                 ": --crf takes 0 to " + std::to_string(video->maxCrf);
        return nullptr;
    }
    return MakeVideoSink(options, *video, FormatName(options.output, 0), error);
}

// A .png, .ppm or .raw: a file a frame.
std::unique_ptr<FrameSink> MakePictureSink(const Options& options, const std::string& ext,
                                           bool hasField, std::string* error) {
    WriteFn write = nullptr;
    if (ext == "png") {
        write = WritePng;
    } else if (ext == "ppm") {
        write = WritePpm;
    } else if (ext == "raw") {
        if (options.scale != 1 || options.width > 0) {
            *error = ".raw holds the canvas words as they are, so it takes no --scale or --size";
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
    return std::make_unique<FileSink>(options.output, write, options.times.size(), options.quiet);
}

} // namespace

std::unique_ptr<FrameSink> MakeSink(const Options& options, std::string* error) {
    if (options.output == "-") {
        return MakeStreamSink(options, error);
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
        return MakeOneFileSink(options, ext, video, hasField, error);
    }
    return MakePictureSink(options, ext, hasField, error);
}

bool CheckOutput(const Options& options, std::string* error) {
    return options.output == "-" || CheckTarget(FormatName(options.output, 0), error);
}

bool Run(const Options& options, FrameSink* sink, std::string* error) {
    if (options.times.empty()) {
        *error = "no frame to render";
        return false;
    }
    // -n: the names are checked now, so that nothing is rendered in vain, and
    // each file takes its name at the end only if it is still free.
    SetNoReplace(options.noClobber);
    if (options.noClobber) {
        std::string existing = ExistingOutput(options);
        if (!existing.empty()) {
            *error = existing + ": exists already, not replaced";
            return false;
        }
    }
    std::vector<uint32_t> canvas(static_cast<size_t>(SCR_Width) * SCR_Height, 0);
    KVX_UseHost(options.host);
    if (!KVX_Init()) {
        *error = "the scene could not be set up (out of memory)";
        return false;
    }
    if (!options.cold) {
        KVX_WarmUp(options.times[0], options.rate);
    }
    // The frame: the canvas itself, or a larger one with the scene scaled into
    // it (the bars around it black, written once).
    Placement place{options.scale, 0, 0};
    int width = SCR_Width * options.scale, height = SCR_Height * options.scale;
    if (options.width > 0) {
        place = Place(options.width, options.height);
        width = options.width;
        height = options.height;
    }
    bool direct = width == SCR_Width && height == SCR_Height;
    // --fill where the whole scale does not fill the frame already.
    std::unique_ptr<Filler> filler;
    if (options.fill && options.width > 0 &&
        PlaceFilled(width, height).width != SCR_Width * place.scale) {
        // A GIF holds 256 colours: blends by halves make about 60 of the
        // scene's 9, where the exact weights make 700.
        filler =
            std::make_unique<Filler>(width, height, Extension(options.output) == "gif" ? 2 : 0);
    }
    std::vector<uint32_t> large;
    // A sink that converts from the canvas gets it with its place in the frame and
    // makes the rest itself; the others get the whole frame, enlarged here, as
    // every sink does when it is filled.
    const bool enlarge = !direct && (!sink->TakesCanvas() || filler);
    if (enlarge) {
        large.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }
    Picture picture{direct ? canvas.data() : nullptr,
                    width,
                    height,
                    filler ? nullptr : canvas.data(),
                    place.scale,
                    place.x,
                    place.y};
    bool ok = true;
    for (size_t i = 0; i < options.times.size() && ok; i++) {
        KVX_Render(canvas.data(), options.times[i]);
        if (filler) {
            filler->Render(canvas.data(), large.data());
            picture.pixels = large.data();
        } else if (enlarge) {
            Enlarge(canvas.data(), place.scale, width, place.x, place.y, large.data());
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
