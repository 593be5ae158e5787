// Bots on the navigation mesh: they wander between mesh points and go for
// the loose toys they see.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/nav/navigation.h"
#include "games/toy/level_fixture.h"

namespace toy {
namespace {

using eng::Vec3;
using test::Level;

// One bot in the middle, the player in a corner, one toy parked outside the walls.
LevelSetup lone_bot(bool navmesh) {
  return LevelSetup{.bots = 1,
                    .loose_toys = 0,
                    .toy_places = {{0, 0, 200}},
                    .ring_toys = {0, 0},
                    .spawns = {{-50, 0, -50}, {0, 0, 0}},
                    .navmesh = navmesh};
}

TEST(Bots, ABotThatSeesALooseToyGoesForItAcrossTheMeshAndTakesIt) {
  Level level(lone_bot(true));
  eng::Node& bot = level.bot(1);
  auto& ai = *bot.get<MNAiControl>();
  auto& agent = *bot.get<eng::NavAgent>();
  level.h.run_for(1);
  ASSERT_TRUE(agent.on_mesh());
  ASSERT_GT(glm::length(agent.velocity()), 5.0f) << "wandering";

  // The toy turns up beside the bot's way, in sight but out of its ring's reach.
  const Vec3 v = glm::normalize(agent.velocity());
  Vec3 side(-v.z, 0, v.x);
  if (glm::dot(side, -bot.position()) < 0) side = -side;  // towards the middle
  Vec3 at = bot.position() + side * 6.0f;
  at = {std::clamp(at.x, -55.0f, 55.0f), 0, std::clamp(at.z, -55.0f, 55.0f)};
  eng::Node* toy = level.w().find_with_tag("Toy");
  ASSERT_NE(toy, nullptr);
  toy->set_position({at.x, toy->position().y, at.z});

  ASSERT_TRUE(level.h.run_until([&] { return ai.tracking; }, 0.2));
  EXPECT_NEAR(ai.trackedPoint.x, at.x, 0.3f);
  EXPECT_NEAR(ai.trackedPoint.z, at.z, 0.3f);
  level.h.frame();
  EXPECT_NEAR(agent.target().x, at.x, 0.3f);
  EXPECT_NEAR(agent.target().z, at.z, 0.3f);
  const bool taken = level.h.run_until([&] { return toy->parent() == bot.child(0); }, 3);
  EXPECT_TRUE(taken) << "the bot stopped " << glm::distance(bot.position(), toy->position())
                     << " m from the toy";
}

TEST(Bots, WanderGoalsLieOnTheMeshAtTheBotsOwnHeight) {
  Level level(lone_bot(true));
  eng::Node& bot = level.bot(1);
  auto& ai = *bot.get<MNAiControl>();
  auto& nav = eng::Navigation::of(level.w());
  for (int i = 0; i < 50; ++i) {
    std::optional<Vec3> p = ai.RandomWanderPoint();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->y, bot.position().y);
    EXPECT_LE(glm::distance(*p, bot.position()), 2 * ai.wanderRadius);
    EXPECT_TRUE(nav.nearest_point(*p, 0.5f).has_value()) << "off the mesh";
  }
}

TEST(Bots, WithoutAMeshPointNearbyABotKeepsItsGoalAndStays) {
  Level level(lone_bot(false));
  eng::Node& bot = level.bot(1);
  auto& ai = *bot.get<MNAiControl>();
  EXPECT_FALSE(ai.RandomWanderPoint().has_value());
  level.h.run_for(1);
  EXPECT_EQ(ai.wanderPoint, Vec3(0));
  EXPECT_EQ(bot.position(), Vec3(0));
}

}  // namespace
}  // namespace toy
