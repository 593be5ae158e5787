// Log: levelled lines for developers, never shown to the player.
//
// Each World owns one Log; modules that live outside a world (a store opened
// by a tool, say) take a Log& at construction. Debug lines are dropped unless
// asked for. Tests read back what was logged with lines().
#pragma once

#include <fmt/format.h>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { debug, info, warn, error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  /// Where lines go besides the kept history; default: stderr.
  using Sink = std::function<void(LogLevel, std::string_view)>;

  Log();

  void set_debug(bool shown) { debug_ = shown; }
  bool debug_shown() const { return debug_; }
  /// Lines are still kept for lines() when the sink is silenced.
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  void silence() { sink_ = nullptr; }

  void write(LogLevel level, std::string_view text);

  template <class... A>
  void debug(fmt::format_string<A...> f, A&&... a) {
    if (debug_) write(LogLevel::debug, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void info(fmt::format_string<A...> f, A&&... a) {
    write(LogLevel::info, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void warn(fmt::format_string<A...> f, A&&... a) {
    write(LogLevel::warn, fmt::format(f, std::forward<A>(a)...));
  }
  template <class... A>
  void error(fmt::format_string<A...> f, A&&... a) {
    write(LogLevel::error, fmt::format(f, std::forward<A>(a)...));
  }

  /// The last lines written (at most `keep` of them), oldest first.
  const std::vector<LogLine>& lines() const { return lines_; }
  /// True when a kept line at `level` or above contains `fragment`.
  bool contains(std::string_view fragment, LogLevel level = LogLevel::debug) const;
  void clear() { lines_.clear(); }

 private:
  static constexpr size_t keep = 2000;
  bool debug_ = false;
  Sink sink_;
  std::vector<LogLine> lines_;
};

const char* to_string(LogLevel level);

}  // namespace eng
