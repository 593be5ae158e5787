// Crowds meeting on small stages: leaders with given crowds are put side by
// side once the round is armed, and what the contact did is read back:
// eliminations, takeovers with their places, growth and the round's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/host/host.h"
#include "engine/physics3d/physics3d.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/knockout/round_fixture.h"

namespace knockout {
namespace {

using test::Round;

// The quiet round (test::quiet), one physics step a frame.
Round corners(std::vector<int> crowds) {
  // The first number is the player's crowd and the rest go to bot 1, bot 2 and so on, so {6, 3, 6}
  // puts a bot with 3 between two leaders with 6.
  return Round(test::quiet(std::move(crowds)), test::one_step_frames());
}

// The places a crowd's followers hold, sorted, against the first `n` of the list.
bool holds_first_places(Round& r, eng::Node& leader, int n) {
  // Both sides are sorted because it does not matter which follower holds which place. The floats
  // are compared exactly, so a place must be a list entry unchanged, and one follower too many or
  // too few also fails. `n` must not exceed the length of the offset list.
  std::vector<std::pair<float, float>> held, expected;
  for (auto* f : r.followers())
    if (f->follow && f->target.get() == &leader)
      held.emplace_back(f->CurrentOffset.x, f->CurrentOffset.y);
  const auto& list = r.leader(leader).PlayerOffsetList;
  for (int i = 0; i < n; ++i) expected.emplace_back(list[size_t(i)].x, list[size_t(i)].y);
  std::sort(held.begin(), held.end());
  std::sort(expected.begin(), expected.end());
  return held == expected;
}

// Names the side that is eliminated, not the winner: `b` means that `a` takes over the crowd of
// `b`.
enum class Out { none, a, b };

struct Meeting {
  const char* what;
  bool two_bots;  // bot 1 meets bot 2 instead of the player meeting bot 1
  int a, b;       // the two crowds
  bool armed;     // the clock has ticked once
  Out out;
};
// GoogleTest finds this overload by its name and argument type and prints the sentence for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const Meeting& m, std::ostream* os) {
  *os << m.what;
}

class Crowds : public ::testing::TestWithParam<Meeting> {};

TEST_P(Crowds, MeetAndTheStrictlySmallerIsEliminatedWithItsFollowersTakenOver) {
  const Meeting& m = GetParam();
  // When two bots meet, the player is given an empty crowd so that `a` and `b` land on bots 1 and
  // 2: the row with 8 and 3 builds {0, 8, 3}.
  Round r = m.two_bots ? corners({0, m.a, m.b}) : corners({m.a, m.b});
  eng::Node& a = m.two_bots ? *r.bot(1) : r.player();
  eng::Node& b = m.two_bots ? *r.bot(2) : *r.bot(1);
  // Read before the meeting, since `b` may be gone afterwards and the last checks still need its
  // colour.
  const eng::Color b_colour = r.leader(b).texture();
  if (m.armed)
    r.start_and_arm();
  else
    r.start();
  r.meet(a, b);
  r.h.run_frames(3);

  const bool player_out = m.out == Out::a && !m.two_bots;
  // The counter is expected to rise for a bot beaten by another bot too, so 8 against 3 between
  // bots gives 1; only the player's own elimination leaves it at 0.
  const bool bot_out = m.out != Out::none && !player_out;
  EXPECT_EQ(r.state().elimination, bot_out ? 1 : 0);
  EXPECT_EQ(r.playing(), !player_out);
  EXPECT_EQ(r.h.find("Canvas1/Eliminated") != nullptr, player_out);
  EXPECT_EQ(r.h.find("Canvas1/Retry") != nullptr, player_out);
  EXPECT_EQ(eng::host(r.w()).count("show_Inter_Ad"), player_out ? 1 : 0);
  EXPECT_EQ(r.w().find_with_tag("Player") != nullptr, !player_out);
  if (m.out == Out::none) {
    EXPECT_EQ(r.crowd(a), m.a);
    EXPECT_EQ(r.crowd(b), m.b);
    EXPECT_EQ(r.following(a), m.a);
    EXPECT_EQ(r.following(b), m.b);
    return;
  }
  // This branch returns early because nobody takes the player's crowd over, so the checks on
  // places and colours below do not apply.
  if (player_out) {
    // Its followers stop where they are; every follower can be touched again.
    for (auto* f : r.followers()) {
      EXPECT_TRUE(f->box->enabled());
      if (f->target.get() == &a) {
        EXPECT_FALSE(f->follow);
      }
    }
    EXPECT_EQ(r.h.text("Canvas1/Eliminated/OutText/Text"), "你 被 淘 汰 了 !");
    return;
  }
  eng::Node& winner = m.out == Out::b ? a : b;
  // With 6 against 5 the winner must end at 11: its own followers hold places 0 to 5 and the five
  // taken over continue at 6 to 10.
  const int won = m.a + m.b;
  EXPECT_EQ(m.out == Out::b ? r.bot(m.two_bots ? 2 : 1) : nullptr, nullptr) << "the loser is gone";
  EXPECT_EQ(r.crowd(winner), won);
  EXPECT_EQ(r.following(winner), won) << "every follower of the loser wears the winner's colour";
  EXPECT_TRUE(holds_first_places(r, winner, won))
      << "the taken-over followers hold the next places";
  for (auto* f : r.followers()) EXPECT_NE(f->texture(), b_colour);
  EXPECT_NE(r.root("Explosion"), nullptr);
  EXPECT_EQ(r.h.text("Canvas1/Elimination/Text"), "击 败 : 1");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Crowds,
    ::testing::Values(
        Meeting{"equal crowds do nothing", false, 5, 5, true, Out::none},
        Meeting{"a bot one follower short is eliminated by the player", false, 6, 5, true, Out::b},
        Meeting{"the player one follower short is eliminated", false, 5, 6, true, Out::a},
        Meeting{"a bot eliminates a smaller bot", true, 8, 3, true, Out::b},
        Meeting{"empty crowds do nothing", true, 0, 0, true, Out::none},
        Meeting{"before the clock's first tick nobody is eliminated", false, 6, 1, false,
                Out::none}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Crowds, ALeaderCaughtByTwoLargerCrowdsInOneStepIsEliminatedOnce) {
  Round r = corners({6, 3, 6});
  r.start_and_arm();
  eng::Node& caught = *r.bot(1);
  eng::Node& other = *r.bot(2);
  // The two larger crowds stand 4 apart on either side of the smaller one. They are equal, so
  // neither could eliminate the other at the start.
  r.put(r.player(), -2, 0);
  r.put(caught, 0, 0);
  r.put(other, 2, 0);
  r.h.run_frames(3);
  EXPECT_EQ(r.bot(1), nullptr);
  EXPECT_EQ(r.state().elimination, 1);
  // Only the sum is checked, because either neighbour may be the first to take the three
  // followers: 9 and 6 or 6 and 9 both give 15. A second elimination would show in the counter
  // above.
  EXPECT_EQ(r.crowd(r.player()) + r.crowd(other), 6 + 6 + 3) << "its crowd went to one of them";
  EXPECT_EQ(r.following(r.player()) + r.following(other), 15);
}

TEST(Crowds, ATakeoverPastTheEndOfThePlacesCountsOnAndTheExtraFollowersVanish) {
  Round r = corners({200, 10});
  r.start_and_arm();
  ASSERT_EQ(r.crowd(r.player()), 200);
  r.meet(r.player(), *r.bot(1));
  r.h.run_frames(3);
  const size_t places = r.leader(r.player()).PlayerOffsetList.size();
  ASSERT_EQ(places, 202u);
  // Places 0 to 199 are held before the meeting, so two of the ten taken over get places 200 and
  // 201 and the other eight get overflow places. All ten count at once, which gives 210; when the
  // eight vanish, 202 are left.
  EXPECT_EQ(r.crowd(r.player()), 210);
  EXPECT_EQ(r.following(r.player()), 210) << "shown for a second";
  // Just longer than `vanish_seconds`, so that the overflow followers have gone.
  r.h.run_for(1.1);
  EXPECT_EQ(r.following(r.player()), 202);
  EXPECT_EQ(r.crowd(r.player()), 210) << "the count keeps what vanished";
}

TEST(Crowds, JoinersPastTheCapTakeAnEarlyPlaceAndVanishAfterASecond) {
  Round r = corners({230, 0});
  r.h.run_frames(2);
  ControlScript& p = r.leader(r.player());
  EXPECT_EQ(p.NextSlot, 230);
  int early = 0;
  for (auto* f : r.followers())
    for (int i = overflow_first; i <= overflow_last; ++i)
      early += f->CurrentOffset == p.PlayerOffsetList[size_t(i)];
  // The first 202 joiners fill the list, and 21 of them hold positions 4 to 24. The remaining 28
  // are drawn from those same positions, so 49 matches are expected.
  EXPECT_EQ(early, 21 + (230 - 202)) << "positions 4 to 24 once each, and every overflow joiner";
  r.h.run_for(1.1);
  EXPECT_EQ(r.following(r.player()), 202);
  EXPECT_EQ(p.NextSlot, 230);
}

// ---- growth --------------------------------------------------------------------

float grown(Round& r, eng::Node& leader) {
  return r.trigger(leader).local_scale().x;
}
int growths(float scale) {
  // Inverts the growth factor of 1.2, taking the child to start at scale 1: a scale of 1.44 gives
  // 2. Rounding absorbs float error and a tween that is not quite finished.
  return int(std::lround(std::log(scale) / std::log(1.2f)));
}

struct Join {
  int crowd;
  int growths;
};

class Growth : public ::testing::TestWithParam<Join> {};

// Player and bot get equal crowds on purpose: if a bot's growth also moved the camera targets, the
// exponent would be twice `g`. With two growths the height target is 18 * 1.15 * 1.15 = 23.805.
TEST_P(Growth, ComesOnceAtEachThresholdForPlayerAndBotAndMovesOnlyThePlayersCamera) {
  Round r = corners({GetParam().crowd, GetParam().crowd});
  r.h.run_for(0.8);  // the joins, then the growth tweens
  const int g = GetParam().growths;
  EXPECT_EQ(growths(grown(r, r.player())), g);
  EXPECT_EQ(growths(grown(r, *r.bot(1))), g) << "a bot grows on joins too";
  EXPECT_NEAR(r.state().camera.newyoffset, 18 * std::pow(1.15f, float(g)), 1e-3);
  EXPECT_NEAR(r.state().camera.newzoffset, -25 * std::pow(1.15f, float(g)), 1e-3);
  auto* notice = r.h.find("Canvas1/SizeUp")->get<eng::ImageView>();
  // The notice leaves only 2 s after it came in, so at 0.8 s it is still visible if there was a
  // growth.
  EXPECT_EQ(notice->color().a > 0.5f, g > 0) << "the growth notice shows for the player";
}

// The rows sit on both sides of the thresholds: 39 gives none and 40 one, and 41 shows that being
// past a threshold does not grow again. The row with 230 adds overflow joiners and still expects
// the five growths of 200.
INSTANTIATE_TEST_SUITE_P(Table, Growth,
                         ::testing::Values(Join{39, 0}, Join{40, 1}, Join{41, 1}, Join{80, 2},
                                           Join{119, 2}, Join{160, 4}, Join{200, 5}, Join{230, 5}));

struct Takeover {
  const char* what;
  bool player_wins;
  int winner, loser;
  int growths;  // of the winner, from joins and the takeover together
};
void PrintTo(const Takeover& t, std::ostream* os) {
  *os << t.what;
}

class TakeoverGrowth : public ::testing::TestWithParam<Takeover> {};

// Joins grow either kind of leader, but a takeover grows only the player. A player with 70 has
// grown once at 40, and taking over 50 passes 80 and reaches 120, giving 3; a bot going from 50 to
// 95 keeps the single growth from its joins.
TEST_P(TakeoverGrowth, CountsForThePlayerAtEachThresholdAndNotForABot) {
  const Takeover& t = GetParam();
  // The winner's crowd must be strictly larger than the loser's, or the meeting does nothing; 30
  // against 29 is the tightest row.
  Round r = t.player_wins ? corners({t.winner, t.loser}) : corners({0, t.winner, t.loser});
  eng::Node& winner = t.player_wins ? r.player() : *r.bot(1);
  eng::Node& loser = t.player_wins ? *r.bot(1) : *r.bot(2);
  r.start_and_arm();
  r.meet(winner, loser);
  r.h.run_for(0.8);
  EXPECT_EQ(r.crowd(winner), t.winner + t.loser);
  EXPECT_EQ(growths(grown(r, winner)), t.growths);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakeoverGrowth,
    ::testing::Values(Takeover{"the player passes 40", true, 30, 15, 1},
                      Takeover{"the player passes 80 and 120", true, 70, 50, 3},
                      Takeover{"a bot passing 40 does not grow", false, 30, 29, 0},
                      Takeover{"a bot grown at 40 does not grow past 80", false, 50, 45, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace knockout
