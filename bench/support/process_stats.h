// What the benchmarks read about their own process: /proc/self/status fields and CPU clocks.
#pragma once

namespace bench {

// A "Name:" field of /proc/self/status in KiB (VmRSS:, VmHWM:), or -1.
long status_kib(const char* field);
// Starts VmHWM again from the current resident set.
void reset_peak_rss();
double thread_cpu_seconds();
double process_cpu_seconds();

} // namespace bench
