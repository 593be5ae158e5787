// The host's answers arrive as one text each: a truth, a 32-bit integer or
// a float. Each reader takes exactly its form or nothing, and what it takes
// reads back the same from the text the program itself would write.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "games/hub/text_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto t = hub::parse_truth(text)) FUZZ_CHECK(size == 4 + !*t);
  if (auto i = hub::parse_int32(text)) FUZZ_CHECK(hub::parse_int32(std::to_string(*i)) == *i);
  if (auto f = hub::parse_float(text)) {
    auto back = hub::parse_float(hub::to_text(*f));
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(std::isnan(*f) ? std::isnan(*back) : std::memcmp(&*f, &*back, sizeof(float)) == 0);
  }
  return 0;
}
