// Bots on the navigation mesh: they wander round where they started, chase
// the tails they see, go home after three chases and bank; in a team match
// their founders dress them and give them their alliance's base.
#include <gtest/gtest.h>

#include "engine/nav/navigation.h"
#include "engine/render/views.h"
#include "games/tail/match_fixture.h"

namespace tail {
namespace {

using eng::Vec3;
using test::Match;

// One bot far from the middle, where the spawner's tails never come into
// its sight; the player in the opposite corner.
MatchSetup lone_bot(bool navmesh = true) {
  // The first spawn is the player's, the second the bot's. With no free tails at the start, the
  // tests put down the ones they need themselves.
  return MatchSetup{
      .bots = 1, .free_tails = 0, .spawns = {{-70, 0, -70}, {70, 0, 70}}, .navmesh = navmesh};
}

TEST(Bots, ABotSeesAFreeTailChasesItAcrossTheMeshAndTakesIt) {
  Match m(false, lone_bot());
  eng::Node& bot = m.snake("Bot1");
  AiControl& ai = m.ai(bot);
  auto& agent = *m.head(bot).get<eng::NavAgent>();
  m.h.run_for(0.5);
  ASSERT_TRUE(agent.on_mesh());
  EXPECT_FALSE(ai.tracking) << "nothing in sight";
  // Read after the half second of wandering, so the tail is laid about 13.4 m from where the head
  // is now and not from its spawn.
  const Vec3 at = m.head(bot).position();
  eng::Node& t = m.free_tail(at.x - 12, at.z - 6);
  ASSERT_TRUE(m.h.run_until([&] { return ai.tracking; }, 0.5));
  EXPECT_EQ(ai.Target.get(), &t);
  EXPECT_EQ(ai.nailPurchased, 1);
  ASSERT_TRUE(m.h.run_until([&] { return t.parent() == &bot; }, 3))
      << "the bot stopped " << glm::distance(m.head(bot).position(), t.position()) << " m away";
  // The wait ends as soon as the tail hangs under the bot; one more frame passes before the chase
  // flag is checked.
  m.h.frame();
  EXPECT_FALSE(ai.tracking) << "a chase ends once the tail is its own";
  EXPECT_FALSE(ai.BackToBase) << "one chase of three";
}

TEST(Bots, AfterThreeChasesABotGoesHomeAndBanksItsChain) {
  Match m(false, lone_bot());
  eng::Node& bot = m.snake("Bot1");
  AiControl& ai = m.ai(bot);
  m.h.run_for(0.5);
  // Away from home, by three tails close together.
  m.place_head(bot, 45, 55);
  // Lands at (38, 48), (35, 50) and (32, 52), about 3.6 m apart, the first some 10 m from the
  // head.
  for (int i = 0; i < 3; ++i) m.free_tail(38 - 3 * float(i), 48 + 2 * float(i));
  bool went_home = false;
  const bool banked = m.h.run_until(
      [&] {
        // Latched while the run goes on, because both values are back to their resting state by
        // the time the checks below read them.
        went_home |= ai.BackToBase && ai.nailPurchased >= 3;
        return m.banked(bot) == 3;
      },
      15);
  EXPECT_TRUE(banked) << "banked " << m.banked(bot) << ", carrying " << m.carried(bot);
  EXPECT_TRUE(went_home);
  m.h.frame();
  EXPECT_FALSE(ai.BackToBase);
  EXPECT_EQ(ai.nailPurchased, 0);
  EXPECT_EQ(m.carried(bot), 0);
}

TEST(Bots, AtHomeWithoutATailTheHomingEndsWithoutABank) {
  Match m(false, lone_bot());
  eng::Node& bot = m.snake("Bot1");
  AiControl& ai = m.ai(bot);
  m.h.run_for(0.5);
  m.place_head(bot, 50, 60);  // 20 m off, towards the middle
  // Sets by hand the state that three chases would leave, but with no tail carried, so the homing
  // has to end by arrival alone.
  ai.BackToBase = true;
  ai.nailPurchased = 3;
  ASSERT_TRUE(m.h.run_until([&] { return !ai.BackToBase; }, 5));
  EXPECT_LT(glm::distance(m.head(bot).position(), bot.child(1)->position()), 4 + 1.7f + 0.5f);
  EXPECT_EQ(ai.nailPurchased, 0);
  EXPECT_EQ(m.banked(bot), 0);
  EXPECT_FALSE(m.bot_head(bot).preventadding);
}

TEST(Bots, ABotThatTurnsHomewardsWhileStandingOnItsHomeBanksThere) {
  // No mesh: the bot cannot walk off and on again.
  Match m(false, lone_bot(false), test::one_step_frames());
  eng::Node& bot = m.snake("Bot1");
  // The bot is already on its home before it turns homewards, so banking can't depend on a fresh
  // arrival.
  ASSERT_TRUE(m.bot_head(bot).on_home_space());
  m.give(bot, 40, 40);
  m.give(bot, 40, 44);
  m.freeze(bot);
  m.ai(bot).BackToBase = true;
  m.ai(bot).nailPurchased = 3;
  m.h.run_for(0.7);
  // Two tails banked against a chase count of 3: the bank follows the chain carried, not the
  // number of chases.
  EXPECT_EQ(m.banked(bot), 2);
  EXPECT_FALSE(m.ai(bot).BackToBase);
}

// One row of the table: the match to set up and the state expected after the target is snatched.
struct Lost {
  const char* what;
  bool team;
  // Picking the target adds one, so 2 here makes the lost chase the third.
  int chases_before;  // nailPurchased before the bot picks its target
  bool keeps_chasing, goes_home;
};

class LosingTheTarget : public ::testing::TestWithParam<Lost> {};

TEST_P(LosingTheTarget, SoloFollowsTheSnatcherTeamGivesUpAndTheThirdChaseGoesHome) {
  const Lost& c = GetParam();
  MatchSetup setup = lone_bot();
  if (c.team) {  // Friend1 with the player, EnemyBoss against
    setup.bots = 2;
    // In order: the player, Friend1, EnemyBoss. The bot under test thus starts at (70, 70) in both
    // kinds of match.
    setup.spawns = {{-70, 0, -70}, {-70, 0, 70}, {70, 0, 70}};
  }
  Match m(c.team, setup);
  eng::Node& bot = m.snake(c.team ? "EnemyBoss" : "Bot1");
  AiControl& ai = m.ai(bot);
  m.h.run_for(0.5);
  // Well off its home, so a turn homewards has a way to go.
  m.place_head(bot, 55, 70);
  m.h.frame();
  // Set before the tail appears, so that the pick adds exactly one to a known number.
  ai.nailPurchased = c.chases_before;
  eng::Node& t = m.free_tail(45, 70);
  ASSERT_TRUE(m.h.run_until([&] { return ai.tracking; }, 0.5));
  ASSERT_EQ(ai.Target.get(), &t);
  // The player snatches it first, and carries it off.
  m.any_head(m.player()).take(t);
  // Gives the bot a moment to react to the loss before its flags are read.
  m.h.run_for(0.2);
  EXPECT_EQ(ai.tracking, c.keeps_chasing);
  EXPECT_EQ(ai.BackToBase, c.goes_home);
  EXPECT_EQ(ai.nailPurchased, c.chases_before + 1) << "the chase counts either way";
  if (c.keeps_chasing) {
    auto& agent = *m.head(bot).get<eng::NavAgent>();
    // The snatched tail now moves with the player, so a goal near it shows that the bot is still
    // after that chain.
    EXPECT_LT(glm::distance(agent.target(), t.position()), 3.0f) << "along the player's chain";
  }
}

// Cases are named by index because the descriptions hold spaces and commas, which GoogleTest
// doesn't accept in test names.
INSTANTIATE_TEST_SUITE_P(Table, LosingTheTarget,
                         ::testing::Values(Lost{"solo", false, 0, true, false},
                                           Lost{"team", true, 0, false, false},
                                           Lost{"team, third chase", true, 2, false, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Bots, WanderGoalsLieOnTheMeshRoundWhereTheBotStartedAtItsHeight) {
  Match m(false, lone_bot());
  eng::Node& bot = m.snake("Bot1");
  AiControl& ai = m.ai(bot);
  auto& nav = eng::Navigation::of(m.w());
  // The points are random, so one draw would prove little; fifty are checked against the same
  // bounds.
  for (int i = 0; i < 50; ++i) {
    std::optional<Vec3> p = ai.RandomWanderPoint();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->y, bot.position().y);
    EXPECT_LE(glm::distance(*p, bot.position()), 2 * ai.wanderRadius);
    EXPECT_TRUE(nav.nearest_point(*p, 1).has_value()) << "off the mesh";
  }
  // Without a mesh the result is empty, so a caller must check it before using the point.
  Match bare(false, lone_bot(false));
  EXPECT_FALSE(bare.ai(bare.snake("Bot1")).RandomWanderPoint().has_value());
}

TEST(Team, TheFoundersDressTheirAlliancesAndGiveThemTheirBase) {
  // Four bots give two friends, the enemy boss and one more enemy, the names looped over below.
  Match m(true, test::quiet(4));
  eng::Node* friendly = m.root("FriendBase");
  eng::Node* enemy = m.root("EnemyBase");
  ASSERT_NE(friendly, nullptr);
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(friendly->get<SpaceType>()->type, 1);
  EXPECT_EQ(enemy->get<SpaceType>()->type, 0);
  EXPECT_EQ(m.controller().TeamBase.get(), friendly);
  const SnakeHead& mine = m.collecting();
  const SnakeHead& boss = m.bot_head(m.snake("EnemyBoss"));
  for (const char* name : {"Friend1", "Friend2", "EnemyBoss", "Enemy1"}) {
    SCOPED_TRACE(name);
    eng::Node& bot = m.snake(name);
    const bool ally = std::string_view(name).starts_with("Friend");
    // Despite the field's name, 1 marks the player's side and 0 the other, matching the type
    // values of the two bases above.
    EXPECT_EQ(m.bot_head(bot).enemy, ally ? 1 : 0);
    EXPECT_EQ(m.ai(bot).TeamBase.get(), ally ? friendly : enemy);
    // The boss is its own dresser, so Enemy1 is the row that shows the enemy look being handed on.
    const SnakeHead& dresser = ally ? mine : boss;
    EXPECT_EQ(m.bot_head(bot).MyTail, dresser.MyTail);
    EXPECT_EQ(m.bot_head(bot).MyEyeOpened, dresser.MyEyeOpened);
    EXPECT_EQ(bot.child(1)->name(), "Anchor") << "the fixed child where a solo snake has its home";
  }
  EXPECT_EQ(m.player().child(1)->name(), "Anchor");
}

}  // namespace
}  // namespace tail
