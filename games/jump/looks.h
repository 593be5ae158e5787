// What the jump duel looks like: the nine characters, the three stage sets,
// and the pictures the menus show of them. Fighters are drawn from plain
// procedural sprites (the lower leg's outline is also its collider); the
// menus' portraits and stage pictures are painted once per world into small
// images, so the menus show a real picture of what will be played.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/sprite.h"

namespace jump {

/// One character's colours.
struct CharacterLook {
  eng::Color shirt;
  eng::Color shorts;
  eng::Color boots;
  eng::Color band;  ///< headband
};
inline constexpr int character_count = 9;
const std::array<CharacterLook, character_count>& character_looks();

/// A stage set's colours, as its stages and its picture show them.
struct StageLook {
  const char* title;  ///< shown under the stage picture
  eng::Color sky_top, sky_bottom;
  eng::Color sun;
  eng::Color hills;
  eng::Color ground, ground_stripe, ground_top;
};
/// The sets in the order of "CurrentScene": 1 the meadow ("S2-…"), 2 the
/// snowfield ("S3-…"), 3 the dunes at dusk ("S1-…").
inline constexpr int stage_set_count = 3;
const std::array<StageLook, stage_set_count>& stage_looks();

/// Every character's skin and eyes.
inline constexpr eng::Color skin{0.98f, 0.82f, 0.66f, 1};
inline constexpr eng::Color eye{0.12f, 0.1f, 0.12f, 1};

/// A new sprite of a plain shape; still open to more (a polygon's outline).
std::shared_ptr<eng::Sprite> shape_sprite(const char* name, eng::SpriteShape shape, eng::Vec2 size,
                                          eng::Color color);

/// Fighter part sizes in metres; the sprites and colliders share them.
namespace body {
inline constexpr eng::Vec2 torso{1.0f, 1.3f};
inline constexpr float head_radius = 0.42f;
inline constexpr eng::Vec2 thigh{0.42f, 0.75f};
inline constexpr float shin_height = 0.8f;
inline constexpr float shin_top = 0.36f;   ///< width at the knee
inline constexpr float boot_width = 0.8f;  ///< width at the sole
}  // namespace body

/// The fighter sprites of every character, index = character − 1.
struct FighterSprites {
  std::vector<eng::SpriteRef> UpBody, UpLeg, DownLeg;
  std::vector<eng::SpriteRef> HeadBand;
};
FighterSprites fighter_sprites();

/// The menus' pictures, painted once for the whole program.
struct MenuPictures {
  std::vector<eng::SpriteRef> portraits;  ///< index = character − 1
  std::vector<eng::SpriteRef> stages;     ///< index = "CurrentScene" − 1
};
const MenuPictures& menu_pictures();

/// A star outline (five points) inside the unit square, for score stars.
eng::SpriteRef star_sprite(eng::Color color);

}  // namespace jump
