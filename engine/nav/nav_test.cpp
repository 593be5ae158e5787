#include "engine/nav/navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/testing/digest.h"

namespace eng {
namespace {

constexpr float frame = 1.0f / 50;

// A 20 × 20 floor with its top at y = 0 and, when asked, a wall across the
// middle: 12 wide (x from -6 to 6), 1 deep, 2 high.
void floor_and_wall(World& w, bool wall) {
  Node& ground = w.create("Ground");
  ground.set_position({0, -0.5f, 0});
  ground.add<NavSurface>(NavShape::Def{.size = {20, 1, 20}});
  if (!wall) return;
  Node& block = w.create("Wall");
  block.set_position({0, 1, 0});
  block.add<NavObstacle>(NavShape::Def{.size = {12, 2, 1}});
}

struct Fixture : ::testing::Test {
  World w{5};
  Navigation& nav = Navigation::install(w);

  NavAgent& agent(Vec3 at, NavAgent::Def def = {}) {
    Node& n = w.create("Agent");
    n.set_position(at);
    return n.add<NavAgent>(def);
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) w.step(frame);
  }
};

TEST_F(Fixture, AnAgentReachesAGoalBehindAWallByGoingRoundIt) {
  floor_and_wall(w, true);
  ASSERT_TRUE(nav.build());
  NavAgent& a = agent({0, 0, -5});
  ASSERT_TRUE(a.on_mesh());
  ASSERT_TRUE(a.move_to({0, 0, 5}));
  bool passed_an_end = false;
  int facing_checks = 0;
  int frames = 0;
  for (; frames < 600 && glm::distance(a.node().position(), Vec3(0, 0, 5)) > 0.2f; ++frames) {
    w.step(frame);
    Vec3 p = a.node().position();
    // Never through the wall: while between its faces it is past an end.
    if (std::abs(p.z) < 0.5f) {
      EXPECT_GT(std::abs(p.x), 6.0f) << "at frame " << frames;
    }
    passed_an_end |= std::abs(p.x) > 6 && std::abs(p.z) < 1;
    // Once under way the node faces where it goes.
    Vec2 v(a.velocity().x, a.velocity().z);
    if (frames > 25 && glm::length(v) > 2) {
      Vec3 f = a.node().forward();
      EXPECT_GT(glm::dot(glm::normalize(v), glm::normalize(Vec2(f.x, f.z))), 0.7f);
      ++facing_checks;
    }
  }
  EXPECT_LT(frames, 600) << "never arrived; stopped at " << a.node().position().x << ", "
                         << a.node().position().z;
  EXPECT_TRUE(passed_an_end);
  EXPECT_GT(facing_checks, 50);
  EXPECT_EQ(a.route(), NavAgent::Route::complete);
  EXPECT_LT(a.distance_left(), 0.3f);
  EXPECT_NEAR(a.node().position().y, 0.0f, 0.25f);
}

TEST_F(Fixture, NearestPointSnapsWithinTheDistanceAndFindsNothingBeyondIt) {
  floor_and_wall(w, true);
  Node& block = w.create("Block");  // x and z from -8 to -2, 2 high
  block.set_position({-5, 1, -5});
  block.add<NavObstacle>(NavShape::Def{.size = {6, 2, 6}});
  ASSERT_TRUE(nav.build());
  // The mesh keeps 0.5 (the agent radius) from the floor's edges and the
  // obstacles: its rim is at |x|, |z| = 9.5, the wall's at |z| = 1 and the
  // block's at x or z = -1.5.
  struct Case {
    Vec3 point;
    float max_distance;
    std::optional<Vec3> expected;
  };
  const std::vector<Case> cases = {
      {{3, 4, 5}, 5, Vec3(3, 0, 5)},                // straight down
      {{3, 4, 5}, 3.9f, std::nullopt},              // just too far above
      {{12, 0, 2}, 3, Vec3(9.5f, 0, 2)},            // off the side: the rim
      {{12, 0, 2}, 2, std::nullopt},                // 2.5 from the rim
      {{2, 0, 0}, 2, Vec3(2, 0, 1)},                // inside the wall: the nearer rim
      {{2, 3, 0.2f}, 10, Vec3(2, 0, 1)},            // above the wall: not its top
      {{-30, 0, -30}, 100, Vec3(-9.5f, 0, -9.5f)},  // far off a corner
      {{-4, 0, -5}, 10, Vec3(-1.5f, 0, -5)},        // deep inside the block
      {{-4, 5, -5}, 10, Vec3(-1.5f, 0, -5)},        // above it: its top is solid, not ground
      {{-4, 0, -5}, 2.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = nav.nearest_point(c.point, c.max_distance);
    ASSERT_EQ(got.has_value(), c.expected.has_value())
        << c.point.x << "," << c.point.y << "," << c.point.z;
    if (got) {
      // Recast works on cells of 0.25: edges land within a cell or so.
      EXPECT_NEAR(got->x, c.expected->x, 0.3f);
      EXPECT_NEAR(got->y, c.expected->y, 0.25f);
      EXPECT_NEAR(got->z, c.expected->z, 0.3f);
      EXPECT_LE(glm::distance(*got, c.point), c.max_distance);
    }
  }
  // From the block's centre all four sides are alike; any is 3.5 away.
  auto side = nav.nearest_point({-5, 0, -5}, 10);
  ASSERT_TRUE(side);
  EXPECT_NEAR(glm::distance(*side, Vec3(-5, 0, -5)), 3.5f, 0.3f);
}

TEST_F(Fixture, NearestPointReachesAcrossAWideHoleToItsRim) {
  // A frame of four strips, 4 wide, round a 12 × 12 hole: from the middle
  // of the hole the nearest ground is 6 + 0.5 (the rim) away on every side.
  const Vec3 strips[4][2] = {{{0, 0, 8}, {20, 1, 4}},
                             {{0, 0, -8}, {20, 1, 4}},
                             {{8, 0, 0}, {4, 1, 12}},
                             {{-8, 0, 0}, {4, 1, 12}}};
  for (auto& [at, size] : strips) {
    Node& n = w.create("Strip");
    n.set_position(at - Vec3(0, 0.5f, 0));
    n.add<NavSurface>(NavShape::Def{.size = size});
  }
  ASSERT_TRUE(nav.build());
  for (Vec3 p : {Vec3(0, 0, 0), Vec3(1, 3, -2)}) {
    auto got = nav.nearest_point(p, 20);
    ASSERT_TRUE(got);
    Vec2 off(std::abs(got->x), std::abs(got->z));
    EXPECT_NEAR(std::max(off.x, off.y), 6.5f, 0.3f);
  }
  EXPECT_FALSE(nav.nearest_point({0, 0, 0}, 6));
}

TEST_F(Fixture, AgentsMeetingHeadOnStepAroundEachOther) {
  floor_and_wall(w, false);
  ASSERT_TRUE(nav.build());
  NavAgent& a = agent({0, 0, -6});
  NavAgent& b = agent({0, 0, 6});
  a.move_to({0, 0, 6});
  b.move_to({0, 0, -6});
  float nearest = 100;
  for (int i = 0; i < 400; ++i) {
    w.step(frame);
    nearest = std::min(nearest, glm::distance(a.node().position(), b.node().position()));
  }
  EXPECT_GT(nearest, 0.8f);  // radii 0.5 each: they brushed at most
  EXPECT_LT(glm::distance(a.node().position(), Vec3(0, 0, 6)), 0.5f);
  EXPECT_LT(glm::distance(b.node().position(), Vec3(0, 0, -6)), 0.5f);
}

TEST_F(Fixture, MoreAgentsThanTheCrowdFirstHoldsAllGetOnAndWalk) {
  floor_and_wall(w, false);
  ASSERT_TRUE(nav.build());
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 150; ++i) {
    Vec3 at(-9 + (i % 15) * 1.2f, 0, -9 + (i / 15) * 1.2f);
    NavAgent& a = agent(at, {.radius = 0.3f});
    a.move_to(at + Vec3(0, 0, 4));
    agents.push_back(&a);
  }
  const Vec3 first = agents.front()->node().position();
  run(100);
  for (NavAgent* a : agents) {
    EXPECT_TRUE(a->on_mesh());
    EXPECT_EQ(a->route(), NavAgent::Route::complete);
  }
  // The first agent (moved over as the crowd grew) kept its way too.
  EXPECT_GT(agents.front()->node().position().z - first.z, 2.0f);
  int walked = 0;
  for (NavAgent* a : agents) walked += a->distance_left() < 2;
  EXPECT_GT(walked, 140);
}

TEST_F(Fixture, AHaltedOrDisabledAgentHoldsStillAndCarriesOnAfterwards) {
  floor_and_wall(w, false);
  ASSERT_TRUE(nav.build());
  NavAgent& a = agent({-5, 0, 0}, {.speed = 2});
  a.move_to({5, 0, 0});
  run(50);
  const float walked = a.node().position().x;
  EXPECT_GT(walked, -4.5f);

  a.set_halted(true);
  run(30);  // braking at 8 m/s² from 2 m/s takes a quarter second
  const float braked = a.node().position().x;
  run(50);
  EXPECT_NEAR(a.node().position().x, braked, 1e-3f);
  EXPECT_NEAR(glm::length(a.velocity()), 0.0f, 1e-3f);
  EXPECT_TRUE(a.has_target());

  a.set_enabled(false);
  EXPECT_FALSE(a.on_mesh());
  a.node().set_position({-8, 0, 6});  // carried off while switched off
  run(20);
  EXPECT_EQ(a.node().position(), Vec3(-8, 0, 6));

  a.set_enabled(true);
  a.set_halted(false);
  run(400);
  EXPECT_LT(glm::distance(a.node().position(), Vec3(5, 0, 0)), 0.3f);
}

TEST_F(Fixture, MovingTheNodeByCodeMovesTheAgentAndItsRouteFollows) {
  struct Case {
    const char* name;
    Vec3 jump;  // to here, or by this much when `nudge`
    bool nudge;
    bool arrives;  // at (8, 0, -5), else it stays on the island it was put on
  };
  const std::vector<Case> cases = {
      {"a nudge sideways", {0, 0, 0.3f}, true, true},  // slides: keeps its way and pace
      {"a step aside", {-6, 0, -3}, false, true},
      {"across the wall", {0, 0, 5}, false, true},
      {"onto an island", {33, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w(1);
    Navigation& nav = Navigation::install(w);
    floor_and_wall(w, true);
    Node& island = w.create("Island");  // 6 × 6, out of reach
    island.set_position({33, -0.5f, 0});
    island.add<NavSurface>(NavShape::Def{.size = {6, 1, 6}});
    ASSERT_TRUE(nav.build());
    Node& n = w.create("Agent");
    n.set_position({-8, 0, -5});
    NavAgent& a = n.add<NavAgent>();
    a.move_to({8, 0, -5});
    for (int i = 0; i < 10; ++i) w.step(frame);
    const Vec3 to = c.nudge ? n.position() + c.jump : c.jump;
    n.set_position(to);
    w.step(frame);
    EXPECT_LT(glm::distance(n.position(), to), c.nudge ? 0.1f : 0.3f);
    for (int i = 0; i < 800; ++i) w.step(frame);
    if (c.arrives) {
      EXPECT_LT(glm::distance(n.position(), Vec3(8, 0, -5)), 0.3f);
    } else {
      EXPECT_NEAR(n.position().x, 33, 3.01f);
      EXPECT_EQ(a.route(), NavAgent::Route::partial);
    }
  }
}

TEST_F(Fixture, ABuildAfterLoadWaitsForTheSceneAndAFailedBuildKeepsTheOldMesh) {
  floor_and_wall(w, false);
  nav.build_after_load({.agent_radius = 1});
  EXPECT_FALSE(nav.has_mesh());
  nav.on_scene_loaded(w);
  ASSERT_TRUE(nav.has_mesh());
  EXPECT_EQ(nav.settings().agent_radius, 1);
  // The rim is a radius (1) in from the floor's edge at 10.
  auto rim = nav.nearest_point({20, 0, 0}, 20);
  ASSERT_TRUE(rim);
  EXPECT_NEAR(rim->x, 9.0f, 0.5f);

  const int polygons = nav.polygon_count();
  w.log().silence();
  NavInput steep;  // a wall alone: nothing to walk on
  steep.add_box(Mat4(1), Vec3(0), Vec3(0.2f, 5, 5), true);
  EXPECT_FALSE(nav.build(steep));
  EXPECT_TRUE(w.log().contains("nothing walkable", LogLevel::warn));
  EXPECT_EQ(nav.polygon_count(), polygons);

  nav.on_scene_unload(w);
  EXPECT_FALSE(nav.has_mesh());
}

TEST_F(Fixture, TiltedAndMeshShapesBuildWalkableRampsAndBlockingObstacles) {
  // A ramp (a box turned 20° about x) leading up from the floor, and a
  // triangle-mesh pillar (a closed box) that must block.
  floor_and_wall(w, false);
  Node& ramp = w.create("Ramp");
  ramp.set_position({0, 1, 5});
  ramp.set_euler({-20, 0, 0});
  ramp.add<NavSurface>(NavShape::Def{.size = {3, 0.2f, 6}});
  Node& pillar = w.create("Pillar");
  pillar.set_position({-5, 0, -5});
  std::vector<Vec3> v;
  for (int i = 0; i < 8; ++i)
    v.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 3.f : 0.f, i & 4 ? 1.f : -1.f});
  pillar.add<NavObstacle>(NavShape::Def{
      .vertices = v, .indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5}});
  ASSERT_TRUE(nav.build());
  // Up the ramp: its middle stands about 1 m high.
  auto on_ramp = nav.nearest_point({0, 3, 5}, 3);
  ASSERT_TRUE(on_ramp);
  EXPECT_NEAR(on_ramp->y, 1.0f, 0.3f);
  // The pillar's footprint, grown by the radius, is off the mesh.
  auto by_pillar = nav.nearest_point({-5, 0, -5}, 5);
  ASSERT_TRUE(by_pillar);
  EXPECT_GT(std::max(std::abs(by_pillar->x + 5), std::abs(by_pillar->z + 5)), 1.3f);
}

