// trackshot: renders the tracker scene at chosen times and writes the frames.
#include "hosts/shot/image_io.h"
#include "hosts/shot/shot.h"

#include <cstdio>
#include <new>

#ifndef TRACK_VERSION
#define TRACK_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    shot::GuardOutputs();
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
    try {
        std::unique_ptr<shot::FrameSink> sink = shot::MakeSink(options, &error);
        if (!sink) {
            std::fprintf(stderr, "trackshot: %s\n", error.c_str());
            return 2;
        }
        if (!shot::CheckOutput(options, &error) || !shot::Run(options, sink.get(), &error)) {
            std::fprintf(stderr, "trackshot: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::bad_alloc&) {
        // The sink is gone by now, and its temporary file with it.
        std::fprintf(stderr, "trackshot: %s: out of memory\n", options.output.c_str());
        return 1;
    }
    return 0;
}
