// The closing ratios of the benchmarks: each benchmark's least disturbed time, and
// lines "A / B: ratio" printed after the library's table.
#ifndef BENCH_RATIO_H
#define BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <functional>
#include <initializer_list>
#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench {

// Remembers each benchmark's best time per iteration (over --benchmark_repetitions)
// for the closing ratio: the least disturbed run of each, side by side.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal: a reporter of one's own does not get the
    // library's own choice.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Single runs, or with --benchmark_report_aggregates_only their median.
            bool single = r.run_type == Run::RT_Iteration;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if ((single || median) && !r.error_occurred) {
                std::string name = r.run_name.function_name;
                double t = r.GetAdjustedRealTime();
                auto it = times.find(name);
                if (it == times.end() || t < it->second) {
                    times[name] = t;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Prints "name / floorName: ratio (goal)" for each pair whose times were measured,
// through the reporter's own stream, so that the lines come after its table.
inline void PrintRatio(RatioReporter& reporter, const char* name, const char* floorName,
                       const char* goal) {
    auto floor = reporter.times.find(floorName);
    auto it = reporter.times.find(name);
    if (floor == reporter.times.end() || it == reporter.times.end() || floor->second <= 0) {
        return;
    }
    reporter.GetOutputStream() << name << " / " << floorName << ": " << std::fixed
                               << std::setprecision(2) << it->second / floor->second << " (" << goal
                               << ")\n";
}

struct Ratio {
    const char* name;
    const char* floorName;
    const char* goal;
};

// A benchmark program's main: runs the benchmarks the command line asks for, then prints
// each ratio and whatever `after` adds. 1 on an unknown argument.
inline int RunWithRatios(int argc, char** argv, std::initializer_list<Ratio> ratios,
                         const std::function<void(std::ostream&)>& after = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Ratio& r : ratios) {
        PrintRatio(reporter, r.name, r.floorName, r.goal);
    }
    if (after) {
        after(reporter.GetOutputStream());
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

#endif
