// PNG decoding of downloaded pictures into core Images and Sprites.
//
// The bytes are untrusted: they must start with the PNG signature, stay
// under a size cap, and declare at most the allowed width and height, which
// is checked from the header before any pixel memory is taken. Truncated or
// corrupt data is an error, never a partial picture. Nothing here throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/sprite.h"

namespace eng {

struct PngLimits {
  size_t max_bytes = 1024 * 1024;
  int max_width = 1024;
  int max_height = 1024;
};

struct PngDecode {
  bool ok = false;
  Image image;        ///< RGBA, rows from the top
  std::string error;  ///< why the bytes were refused; empty when ok
};

/// Decodes PNG bytes (a download's body) into RGBA pixels.
PngDecode decode_png(std::string_view bytes, const PngLimits& limits = {});

/// A sprite that draws `image`, sized in pixels unless `size` is given
/// (world units, or UI reference pixels in UI).
SpriteRef make_image_sprite(Image image, std::string name, Vec2 size = {0, 0});

}  // namespace eng
