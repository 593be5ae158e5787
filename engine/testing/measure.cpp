/*
 * Reads a memory figure from the Linux process status and picks percentiles by index, without
 * interpolation.
 */
#include "engine/testing/measure.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace eng {

double process_memory_mb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  // The colon in the key keeps a field from matching a longer name; the figure is in kB.
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024.0;
  return 0;
}

double percentile(const std::vector<double>& sorted, size_t percent) {
  if (sorted.empty()) return 0;
  // For 10 values, 95 gives index 9, while 100 gives 10 and is held to 9.
  return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

}  // namespace eng
