// The parts the arenas share: the follow camera, the wander goal and the
// live ranking, each against the numbers the games give them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/nav/navigation.h"
#include "engine/ui/graphics.h"
#include "games/arena/follow_camera.h"
#include "games/arena/ranking.h"
#include "games/arena/wander.h"

namespace arena {
namespace {

using eng::Vec3;

// This is both the time given to World::step and a factor in the expected blends: a target rate of
// 10 per second times 0.02 s is a weight of 0.2.
constexpr float step = 0.02f;

// Lerped floats carry rounding error, so each axis is compared within 1e-4 and not for equality.
void expect_near(Vec3 got, Vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// A camera that follows only while its game says so.
struct GatedCamera : FollowCamera {
  using FollowCamera::FollowCamera;
  // Public so that a case can set it once the component exists; following() reads it again on each
  // physics step.
  bool play = true;
  bool following() const override { return play; }
};

TEST(FollowCamera, MovesItsFractionTowardsTheFollowedNodeAndGrowsItsOffsetsTowardsTheTargets) {
  struct Case {
    const char* name;
    float smoothness;
    Vec3 offset;
    bool with_targets;
    // Without targets the factor changes only a local struct that no camera reads.
    float growth;  // applied to the targets after the camera started
    bool playing;
    bool followed_gone;
    // The player stands at (10, 0, 10) and the camera starts at the origin, so the offsets (0, 18,
    // -20) aim at (10, 18, -10), and a weight of 0.05 gives (0.5, 0.9, -0.5).
    Vec3 camera_after;  // one physics step
    // The camera moves before the offsets blend, so one step of growth shows here and not yet in
    // the position: 18 x 1.1 = 19.8, and 0.2 of the gap of 1.8 gives 18.36, while the camera still
    // rises to 0.9.
    float y_after, z_after;
  };
  const Case cases[] = {
      {"5 % of the way, at the offsets' height",
       0.05f,
       {0, 18, -20},
       false,
       1,
       true,
       false,
       {0.5f, 0.9f, -0.5f},
       18,
       -20},
      {"a weight above 1 lands on the target",
       2,
       {1, 18, -20},
       false,
       1,
       true,
       false,
       {11, 18, -10},
       18,
       -20},
      {"the offsets blend 10 x step towards grown targets",
       0.05f,
       {0, 18, -20},
       true,
       1.1f,
       true,
       false,
       {0.5f, 0.9f, -0.5f},
       18 + 1.8f * 0.2f,
       -20 - 2 * 0.2f},
      {"targets that did not grow leave the offsets",
       0.05f,
       {0, 18, -25},
       true,
       1,
       true,
       false,
       {0.5f, 0.9f, -0.75f},
       18,
       -25},
      {"a game that is not playing holds the camera",
       0.05f,
       {0, 18, -20},
       true,
       1.1f,
       false,
       false,
       {0, 0, 0},
       18,
       -20},
      {"a followed node that is gone holds the camera",
       0.05f,
       {0, 18, -20},
       false,
       1,
       true,
       true,
       {0, 0, 0},
       18,
       -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::World w;
    OffsetTargets targets;
    eng::Node& player = w.create("Player");
    player.set_position({10, 0, 10});
    eng::Node& cam = w.create("Camera");
    auto& follow =
        cam.add<GatedCamera>(FollowCamera::Def{.FollowedObject = &player,
                                               .offset = c.offset,
                                               .smoothness = c.smoothness,
                                               .targets = c.with_targets ? &targets : nullptr});
    follow.play = c.playing;
    w.step(0);  // starts: the targets take the offsets
    if (c.with_targets) {
      EXPECT_EQ(targets.newyoffset, c.offset.y);
      EXPECT_EQ(targets.newzoffset, c.offset.z);
    }
    // Growth has to follow the start, because on_start writes the offsets over the targets and
    // would erase it.
    targets.grow(c.growth);
    // The camera starts with a live node and loses it before its first timed step, so the step
    // itself has to notice the null reference.
    if (c.followed_gone) player.destroy();
    w.step(step);
    expect_near(cam.position(), c.camera_after);
    EXPECT_NEAR(follow.Yoffset, c.y_after, 1e-4f);
    EXPECT_NEAR(follow.Zoffset, c.z_after, 1e-4f);
    // This holds for the cases that keep the camera still too, since the rate is set in on_start,
    // before following() is ever asked.
    EXPECT_EQ(w.time().target_frame_rate, 60);
  }
}

// A 100 x 100 floor with its top at y = 0.
eng::Navigation& floor_mesh(eng::World& w) {
  auto& nav = eng::Navigation::install(w);
  eng::Node& ground = w.create("Ground");
  // The box is 1 thick, so a centre at -0.5 puts its top at 0; its sides lie 50 from the origin
  // along x and z.
  ground.set_position({0, -0.5f, 0});
  ground.add<eng::NavSurface>(eng::NavShape::Def{.size = {100, 1, 100}});
  EXPECT_TRUE(nav.build());
  return nav;
}

TEST(WanderGoal, PicksMeshPointsNearTheBotAtItsHeightAndKeepsItsGoalWhereThereIsNone) {
  struct Case {
    const char* name;
    bool mesh;
    Vec3 from;
    float radius;
    bool moves;
  };
  const Case cases[] = {
      {"on the mesh", true, {0, 0.55f, 0}, 20, true},
      {"near the edge", true, {45, 1, 45}, 30, true},
      {"no mesh within the radius", true, {500, 0, 500}, 20, false},
      {"no navigation at all", false, {0, 0, 0}, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixed seed makes the 50 draws the same on every run.
    eng::World w(7);
    if (c.mesh) floor_mesh(w);
    WanderGoal goal{.radius = c.radius, .point = c.from};
    for (int i = 0; i < 50; ++i) {
      const Vec3 before = goal.point;
      goal.renew(w, c.from);
      if (!c.moves) {
        // The goal starts at the bot's own place and has to survive every failed try: from (500,
        // 0, 500) the floor is far outside a radius of 20, and without a Navigation system there
        // is nothing to ask.
        EXPECT_EQ(goal.point, before);
        continue;
      }
      EXPECT_EQ(goal.point.y, c.from.y) << "the bot's own height";
      // The probe lies within one radius of the bot and the mesh point within one radius of the
      // probe, hence two radii plus 0.5 of slack: 40.5 for a radius of 20.
      EXPECT_LE(glm::distance(Vec3(goal.point.x, 0, goal.point.z), Vec3(c.from.x, 0, c.from.z)),
                2 * c.radius + 0.5f);
      // From x = 45 a radius of 30 can put the probe at 75, but the goal is taken from the mesh,
      // and the floor ends at 50.
      EXPECT_LE(std::abs(goal.point.x), 50.5f);
      EXPECT_LE(std::abs(goal.point.z), 50.5f);
    }
  }
}

TEST(WanderGoal, TheStepRenewsAReachedGoalAndOtherwiseSendsTheAgentThere) {
  eng::World w(3);
  floor_mesh(w);
  eng::Node& bot = w.create("Bot");
  auto& agent = bot.add<eng::NavAgent>();
  WanderGoal goal{.radius = 20, .reached = 3, .point = {10, 0, 0}};
  // The goal is 10 away, not closer than 3, so it stays and is handed to the agent.
  goal.step(w, agent, {0, 0, 0});
  ASSERT_TRUE(agent.has_target());
  EXPECT_EQ(agent.target(), Vec3(10, 0, 0));
  goal.step(w, agent, {8, 0, 0});  // within 3: a new goal, the agent not sent yet
  EXPECT_NE(goal.point, Vec3(10, 0, 0));
  EXPECT_EQ(agent.target(), Vec3(10, 0, 0));

  EXPECT_TRUE(stalled(agent, 0.5f)) << "standing still";
  for (int i = 0; i < 200; ++i) {
    const float r = draw_wander_radius(w.random());
    EXPECT_GE(r, 30);
    EXPECT_LE(r, 70);
  }
}

TEST(LiveRanking, SortsByTheCountKeepingTiesAndShowsTheTopRowsFromTheLeader) {
  eng::World w;
  std::vector<eng::Ref<eng::Node>> contestants;
  // C0 and C2 share the count 3, which lets the expected order check that ties keep their places.
  const std::array<int, 5> counts = {3, 7, 3, 0, 9};
  for (size_t i = 0; i < counts.size(); ++i) {
    eng::Node& n = w.create(fmt::format("C{}", i));
    // The count is stored as the node's x position, where the key below reads it back.
    n.set_local_position({float(counts[i]), 0, 0});
    contestants.emplace_back(&n);
  }
  auto count = [](const eng::Node* n) { return n ? int(n->local_position().x) : -1; };
  sort_by(contestants, count);
  std::vector<std::string> order;
  for (auto& c : contestants) order.push_back(c->name());
  EXPECT_EQ(order, (std::vector<std::string>{"C3", "C0", "C2", "C1", "C4"}));

  eng::Node& board = w.create("Board");
  std::vector<eng::Text*> rows;
  for (int i = 0; i < 7; ++i) rows.push_back(&board.add_child("Row").add<eng::Text>());
  rows[1] = nullptr;  // a row the scene lacks is skipped
  // Read from its end the order is C4, C1, C2, C0, C3, so the later of two tied contestants gets
  // the higher row. The missing second row still uses up place 2, which is why the third row
  // begins with 3.
  show_rows(contestants, rows, [&](int place, const eng::Node* n) {
    return fmt::format("{} {} {}", place, n->name(), count(n));
  });
  EXPECT_EQ(rows[0]->text(), "1 C4 9");
  EXPECT_EQ(rows[2]->text(), "3 C2 3");
  EXPECT_EQ(rows[4]->text(), "5 C3 0");
  EXPECT_EQ(rows[5]->text(), "") << "more rows than contestants";
  EXPECT_EQ(place_of(contestants, contestants.back().get()), 1);
  // Places start at 1, so 0 can only mean that the node is not in the ranking.
  EXPECT_EQ(place_of(contestants, &board), 0);
}

}  // namespace
}  // namespace arena
