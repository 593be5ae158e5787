#include "engine/host/settings.h"

#include <charconv>
#include <cmath>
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

// Reads the flat object of settings as it streams past: keys with a number,
// a text or a truth are kept as text; anything else at the top is refused.
// Streaming (rather than building a document) keeps the position of every
// failure, a number beyond range included, for the message.
struct FlatReader : nlohmann::json_sax<nlohmann::json> {
  std::map<std::string, std::string> values;
  std::string origin;
  Log& log;
  int depth = 0;
  std::string current;  // the key whose value comes next
  // Filled on failure.
  size_t error_byte = 0;
  std::string error;

  FlatReader(std::string_view origin, Log& log) : origin(origin), log(log) {}

  bool top() {
    if (depth == 0) {
      error = "expected an object of keys and values";
      return false;
    }
    return true;
  }
  bool value(std::string text) {
    if (!top()) return false;
    if (depth == 1) values[current] = std::move(text);
    return true;
  }
  bool nested() {
    if (depth == 1)
      log.warn("settings {}: \"{}\" must be a number, text or true/false; ignored", origin,
               current);
    return true;
  }

  bool null() override {
    if (!top()) return false;
    return nested();
  }
  bool boolean(bool v) override { return value(v ? "true" : "false"); }
  bool number_integer(number_integer_t v) override { return value(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& raw) override { return value(raw); }
  bool string(string_t& v) override { return value(std::move(v)); }
  bool binary(binary_t&) override { return nested(); }
  bool start_object(size_t) override {
    if (depth == 1) nested();
    ++depth;
    return true;
  }
  bool key(string_t& k) override {
    if (depth == 1) current = std::move(k);
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(size_t) override {
    if (!top()) return false;
    nested();
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(size_t position, const std::string& token,
                   const nlohmann::json::exception& e) override {
    error_byte = position > 0 ? position - 1 : 0;
    if (e.id == 406)  // a number the reader cannot hold
      error = "the number " + token + " is out of range";
    else
      error = std::string("not valid JSON (") + e.what() + ")";
    return false;
  }
};

}  // namespace

Settings Settings::load(const std::filesystem::path& file, Log& log) {
  Settings s;
  s.log_ = &log;
  std::ifstream in(file, std::ios::binary);
  if (!in) return s;
  // Settings are a few lines; a file far larger is not ours to read whole.
  // Room for one byte more than it holds, or than the bound when it holds
  // more (or its size is unknown), so that a file past the bound shows.
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  const size_t room = ec || size > max_file_bytes ? max_file_bytes : static_cast<size_t>(size);
  std::string text(room + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > max_file_bytes) {
    log.error("settings {}: the file is larger than 1 MB ({} bytes); using the defaults",
              file.string(), ec ? text.size() : size);
    return s;
  }
  return parse(text, file.string(), log);
}

Settings Settings::parse(std::string_view json, std::string_view origin, Log& log) {
  Settings s;
  s.log_ = &log;
  FlatReader reader(origin, log);
  // Whatever stops the reader leaves its reason there.
  try {
    nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
  } catch (const std::exception& e) {
    // The reader reports through parse_error; this is only for what it cannot.
    reader.error = std::string("cannot be read (") + e.what() + ")";
  }
  if (!reader.error.empty()) {
    log.error("settings {}: line {}: {}; using the defaults", origin,
              line_of(json, reader.error_byte), reader.error);
    return s;
  }
  s.values_ = std::move(reader.values);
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
  // Infinities and NaN (also a number too large, which reads as infinite)
  // would make every duration built from them endless.
  if (end == it->second.c_str() || *end != '\0' || !std::isfinite(v)) {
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
