// Settings: the desktop program's own configuration, a flat JSON object in
// $XDG_CONFIG_HOME/arcade7/settings.json (or the --data-dir), overridden by
// command-line flags. Values are numbers, strings or booleans under keys such
// as "host.ui_type" or "feed.base_url".
//
// A malformed file (a number beyond range included) is reported with its
// line and the defaults are used, as they are for a file over 1 MB; a value
// of the wrong kind, or a number that is not finite, is reported and its
// default used. Never fatal.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace eng {

class Log;

class Settings {
 public:
  /// Larger files are refused unread.
  static constexpr size_t max_file_bytes = 1 << 20;

  /// Reads `file`; a missing file is no error (all defaults).
  static Settings load(const std::filesystem::path& file, Log& log);
  /// Parses JSON text; `origin` names it in messages.
  static Settings parse(std::string_view json, std::string_view origin, Log& log);

  int get_int(std::string_view key, int fallback) const;
  double get_number(std::string_view key, double fallback) const;
  bool get_bool(std::string_view key, bool fallback) const;
  std::string get_text(std::string_view key, std::string_view fallback) const;
  bool has(std::string_view key) const { return values_.count(std::string(key)) > 0; }

  /// Sets a value from text (a flag), replacing what the file said.
  void set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  // Every value kept as its JSON text form ("3", "true", "\"abc\"" unquoted).
  std::map<std::string, std::string> values_;
  Log* log_ = nullptr;
};

}  // namespace eng
