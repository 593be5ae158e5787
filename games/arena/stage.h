// What arena stages share: a square floor of two-coloured tiles inside four
// walls, the starting spots that spread any number of contestants evenly
// round a ring, the upright body every contestant stands on, and the
// layers an arena's pieces meet by while it lives.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {
class Node;
class World;
}  // namespace eng

namespace arena {

struct WalledFloor {
  std::string name = "Floor";
  float size = 100;  ///< edge of the square, metres
  int tiles = 10;    ///< per edge
  float top = 0;     ///< height of the floor's top
  eng::Color tile_a{0.4f, 0.6f, 0.4f, 1}, tile_b{0.35f, 0.55f, 0.35f, 1};
  float wall_height = 2, wall_thickness = 1;
  eng::Color wall_color{0.9f, 0.9f, 0.9f, 1};
  int layer = 0;  ///< of the floor and the walls
  float friction = 0.6f;
  /// Tiles and walls named with their number ("Tile12", "Wall3"), so each
  /// name is its own; otherwise all are "Tile" and "Wall".
  bool numbered = false;
};

/// The floor (a root tagged "Arena" with a box collider 1 m thick under
/// `top`) with its tiles as children, then the four walls as roots tagged
/// "Arena" with their colliders; returns the floor.
eng::Node& walled_floor(eng::World& w, const WalledFloor& def);

/// A contestant's root named `name`, tagged `tag`, standing at `at`: an
/// upright capsule of `radius` and `height` from its feet, without friction,
/// on a dynamic body that never tips over when `driven` (the player, moved
/// by velocity) or else on a kinematic one (a bot, moved by its agent).
eng::Node& upright_contestant(eng::World& w, std::string name, std::string tag, eng::Vec3 at,
                              bool driven, float radius, float height);

/// The turn between neighbouring spots of a sunflower spiral, radians.
inline constexpr float golden_angle = 2.39996323f;

/// Spot `i` (from 0) of `count` on a sunflower spiral between the radii
/// `inner` and `outer` round the origin, as (x, z).
eng::Vec2 sunflower_spot(int i, int count, float inner, float outer);

/// Which layers meet, for as long as its node lives; then every pair it
/// touched meets again, as the other games expect (the world's physics is
/// shared with them). `alone` layers meet nothing but their `meeting` pairs.
class ArenaLayers final : public eng::Component {
 public:
  using Pair = std::pair<int, int>;
  struct Def {
    std::vector<int> alone;
    std::vector<Pair> apart;
    std::vector<Pair> meeting;
  };
  explicit ArenaLayers(Def d) : def_(std::move(d)) {}
  void on_create() override { apply(false); }
  void on_destroy() override { apply(true); }

 private:
  void apply(bool restore);
  Def def_;
};

}  // namespace arena
