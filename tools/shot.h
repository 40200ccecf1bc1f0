// The capture tool's pieces: its options, output names and the frame writers.
#ifndef TOOLS_SHOT_H
#define TOOLS_SHOT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shot {

struct Options {
    std::vector<float> times; // SceneTimes, rendered in this order
    double fps = 0;           // frame rate of an evenly spaced run, 0 for a list of times
    std::string output;       // file name, with one %d-style field for several frames
    int host = 0;             // KVX_SCOPES_WIN or KVX_SCOPES_DOS
    bool help = false;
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

// Receives the frames of one run in order.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual bool Frame(size_t index, const uint32_t* canvas, std::string* error) = 0;
    // Called once after the last frame; a sink that writes one file commits it here.
    virtual bool Finish(std::string* error) = 0;
};

// The writer for the output's extension, or null and a message.
std::unique_ptr<FrameSink> MakeSink(const Options& options, std::string* error);

// Renders every requested frame as a host would: the canvas cleared once, the
// scene set up once, then one frame per time, in order, into the sink.
bool Run(const Options& options, FrameSink* sink, std::string* error);

} // namespace shot

#endif
