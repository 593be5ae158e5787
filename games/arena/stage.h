// What arena stages share: a square floor of two-coloured tiles inside four
// walls, and the starting spots that spread any number of contestants
// evenly round a ring.
#pragma once

#include <string>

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

/// Spot `i` (from 0) of `count` on a sunflower spiral between the radii
/// `inner` and `outer` round the origin, as (x, z).
eng::Vec2 sunflower_spot(int i, int count, float inner, float outer);

}  // namespace arena
