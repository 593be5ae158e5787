/*
 * Decodes PNG bytes from two independent makers, the stb writer and the hand-built fixtures, and
 * compares the result with the known pixels. One path goes from gradient through encode and
 * decode_png into a sprite; the others feed decode_png altered, cut or oversized bytes. A refusal
 * is judged by three things together: the ok flag, a piece of the error text, and an empty pixel
 * buffer.
 */
#include "engine/net/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/net/png_fixture.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace eng {
namespace {

// The callback appends, so the result is whole however many pieces the writer hands over. The last
// argument is the row stride: four bytes a pixel with no padding, as Image stores them.
std::string encode(const Image& image) {
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size);
      },
      &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
  return out;
}

// Gives neighbouring pixels different values in several channels, so swapped rows, columns or
// channels would show. In a 5x3 picture the last pixel (4, 2) is 160, 180, 8, 251. Larger pictures
// wrap modulo 256, which does no harm here.
Image gradient(int w, int h) {
  Image img{.width = w, .height = h, .rgba = std::vector<uint8_t>(size_t(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 40);
      p[1] = uint8_t(y * 90);
      p[2] = uint8_t(x * y);
      p[3] = uint8_t(255 - x);
    }
  return img;
}

TEST(Png, APictureDecodesToItsPixelsAndBecomesASprite) {
  Image original = gradient(5, 3);
  PngDecode d = decode_png(encode(original));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.image.width, 5);
  EXPECT_EQ(d.image.height, 3);
  EXPECT_EQ(d.image.rgba, original.rgba);

  // The picture is moved into the sprite, so the checks below compare with `original`, not with
  // `d.image`.
  SpriteRef s = make_image_sprite(std::move(d.image), "icon");
  EXPECT_EQ(s->shape, SpriteShape::image);
  EXPECT_EQ(s->size, Vec2(5, 3));
  ASSERT_TRUE(s->image);
  EXPECT_EQ(s->image->rgba, original.rgba);
  // An explicit size replaces the pixel size: two by two pixels, yet one by one in the scene.
  EXPECT_EQ(make_image_sprite(gradient(2, 2), "b", {1, 1})->size, Vec2(1, 1));
}

// A PNG holding only a header that claims `w` x `h`, with valid checksums.
std::string header_only(uint32_t w, uint32_t h) {
  std::string png = encode(gradient(1, 1));
  // IHDR data starts after the signature (8), length (4) and type (4).
  auto put = [&](size_t at, uint32_t v) {
    // PNG numbers are big-endian: 4000 is 0x0FA0 and is written as 00 00 0F A0.
    for (int i = 0; i < 4; ++i) png[at + i] = char(v >> (24 - 8 * i));
  };
  put(16, w);
  put(20, h);
  // CRC-32 of the chunk's type and data, so only the size is wrong.
  put(29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 4 + 13)));
  return png;
}

TEST(Png, AWholePictureMadeByHandDecodesAlsoWithEmptyDataChunks) {
  std::string with_empty = test::clear_png(16, 16);
  std::string empty;
  test::append_chunk(empty, "IDAT", "");
  // The header chunk takes 4 + 4 + 13 + 4 = 25 bytes, so the empty chunk lands at offset 33, ahead
  // of the real pixel data.
  with_empty.insert(8 + 25, empty);  // after the signature and the header chunk
  for (const std::string& png : {test::clear_png(16, 16), with_empty}) {
    PngDecode d = decode_png(png);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.image.rgba, std::vector<uint8_t>(16 * 16 * 4, 0));
  }
}

TEST(Png, WhatIsNotAWholePictureWithinTheLimitsIsRefused) {
  std::string good = encode(gradient(8, 8));
  std::string flipped = good;
  // Flips a single bit halfway through and leaves the length alone, so the decoder cannot refuse
  // it for being short.
  flipped[good.size() / 2] ^= 0x20;
  // The end chunk has no data and takes 12 bytes, so cutting 12 leaves the pixel data whole. A
  // 16x16 picture inflates to 16 rows of 1 filter byte and 64 pixel bytes, 1040 in all; 1000 is
  // therefore too short.
  struct Case {
    std::string name, bytes, reason;
    PngLimits limits = {};
  } cases[] = {
      {"empty", "", "not a PNG"},
      {"an HTML page", "<html>404</html>", "not a PNG"},
      {"a GIF", "GIF89a\x01\x00\x01\x00", "not a PNG"},
      {"signature only", good.substr(0, 8), "truncated"},
      {"cut in the pixel data", good.substr(0, good.size() / 2), "truncated"},
      {"cut before the end chunk", good.substr(0, good.size() - 12), "truncated"},
      {"last byte missing", good.substr(0, good.size() - 1), "truncated"},
      {"a byte changed", flipped, "corrupt"},
      {"wider than allowed", encode(gradient(1025, 1)), "cap"},
      {"a header claiming 4000x4000", header_only(4000, 4000), "cap"},
      {"over the byte cap", good, "cap", {.max_bytes = good.size() - 1}},
      // 40 KB whose pixel data inflates to 40 MB though 16x16 pixels need 1 KB.
      {"pixel data inflating far past its header", test::png_inflating_to(16, 16, 40 << 20),
       "inflates past the 1040 bytes"},
      {"pixel data short of its header", test::png_inflating_to(16, 16, 1000), "corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PngDecode d = decode_png(c.bytes, c.limits);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find(c.reason), std::string::npos) << d.error;
    EXPECT_TRUE(d.image.rgba.empty());
  }
}

}  // namespace
}  // namespace eng
