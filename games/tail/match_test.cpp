// The match's flow: whole solo and team matches played to their end, the
// clock, the live ranking and what the end shows and pays.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>

#include "engine/core/camera.h"
#include "engine/host/host.h"
#include "engine/nav/navigation.h"
#include "engine/ui/graphics.h"
#include "games/arena/ranking.h"
#include "games/effects/effects.h"
#include "games/hub/name_tags.h"
#include "games/tail/match_fixture.h"

namespace tail {
namespace {

using eng::Vec2;
using eng::Vec3;
using test::Match;

// Which side a snake plays for in a team match: 1 the player's, 0 the other, -1 none.
int side(const eng::Node* root) {
  // A null root gets -1, like the solo bots, whose names hold neither word.
  if (!root) return -1;
  // Names are matched by substring, so a root such as FriendBase gets a side too, not just the
  // snakes.
  if (root->tag() == "Player" || root->name().find("Friend") != std::string::npos) return 1;
  return root->name().find("Enemy") != std::string::npos ? 0 : -1;
}

// The scripted thumb: it hunts the nearest tail the player may take (a free
// one, or one of a rival's chain) and heads home to bank once it carries
// four. It never holds the stick along an axis: a stick exactly 0 on
// either axis stops the head.
Vec2 hunt(Match& m, bool team, Vec3 home) {
  const Vec3 head = m.head(m.player()).position();
  // With four or more tails carried, or with no tail found below, the goal stays home.
  Vec3 goal = home;
  if (m.carried(m.player()) < 4) {
    float best = 1e9f;
    auto consider = [&](const eng::Node& t) {
      const float d = glm::distance(t.position(), head);
      if (d < best) best = d, goal = t.position();
    };
    // Free tails are roots of their own; a carried tail hangs under its snake, from child 2 on. In
    // a team match the allies' chains are left out, while in a solo match each bot's chain counts
    // as a rival's.
    for (const auto& r : m.w().roots()) {
      if (r->tag() == "Tail") consider(*r);
      if (r->tag() == "Ai" && (!team || side(r.get()) == 0))
        for (size_t i = 2; i < r->child_count(); ++i) consider(*r->child(i));
    }
  }
  const Vec2 d(goal.x - head.x, goal.z - head.z);
  // Right on top of the goal the direction has no length and normalising it could give NaN, so the
  // diagonal (1, 1) keeps the head moving.
  Vec2 s = glm::length(d) > 1e-3f ? glm::normalize(d) : Vec2(1, 1);
  // Each axis is pushed out to at least 0.05 with its sign kept: (1, 0.01) becomes (1, 0.05), and
  // an exact 0 becomes +0.05.
  for (float* c : {&s.x, &s.y})
    if (std::abs(*c) < 0.05f) *c = *c < 0 ? -0.05f : 0.05f;
  return s;
}

// Steers anew on each pass of the predicate until gameStart drops. `home` is a copy, so it stays
// where it was when play began, and an empty `every_frame` is skipped because calling it would
// throw.
void play_to_the_end(Match& m, bool team, Vec3 home,
                     const std::function<void()>& every_frame = {}) {
  // A match lasts 116 s from its start, so the limit of 120 leaves about four seconds to spare.
  const bool ended = m.h.run_until(
      [&] {
        m.h.set_joystick(hunt(m, team, home));
        if (every_frame) every_frame();
        return !m.running();
      },
      120);
  // A failed ASSERT returns from this helper alone; the calling test goes on with its own checks.
  ASSERT_TRUE(ended) << "the match never ended";
  // The player still answers the stick after the end, so it is let go before the caller measures
  // anything.
  m.h.set_joystick({0, 0});
}

// Counts roots tagged "Ai" and nothing else, so for "Friend" the caller has to add the player's
// own banks.
int total_banked(Match& m, std::string_view word) {
  int n = 0;
  for (eng::Node* r : m.roots_tagged("Ai"))
    if (r->name().find(word) != std::string::npos) n += m.banked(*r);
  return n;
}

TEST(Match, AWholeSoloMatchPlaysToItsEndPaysWhatThePlayerBankedAndRanksEveryone) {
  // A first game on a fresh install: the hints lead the way.
  Match m(false, {}, {}, false);
  // The constructor has already opened the scene, so once the name is stored the scene is opened
  // again to start with it in place.
  m.store().set_text(hub::keys::GWBName, "测试员");
  m.open(SampleScene);
  EXPECT_EQ(m.h.find("Canvas/Joystick"), nullptr) << "hidden behind the first-game hand";
  ASSERT_TRUE(m.h.tap("Canvas/TapText"));
  EXPECT_NE(m.h.find("Canvas/Joystick"), nullptr);
  EXPECT_NE(m.h.find("Canvas/Image1"), nullptr);
  EXPECT_EQ(m.h.find("Canvas/HandHint"), nullptr);
  const int coins_before = m.store().get_int(hub::keys::Coin);

  play_to_the_end(m, false, m.player().child(1)->position());
  GWBGlobal& g = m.global();
  EXPECT_EQ(m.statics().timer, 0);

  // What the player banked is the score, the last score and the coins paid.
  const int mine = m.banked(m.player());
  // With nothing banked, the score and coin checks below would hold even if no payment were made,
  // so the test stops here.
  ASSERT_GT(mine, 0) << "the scripted thumb banks something";
  EXPECT_EQ(g.CurrentScore, mine);
  EXPECT_EQ(m.store().get_int(hub::keys::MyLastScore), mine);
  EXPECT_EQ(m.store().get_int(hub::keys::Coin), coins_before + mine);
  EXPECT_EQ(g._Coin, coins_before + mine);
  EXPECT_EQ(m.h.text("Canvas/Hud/Clock/Score"), fmt::format("当前分数 : {}", mine));
  EXPECT_EQ(m.store().get_int(hub::keys::GWBFirstGame), 1) << "the first bank ends the first game";
  EXPECT_EQ(m.h.find("Canvas/Image2"), nullptr);
  EXPECT_EQ(eng::host(m.w()).count("show_Inter_Ad"), 1);

  // The ranking as last drawn: everyone by banked count, the leader first.
  const auto& ranked = g.OurPlayers;
  ASSERT_EQ(ranked.size(), 10u);
  // The list runs upwards, ties allowed, so the leader stands last: place k is at size - k, index
  // 9 for the first of ten and index 0 for the tenth.
  EXPECT_TRUE(std::is_sorted(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return banked_count(a.get()) < banked_count(b.get());
  }));
  const std::array<const char*, 10> rows = {"first", "second", "third", "four", "five",
                                            "six",   "seven",  "eight", "nine", "ten"};
  // The place counts from 1, as k does, so the two can be compared directly to tell which row
  // should pulse.
  const int place = arena::place_of(ranked, &m.player());
  for (size_t k = 1; k <= rows.size(); ++k) {
    eng::Node* entry = ranked[ranked.size() - k].get();
    const std::string row = std::string("Canvas/Ranking/") + rows[k - 1];
    if (k == 9 && place == 10) continue;  // rewritten with the player's line
    EXPECT_EQ(m.h.text(row + "/Line"),
              fmt::format("{}: {} ({})", k, display_name(entry), banked_count(entry)));
    EXPECT_EQ(m.h.text(row + "/Count"), fmt::format("X{}", banked_count(entry)));
    EXPECT_EQ(m.h.find(row)->get<effects::ButtonEffect>()->enabled(), int(k) == place)
        << "only the player's row pulses";
  }
  EXPECT_EQ(display_name(&m.player()), "测试员");
  int everyone = mine;
  for (eng::Node* bot : m.roots_tagged("Ai")) {
    everyone += m.banked(*bot);
    EXPECT_FALSE(m.head(*bot).get<eng::NavAgent>()->enabled()) << "bots stop at the end";
  }
  // Strictly more than the player's own count means that at least one bot banked too, so the
  // ranking compared more than zeros.
  EXPECT_GT(everyone, mine);

