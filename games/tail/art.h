// The tail arena's pictures, drawn in code: for each skin a head with its
// eyes open, closed (the blink) and happy (after a pick-up), a tail piece
// and a home space, plus the look of a free tail. The pictures are made
// once and shared by every world; they never change.
#pragma once

#include <array>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/sprite.h"

namespace tail {

/// Skins there are; the bots draw theirs from all of them.
inline constexpr int skin_count = 15;

/// What a skin is called and the colour it reads by at a glance.
struct SkinLook {
  std::string_view name;
  eng::Color body;
  eng::Color accent;
};

/// The skins in order, skin 1 first.
const std::array<SkinLook, skin_count>& skin_looks();

/// The pictures of one skin. Sizes are world units (the heads, tails and
/// spaces are drawn flat on the arena); in the UI they fill their rect.
struct SkinPictures {
  eng::SpriteRef eye_opened, eye_closed, eye_happy, tail, space;
};

/// Skin `index` (0-based) of the shared set.
const SkinPictures& skin_pictures(int index);
/// A free tail, before anyone takes it.
const eng::SpriteRef& free_tail_picture();

/// Edges of the pictures in world units.
inline constexpr float head_size = 3.6f;
inline constexpr float tail_size = 2.6f;
inline constexpr float space_size = 11;

}  // namespace tail
