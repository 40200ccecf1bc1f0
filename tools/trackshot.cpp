// trackshot: renders the tracker scene at chosen times and writes the frames.
#include "tools/image_io.h"
#include "tools/shot.h"

#include <cstdio>

#ifndef TRACK_VERSION
#define TRACK_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    shot::Options options;
    std::string error;
    if (!shot::ParseArgs(args, &options, &error)) {
        std::fprintf(stderr, "trackshot: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(shot::Usage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("trackshot %s\n", TRACK_VERSION);
        return 0;
    }
    std::unique_ptr<shot::FrameSink> sink = shot::MakeSink(options, &error);
    if (!sink) {
        std::fprintf(stderr, "trackshot: %s\n", error.c_str());
        return 2;
    }
    shot::RemoveTemporaryFilesOnSignals();
    if (!shot::Run(options, sink.get(), &error)) {
        std::fprintf(stderr, "trackshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
