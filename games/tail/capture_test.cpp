// Taking and banking tails, on small arenas: two snakes and a tail, one
// head touches it, and where the tail ends up is read back; then the banks.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/audio/audio.h"
#include "engine/fx/particle_emitter.h"
#include "engine/render/views.h"
#include "engine/ui/graphics.h"
#include "games/tail/art.h"
#include "games/tail/match_fixture.h"

namespace tail {
namespace {

using test::Match;

// A tail spot clear of every snake of test::quiet.
constexpr float spot_x = 0, spot_z = 0;

// One row of the taking table: a head of `taker` is put on a tail that is free or carried by
// `carrier`, and `taken` says whether the tail must change owner. Naming the same snake twice
// makes the tail its own.
struct Touch {
  const char* what;
  bool team;
  const char* taker;
  const char* carrier;  // "": a free tail
  bool taken;
};
// gtest finds this by argument-dependent lookup and prints it with a failing row, whose test name
// is otherwise just "case" and its index.
void PrintTo(const Touch& c, std::ostream* os) {
  *os << c.what;
}

class Touching : public ::testing::TestWithParam<Touch> {};

// Puts the tail on the spot first and the taker's head on top of it second, then derives every
// expectation from two facts: whether the tail was taken, and whether it was the taker's own to
// begin with.
TEST_P(Touching, AHeadTakesWhatTheRulesOfItsMatchAllow) {
  const Touch& c = GetParam();
  // Team: Friend1 and Friend2 play with the player, EnemyBoss and Enemy1 against.
  Match m(c.team, test::quiet(c.team ? 4 : 2), test::one_step_frames());
  eng::Node& taker = m.snake(c.taker);
  eng::Node* carrier = *c.carrier ? &m.snake(c.carrier) : nullptr;
  eng::Node& t = carrier ? m.give(*carrier, spot_x, spot_z) : m.free_tail(spot_x, spot_z);
  // The carrier's tail has to lie still on the spot. A moving chain could pull it away before the
  // taker's head gets there.
  if (carrier) m.freeze(*carrier);
  const int before = carrier ? m.carried(*carrier) : 0;
  m.place_head(taker, spot_x, spot_z);
  m.h.run_frames(3);

  // The parent tells who owns a tail: the taker after a take, the unchanged carrier otherwise, and
  // null for a free tail nobody took.
  eng::Node* owner = c.taken ? &taker : carrier;
  const bool own = carrier == &taker;
  EXPECT_EQ(t.parent(), owner);
  // The taker starts with no tail unless it is its own victim, so its count is 1 either after a
  // take or because it still has its own tail, and 0 otherwise.
  EXPECT_EQ(m.carried(taker), c.taken || own ? 1 : 0);
  if (carrier && !own) {
    EXPECT_EQ(m.carried(*carrier), c.taken ? before - 1 : before);
  }
  // A taken tail joins the taker's chain and wears the taker's skin.
  const auto& parts = m.chain(taker).BodyParts;
  // Entry 0 of BodyParts is there before any tail is, so one carried tail gives size 2 and sits at
  // index 1. The size is tested first to keep parts[1] in range.
  EXPECT_EQ(parts.size() == 2 && parts[1].get() == &t, c.taken || own);
  const auto* picture = t.child(0)->get<eng::SpriteView>();
  // Picks the snake whose skin the tail must wear. The last choice merely gives the reference
  // something to bind to, since the check below it is skipped for a free tail left alone.
  const SnakeHead& head = m.any_head(c.taken ? taker : (carrier ? *carrier : taker));
  if (c.taken || carrier) {
    EXPECT_EQ(picture->def.sprite, head.MyTail);
  }
  if (!c.taken && !carrier) {
    EXPECT_EQ(picture->def.sprite, free_tail_picture());
  }
}

// Solo rows let a snake take from any other snake but not from itself; team rows allow a take only
// across the two sides. The index names the case, so a row inserted in the middle renames those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Table, Touching,
    ::testing::Values(
        Touch{"solo: the player takes a free tail", false, "Player", "", true},
        Touch{"solo: the player snatches a bot's tail", false, "Player", "Bot1", true},
        Touch{"solo: the player's own tail stays", false, "Player", "Player", false},
        Touch{"solo: a bot takes a free tail", false, "Bot1", "", true},
        Touch{"solo: a bot snatches the player's tail", false, "Bot1", "Player", true},
        Touch{"solo: a bot snatches another bot's tail", false, "Bot2", "Bot1", true},
        Touch{"team: the player takes a free tail", true, "Player", "", true},
        Touch{"team: the player leaves a friend's tail", true, "Player", "Friend1", false},
        Touch{"team: the player snatches an enemy's tail", true, "Player", "Enemy1", true},
        Touch{"team: a friend leaves the player's tail", true, "Friend1", "Player", false},
        Touch{"team: a friend leaves another friend's tail", true, "Friend2", "Friend1", false},
        Touch{"team: a friend snatches an enemy's tail", true, "Friend1", "EnemyBoss", true},
        Touch{"team: an enemy snatches the player's tail", true, "Enemy1", "Player", true},
        Touch{"team: an enemy snatches a friend's tail", true, "EnemyBoss", "Friend2", true},
        Touch{"team: an enemy leaves the boss's tail", true, "Enemy1", "EnemyBoss", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Capture, AFreeTailSpeedsThePlayerUpWithAPickUpSoundAndTheHappyFace) {
  Match m(false, test::quiet(), test::one_step_frames());
  m.free_tail(spot_x, spot_z);
  m.place_head(m.player(), spot_x, spot_z);
  m.h.run_frames(2);
  ASSERT_EQ(m.carried(m.player()), 1);
  // The base speed is 8 and a carried tail adds 0.15, so one tail gives 8.15. The banking table
  // checks the same sum with more tails: three give 8.45.
  EXPECT_FLOAT_EQ(m.controller().SpeedOfBigCube, 8 + 0.15f);
  const auto* face = m.head(m.player()).child(0)->get<eng::SpriteView>();
  EXPECT_EQ(face->def.sprite, m.collecting().MyEyeHappy);
  EXPECT_NE(m.h.find("PsCollecting1"), nullptr) << "the burst where it was taken";
  // Counts over the whole audio record rather than one frame, so a second pick-up of the same tail
  // in the following frame would show as 2.
  int clicks = 0;
  for (const eng::AudioEvent& e : m.w().get<eng::Audio>().record())
    clicks += e.kind == eng::AudioEvent::Kind::play && e.voice.clip == "click";
  EXPECT_EQ(clicks, 1);
  m.h.run_for(1.6);
  EXPECT_NE(face->def.sprite, m.collecting().MyEyeHappy) << "happy for 1.5 s only";
}

// Tails lie 4, 8 and 12 units from the bot's head and the player's head lands on the one at 8. The
// bot's chain must then read entry 0, a, c, with no gap where b was.
TEST(Capture, ATailSnatchedFromMidChainLeavesTheLaterOnesFollowingTheOneInFront) {
  Match m(false, test::quiet(), test::one_step_frames());
  eng::Node& bot = m.snake("Bot1");
  const eng::Vec3 at = m.head(bot).position();
  eng::Node& a = m.give(bot, at.x + 4, at.z);
  eng::Node& b = m.give(bot, at.x + 8, at.z);
  eng::Node& c = m.give(bot, at.x + 12, at.z);
  m.freeze(bot);
  m.place_head(m.player(), at.x + 8, at.z);
  m.h.frame();
  ASSERT_EQ(b.parent(), &m.player());
  const auto& parts = m.chain(bot).BodyParts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1].get(), &a);
  EXPECT_EQ(parts[2].get(), &c);
  // Once the chain moves again, c closes up on a.
  m.place_head(m.player(), -60, -60);
  m.chain(bot).speed = 1;
  m.h.run_for(3);
  // The gap between a and c starts at 12 - 4 = 8 units, so anything shorter after 3 s shows that c
  // now follows a.
  EXPECT_LT(glm::distance(c.position(), a.position()),
            glm::distance(eng::Vec3(at.x + 12, 0, at.z), eng::Vec3(at.x + 4, 0, at.z)));
}

// One row of the banking table: how many tails the player brings home, and whether that must start
// a bank. With `carried` at 0 the visit must change nothing.
struct Bank {
  const char* what;
  bool team;
  int carried;
  int first_game;  // stored "GWBFirstGame" before
  bool banks;
};
void PrintTo(const Bank& c, std::ostream* os) {
  *os << c.what;
}

class Banking : public ::testing::TestWithParam<Bank> {};

// Carries the tails away from the space, brings the head back and reads the result in three
// stages: while the bank runs, once it is through, and after the space has grown.
TEST_P(Banking, ThePlayersOwnSpaceBanksTheChainAndGrowsByEachTail) {
  const Bank& c = GetParam();
  Match m(c.team, test::quiet(), test::one_step_frames(), c.first_game == 1);
  eng::Node& player = m.player();
  // A team match banks on the shared friendly base, a solo match on the space that is child 1 of
  // the player's own root.
  eng::Node& space = c.team ? *m.root("FriendBase") : *player.child(1);
  const eng::Vec3 home = space.position();
  const float s0 = space.local_scale().x;
  // The tails are laid 20 units off the space and 3 apart, so three of them sit at z offsets 0, 3
  // and 6 and none touches the space by itself.
  for (int i = 0; i < c.carried; ++i) m.give(player, home.x + 20, home.z + 3 * float(i));
  m.place_head(player, home.x + 20, home.z);
  m.h.frame();  // off the space
  m.place_head(player, home.x, home.z);
  m.h.frame();
  EXPECT_EQ(m.collecting().preventadding, c.banks);
  // Contacts are ignored while the bank runs, free tails included.
  if (c.banks) {
    // This tail lies right under the player's head. If contacts were not ignored here, the carried
    // count would rise by one.
    m.free_tail(home.x, home.z);
    m.h.frame();
    EXPECT_EQ(m.carried(player), c.carried) << "the flying tails are still there";
  }
  m.h.run_for(0.6);
  // The number banked: the whole chain or nothing. The counts, score, stored score and growth
  // below are all derived from it.
  const int k = c.banks ? c.carried : 0;
  EXPECT_EQ(m.banked(player), k);
  EXPECT_EQ(m.global().CurrentScore, k);
  EXPECT_EQ(m.carried(player), c.banks ? 0 : c.carried);
  EXPECT_EQ(m.chain(player).BodyParts.size(), c.banks ? 1u : size_t(1 + c.carried));
  EXPECT_FLOAT_EQ(m.controller().SpeedOfBigCube, c.banks ? 8 : 8 + 0.15f * float(c.carried));
  EXPECT_EQ(m.store().get_int(hub::keys::MyLastScore), k);
  if (c.banks) {
    EXPECT_EQ(m.h.text("Canvas/Hud/Clock/Score"), fmt::format("当前分数 : {}", k));
  }
  EXPECT_EQ(m.statics().Alliance, c.team ? k : 0);
  // The first bank of a solo match ends the first game.
  EXPECT_EQ(m.store().get_int(hub::keys::GWBFirstGame), c.banks && !c.team ? 1 : c.first_game);
  m.h.run_for(0.5);
  // Each banked tail widens the space by 0.02, so three add 0.06. The extra half second before
  // this gives the growth time to finish.
  EXPECT_NEAR(space.local_scale().x, s0 + 0.02f * float(k), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Banking,
    ::testing::Values(Bank{"solo: three tails, the first bank ever", false, 3, 0, true},
                      Bank{"solo: one tail", false, 1, 1, true},
                      Bank{"solo: no tail, no bank, the first game goes on", false, 0, 0, false},
                      Bank{"team: two tails on the friendly base", true, 2, 0, true},
                      Bank{"team: no tail", true, 0, 1, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Follows one bank of two tails along its timeline. The message is checked 0.35 s in, its
// disappearance at 2.85 s, and the end of the sparkle at 3.35 s, just past its 3 s.
TEST(Banking, TheBankShowsItsCountAndSparklesThenTheMessageGoes) {
  Match m(false, test::quiet(), test::one_step_frames());
  eng::Node& player = m.player();
  const eng::Vec3 home = player.child(1)->position();
  m.give(player, home.x + 20, home.z);
  m.give(player, home.x + 20, home.z + 3);
  m.place_head(player, home.x + 20, home.z);
  m.h.frame();
  m.place_head(player, home.x, home.z);
  m.h.frame();
  EXPECT_EQ(m.h.text("Canvas/Su"), "+2");
  auto* sparkle = m.head(player).child(0)->child(1)->get<eng::ParticleEmitter>();
  EXPECT_TRUE(sparkle->is_emitting());
  m.h.run_for(0.35);
  EXPECT_NEAR(m.h.find("Canvas/SizeUp")->get<eng::ImageView>()->color().a, 1, 0.05f);
  m.h.run_for(2.5);
  EXPECT_EQ(m.h.find("Canvas/Su"), nullptr);
  EXPECT_NEAR(m.h.find("Canvas/SizeUp")->get<eng::ImageView>()->color().a, 0, 0.05f);
  m.h.run_for(0.5);
  EXPECT_FALSE(sparkle->is_emitting()) << "3 s of sparkle";
}

// Team mode uses one bot from each side, so each side's total must come to 2. The solo bot must
// leave both totals at 0.
TEST(Banking, ABotBanksOnItsHomeOrItsAllianceBaseAndCountsForItsSide) {
  for (bool team : {false, true}) {
    SCOPED_TRACE(team ? "team" : "solo");
    Match m(team, test::quiet(4), test::one_step_frames());
    for (const char* name : team ? std::vector<const char*>{"Friend1", "EnemyBoss"}
                                 : std::vector<const char*>{"Bot1"}) {
      eng::Node& bot = m.snake(name);
      eng::Node& space = team ? *m.ai(bot).TeamBase : *bot.child(1);
      const eng::Vec3 home = space.position();
      // Both values are set beforehand so that the checks after the bank can see them cleared;
      // fresh defaults might pass without any reset.
      m.ai(bot).BackToBase = true;
      m.ai(bot).nailPurchased = 3;
      m.give(bot, home.x + 20, home.z);
      m.give(bot, home.x + 20, home.z + 3);
      m.place_head(bot, home.x + 20, home.z);
      m.h.frame();
      m.place_head(bot, home.x, home.z);
      m.h.run_for(0.6);
      EXPECT_EQ(m.banked(bot), 2) << name;
      EXPECT_EQ(m.carried(bot), 0) << name;
      EXPECT_FALSE(m.ai(bot).BackToBase) << name;
      EXPECT_EQ(m.ai(bot).nailPurchased, 0) << name;
    }
    EXPECT_EQ(m.statics().Alliance, team ? 2 : 0);
    EXPECT_EQ(m.statics().Enemy, team ? 2 : 0);
    EXPECT_EQ(m.global().CurrentScore, 0) << "a bot's bank is not the player's score";
  }
}

}  // namespace
}  // namespace tail
