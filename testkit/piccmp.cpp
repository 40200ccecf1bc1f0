// piccmp: the picture comparison of the C++ tests for the harnesses written in
// Python, shell and JavaScript, so that every failing picture check reads the
// same and leaves the same three files.
#include "testkit/picture_check.h"
#include "hosts/shot/out_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef TRACK_VERSION
#define TRACK_VERSION "unknown"
#endif

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: piccmp [--only REGION]... [--skip REGION]... [--words] [--name NAME]\n"
                 "              [--out DIR] ACTUAL EXPECTED...\n"
                 "       piccmp --regions | --version\n"
                 "Compares the picture ACTUAL with EXPECTED (PNG or binary PPM, the colours;\n"
                 "with --words the PNGs' canvas words, alpha included) over the pixels inside an\n"
                 "--only region (every pixel without one) and outside every --skip region.\n"
                 "Regions are the scene's: %s.\n"
                 "With several EXPECTED pictures ACTUAL must equal one of them; prints\n"
                 "\"equal K EXPECTED\" for the first that it equals (K counts from 0).\n"
                 "On a mismatch (with the closest of several) writes DIR/NAME-actual.png,\n"
                 "DIR/NAME-expected.png and DIR/NAME-diff.png (DIR defaults to ., NAME to\n"
                 "\"picture\") and describes them on stderr.\n"
                 "--regions prints each region's areas, one \"NAME X Y W H\" line per area.\n"
                 "Exit status: 0 equal, 1 different, 2 bad arguments or an unreadable picture.\n",
                 shot::RegionNames());
}

// For scripts that look at a region themselves.
int PrintRegions() {
    for (const char* name : {"panel", "scopes", "view", "rows", "notes", "overlay"}) {
        std::vector<KVX_Area> areas;
        shot::NamedRegion(name, &areas);
        for (const KVX_Area& a : areas) {
            std::printf("%s %d %d %d %d\n", name, a.x, a.y, a.w, a.h);
        }
    }
    return 0;
}

// What the command line asks for.
struct Request {
    shot::Mask mask;
    std::string name = "picture", dir = ".";
    uint32_t bits = shot::ColourBits;
    std::vector<std::string> files;
};

// The exit status when the command line says to end here (--help, --version,
// --regions, a bad argument), or -1 to compare.
int ParseArgs(int argc, char** argv, Request* r) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "-h" || a == "--help") {
            Usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("piccmp %s\n", TRACK_VERSION);
            return 0;
        } else if (a == "--regions" && argc == 2) {
            return PrintRegions();
        } else if ((a == "--only" || a == "--skip") && hasValue) {
            std::string region = argv[++i];
            if (!shot::NamedRegion(region, a == "--only" ? &r->mask.only : &r->mask.skip)) {
                std::fprintf(stderr, "piccmp: unknown region '%s' (%s)\n", region.c_str(),
                             shot::RegionNames());
                return 2;
            }
        } else if (a == "--name" && hasValue) {
            r->name = argv[++i];
        } else if (a == "--out" && hasValue) {
            r->dir = argv[++i];
        } else if (a == "--words") {
            r->bits = shot::WordBits;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "piccmp: unknown option or missing value: %s\n", a.c_str());
            Usage(stderr);
            return 2;
        } else {
            r->files.push_back(a);
        }
    }
    if (r->files.size() < 2 || r->name.empty() || r->name.find('/') != std::string::npos) {
        Usage(stderr);
        return 2;
    }
    return -1;
}

// The first picture against the others: 0 when it equals one, 1 (the closest
// described and written out) when none, 2 when a picture cannot be read.
int Compare(const Request& r) {
    std::string error;
    const bool words = r.bits == shot::WordBits;
    shot::Image actual;
    if (!shot::ReadPicture(r.files[0], &actual, &error, words)) {
        std::fprintf(stderr, "piccmp: %s\n", error.c_str());
        return 2;
    }
    // The closest expectation: fewest differing pixels.
    shot::Image closest;
    size_t closestIndex = 0, closestCount = 0;
    for (size_t k = 1; k < r.files.size(); k++) {
        shot::Image expected;
        if (!shot::ReadPicture(r.files[k], &expected, &error, words)) {
            std::fprintf(stderr, "piccmp: %s\n", error.c_str());
            return 2;
        }
        size_t count = shot::Compare(actual, expected, r.mask, r.bits).count;
        if (count == 0) {
            std::printf("equal %zu %s\n", k - 1, r.files[k].c_str());
            return 0;
        }
        if (k == 1 || count < closestCount) {
            closestIndex = k;
            closestCount = count;
            closest = std::move(expected);
        }
    }
    if (r.files.size() > 2) {
        std::fprintf(stderr, "piccmp: equal to none of %zu pictures; the closest is %zu, %s\n",
                     r.files.size() - 1, closestIndex - 1, r.files[closestIndex].c_str());
    }
    std::fprintf(stderr, "%s\n",
                 shot::CheckPicture(r.name, r.dir, actual, closest, r.mask, r.bits).c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    shot::GuardOutputs();
    Request request;
    int ended = ParseArgs(argc, argv, &request);
    return ended >= 0 ? ended : Compare(request);
}
