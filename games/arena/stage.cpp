/*
 * Builds the physical parts of an arena in a given world and sets which collision layers meet in
 * it. The floor and contestant builders create nodes, attach colliders and views or a body, and
 * hand back the root for the caller to extend. The layer rules follow a component's life: applied
 * when it is created, lifted when it is destroyed. The spiral function only computes, leaving it
 * to the caller to place anything.
 */
#include "games/arena/stage.h"

#include <array>
#include <cmath>
#include <utility>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"

namespace arena {

eng::Node& walled_floor(eng::World& w, const WalledFloor& d) {
  auto name = [&d](const char* base, int n) {
    return d.numbered ? base + std::to_string(n) : std::string(base);
  };
  eng::Node& floor = w.create(d.name);
  floor.set_tag("Arena");
  floor.set_layer(d.layer);
  // The collider is 1 thick, so its centre lies half a metre under the top.
  floor.set_position({0, d.top - 0.5f, 0});
  floor.add<eng::Collider>(eng::Collider::Def{
      .shape = eng::Collider::Shape::box, .size = {d.size, 1, d.size}, .friction = d.friction});
  const float tile = d.size / float(d.tiles);
  for (int i = 0; i < d.tiles; ++i)
    for (int j = 0; j < d.tiles; ++j) {
      eng::Node& t = w.create(name("Tile", i * d.tiles + j), &floor);
      // Tiles are placed by their centres relative to the floor: with size 100 and 10 tiles, index
      // 0 gives 0.5 x 10 - 50 = -45 and index 9 gives 45.
      t.set_local_position(
          {(float(i) + 0.5f) * tile - d.size / 2, 0, (float(j) + 0.5f) * tile - d.size / 2});
      t.add<eng::ShapeView>(eng::ShapeView::Def{.shape = eng::Shape::box,
                                                .size = {tile, 1, tile},
                                                .color = (i + j) % 2 ? d.tile_a : d.tile_b});
    }
  // Half the thickness is added so that a wall's inner face meets the floor's edge: 50 + 0.5 =
  // 50.5 by default. The length of 102 lets the walls overlap at the corners and leave no gap.
  const float half = d.size / 2 + d.wall_thickness / 2;
  const float length = d.size + 2 * d.wall_thickness;
  const float y = d.top + d.wall_height / 2;
  const std::array<std::pair<eng::Vec3, eng::Vec3>, 4> walls = {{
      {{0, y, half}, {length, d.wall_height, d.wall_thickness}},
      {{0, y, -half}, {length, d.wall_height, d.wall_thickness}},
      {{half, y, 0}, {d.wall_thickness, d.wall_height, length}},
      {{-half, y, 0}, {d.wall_thickness, d.wall_height, length}},
  }};
  for (size_t k = 0; k < walls.size(); ++k) {
    eng::Node& wall = w.create(name("Wall", int(k) + 1));
    wall.set_tag("Arena");
    wall.set_layer(d.layer);
    wall.set_position(walls[k].first);
    wall.add<eng::Collider>(
        eng::Collider::Def{.shape = eng::Collider::Shape::box, .size = walls[k].second});
    wall.add<eng::ShapeView>(eng::ShapeView::Def{
        .shape = eng::Shape::box, .size = walls[k].second, .color = d.wall_color});
  }
  return floor;
}

eng::Node& upright_contestant(eng::World& w, std::string name, std::string tag, eng::Vec3 at,
                              bool driven, float radius, float height) {
  eng::Node& root = w.create(std::move(name));
  root.set_tag(std::move(tag));
  root.set_position(at);
  if (driven)
    root.add<eng::Body>(eng::Body::Def{.type = eng::Body::Type::dynamic,
                                       .lock_rotation = {.x = true, .y = true, .z = true},
                                       .can_sleep = false});
  else
    root.add<eng::Body>(eng::Body::Def{.type = eng::Body::Type::kinematic});
  // Raising the centre by half the height puts the capsule's feet at the root's position.
  root.add<eng::Collider>(eng::Collider::Def{.shape = eng::Collider::Shape::capsule,
                                             .radius = radius,
                                             .height = height,
                                             .centre = {0, height / 2, 0},
                                             .friction = 0});
  return root;
}

void ArenaLayers::apply(bool restore) {
  auto* physics = world().find_system<eng::Physics3D>();
  if (!physics) return;
  // The order matters: the alone layers are cut off from all 32 layers first, themselves included,
  // and the meeting pairs are joined last, so they win over both other lists.
  for (int a : def_.alone)
    for (int b = 0; b < 32; ++b) physics->set_layers_collide(a, b, restore);
  for (auto [a, b] : def_.apart) physics->set_layers_collide(a, b, restore);
  for (auto [a, b] : def_.meeting) physics->set_layers_collide(a, b, true);
}

eng::Vec2 sunflower_spot(int i, int count, float inner, float outer) {
  // A single spot would divide by zero, so it gets t = 0 and sits on the inner radius.
  const float t = count > 1 ? float(i) / float(count - 1) : 0;
  // The area of a disc grows with the square of its radius, so the root keeps the spots from
  // crowding the middle: with inner 0, outer 10 and 5 spots, spot 1 has t = 0.25 and r = 5.
  const float r = inner + (outer - inner) * std::sqrt(t);
  const float a = golden_angle * float(i);
  return {std::cos(a) * r, std::sin(a) * r};
}

}  // namespace arena
