/*
 * Reads the process's own memory figures from procfs and its CPU time from the system clocks,
 * asking afresh on each call.
 */
#include "support/process_stats.h"

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace bench {

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    // field includes its colon; one separator is skipped and stol ignores the padding and the
    // unit, so "VmRSS:    5120 kB" gives 5120.
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::stol(line.substr(n + 1));
    return -1;
}

void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

namespace {
double clock_seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
} // namespace

double thread_cpu_seconds() {
    return clock_seconds(CLOCK_THREAD_CPUTIME_ID);
}

double process_cpu_seconds() {
    return clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
}

} // namespace bench
