#pragma once
// Runs the registered benchmarks and prints, after the console report, the time ratio of every
// pair "<case>_<subject>" / "<case>_raw": how far the library is from the raw sqlite3 floor for
// the same result.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qvkm::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

inline int runWithRatios(int argc, char** argv, const std::string& subject)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string tag = "_" + subject;
    std::printf("\n%s / raw sqlite3 (time ratio)\n", subject.c_str());
    for (const auto& [name, t] : reporter.times) {
        const auto at = name.find(tag);
        if (at == std::string::npos)
            continue;
        const std::string rest = name.substr(at + tag.size());
        const std::string rawName = name.substr(0, at) + "_raw" + rest;
        if (auto it = reporter.times.find(rawName); it != reporter.times.end() && it->second > 0)
            std::printf("  %-36s %6.2fx\n", (name.substr(0, at) + rest).c_str(), t / it->second);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace qvkm::bench
