// The level's flow: a whole level played to its end, the clock, and the
// ways a level is won or lost.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <array>

#include "engine/host/host.h"
#include "engine/testing/digest.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/toy/level_fixture.h"

namespace toy {
namespace {

using test::Level;

// Far apart, standing still: nothing happens until a test moves someone.
LevelSetup quiet_arena(std::vector<int> ring_toys) {
  const int bots = int(ring_toys.size()) - 1;
  return LevelSetup{.bots = bots,
                    .loose_toys = 0,
                    .ring_toys = std::move(ring_toys),
                    .spawns = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}},
                    .navmesh = false};
}

bool banner_shown(Level& level, const char* banner) {
  eng::Node* n = level.h.find(banner);
  return n && n->child(0)->local_scale().x > 0.99f;
}

TEST(Level, AWholeLevelPlaysToItsEndWithAConsistentRankingAndStoredValues) {
  Level level;
  const int toys_at_start = level.all_toys();
  ASSERT_EQ(toys_at_start, 120 + 10 * 3);
  ASSERT_EQ(level.global().NumberOfPlayers, 9);

  // The scripted thumb: a new direction every 1.5 s, round the compass.
  const std::array<eng::Vec2, 8> compass = {{{1, 0},
                                             {0.7f, 0.7f},
                                             {0, 1},
                                             {-0.7f, 0.7f},
                                             {-1, 0},
                                             {-0.7f, -0.7f},
                                             {0, -1},
                                             {0.7f, -0.7f}}};
  bool ended = level.h.run_until(
      [&] {
        const double t = level.w().time().game_time;
        level.h.set_joystick(compass[size_t(int(t / 1.5) * 3) % compass.size()]);
        return !level.running();
      },
      95);
  ASSERT_TRUE(ended) << "the level never ended";
  MNGlobal& g = level.global();
  const int bots_in_play = g.NumberOfPlayers;
  const bool player_out = !level.player().active_self();
  const int seconds_left = level.statics().timer;
  int inactive_bots = 0;
  for (int i = 1; i <= 9; ++i) inactive_bots += !level.bot(i).active_self();
  EXPECT_EQ(inactive_bots, 9 - bots_in_play);
  EXPECT_EQ(level.h.text("Canvas/Info/AllKilled"), fmt::format("总击败数 : {}", 9 - bots_in_play));
  level.h.set_joystick({0, 0});
  level.h.run_for(1);  // the banner grows in

  // The result follows from how it ended.
  const bool won = banner_shown(level, "Canvas/YouWon");
  EXPECT_NE(won, banner_shown(level, "Canvas/YouLose")) << "exactly one banner";
  if (player_out)
    EXPECT_FALSE(won) << "knocked out";
  else if (bots_in_play == 0)
    EXPECT_TRUE(won) << "every bot knocked out";
  else {
    EXPECT_EQ(seconds_left, 0) << "neither side was knocked out, so the clock ran out";
    EXPECT_EQ(won, g.OurPlayers.back()->tag() == "Player") << "the leader decides";
  }
  EXPECT_EQ(level.store().get_int(hub::keys::CurrentLevel, 1), won ? 2 : 1);
  EXPECT_EQ(level.store().get_int(hub::keys::MyKilled), g.NumberOfMykilled);
  EXPECT_EQ(eng::host(level.w()).count("show_Inter_Ad"), 1);

  // Toys change hands but never appear or vanish; some were gathered.
  EXPECT_EQ(level.all_toys(), toys_at_start);
  EXPECT_LT(level.loose_toys(), 120);

  // The ranking as last drawn: the top five by toy count, with their names.
  g.RankRefresh();
  const auto& ranked = g.OurPlayers;
  ASSERT_EQ(ranked.size(), 10u);
  EXPECT_TRUE(std::is_sorted(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return toy_count(a.get()) < toy_count(b.get());
  }));
  const std::array<const char*, 5> rows = {"first", "second", "third", "fourth", "Fifth"};
  for (size_t k = 1; k <= rows.size(); ++k) {
    eng::Node* entry = ranked[ranked.size() - k].get();
    EXPECT_EQ(level.h.text(std::string("Canvas/Ranking/") + rows[k - 1]),
              fmt::format("{} - {} ({})", k, display_name(entry), toy_count(entry)));
  }

  // The golden run: a change that makes the same seeded level play out
  // differently shows here. Pin the new value only for a change meant to.
  EXPECT_EQ(eng::world_digest_hex(level.w()), "ad8a7e4241c44b00");

  // The way back to the menu.
  ASSERT_TRUE(level.h.tap("Canvas/TapToContinue"));
  level.h.frame();
  EXPECT_EQ(level.h.scenes().active(), "MNMainMenu");
}

struct Tick {
  int timer;
  const char* shown;
};

class Clock : public ::testing::TestWithParam<Tick> {};

