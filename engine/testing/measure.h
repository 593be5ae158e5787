// What the program's benchmarks and long runs measure of themselves: the
// process's memory, and percentiles of a run's frame costs (a mean hides
// the odd slow frame).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace eng {

/// A memory line of /proc/self/status in megabytes: "VmHWM" the peak
/// resident memory so far, "VmRSS" the resident memory now; 0 when unknown.
double process_memory_mb(std::string_view field = "VmHWM");

/// The `percent` percentile of the ascending `sorted` (50: the median): the
/// value at index size × percent / 100, the last one past the end; 0 when
/// empty.
double percentile(const std::vector<double>& sorted, size_t percent);

}  // namespace eng
