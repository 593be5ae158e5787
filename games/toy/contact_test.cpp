// The contact rules of the rings, on small arenas: two contestants meet
// with given toy counts, a number of physics steps passes, and the counts
// and knock-outs are read back.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/host/host.h"
#include "engine/physics3d/physics3d.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/toy/level_fixture.h"

namespace toy {
namespace {

using test::Level;

// The player and two bots, far apart, no loose toys, bots standing still.
Level arena(int player_toys, int bot1_toys, int bot2_toys) {
  return Level(LevelSetup{.bots = 2,
                          .loose_toys = 0,
                          .ring_toys = {player_toys, bot1_toys, bot2_toys},
                          .spawns = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}},
                          .navmesh = false},
               test::one_step_frames());
}

enum class Out { none, a, b };

struct Case {
  const char* what;
  bool two_bots;  // bot 1 meets bot 2 instead of the player meeting bot 1
  int a, b;       // toys in the two rings that meet
  int steps;
  int a_after, b_after;
  Out out;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

class RingsMeeting : public ::testing::TestWithParam<Case> {};

TEST_P(RingsMeeting, ShedAndKnockOutAsTheCountsSay) {
  const Case& c = GetParam();
  Level level = c.two_bots ? arena(0, c.a, c.b) : arena(c.a, c.b, 0);
  eng::Node& a = c.two_bots ? level.bot(1) : level.player();
  eng::Node& b = c.two_bots ? level.bot(2) : level.bot(1);
  level.meet(a, b);
  level.h.run_frames(c.steps);

  EXPECT_EQ(level.toys(a), c.a_after);
  EXPECT_EQ(level.toys(b), c.b_after);
  EXPECT_EQ(a.active_self(), c.out != Out::a);
  EXPECT_EQ(b.active_self(), c.out != Out::b);
  const bool player_out = c.out == Out::a && !c.two_bots;
  const bool bot_out = c.out != Out::none && !player_out;
  const bool by_player = c.out == Out::b && !c.two_bots;
  EXPECT_EQ(level.global().NumberOfPlayers, bot_out ? 1 : 2);
  EXPECT_EQ(level.store().get_int(hub::keys::MyKilled), by_player ? 1 : 0);
  EXPECT_EQ(level.global().NumberOfMykilled, by_player ? 1 : 0);
  EXPECT_EQ(level.h.text("Canvas/Info/AllKilled"), bot_out ? "总击败数 : 8" : "总击败数 : 0");
  EXPECT_EQ(level.h.text("Canvas/Info/MyKilled"), by_player ? "击败数 : 1" : "击败数 : 0");
  if (bot_out) {
    eng::Node& gone = c.out == Out::a ? a : b;
    EXPECT_EQ(level.h.text("Canvas/UiKill/Body/Label"), display_name(&gone));
  }
  // Only the player's knock-out ends the level here.
  EXPECT_EQ(level.running(), !player_out);
  EXPECT_EQ(eng::host(level.w()).count("show_Inter_Ad"), player_out ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RingsMeeting,
    ::testing::Values(
        Case{"three and five: three steps empty the smaller ring", false, 3, 5, 3, 0, 2, Out::none},
        Case{"three and five: the empty ring is out on the fourth, the other keeps two", false, 3,
             5, 4, 0, 2, Out::a},
        Case{"two and two both run empty and both survive", false, 2, 2, 6, 0, 0, Out::none},
        Case{"an empty player ring meeting a bot's toys is out at once", false, 0, 2, 1, 0, 2,
             Out::a},
        Case{"an empty bot ring meeting the player's toys is out, by the player, who keeps them",
             false, 2, 0, 1, 2, 0, Out::b},
        Case{"an empty bot ring meeting another bot's toys is out, not by the player", true, 0, 3,
             1, 0, 3, Out::a},
        Case{"two empty rings change nothing", false, 0, 0, 4, 0, 0, Out::none}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Rings, TheOutcomeOfAMeetingDoesNotHangOnTheOrderOfTheContestants) {
  // Each pair meets both ways round: made first or last, the ring with more
  // toys knocks the other out the step after it runs empty, and keeps the
  // toy it still held when it did.
  struct Fight {
    const char* what;
    bool two_bots;
    int first, second;  // toys of the contestant made first and of the other
    int first_after, second_after;
    Out out;  // a: the one made first, b: the other
  };
  const Fight fights[] = {
      {"bots, five against four", true, 5, 4, 1, 0, Out::b},
      {"bots, four against five", true, 4, 5, 0, 1, Out::a},
      {"player five, bot four", false, 5, 4, 1, 0, Out::b},
      {"player four, bot five", false, 4, 5, 0, 1, Out::a},
      {"bots, two against one", true, 2, 1, 1, 0, Out::b},
      {"bots, one against two", true, 1, 2, 0, 1, Out::a},
  };
  for (const Fight& f : fights) {
    SCOPED_TRACE(f.what);
    Level level = f.two_bots ? arena(0, f.first, f.second) : arena(f.first, f.second, 0);
    eng::Node& a = f.two_bots ? level.bot(1) : level.player();
    eng::Node& b = f.two_bots ? level.bot(2) : level.bot(1);
    // Held this close the rings overlap at every size they pass through,
    // and neither reaches the other's body.
    level.place(a, 0, 0);
    level.place(b, 3.2f, 0);
    // A step a frame: over before any shed toy has landed to be taken again.
    level.h.run_frames(7);
    EXPECT_EQ(level.toys(a), f.first_after);
    EXPECT_EQ(level.toys(b), f.second_after);
    EXPECT_EQ(a.active_self(), f.out != Out::a);
    EXPECT_EQ(b.active_self(), f.out != Out::b);
  }
}

TEST(Rings, ShedOneToyPerStepAgainstAnythingThatIsNotAToy) {
  Level level = arena(3, 0, 0);
  level.place(level.player(), 0, 0);
  level.post(0.8f * level.reach() + 0.5f, 0);  // inside the ring, clear of the body
  for (int expected : {2, 1, 0, 0}) {
    level.h.frame();
    EXPECT_EQ(level.toys(level.player()), expected);
  }
  EXPECT_TRUE(level.player().active_self());
}

TEST(Rings, AContestantIsKnockedOutOnlyOnceWhenTwoRivalsCatchIt) {
  // Bot 1, empty, between the player and bot 2: both rings hold it in one step.
  Level level = arena(2, 0, 2);
  level.meet(level.player(), level.bot(1), -1.7f * level.reach());
  level.meet(level.bot(1), level.bot(2));
  level.h.frame();
  EXPECT_FALSE(level.bot(1).active_self());
  EXPECT_EQ(level.global().NumberOfPlayers, 1);
  EXPECT_LE(level.store().get_int(hub::keys::MyKilled), 1);
  EXPECT_TRUE(level.running()) << "one bot is still in play: no win yet";
}

TEST(Rings, ALooseToyIsCapturedAndWearsTheRingsPicture) {
  Level level(LevelSetup{.bots = 1,
                         .loose_toys = 0,
                         .toy_places = {{10, 0, 0}},
                         .ring_toys = {1, 0},
                         .spawns = {{-20, 0, 0}, {20, 0, 20}},
                         .navmesh = false},
              test::one_step_frames());
  eng::Node& player = level.player();
  const float radius = level.reach();
  level.place(player, 10 - radius, 0);
  level.h.frame();
  ASSERT_EQ(level.toys(player), 2);
  eng::Node& toy = *player.child(0)->child(1);
  EXPECT_EQ(toy.tag(), "Toy");
  EXPECT_FALSE(toy.get<eng::Collider>()->enabled());
  EXPECT_EQ(toy.get<eng::Body>()->type(), eng::Body::Type::kinematic);
  EXPECT_EQ(toy.child(0)->get<ToyPicture>()->sprite(), level.ring(player).MySp);
  EXPECT_NEAR(level.ring(player).radius, radius + 0.05f, 1e-5f);
  // The ranking was redrawn as the toy came in (before it was counted).
  EXPECT_EQ(level.h.text("Canvas/Ranking/first"), "1 - " + display_name(&player) + " (1)");
}

TEST(Rings, AShedToyFliesFreeThenCanBeCapturedAgain) {
  Level level = arena(1, 0, 0);
  eng::Node& player = level.player();
  level.place(player, 0, 0);
  eng::Node& post = level.post(0.8f * level.reach() + 0.5f, 0);
  level.h.frame();
  ASSERT_EQ(level.toys(player), 0);
  eng::Node* toy = level.w().find_with_tag("Toy");
  ASSERT_NE(toy, nullptr);
  EXPECT_EQ(toy->parent(), nullptr);
  EXPECT_FALSE(toy->get<eng::Collider>()->enabled()) << "not capturable while it flies";
  EXPECT_GT(glm::length(toy->get<eng::Body>()->velocity()), 4.0f);
  post.destroy();
  level.place(player, -15, 0);  // out of its way while it flies
  level.h.run_for(0.7);
  EXPECT_TRUE(toy->get<eng::Collider>()->enabled());
  EXPECT_LT(glm::length(toy->get<eng::Body>()->velocity()), 0.5f);
  // Once it has stopped it is a loose toy like any other.
  const eng::Vec3 at = toy->position();
  level.place(player, at.x, at.z + 0.8f * level.reach());
  level.h.frame();
  EXPECT_EQ(level.toys(player), 1);
}

}  // namespace
}  // namespace toy
