// The throw arena's six characters as models: a body of procedural shapes
// (legs, torso, head with a face and the character's own headgear, arms and
// a coloured belt) posed by an Animator whose states follow the integer
// parameter "CurrentStat", and the name of the character's avatar
// ("Chr_v001Avatar" .. "Chr_v006Avatar") beside it.
//
// A model stands on its node's origin, about two metres tall, facing +z.
// The same model serves the stages, the menu's previews and the podium.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {
class Node;
}

namespace throw_arena {

/// The playable characters, numbered 1 .. character_count.
inline constexpr int character_count = 6;

/// Values of "CurrentStat", the state a model shows.
enum CurrentStat : int {
  standing = 1,
  walking_1 = 2,  ///< walking in style 1; styles 2 and 3 follow
  walking_2 = 3,
  walking_3 = 4,
  grabbing = 5,
  walking_with_load = 6,
  throwing = 7,
  being_lifted = 8,
  held_overhead = 9,
  cheering = 10,  ///< the podium's own pose
};

/// The height of a model's head top above its feet, metres (unscaled).
inline constexpr float model_height = 2.05f;

/// How a character looks and what the menu calls it.
struct CharacterLook {
  const char* name;  ///< shown in the menu
  eng::Color body, head, accent;
};
/// Look of character n (1 .. character_count); other values read as 1.
const CharacterLook& look_of(int n);

/// The avatar name of character n: "Chr_v00" + n + "Avatar".
std::string avatar_name(int n);
/// The character an avatar name belongs to, 0 when it names none.
int character_of_avatar(std::string_view avatar);

/// The avatar of the model on this node, as the games read it.
class Avatar final : public eng::Component {
 public:
  explicit Avatar(std::string avatar) : name(std::move(avatar)) {}
  std::string name;
};

/// Builds the model of character `n` as the child "Chr_v001" of `parent`:
/// its parts, its Animator (entering `standing`) and its Avatar. `belt`
/// colours the band round its waist, so contestants of one look differ.
eng::Node& make_model(eng::Node& parent, int n, eng::Color belt);

}  // namespace throw_arena
