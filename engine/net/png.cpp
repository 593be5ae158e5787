#include "engine/net/png.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstring>

// Our own private copy of the decoder, PNG only: static, so it can never
// clash with another copy linked into the same program.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace eng {

namespace {

constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t crc32(const unsigned char* p, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Walks the chunks after the signature: each must fit in the bytes and carry
// a matching checksum, and the last must be IEND. The decoder skips
// checksums and may accept a file cut after its pixel data, so a damaged or
// cut download would otherwise pass as a picture.
std::string check_chunks(const unsigned char* data, size_t size) {
  size_t at = sizeof signature;
  while (at + 12 <= size) {
    uint32_t length = be32(data + at);
    if (length > size - at - 12) return "truncated PNG (a chunk runs past the end)";
    const unsigned char* type = data + at + 4;
    if (crc32(type, length + 4) != be32(type + 4 + length))
      return "corrupt PNG (checksum mismatch)";
    at += 12 + length;
    if (std::memcmp(type, "IEND", 4) == 0) return {};
  }
  return "truncated PNG (no end chunk)";
}

}  // namespace

PngDecode decode_png(std::string_view bytes, const PngLimits& limits) {
  PngDecode result;
  auto fail = [&](std::string why) {
    result.error = std::move(why);
    return std::move(result);
  };
  if (bytes.size() > limits.max_bytes)
    return fail(fmt::format("{} bytes is over the {}-byte cap", bytes.size(), limits.max_bytes));
  if (bytes.size() < sizeof signature ||
      std::memcmp(bytes.data(), signature, sizeof signature) != 0)
    return fail("not a PNG (no signature)");
  if (std::string why =
          check_chunks(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      !why.empty())
    return fail(std::move(why));
  auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &channels))
    return fail(fmt::format("unreadable PNG header ({})", stbi_failure_reason()));
  if (w <= 0 || h <= 0 || w > limits.max_width || h > limits.max_height)
    return fail(fmt::format("{}x{} pixels is over the {}x{} cap", w, h, limits.max_width,
                            limits.max_height));
  stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &channels, 4);
  if (!pixels) return fail(fmt::format("corrupt or truncated PNG ({})", stbi_failure_reason()));
  result.ok = true;
  result.image.width = w;
  result.image.height = h;
  result.image.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return result;
}

SpriteRef make_image_sprite(Image image, std::string name, Vec2 size) {
  auto s = std::make_shared<Sprite>();
  s->name = std::move(name);
  s->shape = SpriteShape::image;
  s->size = size.x > 0 && size.y > 0
                ? size
                : Vec2(static_cast<float>(image.width), static_cast<float>(image.height));
  s->image = std::make_shared<const Image>(std::move(image));
  return s;
}

}  // namespace eng
