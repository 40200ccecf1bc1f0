// framefind: which frame of a running program a screenshot shows, for the
// harnesses written in Python, shell and JavaScript (as piccmp is for one
// expected picture). See frame_search.h.
#include "testkit/frame_search.h"
#include "hosts/shot/out_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef TRACK_VERSION
#define TRACK_VERSION "unknown"
#endif

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: framefind --host HOST [--bands [--spread K]] [--skip REGION]...\n"
                 "                 [--max-seconds S] [--max-rebuilds N] [--name NAME] [--out DIR]\n"
                 "                 SHOT\n"
                 "Finds the time on HOST's clock and the number of pattern rebuilds whose whole\n"
                 "frame equals the 640x480 screenshot SHOT (PNG or binary PPM).\n"
                 "HOST: %s (win and page: whole milliseconds, dos: ticks of 1/200 s).\n"
                 "--bands: SHOT may hold rows of consecutive frames (no vertical sync); each\n"
                 "band of rows must equal the frame at one of K consecutive steps (default 3).\n"
                 "--skip REGION leaves a region of the scene out (%s).\n"
                 "Times up to S seconds (default 120), up to N rebuilds (default 50000).\n"
                 "Prints \"equal STEP SECONDS REBUILDS TOP BOTTOM LEFT\" for each band (one\n"
                 "without --bands; LEFT > 0: the band's first row from that pixel on). Otherwise "
                 "names the closest frame and writes DIR/NAME-actual.png,\n"
                 "DIR/NAME-expected.png and DIR/NAME-diff.png (DIR defaults to ., NAME to\n"
                 "\"frame\"), described on stderr as by piccmp.\n"
                 "Exit status: 0 found, 1 not found, 2 bad arguments or an unreadable picture.\n",
                 testkit::HostNames(), shot::RegionNames());
}

bool Number(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == 0 && *value >= 0;
}

struct Args {
    testkit::Host host;
    bool haveHost = false;
    testkit::Options options;
    std::string name = "frame", dir = ".", file;
};

// A number option's value: --spread, --max-seconds or --max-rebuilds. False after
// saying what it wants.
bool TakeNumber(const std::string& option, const char* text, testkit::Options* options) {
    double value = 0;
    if (option == "--spread") {
        if (!Number(text, &value) || value < 1 || value > 100 || value != static_cast<int>(value)) {
            std::fprintf(stderr, "framefind: --spread wants a whole number from 1 to 100: %s\n",
                         text);
            return false;
        }
        options->spread = static_cast<int>(value);
        return true;
    }
    if (!Number(text, &value) || value > 1e7) {
        std::fprintf(stderr, "framefind: %s wants a number from 0 to 10000000: %s\n",
                     option.c_str(), text);
        return false;
    }
    if (option == "--max-seconds") {
        options->maxSeconds = value;
    } else {
        options->maxRebuilds = static_cast<int64_t>(value);
    }
    return true;
}

// The argument at argv[*i], and its value after it: -1 to go on, else the exit status.
int TakeArgument(int argc, char** argv, int* i, Args* args) {
    std::string a = argv[*i];
    bool hasValue = *i + 1 < argc;
    if (a == "-h" || a == "--help") {
        Usage(stdout);
        return 0;
    } else if (a == "--version") {
        std::printf("framefind %s\n", TRACK_VERSION);
        return 0;
    } else if (a == "--host" && hasValue) {
        args->haveHost = testkit::HostByName(argv[++*i], &args->host);
        if (!args->haveHost) {
            std::fprintf(stderr, "framefind: unknown host '%s' (%s)\n", argv[*i],
                         testkit::HostNames());
            return 2;
        }
    } else if (a == "--bands") {
        args->options.bands = true;
    } else if (a == "--skip" && hasValue) {
        if (!shot::NamedRegion(argv[++*i], &args->options.mask.skip)) {
            std::fprintf(stderr, "framefind: unknown region '%s' (%s)\n", argv[*i],
                         shot::RegionNames());
            return 2;
        }
    } else if ((a == "--spread" || a == "--max-seconds" || a == "--max-rebuilds") && hasValue) {
        if (!TakeNumber(a, argv[++*i], &args->options)) {
            return 2;
        }
    } else if (a == "--name" && hasValue) {
        args->name = argv[++*i];
    } else if (a == "--out" && hasValue) {
        args->dir = argv[++*i];
    } else if ((a.size() > 1 && a[0] == '-') || !args->file.empty()) {
        std::fprintf(stderr, "framefind: unknown option, missing value or extra file: %s\n",
                     a.c_str());
        Usage(stderr);
        return 2;
    } else {
        args->file = a;
    }
    return -1;
}

// The command line: -1 to go on, else the exit status.
int ParseArgs(int argc, char** argv, Args* args) {
    for (int i = 1; i < argc; i++) {
        int status = TakeArgument(argc, argv, &i, args);
        if (status >= 0) {
            return status;
        }
    }
    if (!args->haveHost || args->file.empty() || args->name.empty() ||
        args->name.find('/') != std::string::npos) {
        Usage(stderr);
        return 2;
    }
    return -1;
}

// Each band found, or the closest frame and where it differs; the exit status.
int Report(const Args& args, const testkit::Result& r) {
    if (!r.equal) {
        if (!r.bands.empty()) {
            const testkit::Band& b = r.bands.front();
            std::fprintf(stderr,
                         "framefind: no frame of %s equals %s; the closest: step %lld "
                         "(%.3f s), %lld rebuilds\n",
                         args.host.name.c_str(), args.file.c_str(), static_cast<long long>(b.step),
                         static_cast<double>(testkit::SecondsOf(args.host, b.step)),
                         static_cast<long long>(b.rebuilds));
        }
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return 1;
    }
    for (const testkit::Band& b : r.bands) {
        std::printf("equal %lld %.3f %lld %d %d %d\n", static_cast<long long>(b.step),
                    static_cast<double>(testkit::SecondsOf(args.host, b.step)),
                    static_cast<long long>(b.rebuilds), b.top, b.bottom, b.left);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    shot::GuardOutputs();
    Args args;
    int status = ParseArgs(argc, argv, &args);
    if (status >= 0) {
        return status;
    }
    shot::Image picture;
    std::string error;
    if (!shot::ReadPicture(args.file, &picture, &error)) {
        std::fprintf(stderr, "framefind: %s\n", error.c_str());
        return 2;
    }
    return Report(args, testkit::FindFrame(picture, args.host, args.options, args.name, args.dir));
}
