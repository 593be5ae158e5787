// Pictures of the feed are downloaded bytes: they decode to whole RGBA
// pictures within the caps or are refused with a reason. Each input is
// tried as it is and with every chunk's checksum put right, so mutations
// reach the decoder and its inflate check instead of stopping at the
// checksum test.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/net/png.h"
#include "fuzz/check.h"

namespace {

void decode(std::string_view bytes) {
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
}

uint32_t be32(const std::string& s, size_t at) {
  auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(s[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::string with_checksums_right(std::string png) {
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = be32(png, at);
    if (length > png.size() - at - 12) break;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  decode(bytes);
  decode(with_checksums_right(std::move(bytes)));
  return 0;
}
