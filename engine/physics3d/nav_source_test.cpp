#include "engine/physics3d/nav_source.h"

#include <gtest/gtest.h>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {
namespace {

TEST(StaticCollidersAsNavInput, FixedShapesShapeTheMeshAndMovingOnesStayOut) {
  World w;
  Physics3D::install(w);
  Navigation& nav = Navigation::install(w);

  Node& ground = w.create("Ground");
  ground.set_position({0, -0.5f, 0});
  ground.add<Collider>(Collider::Def{.size = {20, 1, 20}});
  Node& pillar = w.create("Pillar");  // a fixed body: static all the same
  pillar.set_position({4, 1.5f, 0});
  pillar.add<Body>(Body::Def{.type = Body::Type::fixed});
  pillar.add<Collider>(Collider::Def{.shape = Collider::Shape::cylinder, .radius = 1, .height = 3});
  Node& crate = w.create("Crate");  // moves: not part of the mesh
  crate.set_position({-4, 0.5f, 0});
  crate.add<Body>();
  crate.add<Collider>();
  Node& zone = w.create("Zone");  // a trigger: not part of the mesh
  zone.set_position({0, 0.5f, 4});
  zone.add<Collider>(Collider::Def{.size = {3, 1, 3}, .trigger = true});
  Node& pit = w.create("Pit");  // on a layer that is not ground: an obstacle
  pit.set_layer(5);
  pit.set_position({0, 0.1f, -5});
  pit.add<Collider>(Collider::Def{.size = {3, 0.2f, 3}});
  use_static_colliders(nav, {.walkable_layers = all_layers & ~layer_bit(5)});

  ASSERT_TRUE(nav.build());
  auto flat = [&](Vec3 p, float reach) {
    auto q = nav.nearest_point(p, reach);
    return q ? glm::length(Vec2(q->x - p.x, q->z - p.z)) : 1e9f;
  };
  EXPECT_LT(flat({-4, 0, 0}, 1), 0.3f);  // under the crate: open ground
  EXPECT_LT(flat({0, 0, 4}, 1), 0.3f);   // under the trigger
  EXPECT_GT(flat({4, 0, 0}, 5), 1.2f);   // the pillar and a radius round it
  EXPECT_GT(flat({0, 0, -5}, 5), 1.7f);  // the low slab counts as a block
  EXPECT_LT(flat({8, 0, 8}, 1), 0.3f);
}

}  // namespace
}  // namespace eng
