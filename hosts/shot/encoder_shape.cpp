#include "hosts/shot/encoder_shape.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <sched.h>

namespace shot {

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The processors one cpu.max allows, 0 for none (no file, "max", or unreadable).
int CpuMax(const std::string& text) {
    std::istringstream in(text);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0) {
        return 0;
    }
    char* end = nullptr;
    long long q = std::strtoll(quota.c_str(), &end, 10);
    if (end == quota.c_str() || *end != '\0' || q <= 0) {
        return 0;
    }
    return static_cast<int>(std::min<long long>((q + period - 1) / period, 1 << 20));
}

} // namespace

int CgroupCores(const std::string& root, const std::string& selfCgroup) {
    std::istringstream lines(selfCgroup);
    std::string line, path;
    while (std::getline(lines, line)) {
        if (line.compare(0, 3, "0::") == 0) {
            path = line.substr(3);
        }
    }
    if (path.empty() || path[0] != '/') {
        return 0;
    }
    int cores = 0;
    for (;;) {
        int here = CpuMax(Slurp(root + path + (path == "/" ? "" : "/") + "cpu.max"));
        if (here > 0 && (cores == 0 || here < cores)) {
            cores = here;
        }
        if (path == "/") {
            return cores;
        }
        size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

int AllowedCores() {
    int cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cores = CPU_COUNT(&set);
    } else {
        // A machine with more processors than the set holds.
        cores = static_cast<int>(std::thread::hardware_concurrency());
    }
    int limit = CgroupCores("/sys/fs/cgroup", Slurp("/proc/self/cgroup"));
    if (limit > 0 && limit < cores) {
        cores = limit;
    }
    return std::max(1, cores);
}

// The encoder's frames, in yuv420p frames of the size: 48 of them, as at least
// 200 MB and at most 600 MB. x264, measured at 1920 x 1440 and 3840 x 2160,
// holds about 7 frames a thread and 2 a frame looked ahead beyond a share of its
// own; a thread is counted as 12 and a frame looked ahead as 2.2, so that 48
// give 4 threads and 3 frames at any size up to 3840 x 2160 (about 310 MB in all
// at 1920 x 1440, 770 MB at 3840 x 2160), and memory does not grow with the
// cores.
double EncoderBudget(int width, int height) {
    const double frame = 1.5 * width * height;
    return std::clamp(48.0, 200e6 / frame, 600e6 / frame) * frame;
}

EncoderShape ShapeFor(int width, int height, int cores, double held) {
    const double frame = 1.5 * width * height;
    const double units = std::clamp(48.0, 200e6 / frame, 600e6 / frame);
    EncoderShape shape;
    shape.threads = std::max(1, std::min({cores, 16, static_cast<int>(units / 12)}));
    shape.lookahead =
        std::max(1, std::min(40, static_cast<int>((units - held - 10 * shape.threads) / 2.2)));
    return shape;
}

int ConversionThreads(int width, int height, int cores) {
    return std::max(1, std::min({cores, 8, width * height / 500000}));
}

} // namespace shot
