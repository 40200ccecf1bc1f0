// The capture tool's pieces: its options, output names and the frame writers.
#ifndef TOOLS_SHOT_H
#define TOOLS_SHOT_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shot {

struct Options {
    std::vector<float> times; // SceneTimes, rendered in this order
    double fps = 0;           // frame rate of an evenly spaced run, 0 for a list of times
    double rate = 60;         // frames a second of the program whose picture a late start shows
    std::string output;     // file name, with one %d-style field for several frames; "-" is stdout
    int host = 0;           // KVX_SCOPES_WIN or KVX_SCOPES_DOS
    int scale = 1;          // each canvas pixel becomes scale x scale pixels (not .raw)
    int width = 0;          // --size: the frame's size, the scene at the largest whole scale
    int height = 0;         //   that fits, centred on black; 0 when not given
    bool fill = false;      // --fill: the scene enlarged to fill that frame (hosts/shot/fill.h)
    bool noClobber = false; // -n: refuse to write over an existing file
    int crf = -1;           // quality of .mp4 and .webm, -1 for the format's default
    bool cold = false;      // no warm-up frame: the scene as a host whose first frame came late
    // .webm at libvpx's slower "good" deadline instead of realtime.
    bool webmGood = false;
    bool help = false;
    bool version = false;
    bool quiet = false;
};

// Parses the command line (without the program name). On failure returns false
// and a one-line message.
bool ParseArgs(const std::vector<std::string>& args, Options* options, std::string* error);
const char* Usage();

// Output names: a pattern holds at most one field %d, with an optional 0 flag
// and width (%04d); %% stands for a percent sign. Nothing else is a field.
bool CheckPattern(const std::string& pattern, bool* hasField, std::string* error);
std::string FormatName(const std::string& pattern, size_t index);

// Where the scene goes in a frame of width x height: the largest whole scale
// that fits (0 when the scene does not fit at all), centred.
struct Placement {
    int scale, x, y;
};
Placement Place(int width, int height);

// The output's extension in lower case, without the dot; "" when there is none.
std::string Extension(const std::string& path);

// One frame as a writer receives it: 0xAARRGGBB words, rows from the top. The
// picture is the canvas (SCR_Width x SCR_Height words) with each pixel as a
// scale x scale block; a sink that takes the canvas gets pixels null whenever
// that is not the canvas itself, and makes what it needs of the canvas.
// With --fill the frame is no whole scale of the canvas: canvas is null and
// pixels the whole frame, for every sink.
struct Picture {
    const uint32_t* pixels;
    int width, height;
    const uint32_t* canvas = nullptr;
    int scale = 1;
    int x = 0, y = 0; // where the scaled canvas's top left corner lies; black around it
};

// Receives the frames of one run in order.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual bool Frame(size_t index, const Picture& picture, std::string* error) = 0;
    // True for a sink that converts from the canvas: the run does not enlarge it.
    virtual bool TakesCanvas() const { return false; }
    // Called once after the last frame; a sink that writes one file commits it here.
    virtual bool Finish(std::string* error) = 0;
};

// The writer for the output's extension, or null and a message.
std::unique_ptr<FrameSink> MakeSink(const Options& options, std::string* error);

// The time at which frame i of a run starts, in units of 1/unitsPerSecond s from
// the first frame, for i = 0 to the frame count (the last entry is the run's end).
// A run at a rate keeps its length: each start is rounded on its own. For a list
// of times each frame lasts until the next one's time, or 1/10 s when the next
// time is not later; the last lasts as long as the one before it. Every frame
// lasts at least minUnits.
std::vector<int64_t> FrameStarts(const Options& options, int64_t unitsPerSecond, int64_t minUnits);

// Whether the output can be written at all (not a directory, say), checked
// before any frame is rendered; for a series of pictures, its first name.
bool CheckOutput(const Options& options, std::string* error);

// A rate as the simplest fraction within a part in 10^9 of it, so that
// 29.97002997 is 30000/1001 and 29.97 is 2997/100; 0/1 for a rate below 1/2^31.
void RateFraction(double fps, int64_t* num, int64_t* den);

// Renders every requested frame as a host would: the canvas cleared once, the
// scene set up once, then one frame per time, in order, into the sink.
bool Run(const Options& options, FrameSink* sink, std::string* error);

// A line on stderr once a run has taken more than a few seconds, with the rate
// and the time left: on a terminal redrawn in place, in a log one line every
// few seconds.
class Progress {
  public:
    Progress(std::string name, size_t total, bool quiet);
    void Done(size_t frames);
    // After the file is complete: the closing line, when progress was shown.
    void Wrote();

  private:
    using Clock = std::chrono::steady_clock;
    std::string name_;
    size_t total_;
    bool quiet_, tty_, shown_ = false;
    size_t drawn_ = 0; // the length of the line on the terminal
    Clock::time_point start_, last_;
};

// The progress line's words after `seconds` ("NAME: frame 120 of 400,
// 24.5 frames/s, 11 s left") and the closing line's ("wrote NAME, 1 frame").
std::string ProgressText(const std::string& name, size_t frames, size_t total, double seconds);
std::string WroteText(const std::string& name, size_t frames);

} // namespace shot

#endif