// ---- determinism ---------------------------------------------------------------------

// Picks a random reachable point near its node whenever it gets close.
struct Wanderer : Component {
  Vec3 goal{0};
  void on_frame(float) override {
    NavAgent* a = node().get<NavAgent>();
    if (a->has_target() && glm::distance(node().position(), goal) > 1) return;
    Vec3 p = node().position() + world().random().inside_unit_sphere() * 8.0f;
    if (auto q = Navigation::of(world()).nearest_point(p, 8)) {
      goal = *q;
      a->move_to(goal);
    }
  }
};

uint64_t wander(uint64_t seed) {
  World w(seed);
  Navigation& nav = Navigation::install(w);
  floor_and_wall(w, true);
  nav.build();
  for (int i = 0; i < 20; ++i) {
    Node& n = w.create("Walker");
    n.set_position({w.random().range(-9.0f, 9.0f), 0, w.random().range(-9.0f, -2.0f)});
    n.add<NavAgent>();
    n.add<Wanderer>();
  }
  for (int i = 0; i < 1000; ++i) w.step(frame);
  Digest d;
  for (auto& root : w.roots()) {
    d.pod(root->position());
    d.pod(root->rotation());
  }
  return d.value();
}

TEST(NavDeterminism, SameSeedGivesBitIdenticalWalksAfterAThousandFrames) {
  EXPECT_EQ(wander(11), wander(11));
  EXPECT_NE(wander(11), wander(12));
}

}  // namespace
}  // namespace eng
