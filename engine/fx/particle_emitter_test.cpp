#include "engine/fx/particle_emitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {
namespace {

constexpr float dt = 0.25f;  // exact in binary, so lifetimes land on frames

TEST(ParticleEmitter, CountsAndLivenessFollowBurstsRatesAndLifetimes) {
  using Def = ParticleEmitter::Def;
  struct Case {
    const char* name;
    Def def;
    std::vector<int> counts;  // after frames 1, 2, ...
    std::vector<bool> alive;
  } cases[] = {
      {"two bursts",
       Def{.duration = 1,
           .loop = false,
           .rate = 0,
           .bursts = {{.time = 0, .count = 30}, {.time = 0.5f, .count = 10}}},
       {30, 30, 40, 40, 10, 10, 0, 0},
       {true, true, true, true, true, true, false, false}},
      {"capped burst",
       Def{.duration = 1, .loop = false, .rate = 0, .bursts = {{.count = 30}}, .max_particles = 20},
       {20, 20, 20, 20, 0},
       {true, true, true, true, false}},
      // Nothing is out in the first frame, yet it is not finished.
      {"slow rate",
       Def{.duration = 1, .loop = false, .rate = 2, .lifetime = {0.5f, 0.5f}},
       {0, 1, 1, 1, 1, 0},
       {true, true, true, true, true, false}},
      {"looping",
       Def{.duration = 0.5f, .rate = 0, .bursts = {{.count = 5}}, .lifetime = {0.25f, 0.25f}},
       {5, 0, 5, 0, 5, 0},
       {true, true, true, true, true, true}},
      {"never played", Def{.play_on_start = false}, {0, 0}, {false, false}},
  };
  for (auto& c : cases) {
    World w;
    Node& n = w.create("Fx");
    auto& fx = n.add<ParticleEmitter>(c.def);
    EXPECT_EQ(fx.is_alive(), c.def.play_on_start) << c.name << " before its first frame";
    for (size_t i = 0; i < c.counts.size(); ++i) {
      w.step(dt);
      EXPECT_EQ(fx.particle_count(), static_cast<size_t>(c.counts[i]))
          << c.name << ", frame " << i + 1;
      EXPECT_EQ(fx.is_alive(), c.alive[i]) << c.name << ", frame " << i + 1;
    }
  }
}

TEST(ParticleEmitter, PlayAndStopStartAndEndEmission) {
  World w;
  Node& n = w.create("Fx");
  auto& fx = n.add<ParticleEmitter>(ParticleEmitter::Def{
      .duration = 1, .loop = false, .play_on_start = false, .rate = 0, .bursts = {{.count = 3}}});
  w.step(dt);
  fx.play();
  EXPECT_TRUE(fx.is_alive());
  w.step(dt);
  EXPECT_EQ(fx.particle_count(), 3u);
  fx.stop();
  EXPECT_TRUE(fx.is_alive()) << "stopped, but its particles still live";
  fx.stop(/*clear=*/true);
  EXPECT_FALSE(fx.is_alive());
}

TEST(ParticleEmitter, ParticlesMoveAgeAndFollowTheNodeOnlyInLocalSpace) {
  for (ParticleSpace space : {ParticleSpace::world, ParticleSpace::local}) {
    const bool local = space == ParticleSpace::local;
    World w;
    Node& n = w.create("Fx");
    n.set_euler({0, 0, 90});  // up now points along -x
    auto& fx = n.add<ParticleEmitter>(
        ParticleEmitter::Def{.duration = 1,
                             .loop = false,
                             .rate = 0,
                             .bursts = {{.count = 1}},
                             .speed = {2, 2},
                             .size = {0.4f, 0.4f},
                             .start_color = {1, 0.5f, 0, 1},
                             .size_over_life = {{0, 1}, {1, 0}},
                             .color_over_life = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}},
                             .cone_angle = 0,
                             .space = space});
    for (int i = 0; i < 3; ++i) w.step(dt);  // born in frame 1, half a second old now
    ASSERT_EQ(fx.particle_count(), 1u);
    const Particle& p = fx.particles()[0];
    Vec3 at = fx.world_position(p);
    EXPECT_NEAR(at.x, -1, 1e-4f) << (local ? "local" : "world");
    EXPECT_NEAR(at.y, 0, 1e-4f);
    EXPECT_FLOAT_EQ(p.size, 0.2f);
    EXPECT_FLOAT_EQ(p.color.a, 0.5f);
    EXPECT_FLOAT_EQ(p.color.g, 0.5f);

    n.set_position({0, 10, 0});
    EXPECT_NEAR(fx.world_position(fx.particles()[0]).y, local ? 10 : 0, 1e-4f)
        << (local ? "local" : "world");
  }
}

TEST(ParticleEmitter, DrawsRepeatWithTheWorldSeedAndStayInsideTheirRanges) {
  auto run = [](uint64_t seed) {
    World w(seed);
    Node& n = w.create("Fx");
    auto& fx = n.add<ParticleEmitter>(ParticleEmitter::Def{.rate = 0,
                                                           .bursts = {{.count = 50}},
                                                           .lifetime = {2, 3},
                                                           .speed = {1, 4},
                                                           .cone_angle = 60});
    w.step(dt);
    w.step(dt);
    return fx.particles();
  };
  auto a = run(7), b = run(7), c = run(8);
  ASSERT_EQ(a.size(), 50u);
  bool same = true, differs = false;
  for (size_t i = 0; i < a.size(); ++i) {
    same = same && a[i].position == b[i].position && a[i].lifetime == b[i].lifetime;
    differs = differs || a[i].position != c[i].position;
    float speed = glm::length(a[i].velocity);
    EXPECT_GE(a[i].lifetime, 2);
    EXPECT_LE(a[i].lifetime, 3);
    EXPECT_GE(speed, 1 - 1e-4f);
    EXPECT_LE(speed, 4 + 1e-4f);
    EXPECT_GE(a[i].velocity.y / speed, std::cos(glm::radians(60.0f)) - 1e-4f) << "outside the cone";
  }
  EXPECT_TRUE(same) << "the same world seed must give the same particles";
  EXPECT_TRUE(differs) << "another seed must give other particles";
}

}  // namespace
}  // namespace eng