  // The end: the panel, the name tags out of sight, the camera over the middle, zoomed out.
  EXPECT_NE(m.h.find("Canvas/EndPanel/Card/BackButton"), nullptr);
  EXPECT_EQ(m.h.find("Canvas/EndPanel/Card/EndWatch"), nullptr) << "no videos on offer";
  // The name tag hangs two levels below the head. It is expected to be moved far sideways rather
  // than removed, hence a check on its x.
  EXPECT_GT(std::abs(m.head(m.player()).child(0)->child(0)->position().x), 900);
  m.h.run_for(3.2);
  EXPECT_LT(glm::distance(m.h.find("Main Camera")->position(), Vec3(0, 16, 0)), 0.01f);
  EXPECT_NEAR(m.h.find("Main Camera")->get<eng::Camera>()->def.ortho_size, 72, 0.5f);
  EXPECT_EQ(m.store().get_int(hub::keys::Coin), coins_before + mine) << "paid once";

  // The golden run: a change that makes the same seeded match play out
  // differently shows here. Pin the new value only for a change meant to.
  EXPECT_EQ(m.digest(), "81bb30cec938cc09");

  ASSERT_TRUE(m.h.tap("Canvas/EndPanel/Card/BackButton"));
  m.h.frame();
  EXPECT_EQ(m.scenes().active(), "MainMenu");
}

TEST(Match, AWholeTeamMatchComparesTheAlliancesAndPaysOnlyThePlayersOwnBanks) {
  Match m(true);
  const int coins_before = m.store().get_int(hub::keys::Coin);

  // Every frame: a tail that changes hands goes to the other side, never
  // to a snake of its own.
  std::map<std::pair<uint32_t, uint32_t>, const eng::Node*> carrier;  // by slot and generation
  int changes = 0;
  auto watch = [&] {
    // A tail that no snake carries is not met here, so its entry keeps the last carrier, and
    // whoever takes it next is compared with that one.
    for (const auto& r : m.w().roots())
      if (side(r.get()) >= 0)
        for (size_t i = 2; i < r->child_count(); ++i) {
          const eng::Node* t = r->child(i);
          // The first sighting records the carrier; later ones leave the entry alone and return
          // the old one. The generation is part of the key so that a new node reusing a freed slot
          // is not taken for the tail that was there before.
          auto [it, fresh] = carrier.try_emplace({t->slot(), t->generation()}, r.get());
          if (fresh || it->second == r.get()) continue;
          EXPECT_NE(side(it->second), side(r.get()))
              << t->name() << " went from " << it->second->name() << " to " << r->name();
          it->second = r.get();
          ++changes;
        }
  };
  play_to_the_end(m, true, m.root("FriendBase")->position(), watch);
  // Without a single change of hands the check inside `watch` would never have run.
  EXPECT_GT(changes, 0) << "tails were snatched across the lines";

  const GWBGlobalStatics& s = m.statics();
  const int mine = m.banked(m.player());
  // The running totals kept during the match are checked against a fresh count over the snakes.
  EXPECT_EQ(s.Alliance, mine + total_banked(m, "Friend"));
  EXPECT_EQ(s.Enemy, total_banked(m, "Enemy"));
  EXPECT_GT(s.Alliance + s.Enemy, 0);
  EXPECT_EQ(m.store().get_int(hub::keys::Coin), coins_before + mine);
  EXPECT_EQ(m.global().CurrentScore, mine);

  // The comparison is strict, so on a tie the friends keep the first row.
  const bool enemy_ahead = s.Alliance < s.Enemy;
  const std::string friendly = fmt::format("友军联盟 ({})", s.Alliance);
  const std::string enemy = fmt::format("敌军联盟 ({})", s.Enemy);
  EXPECT_EQ(m.h.text("Canvas/first/Line"), "1: " + (enemy_ahead ? enemy : friendly));
  EXPECT_EQ(m.h.text("Canvas/second/Line"), "2: " + (enemy_ahead ? friendly : enemy));
  const std::string own_row = enemy_ahead ? "Canvas/second" : "Canvas/first";
  const std::string other_row = enemy_ahead ? "Canvas/first" : "Canvas/second";
  // The count beside the player's alliance is the player's own, not the alliance total, which
  // stands in the line's text.
  EXPECT_EQ(m.h.text(own_row + "/Count"), fmt::format("X{}", mine));
  EXPECT_EQ(m.h.find(other_row + "/Count"), nullptr);
  EXPECT_EQ(m.h.find(other_row + "/Icon"), nullptr);
  // The two rows move to the top middle; the clock goes.
  for (auto [row, y] : {std::pair{"Canvas/first", -100.0f}, {"Canvas/second", -150.0f}}) {
    // Anchor (0.5, 1) is the middle of the parent's top edge, so the negative heights lie below
    // it, with the second row 50 under the first.
    eng::Node* n = m.h.find(row);
    EXPECT_EQ(n->local_position(), Vec3(0, y, 0)) << row;
    EXPECT_EQ(n->get<eng::RectLayout>()->def.anchor_min, Vec2(0.5f, 1)) << row;
  }
  EXPECT_EQ(m.h.find("Canvas/Hud"), nullptr);
  EXPECT_NE(m.h.find("Canvas/EndPanel/Card/BackButton"), nullptr);
  EXPECT_EQ(eng::host(m.w()).count("show_Inter_Ad"), 1);
}

// One tick of the clock: 115 goes to 114, shown as 1:54 because 114 is 60 + 54.
struct Tick {
  int timer;  // seconds left before the tick
  const char* shown;
  bool warning;
};

class Clock : public ::testing::TestWithParam<Tick> {};

TEST_P(Clock, TicksOnceASecondOfGameTimeAsMinutesAndTwoDigitSeconds) {
  Match m(false, test::quiet());
  EXPECT_EQ(m.statics().timer, 115);
  m.statics().timer = GetParam().timer;
  m.h.run_for(0.9);
  // Writing the timer does not redraw the label; until the first tick it keeps the starting 115 s,
  // 1:55.
  EXPECT_EQ(m.h.text("Canvas/Hud/Clock/Timer"), "1:55");
  m.h.run_for(0.2);
  EXPECT_EQ(m.h.text("Canvas/Hud/Clock/Timer"), GetParam().shown);
  EXPECT_EQ(m.h.find("Canvas/TimeLeftImage") != nullptr, GetParam().warning);
  EXPECT_EQ(m.h.find("Canvas/TimeLeft") != nullptr, GetParam().warning);
  if (GetParam().warning) {
    EXPECT_EQ(m.h.text("Canvas/TimeLeft"), GetParam().shown);
  }
}

// 61 and 60 cross the minute, where the seconds need their leading zero and the minutes drop to 0.
// Of 11 and 10, just the tick that lands on 10 brings up the warning.
INSTANTIATE_TEST_SUITE_P(Table, Clock,
                         ::testing::Values(Tick{115, "1:54", false}, Tick{61, "1:00", false},
                                           Tick{60, "0:59", false}, Tick{11, "0:10", true},
                                           Tick{10, "0:09", false}));

TEST(Clock, EndsTheMatch116SecondsAfterTheStartAndStandsStillWithGameTime) {
  Match m(false, test::quiet());
  // After 115 ticks the timer stands at 0 with the match still running; it takes one more tick, at
  // 116 s, to end it.
  m.h.run_for(115.9);
  EXPECT_TRUE(m.running());
  EXPECT_EQ(m.h.text("Canvas/Hud/Clock/Timer"), "0:00");
  EXPECT_EQ(m.h.find("Canvas/EndPanel"), nullptr);
  m.h.run_for(0.2);
  EXPECT_FALSE(m.running());
  EXPECT_EQ(m.h.find("Canvas/TimeLeft"), nullptr) << "the warning goes with the end";
  EXPECT_NE(m.h.find("Canvas/EndPanel"), nullptr);

  Match frozen(false, test::quiet());
  frozen.w().time().scale = 0;
  frozen.h.run_for(3);
  EXPECT_EQ(frozen.statics().timer, 115);
}

TEST(Clock, AfterTheEndTheSpawnerGoesOnAndThePlayerStillSteers) {
  Match m(false, MatchSetup{.bots = 1, .free_tails = 0});
  // From 1, the first tick reaches 0 and the second ends the match, so 2.1 s are enough. The other
  // tests that cut a match short do the same.
  m.statics().timer = 1;
  m.h.run_for(2.1);
  ASSERT_FALSE(m.running());
  const size_t tails = m.roots_tagged("Tail").size();
  const Vec3 head = m.head(m.player()).position();
  // Neither axis is 0, since that would stop the head.
  m.h.set_joystick({0.6f, -0.8f});
  m.h.run_for(3);
  // Even at the slowest pace, one tail a second, three seconds bring three.
  EXPECT_GE(m.roots_tagged("Tail").size(), tails + 3);
  EXPECT_GT(glm::distance(m.head(m.player()).position(), head), 10);
}

TEST(Ranking, IsRedrawnOnEvenSecondsLeftWithNamesAndBankedCounts) {
  Match m(false, test::quiet());
  eng::Node& bot = m.snake("Bot2");
  // The extra 0.05 s puts this check and the later ones, each a whole second on, just past a tick.
  m.h.run_for(1.05);  // 115: not redrawn
  EXPECT_EQ(m.h.text("Canvas/Ranking/first/Line"), "1: ");
  m.h.run_for(1.0);  // 114: redrawn
  const std::string first = m.h.text("Canvas/Ranking/first/Line");
  EXPECT_NE(first, "1: ");
  m.head(bot).child(0)->get<HeadBehaviour>()->MyTailSaved = 4;
  m.h.run_for(1.0);  // 113
  EXPECT_EQ(m.h.text("Canvas/Ranking/first/Line"), first);
  m.h.run_for(1.0);  // 112
  EXPECT_EQ(m.h.text("Canvas/Ranking/first/Line"), fmt::format("1: {} (4)", display_name(&bot)));
  EXPECT_EQ(m.h.text("Canvas/Ranking/first/Count"), "X4");
  EXPECT_EQ(m.h.text("Canvas/Ranking/four/Line"), "") << "three snakes: rows past them are empty";
}

TEST(Ranking, TheComparisonPutsGoneSnakesFirstThenOrdersByBankedCount) {
  Match m(false, test::quiet());
  eng::Node& a = m.snake("Bot1");
  eng::Node& b = m.snake("Bot2");
  m.head(a).child(0)->get<HeadBehaviour>()->MyTailSaved = 3;
  // The result is three-way: negative puts the first argument earlier. Sorting with it runs
  // upwards, so gone snakes come first and the leader last.
  EXPECT_EQ(GWBGlobal::killedcomparaisonT(nullptr, &b), -1);
  EXPECT_EQ(GWBGlobal::killedcomparaisonT(nullptr, nullptr), 0);
  EXPECT_EQ(GWBGlobal::killedcomparaisonT(&a, nullptr), 1);
  EXPECT_EQ(GWBGlobal::killedcomparaisonT(&a, &b), 1);
  EXPECT_EQ(GWBGlobal::killedcomparaison(&b, &a), -1);
  EXPECT_EQ(GWBGlobal::killedcomparaison(&b, &m.player()), 0);
}

struct Ending {
  const char* what;
  int bots;
  int player_banked;      // bot i banks 2 × i
  int pulsing_row;        // 0: none
  const char* nine_line;  // what row 9 starts with ("9: ": a plain row); "": empty
};
void PrintTo(const Ending& c, std::ostream* os) {
  *os << c.what;
}

class SoloEndings : public ::testing::TestWithParam<Ending> {};

TEST_P(SoloEndings, PayThePlayersBanksAndPulseTheirRowWhereThereIsOne) {
  const Ending& e = GetParam();
  Match m(false, test::quiet(e.bots));
  m.store().set_text(hub::keys::GWBName, "我");
  // The reload has to come before the counts are set, because it builds the snakes anew.
  m.h.load(SampleScene);
  m.h.frame();
  m.head(m.player()).child(0)->get<HeadBehaviour>()->MyTailSaved = e.player_banked;
  // Nine bots bank 2, 4 .. 18, so a player with 13 has 14, 16 and 18 ahead and comes fourth.
  for (int i = 1; i <= e.bots; ++i)
    m.head(m.snake("Bot" + std::to_string(i))).child(0)->get<HeadBehaviour>()->MyTailSaved = 2 * i;
  const int coins = m.store().get_int(hub::keys::Coin);
  m.statics().timer = 1;
  m.h.run_for(2.1);
  ASSERT_FALSE(m.running());
  EXPECT_EQ(m.store().get_int(hub::keys::Coin), coins + e.player_banked);
  const std::array<const char*, 10> rows = {"first", "second", "third", "four", "five",
                                            "six",   "seven",  "eight", "nine", "ten"};
  for (int k = 1; k <= 10; ++k) {
    eng::Node* row = m.h.find(std::string("Canvas/Ranking/") + rows[size_t(k - 1)]);
    EXPECT_EQ(row->get<effects::ButtonEffect>()->enabled(), k == e.pulsing_row) << k;
  }
  const std::string nine = m.h.text("Canvas/Ranking/nine/Line");
  // Any text starts with "", so an empty expectation needs an exact comparison of its own.
  if (*e.nine_line)
    EXPECT_TRUE(nine.starts_with(e.nine_line)) << nine;
  else
    EXPECT_EQ(nine, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoloEndings,
    ::testing::Values(Ending{"the player first of ten", 9, 50, 1, "9: "},
                      Ending{"the player fourth of ten", 9, 13, 4, "9: "},
                      Ending{"the player last of ten: row 9 shows the player as 10th", 9, 0, 10,
                             "10: 我 (0)"},
                      // Twelve snakes: the tenth of them is shown on row 9; the player,
                      // twelfth, has no row to pulse.
                      Ending{"the player last of twelve", 11, 0, 0, "10: "},
                      // Five snakes: rows 6 to 10 stay empty and there is no tenth place.
                      Ending{"the player last of five", 4, 0, 5, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SoloEndings, RowNineShowsTheTenthOfMoreThanTenWithItsNameAndCount) {
  Match m(false, test::quiet(11));
  for (int i = 1; i <= 11; ++i)
    m.head(m.snake("Bot" + std::to_string(i))).child(0)->get<HeadBehaviour>()->MyTailSaved = i;
  m.statics().timer = 1;
  m.h.run_for(2.1);
  // Counts 0 (the player), 1 .. 11: the tenth highest is Bot2.
  eng::Node& tenth = m.snake("Bot2");
  // The tenth takes over row nine as well as its own, so Bot3, ninth with 3, is not shown there.
  EXPECT_EQ(m.h.text("Canvas/Ranking/nine/Line"), fmt::format("10: {} (2)", display_name(&tenth)));
  EXPECT_EQ(m.h.text("Canvas/Ranking/ten/Line"), fmt::format("10: {} (2)", display_name(&tenth)));
  EXPECT_EQ(m.h.text("Canvas/Ranking/nine/Count"), "X2");
}

// The totals and the player's count are set independently, so `mine` shows that the pay and the
// own row's count come from the player and not from the alliance.
struct TeamEnd {
  const char* what;
  int alliance, enemy, mine;
  const char* first_line;
  const char* own_row;
};
void PrintTo(const TeamEnd& c, std::ostream* os) {
  *os << c.what;
}

class TeamEndings : public ::testing::TestWithParam<TeamEnd> {};

TEST_P(TeamEndings, ShowTheLeadingAllianceFirstAndPayThePlayersOwnCount) {
  const TeamEnd& e = GetParam();
  Match m(true, test::quiet(4));
  m.statics().Alliance = e.alliance;
  m.statics().Enemy = e.enemy;
  m.head(m.player()).child(0)->get<HeadBehaviour>()->MyTailSaved = e.mine;
  const int coins = m.store().get_int(hub::keys::Coin);
  m.statics().timer = 1;
  m.h.run_for(2.1);
  ASSERT_FALSE(m.running());
  EXPECT_EQ(m.h.text("Canvas/first/Line"), e.first_line);
  EXPECT_EQ(m.h.text(std::string(e.own_row) + "/Count"), fmt::format("X{}", e.mine));
  EXPECT_EQ(m.store().get_int(hub::keys::Coin), coins + e.mine);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TeamEndings,
    ::testing::Values(TeamEnd{"friends ahead", 9, 4, 3, "1: 友军联盟 (9)", "Canvas/first"},
                      TeamEnd{"a tie shows the friends first", 6, 6, 6, "1: 友军联盟 (6)",
                              "Canvas/first"},
                      TeamEnd{"enemies ahead", 2, 8, 2, "1: 敌军联盟 (8)", "Canvas/second"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TeamEndings, ASecondTeamMatchCountsFromNothing) {
  Match m(true, test::quiet(4));
  // The leftovers are planted in the statics, which belong to the world and not to a scene, so the
  // new match has to clear them itself.
  m.statics().Alliance = 12;
  m.statics().Enemy = 30;
  m.h.load(TEAM);
  m.h.frame();
  EXPECT_EQ(m.statics().Alliance, 0);
  EXPECT_EQ(m.statics().Enemy, 0);
  // Just past the second tick, 114 s are left, an even number, so the rows have been redrawn.
  m.h.run_for(2.05);
  EXPECT_EQ(m.h.text("Canvas/first/Line"), "1: 友军联盟 (0)");
}

TEST(Spawner, ScattersTheStartingTailsAndAddsOneEveryHalfToOneSecondOfRealTimeForEver) {
  Match m(false, MatchSetup{.bots = 1});
  auto free_tails = [&] { return int(m.roots_tagged("Tail").size()); };
  const int at_start = free_tails();
  EXPECT_EQ(at_start, 60 + 1) << "the start's sixty and the spawner's first";
  for (eng::Node* t : m.roots_tagged("Tail")) {
    const Vec3 p = t->position();
    EXPECT_LE(std::hypot(p.x, p.z), 2 * 80.0f);
    EXPECT_LE(std::max(std::abs(p.x), std::abs(p.z)), 88.0f) << "on the floor";
  }
  // Bots and the player take some; count every tail there is.
  auto every_tail = [&] {
    // Taking or banking a tail moves it from one of these counts to another, so the sum grows by
    // what the spawner adds.
    int n = free_tails();
    for (eng::Node* r : {&m.player(), &m.snake("Bot1")}) n += m.carried(*r) + m.banked(*r);
    return n;
  };
  m.w().time().scale = 0;  // the spawner waits in real time, so game time does not stop it
  m.h.run_for(10);
  const int later = every_tail();
  // Ten seconds give ten tails at one second apart and twenty at half a second; the upper bound
  // leaves room for one more.
  EXPECT_GE(later - at_start, 10);
  EXPECT_LE(later - at_start, 21);
}

}  // namespace
}  // namespace tail
