#pragma once
// Clocks and memory readings shared by the side-by-side benchmark programs (each subject runs
// in a process of its own, so a process's own resident and peak sizes are what it cost).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace qvbench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

inline long currentRssKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace qvbench
