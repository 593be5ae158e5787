// settings.json is the player's file: any text is read or reported, and
// every value read back by any getter, without a crash or an escape.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/log.h"
#include "engine/host/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static eng::Log& log = []() -> eng::Log& {
    static eng::Log l;
    l.silence();
    return l;
  }();
  log.clear();
  std::string_view json(reinterpret_cast<const char*>(data), size);
  eng::Settings s = eng::Settings::parse(json, "fuzz", log);
  for (const auto& [key, value] : s.values()) {
    (void)s.get_int(key, 1);
    (void)s.get_number(key, 1.0);
    (void)s.get_bool(key, true);
    (void)s.get_text(key, "d");
  }
  return 0;
}
