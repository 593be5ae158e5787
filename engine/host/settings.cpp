#include "engine/host/settings.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"

namespace eng {

namespace {
int line_of(std::string_view text, size_t byte) {
  int line = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}
}  // namespace

Settings Settings::load(const std::filesystem::path& file, Log& log) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Settings s;
    s.log_ = &log;
    return s;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  return parse(buf.str(), file.string(), log);
}

Settings Settings::parse(std::string_view json, std::string_view origin, Log& log) {
  Settings s;
  s.log_ = &log;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::parse_error& e) {
    log.error("settings {}: line {}: not valid JSON ({}); using the defaults", origin,
              line_of(json, e.byte > 0 ? e.byte - 1 : 0), e.what());
    return s;
  }
  if (!doc.is_object()) {
    log.error("settings {}: line 1: expected an object of keys and values; using the defaults",
              origin);
    return s;
  }
  for (auto& [key, value] : doc.items()) {
    if (value.is_string())
      s.values_[key] = value.get<std::string>();
    else if (value.is_number() || value.is_boolean())
      s.values_[key] = value.dump();
    else
      log.warn("settings {}: \"{}\" must be a number, text or true/false; ignored", origin, key);
  }
  return s;
}

int Settings::get_int(std::string_view key, int fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return fallback;
  int v = 0;
  auto [end, err] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
  if (err != std::errc() || end != it->second.data() + it->second.size()) {
    if (log_)
      log_->warn("setting \"{}\" = \"{}\" is not a whole number; using {}", key, it->second,
                 fallback);
    return fallback;
  }
  return v;
}

double Settings::get_number(std::string_view key, double fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return fallback;
  char* end = nullptr;
  double v = std::strtod(it->second.c_str(), &end);
  if (end == it->second.c_str() || *end != '\0') {
    if (log_)
      log_->warn("setting \"{}\" = \"{}\" is not a number; using {}", key, it->second, fallback);
    return fallback;
  }
  return v;
}

bool Settings::get_bool(std::string_view key, bool fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return fallback;
  const std::string& v = it->second;
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  if (log_) log_->warn("setting \"{}\" = \"{}\" is not true or false; using {}", key, v, fallback);
  return fallback;
}

std::string Settings::get_text(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(std::string(key));
  return it == values_.end() ? std::string(fallback) : it->second;
}

}  // namespace eng
