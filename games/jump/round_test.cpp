// Rounds and scoring: what ends a round, the stars, the slow motion, the
// next stage, the end of the match and the stored scores across loads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/host/host.h"
#include "engine/physics2d/physics2d.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/jump/duel_fixture.h"

namespace jump {
namespace {

namespace keys = hub::keys;
using test::Duel;

// A piece of ground a test puts against a fighter: it hears what touches it.
struct Probe : eng::Component {
  // One entry for each contact that begins, in order, so a second touch by the same part would
  // show up as a second path.
  std::vector<std::string> touched;
  void on_contact_begin(const eng::Contact& c) override { touched.push_back(c.other->path()); }
};
// With no Body2D of its own the piece stays where it is put instead of falling, so the overlap
// chosen by the caller is what the next physics step meets.
Probe& ground_at(Duel& d, eng::Vec2 at) {
  eng::Node& n = d.w().create("Probe");
  n.set_tag("ForeGround");
  n.set_position({at.x, at.y, 0});
  n.add<eng::Shape2D>(eng::Shape2D::Def{.size = {0.2f, 0.2f}});
  return n.add<Probe>();
}
// Puts ground against the front of part `path` of a fighter (its centre, at
// `half` metres from it), overlapping it by a centimetre.
Probe& ground_against(Duel& d, bool one, const std::string& path, float half) {
  const eng::Vec3 at = d.fighter(one).find(path)->position();
  // Player one stands at +x and looks left, so its front is on the −x side; player two is the
  // mirror image.
  const float side = one ? -1.0f : 1.0f;  // the side facing the other fighter
  // A fighter standing still sleeps, and sleeping bodies meet nothing new.
  for (size_t i = 0; i < 3; ++i) d.part(one, i).get<eng::Body2D>()->wake();
  // The probe is 0.1 m from centre to edge. For the head, 0.42 + 0.09 puts its centre 0.51 m away
  // and its near edge at 0.41, one centimetre inside the head.
  return ground_at(d, {at.x + side * (half + 0.09f), at.y});
}
// The 0.42 repeats the head's entry in the MarkedPart table below; if the head changes size, both
// have to follow.
Probe& ground_on_head(Duel& d, bool one) {
  return ground_against(d, one, "Body/Head", 0.42f);
}

// Head-hit effects on the stage now.
int bursts(Duel& d) {
  // Counts root nodes whose name starts with "PsHit"; one already being destroyed is left out, so
  // a burst on its way out does not count.
  int n = 0;
  for (auto& r : d.w().roots()) n += r->name().rfind("PsHit", 0) == 0 && !r->destroying();
  return n;
}

// A star counts as lit when it carries the player's coloured sprite, whatever its tint or size is
// at that moment in the swelling.
int lit(Duel& d, bool one) {
  const ScoringSystem& s = d.scoring();
  const auto& stars = one ? s.ScoreStarsPlayerOne : s.ScoreStarsPlayerTwo;
  int n = 0;
  for (const auto& star : stars)
    n += star->get<eng::ImageView>()->def.sprite == (one ? s.BlueStars : s.RedStars);
  return n;
}

// One row of the table: the part to touch, how far out its front is, and whether that touch should
// end the round.
struct Part {
  const char* path;
  float half;  // metres from its centre to its front
  bool decides;
};
void PrintTo(const Part& p, std::ostream* os) {
  *os << p.path;
}

class MarkedPart : public ::testing::TestWithParam<Part> {};

// Player one is the one touched, so a decisive touch has to give the point to player two and leave
// player one at 0.
TEST_P(MarkedPart, OnlyTheHeadOnTheGroundEndsTheRound) {
  const Part& p = GetParam();
  Duel d;
  d.open_stage("S2-1", 2);
  d.h.run_for(1);
  ASSERT_TRUE(d.round_on()) << "the lower legs stand on the ground all along";
  Probe& probe = ground_against(d, true, p.path, p.half);
  d.h.run_frames(3);
  // Proves that the intended part, and no other, met the probe. Without this a leg case could pass
  // simply because nothing touched.
  ASSERT_EQ(probe.touched, std::vector<std::string>{"FighterOne/" + std::string(p.path)});
  EXPECT_EQ(d.round_on(), !p.decides);
  EXPECT_EQ(d.score(false), p.decides ? 1 : 0);
  EXPECT_EQ(d.score(true), 0);
  EXPECT_EQ(bursts(d), p.decides ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, MarkedPart,
                         ::testing::Values(Part{"Body/Head", 0.42f, true},
                                           Part{"Body", 0.5f, false}, Part{"UpLeg", 0.21f, false},
                                           Part{"DownLeg", 0.32f, false}),
                         [](const auto& info) {
                           // Test names may not hold a slash, so "Body/Head" is given as "Head";
                           // the other paths are usable as they are.
                           std::string n = info.param.path;
                           return n == "Body/Head" ? std::string("Head") : n;
                         });

// Two contacts arrive together, but the first to be handled closes the round. The sum is checked
// rather than one player's score, because either head may be reported first.
TEST(Rounds, BothHeadsDownInOneStepScoreOneRound) {
  Duel d;
  d.open_stage("S2-1", 2);
  d.h.run_for(0.5);
  ground_on_head(d, true);
  ground_on_head(d, false);
  d.h.run_frames(3);
  EXPECT_FALSE(d.round_on());
  EXPECT_EQ(d.score(true) + d.score(false), 1);
  EXPECT_EQ(bursts(d), 1);
}

TEST(Rounds, ARoundEndsInSlowMotionAndTheNextStageStartsAtFullSpeed) {
  Duel d;
  d.store().set_int(keys::CurrentScene, 2);
  d.open_stage("S3-2", 1);
  d.h.run_for(0.3);
  ground_on_head(d, false);  // the AI's head
  d.h.run_frames(3);
  ASSERT_FALSE(d.round_on());
  EXPECT_EQ(d.score(true), 1);
  EXPECT_EQ(lit(d, true), 1);
  d.h.run_for(0.8);
  eng::Time& t = d.w().time();
  EXPECT_LT(t.scale, 0.35f) << "slowed down";
  EXPECT_FLOAT_EQ(t.fixed_step, t.scale * 0.02f) << "the physics step follows";
  EXPECT_EQ(d.scenes().active(), "S3-2") << "two seconds of real time to go";

  // The next stage comes while the slow motion may still be on.
  float step_before = 0;
  // Loads are counted instead of comparing names, because the next stage may be the same one again
  // and the active name would then not change.
  const size_t loads = d.scenes().history().size();
  ASSERT_TRUE(d.h.run_until(
      [&] {
        // Keeps the physics step as it was just before the load. The check after the wait uses it
        // to show that slow motion was still on, so the return to full speed is really put to the
        // test.
        if (d.scenes().history().size() == loads) step_before = t.fixed_step;
        return d.scenes().history().size() > loads;
      },
      1.5));
  EXPECT_LT(step_before, 0.02f);
  const std::string next = d.scenes().active();
  EXPECT_EQ(next.rfind("S3-", 0), 0u) << next;
  d.h.frame();
  // Exact values, unlike the end of a match: a new stage sets the speed at once and does not ease
  // into it.
  EXPECT_EQ(t.scale, 1);
  EXPECT_EQ(t.fixed_step, 0.02f);
  EXPECT_TRUE(d.round_on());
  EXPECT_EQ(lit(d, true), 1) << "the star won before";
  EXPECT_EQ(d.score(true), 1);
}

// One row: player one's stored score before the round, the stars lit after it, and whether another
// stage follows.
struct Won {
  int before;
  int lit_after;
  bool next_round;
};
void PrintTo(const Won& w, std::ostream* os) {
  *os << "from " << w.before;
}

class RoundWon : public ::testing::TestWithParam<Won> {};

// The match ends on reaching exactly five. From 3 the score becomes 4 and play goes on; from 4 it
// becomes 5 and the banner shows; from 5 it becomes 6, with five stars lit and another round.
TEST_P(RoundWon, LightsTheStarOfTheNewScoreAndStartsTheNextRoundUnlessItIsTheFifth) {
  const Won& c = GetParam();
  Duel d;
  d.store().set_int(keys::PlayerOneScore, c.before);
  d.open_stage("S1-1", 2);
  d.h.run_for(0.3);
  ground_on_head(d, false);
  d.h.run_frames(3);
  EXPECT_EQ(d.score(true), c.before + 1);
  EXPECT_EQ(lit(d, true), c.lit_after);
  // The banner is built hidden with the stage, so this counts on find passing over inactive nodes.
  EXPECT_EQ(d.h.find("Canvas/P1Won") != nullptr, !c.next_round);
  EXPECT_EQ(d.run_to_next_scene(2.5), c.next_round);
}

INSTANTIATE_TEST_SUITE_P(Table, RoundWon,
                         ::testing::Values(Won{0, 1, true}, Won{3, 4, true}, Won{4, 5, false},
                                           // Past five (no menu between, or a damaged
                                           // store): the stars there are, and play goes on.
                                           Won{5, 5, true}, Won{7, 5, true}),
                         [](const auto& info) {
                           return "from" + std::to_string(info.param.before);
                         });

TEST(Rounds, AStageShowsTheStarsAlreadyWonEachSwellingAsItLights) {
  Duel d;
  d.store().set_int(keys::PlayerOneScore, 3);
  d.store().set_int(keys::PlayerTwoScore, 1);
  d.open_stage("S2-2", 2);
  EXPECT_EQ(lit(d, true), 3);
  EXPECT_EQ(lit(d, false), 1);
  // With three wins, index 2 is the last star lit and index 3 the first still dark, the two sides
  // of the boundary.
  eng::Node& star = *d.scoring().ScoreStarsPlayerOne[2];
  eng::Node& dark = *d.scoring().ScoreStarsPlayerOne[3];
  d.h.run_for(0.25);
  EXPECT_GT(star.local_scale().x, 2.0f);
  // A lit star drops the dim tint it was built with; otherwise its coloured sprite would be drawn
  // darkened.
  EXPECT_EQ(star.get<eng::ImageView>()->color(), (eng::Color{1, 1, 1, 1}));
  EXPECT_EQ(dark.local_scale().x, 1);
  d.h.run_for(0.6);
  EXPECT_FLOAT_EQ(star.local_scale().x, 1);
}

// One way a match can end. In the table the video button comes with videos on and a course of 3 or
// 7, but not with videos on and a course of 2.
struct Ending {
  const char* what;
  int mode;
  bool one_wins;
  bool videos;
  int course;  // "GameCourse"
  bool celebrate, paid, reward_button;
};
void PrintTo(const Ending& c, std::ostream* os) {
  *os << c.what;
}

class MatchEnd : public ::testing::TestWithParam<Ending> {};

TEST_P(MatchEnd, ShowsTheWinnerPaysAHumanWinAgainstTheAiAndOffersTheWayOn) {
  const Ending& c = GetParam();
  Duel d;
  // The winner starts on 4, so a single round decides the match. The loser's head is the one put
  // on the ground further down.
  d.store().set_int(c.one_wins ? keys::PlayerOneScore : keys::PlayerTwoScore, 4);
  d.store().set_int(keys::CoinNumber, 40);
  d.store().set_int(keys::GameCourse, c.course);
  if (c.videos) d.store().set_int(keys::videoAppear, 1);
  d.open_stage("S3-1", c.mode);
  d.h.run_for(0.3);
  ground_on_head(d, !c.one_wins);
  d.h.run_frames(3);
  EXPECT_EQ(d.score(c.one_wins), 5);
  EXPECT_EQ(d.h.find("Canvas/P1Won") != nullptr, c.one_wins);
  EXPECT_EQ(d.h.find("Canvas/P2Won") != nullptr, !c.one_wins);
  EXPECT_EQ(d.h.find("Main Camera/WinEffect") != nullptr, c.celebrate);
  EXPECT_EQ(d.scoring().OverWin, c.one_wins);
  // The prize is 100 coins on top of the 40 stored above, and is paid just when the human beats
  // the AI.
  EXPECT_EQ(d.store().get_int(keys::CoinNumber), c.paid ? 140 : 40);
  EXPECT_EQ(d.h.find("Canvas/CoinSystemOnParty") != nullptr, c.paid);
  EXPECT_EQ(d.h.text("Canvas/CoinPanel/CoinText"), c.paid ? "140" : "40");
  EXPECT_NE(d.h.find("Canvas/ContinueButton"), nullptr);
  EXPECT_EQ(d.h.find("Canvas/GetReward") != nullptr, c.reward_button);
  d.h.frame();
  // One interstitial for the end, one more from the celebration as it shows.
  EXPECT_EQ(eng::host(d.w()).count("show_Inter_Ad"), c.celebrate ? 2 : 1);
  EXPECT_FALSE(d.run_to_next_scene(3)) << "no sixth round";
  if (c.paid) {
    EXPECT_EQ(d.h.text("Canvas/CoinSystemOnParty/Count"), "140") << "counted up to the balance";
  }

  ASSERT_TRUE(d.h.tap("Canvas/ContinueButton"));
  d.h.frame();
  EXPECT_EQ(d.scenes().active(), c.mode == 1 ? OnePlayerModeMenu : TwoPlayerModeMenu);
  EXPECT_EQ(d.score(true) + d.score(false), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchEnd,
    ::testing::Values(Ending{"the player beats the AI", 1, true, false, 0, true, true, false},
                      Ending{"the AI wins", 1, false, true, 3, false, false, true},
                      Ending{"player one of two", 2, true, true, 2, true, false, false},
                      Ending{"player two of two", 2, false, true, 7, true, false, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// No new stage loads after the last round, so nothing resets the clock and the easing itself has
// to bring it back. The step's tolerance, 0.0002, is one percent of 0.02, the same margin as for
// the scale.
TEST(Rounds, SlowMotionAtTheEndOfAMatchEasesBackToNormal) {
  Duel d;
  d.store().set_int(keys::PlayerTwoScore, 4);
  d.open_stage("S1-2", 2);
  d.h.run_for(0.3);
  ground_on_head(d, true);
  d.h.run_for(1);
  EXPECT_LT(d.w().time().scale, 0.35f);
  d.h.run_for(4);
  EXPECT_NEAR(d.w().time().scale, 1, 0.01f);
  EXPECT_NEAR(d.w().time().fixed_step, 0.02f, 0.0002f);
}

// Going from a stage to the title keeps the score; choosing a mode there is what clears it.
TEST(Rounds, ScoresLastAcrossStagesAndTheMenusUntilAModeMenuStartsAfresh) {
  Duel d;
  d.open(OnePlayerModeMenu);
  ASSERT_TRUE(d.h.tap("Canvas/StartGame"));
  d.h.frame();
  d.h.run_for(0.3);
  ground_on_head(d, false);
  ASSERT_TRUE(d.run_to_next_scene(2.5));
  d.h.frame();
  EXPECT_EQ(d.score(true), 1);
  EXPECT_EQ(lit(d, true), 1);
  ASSERT_TRUE(d.h.tap("Canvas/MenuButton"));
  d.h.frame();
  EXPECT_EQ(d.scenes().active(), JYMainMenu);
  EXPECT_EQ(d.score(true), 1) << "the title keeps the match";
  ASSERT_TRUE(d.h.tap("Canvas/TwoPlayerButton"));
  d.h.frame();
  EXPECT_EQ(d.score(true), 0);
  EXPECT_EQ(d.store().get_int(keys::mode), 2);
}

}  // namespace
}  // namespace jump
