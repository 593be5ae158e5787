// Sprite and Image: 2D pictures as data. Sprites are drawn procedurally (a
// shape and a colour) or from decoded pixels; the 2D physics builds polygon
// colliders from a sprite's outline, the UI draws sprites in images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

/// Decoded RGBA pixels, 8 bits a channel, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

enum class SpriteShape { rect, rounded_rect, circle, triangle, polygon, image };

struct Sprite {
  std::string name;
  SpriteShape shape = SpriteShape::rect;
  Vec2 size{1, 1};  ///< world units (or UI reference pixels when used in UI)
  Color color{1, 1, 1, 1};
  /// Counter-clockwise outline in units around the pivot (0,0); used for
  /// polygon sprites and by the 2D physics' polygon colliders.
  std::vector<Vec2> outline;
  std::shared_ptr<const Image> image;  ///< pixels for SpriteShape::image
};

using SpriteRef = std::shared_ptr<const Sprite>;

}  // namespace eng
