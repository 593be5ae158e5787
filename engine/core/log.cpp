/*
 * Keeps a bounded history of log lines and passes each accepted line on to a replaceable sink,
 * stderr by default.
 */
#include "engine/core/log.h"

namespace eng {

const char* to_string(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::warn:
      return "warn";
    case LogLevel::error:
      return "error";
  }
  return "?";
}

Log::Log() {
  sink_ = [](LogLevel level, std::string_view text) {
    // The explicit length is needed because a string_view need not end in a null.
    std::fprintf(stderr, "[%s] %.*s\n", to_string(level), static_cast<int>(text.size()),
                 text.data());
  };
}

void Log::write(LogLevel level, std::string_view text) {
  if (level == LogLevel::debug && !debug_) return;
  // At 2000 lines the oldest 1000 go at once, so the remaining lines are not shifted on every
  // write.
  if (lines_.size() >= keep) lines_.erase(lines_.begin(), lines_.begin() + keep / 2);
  lines_.push_back({level, std::string(text)});
  if (sink_) sink_(level, text);
}

bool Log::contains(std::string_view fragment, LogLevel level) const {
  for (const auto& line : lines_)
    if (line.level >= level && line.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace eng