TEST_P(Clock, ShowsMinutesAndTwoDigitSecondsAfterEachSecondOfGameTime) {
  Level level(quiet_arena({0, 0}));
  level.statics().timer = GetParam().timer;
  level.h.run_for(0.9);
  EXPECT_EQ(level.h.text("Canvas/Timer"), "1 : 30");
  level.h.run_for(0.2);
  EXPECT_EQ(level.h.text("Canvas/Timer"), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, Clock,
                         ::testing::Values(Tick{90, "1 : 29"}, Tick{61, "1 : 00"},
                                           Tick{60, "0 : 59"}, Tick{10, "0 : 09"}));

TEST(Level, TheClockStopsWithGameTimeAndRedrawsTheRankingAtEvenSeconds) {
  Level level(quiet_arena({1, 2}));
  eng::Node& bot = level.bot(1);
  EXPECT_EQ(level.h.text("Canvas/Ranking/first"), "");
  level.h.run_for(1.05);  // 90 left: redrawn, then 89
  const std::string leader = fmt::format("1 - {} (2)", display_name(&bot));
  EXPECT_EQ(level.h.text("Canvas/Ranking/first"), leader);

  // A bot takes a toy; the redraw waits for an even count.
  eng::Node& toy = level.w().create("Toy");
  toy.set_tag("Toy");
  level.ring(bot).capture(toy);
  level.h.run_for(1.0);  // 89: not redrawn, then 88
  EXPECT_EQ(level.h.text("Canvas/Ranking/first"), leader);
  EXPECT_EQ(level.h.text("Canvas/Timer"), "1 : 28");

  level.w().time().scale = 0;
  level.h.run_for(3);
  EXPECT_EQ(level.h.text("Canvas/Timer"), "1 : 28") << "game time stood still";
  level.w().time().scale = 1;
  level.h.run_for(1.0);  // 88: redrawn, then 87
  EXPECT_EQ(level.h.text("Canvas/Ranking/first"), fmt::format("1 - {} (3)", display_name(&bot)));
  EXPECT_EQ(level.h.text("Canvas/Timer"), "1 : 27");
}

enum class How { time_out, meeting };

struct Ending {
  const char* what;
  std::vector<int> ring_toys;  // player first
  How how;
  bool won;
};
void PrintTo(const Ending& c, std::ostream* os) {
  *os << c.what;
}

class Endings : public ::testing::TestWithParam<Ending> {};

TEST_P(Endings, DeclareOneResultShowItsBannerAndCountWins) {
  const Ending& e = GetParam();
  Level level(quiet_arena(e.ring_toys));
  if (e.how == How::time_out) {
    level.statics().timer = 1;
    level.h.run_for(2.1);
  } else {
    level.meet(level.player(), level.bot(1));
    level.h.run_for(0.1);
  }
  EXPECT_FALSE(level.running());
  level.h.run_for(0.7);
  EXPECT_EQ(banner_shown(level, "Canvas/YouWon"), e.won);
  EXPECT_EQ(banner_shown(level, "Canvas/YouLose"), !e.won);
  EXPECT_NE(level.h.find("Canvas/TapToContinue"), nullptr);
  EXPECT_EQ(level.h.find("Canvas/GetVideo"), nullptr) << "no videos on offer";
  EXPECT_EQ(level.store().get_int(hub::keys::CurrentLevel, 1), e.won ? 2 : 1);
  // The clock runs out later still; it must not declare a second result.
  level.h.run_for(3);
  EXPECT_EQ(eng::host(level.w()).count("show_Inter_Ad"), 1);
  EXPECT_EQ(banner_shown(level, "Canvas/YouLose"), !e.won);
  EXPECT_EQ(level.store().get_int(hub::keys::CurrentLevel, 1), e.won ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Endings,
    ::testing::Values(Ending{"time out with the player leading", {4, 1, 0}, How::time_out, true},
                      Ending{"time out with a bot leading", {1, 4, 0}, How::time_out, false},
                      Ending{"the last bot knocked out", {2, 0}, How::meeting, true},
                      Ending{"the player knocked out", {0, 2}, How::meeting, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Level, AfterAWinThePlayerCannotLoseTheLevelAnyMore) {
  Level level(quiet_arena({4, 0, 3}));
  level.statics().timer = 1;
  level.h.run_for(2.1);
  ASSERT_FALSE(level.running());
  // Now the player runs empty against a post and meets the bot that has toys.
  level.post(0.8f * level.reach() + 0.5f, 0);
  level.place(level.player(), 0, 0);
  level.h.run_for(0.2);
  ASSERT_EQ(level.toys(level.player()), 0);
  level.meet(level.player(), level.bot(2), -20, 10);
  level.h.run_for(1);
  EXPECT_FALSE(level.player().active_self()) << "knocked out all the same";
  EXPECT_TRUE(banner_shown(level, "Canvas/YouWon"));
  EXPECT_FALSE(banner_shown(level, "Canvas/YouLose"));
  EXPECT_EQ(level.store().get_int(hub::keys::CurrentLevel, 1), 2);
  EXPECT_EQ(eng::host(level.w()).count("show_Inter_Ad"), 1);
}

}  // namespace
}  // namespace toy
