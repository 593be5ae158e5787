// The rules of the snowballs on a quiet stage: who a ball knocks, who is
// credited when a character drops out and how the winners grow, firing,
// growth while rolling and getting back on one's feet.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/host/host.h"
#include "engine/physics3d/physics3d.h"
#include "engine/ui/graphics.h"
#include "games/snowball/level_fixture.h"

namespace snowball {
namespace {

using eng::Node;
using eng::Vec3;
using test::Level;

constexpr float start_scale = 0.235f;  // a new ball's scale in the scenes

// The square stage, no mesh: the bots stand until something moves them.
// The player stands at the middle facing +z; bot n at (-30 + 6n, 0, 25).
LevelSetup quiet_stage(int bots = 2) {
  LevelSetup s{.stage = 1, .bots = bots, .navmesh = false, .bots_wander = false};
  s.spawns.push_back({0, 0.05f, 0});
  for (int i = 1; i <= bots; ++i) s.spawns.push_back({-30 + 6.0f * float(i), 0.05f, 25});
  return s;
}

// One physics step a frame, so a test counts steps in frames.
Level quiet(int bots = 2) {
  return Level(quiet_stage(bots), test::one_step_frames());
}

// Past the first second, so every ball's collider is on.
Level& settled(Level& level) {
  level.h.run_for(1.2);
  return level;
}

void face(Node& n, float yaw) {
  n.set_euler({0, yaw, 0});
}

// ---- credit and growth ----------------------------------------------------------

struct Fall {
  int bot;     // the bot that drops out
  int pusher;  // 0: the player; -1: nobody recorded; n: bot n
  // After the fall's growth has run.
  float player_scale;
  float bot9_scale, bot10_scale;
};

TEST(KnockOffs, CreditWhoeverHitLastAndGrowThemByOneAndAHalfThreeTimesThenByATenth) {
  Level level = quiet(10);
  settled(level);
  const std::vector<Fall> falls = {
      {1, 0, 1.5f, 1, 1},             // the player's first
      {2, 9, 1.5f, 1.5f, 1},          // the first by a bot
      {3, -1, 2.25f, 1.5f, 1},        // nobody recorded: the player's
      {4, 9, 2.25f, 2.25f, 1},        // bot 9 again: the bots' second
      {5, 10, 2.25f, 2.25f, 1.5f},    // another bot: the bots' third, still 1.5
      {6, 10, 2.25f, 2.25f, 1.65f},   // the bots' fourth: 1.1
      {7, 0, 3.375f, 2.25f, 1.65f},   // the player's third
      {8, 0, 3.7125f, 2.25f, 1.65f},  // the player's fourth: 1.1
  };
  int by_player = 0;
  for (size_t k = 0; k < falls.size(); ++k) {
    const Fall& f = falls[k];
    SCOPED_TRACE("fall " + std::to_string(k + 1));
    if (f.pusher >= 0)
      level.ai(f.bot).WhoShootedMe = f.pusher ? &level.bot(f.pusher) : &level.player();
    level.place(level.bot(f.bot), -30 + 6.0f * float(f.bot), 25, out_height - 1);
    level.h.run_for(0.5);
    by_player += f.pusher <= 0;
    EXPECT_FALSE(level.bot(f.bot).active_self());
    EXPECT_EQ(level.statics().KillsNumber, int(k + 1));
    EXPECT_EQ(level.statics().PlayerKillsNumber, by_player);
    EXPECT_EQ(level.statics().addnum, by_player);
    EXPECT_EQ(level.statics().addnum1, int(k + 1) - by_player);
    EXPECT_NEAR(level.player().local_scale().x, f.player_scale, 1e-3f);
    EXPECT_NEAR(level.bot(9).local_scale().x, f.bot9_scale, 1e-3f);
    EXPECT_NEAR(level.bot(10).local_scale().x, f.bot10_scale, 1e-3f);
    // The camera's height and distance targets grow by 1.1 at every
    // knock-out of the player's, whatever its growth.
    const float camera = std::pow(1.1f, float(by_player));
    EXPECT_NEAR(level.statics().camera.newyoffset, 18 * camera, 1e-3f);
    EXPECT_NEAR(level.statics().camera.newzoffset, -20 * camera, 1e-3f);
  }
  EXPECT_EQ(level.ai(9).killnumber, 2);
  EXPECT_EQ(level.ai(10).killnumber, 2);
  EXPECT_EQ(level.h.text("Canvas/Counters/KillsText"), "           总淘汰 : 8");
  EXPECT_EQ(level.h.text("Canvas/Counters/PlayerKillsText"), "           已击败 : 4");
  EXPECT_TRUE(level.h.find("Canvas/SizeUp")) << "the notice of the player's last knock-out";
  level.h.run_for(2);
  EXPECT_FALSE(level.h.find("Canvas/SizeUp"));
  // The camera has followed its targets up and back.
  level.h.run_for(1);
  const float camera = std::pow(1.1f, 4.0f);
  auto& follow = *level.h.find("Main Camera")->get<KCameraFollow>();
  EXPECT_NEAR(follow.Yoffset, 18 * camera, 0.05f);
  EXPECT_NEAR(follow.Zoffset, -20 * camera, 0.05f);
}

TEST(KnockOffs, ABotRammedOffTheEdgeIsThePlayersAndShowsItsFeedback) {
  // Bot 1 stands near the east edge facing it; the player comes from behind.
  Level level(LevelSetup{.stage = 1,
                         .bots = 1,
                         .spawns = {{20, 0.05f, 0}, {31, 0.05f, 0}},
                         .navmesh = false,
                         .bots_wander = false},
              test::one_step_frames());
  face(level.bot(1), 90);
  face(level.player(), 90);
  settled(level);
  level.set_ball(level.player(), 1.5f);
  level.h.set_joystick({1, 0});
  ASSERT_TRUE(level.h.run_until([&] { return level.ai(1).walk && level.ai(1).WhoShootedMe; }, 3));
  level.h.set_joystick({0, 0});
  EXPECT_EQ(level.ai(1).WhoShootedMe.get(), &level.player());
  EXPECT_NE(level.w().find("ExplosionBallOnBall"), nullptr) << "the hit's burst";
  ASSERT_TRUE(level.h.run_until([&] { return !level.bot(1).active_self(); }, 4)) << "off the edge";
  EXPECT_NE(level.w().find("KnockOff"), nullptr) << "the knock-off's splash";
  EXPECT_EQ(level.statics().PlayerKillsNumber, 1);
  EXPECT_FALSE(level.h.find("Canvas/NameTags/BotName1")) << "an out bot's name goes with it";
}

// ---- balls meeting balls ---------------------------------------------------------

enum class Who { nobody, player, bot1, bot2 };

struct Meeting {
  const char* what;
  Who a;  // owner of the first ball, facing +z at the middle
  float a_size;
  Who b;  // owner of the second, facing -z, brought up until the balls touch
  float b_size;
  Who knocked;
  Who attacker;  // what the knocked one remembers
};
void PrintTo(const Meeting& m, std::ostream* os) {
  *os << m.what;
}

class BallsMeeting : public ::testing::TestWithParam<Meeting> {};

TEST_P(BallsMeeting, TheBiggerByMoreThanAFifthKnocksTheOtherOwnerAndBothStartAgain) {
  const Meeting& m = GetParam();
  Level level = quiet(2);
  settled(level);
  auto node_of = [&](Who w) -> Node* {
    if (w == Who::player) return &level.player();
    if (w == Who::bot1) return &level.bot(1);
    if (w == Who::bot2) return &level.bot(2);
    return nullptr;
  };
  Node& a = *node_of(m.a);
  Node& b = *node_of(m.b);
  level.place(a, 0, 0, 0.05f);
  face(a, 0);
  level.place(b, 0, 30, 0.05f);
  face(b, 180);
  Node* ball_a = &level.set_ball(a, m.a_size);
  Node* ball_b = &level.set_ball(b, m.b_size);
  level.h.frame();
  // Ball centres 3.46 in front of each owner, each ball on the ground:
  // the owners are brought that far apart plus what the two radii need.
  const float reach = (m.a_size + m.b_size) / 2, rise = (m.a_size - m.b_size) / 2;
  const float gap =
      2 * SnowBallBehaviour::rolled_place.z + std::sqrt(reach * reach - rise * rise) - 0.05f;
  level.place(b, 0, gap, 0.05f);
  eng::Ref<Node> old_a = ball_a, old_b = ball_b;
  level.h.run_frames(3);

  EXPECT_FALSE(old_a) << "both balls are spent";
  EXPECT_FALSE(old_b);
  for (Node* owner : {&a, &b}) {
    Node* fresh = level.ball(*owner);
    ASSERT_NE(fresh, nullptr) << owner->name() << " gets a new ball";
    EXPECT_NEAR(fresh->local_scale().x, start_scale, 0.02f);
  }
  const bool a_knocked = node_of(m.knocked) == &a, b_knocked = node_of(m.knocked) == &b;
  for (Node* owner : {&a, &b}) {
    const bool knocked = owner == &a ? a_knocked : b_knocked;
    if (auto* p = owner->get<OurPlayerMovement>()) {
      EXPECT_EQ(p->StopMoving, knocked) << owner->name();
      EXPECT_EQ(p->WhoShootedMe.get(), knocked ? node_of(m.attacker) : nullptr);
    } else {
      auto* ai = owner->get<AIBehaviour>();
      EXPECT_EQ(ai->walk, true) << "standing, or knocked";
      EXPECT_EQ(ai->WhoShootedMe.get(), knocked ? node_of(m.attacker) : nullptr) << owner->name();
      EXPECT_EQ(ai->agent->enabled(), !knocked);
    }
    // Knocked up and away from the winner; the others stay put.
    const Vec3 v = owner->get<eng::Body>()->velocity();
    if (knocked) {
      EXPECT_GT(v.y, 2.0f) << owner->name();
      EXPECT_GT(owner == &a ? -v.z : v.z, 2.0f) << owner->name();
    } else {
      EXPECT_LT(glm::length(Vec3(v.x, 0, v.z)), 0.5f) << owner->name();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BallsMeeting,
    ::testing::Values(Meeting{"two equal balls both lose", Who::player, 1.5f, Who::bot1, 1.5f,
                              Who::nobody, Who::nobody},
                      Meeting{"exactly 1.2 times the other is not enough", Who::player, 1.5f,
                              Who::bot1, 1.25f, Who::nobody, Who::nobody},
                      Meeting{"the player's ball 1.3 times the bot's", Who::player, 1.95f,
                              Who::bot1, 1.5f, Who::bot1, Who::player},
                      Meeting{"a bot's ball 1.3 times the player's: the player remembers it",
                              Who::player, 1.5f, Who::bot1, 1.95f, Who::player, Who::bot1},
                      Meeting{"between bots", Who::bot2, 2.6f, Who::bot1, 1.2f, Who::bot1,
                              Who::bot2}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class FiredBall : public ::testing::TestWithParam<float> {};

TEST_P(FiredBall, BeatsASmallerCarriedOneAndPushesItsOwnerByTheMakersScaleSquared) {
  const float maker = GetParam();
  Level level = quiet(1);
  settled(level);
  level.player().set_local_scale(Vec3(maker));
  // Close enough that the shot meets the ball before it has dropped below it.
  level.place(level.bot(1), 0, 12, 0.05f);
  face(level.bot(1), 180);
  level.set_ball(level.bot(1), 0.8f);
  level.set_ball(level.player(), 1.2f);
  level.h.set_joystick({0, 1});
  level.h.frame();
  level.h.set_joystick({0, 0});
  level.h.frame();  // let go: fired along +z
  eng::Ref<Node> shot = level.mover().SnowBallChild;
  ASSERT_TRUE(shot);
  const float l = shot->local_scale().x;  // a loose ball's local scale is its size
  EXPECT_NEAR(l, 1.2f * maker, 1e-4f);
  ASSERT_TRUE(level.h.run_until([&] { return level.ai(1).walk && level.ai(1).WhoShootedMe; }, 2));
  EXPECT_EQ(level.ai(1).WhoShootedMe.get(), &level.player()) << "the maker of a loose ball";
  level.h.frame();
  // 1200 x l x maker's scale squared, for one step, on 5 kg, along the shot.
  const Vec3 v = level.bot(1).get<eng::Body>()->velocity();
  EXPECT_NEAR(v.z, 1200 * l * maker * maker * 0.02f / 5, 0.03f * v.z);
  EXPECT_NEAR(v.x, 0, 0.05f);
  EXPECT_FALSE(shot) << "the winning ball is spent too";
  EXPECT_NEAR(level.ball(level.bot(1))->local_scale().x, start_scale, 0.02f);
  EXPECT_FALSE(level.mover().StopMoving);
}

INSTANTIATE_TEST_SUITE_P(Table, FiredBall, ::testing::Values(1.0f, 1.5f));

// ---- balls meeting characters ---------------------------------------------------

TEST(BallsOnCharacters, ACarriedBallKnocksEveryoneItMeetsAndStaysWhileAFiredOneIsSpent) {
  Level level = quiet(2);
  settled(level);
  Node& player = level.player();
  eng::Ref<Node> ball = &level.set_ball(player, 1.5f);
  // Bot 1 right in front of the ball, facing away: knocked along its own forward.
  level.place(level.bot(1), 0, SnowBallBehaviour::rolled_place.z + 1.2f, 0.05f);
  face(level.bot(1), 0);
  level.h.run_frames(3);
  AIBehaviour& bot1 = level.ai(1);
  EXPECT_FALSE(bot1.agent->enabled());
  EXPECT_EQ(bot1.WhoShootedMe.get(), &player);
  Vec3 v = level.bot(1).get<eng::Body>()->velocity();
  EXPECT_GT(v.y, 2.0f);
  // 1200 x 1.5 x 1 N for one 0.02 s step on 5 kg: 7.2 m/s, less a little drag.
  EXPECT_NEAR(v.z, 7.2f, 0.5f);
  ASSERT_TRUE(ball) << "a carried ball stays";
  EXPECT_EQ(ball->parent(), &player);
  EXPECT_FALSE(level.behaviour(*ball).CollisionDone) << "ready for the next one";

  // The same ball meets bot 2 a moment later, bot 1 out of the way.
  level.place(level.bot(1), -20, 25, 0.05f);
  level.place(level.bot(2), 0.3f, SnowBallBehaviour::rolled_place.z + 1.2f, 0.05f);
  face(level.bot(2), 90);
  level.h.run_frames(3);
  EXPECT_EQ(level.ai(2).WhoShootedMe.get(), &player);
  v = level.bot(2).get<eng::Body>()->velocity();
  EXPECT_NEAR(v.x, 7.2f, 0.5f) << "along bot 2's own forward";

  // A fired ball is spent on the first character it meets, with a small push.
  Level loose = quiet(1);
  settled(loose);
  loose.place(loose.bot(1), 0, 14, 0.05f);
  face(loose.bot(1), 90);  // its own ball points away, off the shot's line
  loose.set_ball(loose.player(), 1.0f);
  loose.h.set_joystick({0, 1});
  loose.h.frame();
  loose.h.set_joystick({0, 0});
  loose.h.frame();
  eng::Ref<Node> shot = loose.mover().SnowBallChild;
  ASSERT_TRUE(loose.h.run_until([&] { return loose.ai(1).walk && loose.ai(1).WhoShootedMe; }, 2));
  EXPECT_FALSE(shot);
  loose.h.frame();
  v = loose.bot(1).get<eng::Body>()->velocity();
  // 200 N (0.8 m/s) along the shot, and the solid ball's own knock; well
  // short of what a carried ball of its size gives (4.8 m/s).
  EXPECT_GT(v.z, 0.7f);
  EXPECT_LT(v.z, 4.0f);
  EXPECT_GT(v.y, 2.0f);
}

TEST(BallsOnCharacters, AKnockedPlayerIgnoresTheStickUntilItLandsAndRemembersTheBot) {
  Level level = quiet(1);
  settled(level);
  Node& player = level.player();
  face(level.bot(1), 180);
  level.set_ball(level.bot(1), 1.0f);
  // Its ball's centre 1 m in front of the player.
  level.place(level.bot(1), 0, 1 + SnowBallBehaviour::rolled_place.z, 0.05f);
  level.h.run_frames(3);
  OurPlayerMovement& mover = level.mover();
  ASSERT_TRUE(mover.StopMoving);
  EXPECT_EQ(mover.WhoShootedMe.get(), &level.bot(1));
  level.h.set_joystick({1, 0});
  level.h.run_frames(10);
  EXPECT_LT(player.get<eng::Body>()->velocity().x, 1.0f) << "the stick does nothing in the air";
  ASSERT_TRUE(level.h.run_until([&] { return !mover.StopMoving; }, 3)) << "lands on the stage";
  level.h.run_frames(3);
  EXPECT_NEAR(player.get<eng::Body>()->velocity().x, 8.0f, 0.1f);
}

TEST(BallsOnCharacters, AKnockedBotIsInTheAirAfterAFifthOfASecondAndWandersAgainOnceDown) {
  // With a mesh, so the bot has somewhere to walk once it is down.
  LevelSetup setup = quiet_stage(1);
  setup.navmesh = true;
  Level level(setup, test::one_step_frames());
  settled(level);
  AIBehaviour& bot = level.ai(1);
  level.ai(1).knocked(&level.player());
  level.bot(1).get<eng::Body>()->apply_force(SnowBallBehaviour::lift);
  level.h.run_for(0.15);
  EXPECT_FALSE(bot.isjump);
  level.h.run_for(0.1);
  EXPECT_TRUE(bot.isjump);
  EXPECT_GT(level.bot(1).position().y, 0.3f);
  ASSERT_TRUE(level.h.run_until([&] { return !bot.walk; }, 2));
  EXPECT_FALSE(bot.isjump);
  EXPECT_TRUE(bot.agent->enabled());
  level.h.run_for(1);
  EXPECT_GT(glm::length(bot.agent->velocity()), 1.0f) << "wandering";
}

// ---- firing and growing ----------------------------------------------------------

struct Shot {
  float size;
  bool fires;
};

class Firing : public ::testing::TestWithParam<Shot> {};

TEST_P(Firing, ATouchEndFiresOnlyABallLargerThanFourTenths) {
  Level level = quiet(1);
  settled(level);
  Node& player = level.player();
  face(player, 90);
  eng::Ref<Node> ball = &level.set_ball(player, GetParam().size);
  ASSERT_TRUE(level.h.tap("Canvas/Controls/Joystick"));  // a touch that ends at once
  ASSERT_TRUE(ball);
  if (!GetParam().fires) {
    EXPECT_EQ(ball->parent(), &player);
    EXPECT_FALSE(level.mover().SnowBallChild);
    return;
  }
  EXPECT_EQ(ball->parent(), nullptr);
  EXPECT_EQ(level.mover().SnowBallChild.get(), ball.get());
  EXPECT_NEAR(ball->lossy_scale().x, GetParam().size, 1e-4f) << "its size kept";
  EXPECT_EQ(level.behaviour(*ball).ShotAngle, player.forward());
  level.h.frame();
  const Vec3 v = ball->get<eng::Body>()->velocity();
  EXPECT_NEAR(v.x, 16.0f, 0.5f) << "800 N for one step on 1 kg, along the player's forward";
  EXPECT_NEAR(v.z, 0.0f, 0.1f);
  Node* fresh = level.ball(player);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, ball.get());
  EXPECT_NEAR(fresh->local_scale().x, start_scale, 1e-4f);
  EXPECT_FALSE(fresh->get<eng::Collider>()->enabled()) << "a new ball touches nothing at first";
}

INSTANTIATE_TEST_SUITE_P(Table, Firing,
                         ::testing::Values(Shot{0.4f, false}, Shot{0.41f, true}, Shot{2.0f, true}));

TEST(Firing, ABallFiredInItsFirstSecondRollsOnAlongTheStage) {
  Level level = quiet(1);
  level.h.set_joystick({0, 1});
  level.h.run_for(0.6);
  eng::Ref<Node> ball = level.ball(level.player());
  ASSERT_GT(ball->local_scale().z, OurPlayerMovement::fire_size);
  ASSERT_FALSE(ball->get<eng::Collider>()->enabled()) << "still in its first second";
  level.h.set_joystick({0, 0});
  level.h.frame();
  ASSERT_EQ(level.mover().SnowBallChild.get(), ball.get());
  EXPECT_TRUE(ball->get<eng::Collider>()->enabled());
  level.h.run_for(0.5);
  ASSERT_TRUE(ball);
  EXPECT_GT(ball->position().y, 0.0f) << "on the stage, not through it";
  EXPECT_GT(ball->get<eng::Body>()->velocity().z, 8.0f);
}

TEST(Growing, ABallGrowsOnlyWhileRolledOnTheGroundToTwentyTimesInTenSeconds) {
  Level level = quiet(1);
  Node& player = level.player();
  Node& ball = *level.ball(player);
  auto bottom = [&] { return ball.position().y - level.ball_radius(ball); };
  level.h.run_for(0.9);
  EXPECT_FALSE(ball.get<eng::Collider>()->enabled()) << "a new ball touches nothing at first";
  EXPECT_NEAR(ball.local_scale().x, start_scale, 1e-4f) << "standing still: no growth";
  EXPECT_NEAR(level.ball(level.bot(1))->local_scale().x, start_scale, 1e-4f);
  level.h.set_joystick({0.3f, 0.3f});
  level.h.run_for(1);
  EXPECT_TRUE(ball.get<eng::Collider>()->enabled()) << "on after a second of real time";
  EXPECT_NEAR(ball.local_scale().x, start_scale * (1 + 19 * 0.1f), 0.02f);
  EXPECT_NEAR(bottom(), player.position().y, 0.05f) << "rolled on the ground";
  level.h.run_for(9.1);
  EXPECT_NEAR(ball.local_scale().x, 20 * start_scale, 1e-3f);
  EXPECT_NEAR(glm::distance(ball.local_position(), SnowBallBehaviour::rolled_place), 0, 1e-3f);
  EXPECT_NEAR(bottom(), player.position().y, 0.05f);
}

}  // namespace
}  // namespace snowball
