#include "engine/net/png.h"

#include <fmt/format.h>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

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

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// What the chunks say: the header's fields and the compressed pixel data.
struct Layout {
  uint32_t width = 0, height = 0;
  int depth = 0, color = 0, interlace = 0;
  std::vector<std::string_view> data;  // the IDAT chunks' contents, in order
  std::vector<size_t> empty_data;      // where IDAT chunks without content start
};

// Walks the chunks after the signature: each must fit in the bytes and carry
// a matching checksum, and the last must be IEND. The decoder skips
// checksums and may accept a file cut after its pixel data, so a damaged or
// cut download would otherwise pass as a picture.
std::string check_chunks(const unsigned char* data, size_t size, Layout& layout) {
  size_t at = sizeof signature;
  while (at + 12 <= size) {
    uint32_t length = be32(data + at);
    if (length > size - at - 12) return "truncated PNG (a chunk runs past the end)";
    const unsigned char* type = data + at + 4;
    const unsigned char* body = type + 4;
    if (::crc32(0, type, length + 4) != be32(body + length))
      return "corrupt PNG (checksum mismatch)";
    at += 12 + length;
    if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
      layout.width = be32(body);
      layout.height = be32(body + 4);
      layout.depth = body[8];
      layout.color = body[9];
      layout.interlace = body[12];
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      layout.data.emplace_back(reinterpret_cast<const char*>(body), length);
      if (length == 0) layout.empty_data.push_back(at - 12);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      return {};
    }
  }
  return "truncated PNG (no end chunk)";
}

// The bytes the pixel data inflates to in a whole picture: every row of the
// picture (or of each of the seven interlace passes) is one filter byte and
// its pixels packed at the header's bits per pixel. Nullopt for a header no
// decoder accepts.
std::optional<uint64_t> inflated_size(const Layout& l) {
  int channels = 0;
  switch (l.color) {
    case 0:  // grey
    case 3:  // palette
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return std::nullopt;
  }
  if (l.depth != 1 && l.depth != 2 && l.depth != 4 && l.depth != 8 && l.depth != 16)
    return std::nullopt;
  if (l.interlace > 1) return std::nullopt;
  const uint64_t bits = uint64_t(channels) * l.depth;
  auto rows = [&](uint64_t w, uint64_t h) { return w && h ? h * (1 + (w * bits + 7) / 8) : 0; };
  if (l.interlace == 0) return rows(l.width, l.height);
  // Adam7: where each pass starts and how far apart its pixels are.
  static constexpr int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto& p : pass) {
    uint64_t w = l.width > uint32_t(p[0]) ? (l.width - p[0] + p[2] - 1) / p[2] : 0;
    uint64_t h = l.height > uint32_t(p[1]) ? (l.height - p[1] + p[3] - 1) / p[3] : 0;
    total += rows(w, h);
  }
  return total;
}

// Inflates the pixel data into a small scratch buffer, counting, and stops
// as soon as it passes `limit`: the decoder itself would keep growing its
// buffer for as long as the stream goes on, so 1 MB of data could cost it a
// gigabyte before the header's size is ever compared.
std::string check_inflated(const Layout& layout, uint64_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "out of memory";
  std::array<unsigned char, 64 * 1024> scratch;
  uint64_t total = 0;
  int rc = Z_OK;
  for (size_t i = 0; i < layout.data.size() && rc == Z_OK; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(layout.data[i].data()));
    z.avail_in = static_cast<uInt>(layout.data[i].size());
    do {
      z.next_out = scratch.data();
      z.avail_out = scratch.size();
      rc = inflate(&z, Z_NO_FLUSH);
      total += scratch.size() - z.avail_out;
    } while (rc == Z_OK && total <= limit && (z.avail_in > 0 || z.avail_out == 0));
    if (total > limit) break;
    if (rc == Z_BUF_ERROR) rc = Z_OK;  // this chunk is used up; the stream goes on in the next
  }
  inflateEnd(&z);
  if (total > limit)
    return fmt::format("pixel data inflates past the {} bytes its header allows", limit);
  if (rc != Z_STREAM_END) return "corrupt PNG (pixel data does not inflate)";
  return {};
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
  Layout layout;
  if (std::string why =
          check_chunks(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), layout);
      !why.empty())
    return fail(std::move(why));
  // The decoder copies an empty IDAT through a null buffer, which is
  // undefined behaviour; such chunks hold nothing, so they are left out.
  std::string without_empty;
  if (!layout.empty_data.empty()) {
    without_empty = bytes;
    for (auto it = layout.empty_data.rbegin(); it != layout.empty_data.rend(); ++it)
      without_empty.erase(*it, 12);
    bytes = without_empty;
  }
  auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &channels))
    return fail(fmt::format("unreadable PNG header ({})", stbi_failure_reason()));
  if (w <= 0 || h <= 0 || w > limits.max_width || h > limits.max_height)
    return fail(fmt::format("{}x{} pixels is over the {}x{} cap", w, h, limits.max_width,
                            limits.max_height));
  std::optional<uint64_t> inflated = inflated_size(layout);
  if (!inflated || layout.width != uint32_t(w) || layout.height != uint32_t(h))
    return fail("unreadable PNG header");
  if (std::string why = check_inflated(layout, *inflated); !why.empty())
    return fail(std::move(why));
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
