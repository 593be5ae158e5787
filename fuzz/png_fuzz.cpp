// Pictures of the feed are downloaded bytes: they decode to whole RGBA
// pictures within the caps or are refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/net/png.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  eng::PngDecode d =
      eng::decode_png(bytes, {.max_bytes = 1 << 20, .max_width = 256, .max_height = 256});
  FUZZ_CHECK(d.ok == d.error.empty());
  if (d.ok) {
    FUZZ_CHECK(d.image.width > 0 && d.image.width <= 256);
    FUZZ_CHECK(d.image.height > 0 && d.image.height <= 256);
    FUZZ_CHECK(d.image.rgba.size() == size_t(d.image.width) * d.image.height * 4);
  } else {
    FUZZ_CHECK(d.image.rgba.empty());
  }
  return 0;
}
