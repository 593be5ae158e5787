// PNG bytes made by hand for tests: the chunks, with right checksums, around
// whatever pixel data a test wants, including data no encoder would write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace eng::test {

inline void append_be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

inline void append_chunk(std::string& png, const char* type, std::string_view data) {
  append_be32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + std::string(data);
  png += body;
  append_be32(png, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

/// An 8-bit RGBA picture of `w` x `h` pixels whose pixel data inflates to
/// `inflated` zero bytes: all filter bytes 0 and all pixels clear black.
/// A whole picture takes h * (1 + 4w); more makes a small file that
/// inflates to far more than its header says.
inline std::string png_inflating_to(uint32_t w, uint32_t h, uint64_t inflated) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  append_be32(header, w);
  append_be32(header, h);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
  append_chunk(png, "IHDR", header);

  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  static const std::string zeros(1 << 20, '\0');
  std::string data, out(1 << 16, '\0');
  for (uint64_t left = inflated;;) {
    size_t n = left < zeros.size() ? size_t(left) : zeros.size();
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&z, flush);
      data.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  append_chunk(png, "IDAT", data);
  append_chunk(png, "IEND", "");
  return png;
}

/// A whole picture of clear black pixels.
inline std::string clear_png(uint32_t w, uint32_t h) {
  return png_inflating_to(w, h, uint64_t(h) * (1 + 4 * uint64_t(w)));
}

}  // namespace eng::test
