// The podium "Paudium": when it starts, `PaudiamInstantiation` puts the model
// of each finisher's avatar on its place (the player first, at the model's
// own placement; the last and second-to-last opponents to fall second and
// third, turned to face the camera); the three labels show their names.
#pragma once

#include <functional>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {
class Node;
class World;
}  // namespace eng

namespace throw_arena {

/// Makes a podium model at its own placement and returns its root.
using ModelTemplate = std::function<eng::Node&(eng::World&)>;

class PaudiamInstantiation final : public eng::Component {
 public:
  static constexpr eng::Vec3 second_place{-5.18f, -5.87f, -2.3f};
  static constexpr eng::Vec3 third_place{6.32f, -8.55f, -2.3f};

  /// The six models, by the avatar name of each character.
  ModelTemplate Chr_v001Avatar, Chr_v002Avatar, Chr_v003Avatar, Chr_v004Avatar, Chr_v005Avatar,
      Chr_v006Avatar;

  /// The model named `avatar` ("Chr_v003Avatar" picks Chr_v003Avatar), or
  /// null when the text names none of the six.
  const ModelTemplate* model_for(std::string_view avatar) const;

  void on_start() override;
};

/// "1. " and the stored "PDName" ("外星狗" when absent), every frame.
class NameOfNumberOneWinner final : public eng::Component {
 public:
  void on_frame(float dt) override;
};
/// "2. " and the stored "secondplace".
class NameOfNumberTwoWinner final : public eng::Component {
 public:
  void on_frame(float dt) override;
};
/// "3. " and the stored "thirdplace".
class NameOfNumberThreeWinner final : public eng::Component {
 public:
  void on_frame(float dt) override;
};

}  // namespace throw_arena
