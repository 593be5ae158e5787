// The round's flow: whole rounds to the clock's end and to the player's
// elimination, the clock, the start screen, the board, the extra bots of
// "NumberTime" and the video that adds to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/host/host.h"
#include "engine/testing/digest.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/knockout/round_fixture.h"

namespace knockout {
namespace {

using test::quiet;
using test::Round;
namespace keys = hub::keys;

// Every living leader's count is the crowd that follows it in its colour,
// up to the places it has (joiners past them vanished).
void expect_crowds_add_up(Round& r) {
  // A destroyed leader leaves a null ref here, while the eliminated player stays as a switched-off
  // node, so both tests are needed to pick the living ones.
  for (auto& ref : r.global().OurPlayers)
    if (eng::Node* n = ref.get(); n && n->active()) {
      // NextSlot can run past the offset list: with 30 places and a count of 34, 30 followers are
      // expected, hence the minimum below.
      const int places = int(r.leader(*n).PlayerOffsetList.size());
      EXPECT_EQ(r.following(*n), std::min(r.crowd(*n), places)) << n->name();
    }
}

// The final ranking as shown, against OurPlayers as it stands.
void expect_ranking(Round& r) {
  const auto& players = r.global().OurPlayers;
  // A result below 0 serves as the strict "less" that is_sorted needs. Equal crowds and pairs of
  // gone entries compare as 0, so they may stand in either order.
  EXPECT_TRUE(std::is_sorted(players.begin(), players.end(), [](const auto& a, const auto& b) {
    return FSGlobal::killedcomparaison(a.get(), b.get()) < 0;
  }));
  for (size_t j = 0; j < players.size(); ++j) {
    // Rows count from the back of the ascending list: with 10 entries, row 1 reads index 9, the
    // largest crowd, and row 10 reads index 0. Gone entries sort to the front and so fill the
    // bottom rows.
    const eng::Node* entry = players[players.size() - 1 - j].get();
    const std::string row = "Canvas1/TheWinner/Rank/Row" + std::to_string(j + 1);
    EXPECT_EQ(r.h.text(row + "/Name"), entry ? display_name(entry) : "已 淘 汰");
    EXPECT_EQ(r.h.text(row + "/Count"), entry ? std::to_string(crowd_size(entry)) : "");
  }
}

TEST(Round, AWholeRoundRunsToTheClocksEndAndFreezesOnTheRanking) {
  Round r({.followers = 500}, test::one_step_frames(3));
  // Stored before the tap, because the tap enables the manager that reads the count to place the
  // extra bots.
  r.store().set_int(keys::NumberTime, 1);
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.roots_tagged("AI").size(), 9u + 3u) << "one extra bot at each spawn point";
  // The thumb: a new heading every 2 s, round the compass.
  bool ended = r.h.run_until(
      [&] {
        // The heading depends on game time alone, so the same seeded round gets the same input on
        // each run, which the digest below relies on. At t = 5, int(2.5) is 2 and the angle 4.8
        // radians.
        const double t = r.w().time().game_time;
        const float a = float(int(t / 2) * 2.4);
        r.h.set_joystick({std::cos(a), std::sin(a)});
        return !r.playing();
      },
      130);
  ASSERT_TRUE(ended);
  r.h.set_joystick({0, 0});
  // An elimination would also clear gamestart, so this check tells that the round ended by time
  // before the ranking is examined.
  ASSERT_TRUE(r.player().active()) << "this seeded round runs to the clock";
  EXPECT_EQ(r.state().timer, 0);
  EXPECT_EQ(r.h.text("Canvas1/Clock/Timer"), "00 : 00");
  // The result panel gets a frame to run before its effects are checked.
  r.h.frame();
  EXPECT_NE(r.h.find("Canvas1/WinImage"), nullptr);
  EXPECT_NE(r.h.find("Canvas1/TheWinner/Rank"), nullptr);
  EXPECT_EQ(r.w().time().scale, 0);
  EXPECT_TRUE(r.state().isgameover);
  // The default of -1 tells a stored 0 from a key that is missing.
  EXPECT_EQ(r.store().get_int(keys::NumberTime, -1), 0);
  EXPECT_EQ(eng::host(r.w()).count("show_Inter_Ad"), 1);
  // OurPlayers is sorted in place every 61 frames and may be out of date when the round stops, so
  // it is sorted once more before the rows are compared with it.
  r.global().order();
  expect_ranking(r);
  expect_crowds_add_up(r);
  // The player is known to be active here, so the null entries are the scene's eliminated bots.
  // Extra bots are not in OurPlayers and have to be counted through their tag.
  int gone = 0;
  for (auto& ref : r.global().OurPlayers) gone += !ref;
  // Subtracting the scene's living bots from the tagged ones leaves the extras. With 4 gone and 6
  // still tagged, 6 - (9 - 4) = 1 extra is left, so the counter must read 4 + (3 - 1) = 6.
  const int extra_left = int(r.roots_tagged("AI").size()) - (9 - gone);
  EXPECT_EQ(r.state().elimination, gone + (3 - extra_left));
  EXPECT_EQ(r.h.text("Canvas1/Elimination/Text"), fmt::format("击 败 : {}", r.state().elimination));

  // The golden run: a change that makes the same seeded round play out
  // differently shows here. Pin the new value only for a change meant to.
  EXPECT_EQ(eng::world_digest_hex(r.w()), "b9033982d88de940");

  // Frozen: nothing moves while the panel shows.
  r.h.run_for(1);
  // Frames go on running at time scale 0, so this second also checks that the panel does not end
  // the round again.
  EXPECT_EQ(r.state().timer, 0);
  EXPECT_EQ(eng::host(r.w()).count("show_Inter_Ad"), 1) << "one advert per round";

  // Restart: the scene again, at time scale 1, waiting for the tap.
  ASSERT_TRUE(r.h.tap("Canvas1/TheWinner/Retry"));
  r.h.frame();
  EXPECT_EQ(r.w().time().scale, 1);
  EXPECT_FALSE(r.playing());
  EXPECT_EQ(r.h.find("Canvas1/Clock"), nullptr);
  EXPECT_NE(r.h.find("Canvas1/Back"), nullptr);
  EXPECT_EQ(r.roots_tagged("AI").size(), 9u) << "no extra bots: the video count was spent";
}

TEST(Round, AWholeRoundEndsWhenThePlayerRunsIntoALargerCrowd) {
  // The first crowd is the player's: 0 against nine bots with 25 each, so that contact with a bot
  // eliminates the player.
  Round r({.followers = 300, .crowds = {0, 25, 25, 25, 25, 25, 25, 25, 25, 25}},
          test::one_step_frames(5));
  ASSERT_TRUE(r.start());
  // The player heads for the nearest bot, whose crowd is larger.
  bool ended = r.h.run_until(
      [&] {
        // The target is chosen afresh at each check, since bots move and an eliminated one must
        // not be kept as a pointer.
        eng::Node* nearest = nullptr;
        for (eng::Node* b : r.roots_tagged("AI"))
          if (!nearest || glm::distance(b->position(), r.player().position()) <
                              glm::distance(nearest->position(), r.player().position()))
            nearest = b;
        if (nearest) {
          // The stage lies in x and z, so the height difference is dropped and z becomes the
          // stick's second axis.
          const eng::Vec3 d = nearest->position() - r.player().position();
          r.h.set_joystick(glm::normalize(eng::Vec2(d.x, d.z)));
        }
        return !r.playing();
      },
      125);
  ASSERT_TRUE(ended);
  r.h.set_joystick({0, 0});
  r.h.frame();
  // An eliminated player is switched off and not destroyed, so the reference can still be read.
  EXPECT_FALSE(r.player().active());
  EXPECT_GT(r.state().timer, 0) << "ended before the clock";
  EXPECT_NE(r.h.find("Canvas1/Eliminated/OutText"), nullptr);
  // The harness finds no hidden nodes, so null here means the ranking is not shown, whether or not
  // the node exists.
  EXPECT_EQ(r.h.find("Canvas1/Eliminated/Rank"), nullptr);
  EXPECT_EQ(r.h.find("Canvas1/TheWinner"), nullptr);
  // The flag is static and survives scene loads; left set, it would carry the elimination into the
  // next round.
  EXPECT_FALSE(r.state().isend) << "the panel took the end";
  EXPECT_TRUE(r.state().isgameover);
  EXPECT_EQ(r.w().time().scale, 0);
  EXPECT_EQ(eng::host(r.w()).count("show_Inter_Ad"), 1);
  const std::string clock = r.h.text("Canvas1/Clock/Timer");
  r.h.run_for(2);
  EXPECT_EQ(r.h.text("Canvas1/Clock/Timer"), clock) << "the clock froze";
  ASSERT_TRUE(r.h.tap("Canvas1/Retry"));
  r.h.frame();
  EXPECT_EQ(r.h.scenes().active(), hub::scene::LXZZ);
  EXPECT_TRUE(r.player().active());
}

// The seconds put on the clock, and the text expected after one tick has taken one off.
struct Tick {
  int32_t timer;
  const char* shown;
};

class Clock : public ::testing::TestWithParam<Tick> {};

TEST_P(Clock, ShowsTwoDigitMinutesAndSecondsAfterEachSecondOfGameTime) {
  Round r(quiet({0, 0}));
  r.start();
  EXPECT_EQ(r.h.text("Canvas1/Clock/Timer"), "02 : 00");
  // Set after the tap, because the clock sets itself to 120 when it first shows and would
  // overwrite an earlier value.
  r.state().timer = GetParam().timer;
  // Long enough for one tick and too short for two.
  r.h.run_for(1.05);
  EXPECT_EQ(r.h.text("Canvas1/Clock/Timer"), GetParam().shown);
}

// The rows cover the step below a full minute, padded seconds and the last tick: 66 becomes 65,
// which is 1 minute and 5 seconds, shown as "01 : 05". From 1 the clock reaches 0 while the round
// is still being played.
INSTANTIATE_TEST_SUITE_P(Table, Clock,
                         ::testing::Values(Tick{120, "01 : 59"}, Tick{66, "01 : 05"},
                                           Tick{60, "00 : 59"}, Tick{10, "00 : 09"},
                                           Tick{1, "00 : 00"}));

TEST(Round, EndsOneSecondAfterTheClockShowsZeroAndStopsWithGameTime) {
  Round r(quiet({3, 1}));
  r.start();
  r.state().timer = 2;
  // The harness goes on for three seconds, yet at scale 0 no game time passes, so a clock driven
  // by real time would fail here.
  r.w().time().scale = 0;
  r.h.run_for(3);
  EXPECT_EQ(r.state().timer, 2) << "game time stood still";
  r.w().time().scale = 1;
  // Two ticks take the clock from 2 to 0. The round must still be on, as its end comes one further
  // second of game time later.
  r.h.run_for(2.05);
  EXPECT_EQ(r.h.text("Canvas1/Clock/Timer"), "00 : 00");
  EXPECT_TRUE(r.playing());
  r.h.run_for(1.0);
  EXPECT_FALSE(r.playing());
  EXPECT_NE(r.h.find("Canvas1/TheWinner"), nullptr);
  // The player's crowd of 3 beats the bot's 1, so the player holds row 1.
  EXPECT_EQ(r.h.text("Canvas1/TheWinner/Rank/Row1/Name"), display_name(&r.player()));
  EXPECT_EQ(r.h.text("Canvas1/TheWinner/Rank/Row1/Count"), "3");
  EXPECT_EQ(r.h.text("Canvas1/TheWinner/Rank/Row2/Count"), "1");
}

TEST(Round, AFreshInstallShowsAndStoresTheDefaultNameAndTheTapStartsOnce) {
  Round r(quiet({0, 0}));
  EXPECT_EQ(r.store().get_text(keys::FSName), "小天才");
  EXPECT_EQ(r.h.text("Canvas1/StartScreen/NamePanel/InputName"), "小天才");
  EXPECT_EQ(r.h.text("Canvas1/StartScreen/NamePanel/NameInput"), "小天才");
  for (const char* hidden :
       {"Canvas1/Joystick", "Canvas1/Clock", "Canvas1/Board", "Canvas1/Elimination"})
    EXPECT_EQ(r.h.find(hidden), nullptr) << hidden;
  EXPECT_EQ(r.h.find("Canvas1/VideoButton"), nullptr) << "no videos on offer";

  // A drawn nickname shows at once on the big label; the copy keeps the old.
  ASSERT_TRUE(r.h.tap("Canvas1/StartScreen/NamePanel/RandomName"));
  r.h.frame();
  const std::string drawn = r.store().get_text(keys::FSName);
  EXPECT_EQ(r.h.text("Canvas1/StartScreen/NamePanel/InputName"), drawn);
  EXPECT_EQ(r.h.text("Canvas1/StartScreen/NamePanel/NameInput"), "小天才");

  r.h.key(eng::Key::space);  // a tap key starts the round as a tap does
  EXPECT_TRUE(r.playing());
  EXPECT_EQ(r.store().get_int(keys::WeHaveTheName), 1);
  EXPECT_EQ(r.store().get_text(keys::FSName), drawn);
  for (const char* shown :
       {"Canvas1/Joystick", "Canvas1/Clock", "Canvas1/Board", "Canvas1/Elimination"})
    EXPECT_NE(r.h.find(shown), nullptr) << shown;
  EXPECT_EQ(r.h.find("Canvas1/StartScreen"), nullptr);
  EXPECT_EQ(r.h.find("Canvas1/Back"), nullptr);
  r.h.run_for(1.1);
  // The logo's slide takes one second, so after 1.1 seconds it must rest at logo_x.
  EXPECT_NEAR(r.h.find("Canvas1/Logo")->local_position().x, 10, 1e-3);
  EXPECT_EQ(r.h.text("Canvas1/Clock/Timer"), "01 : 59");
  // Esc (the device's back key) leaves only while the back button shows.
  r.h.key(eng::Key::escape);
  r.h.frame();
  EXPECT_EQ(r.h.scenes().active(), hub::scene::LXZZ);
}

TEST(Round, TheBackButtonAndTheBackKeyLeaveForTheStoredHub) {
  for (int layout : {1, 2}) {
    Round r(quiet({0, 0}));
    // Stored after the scene was opened, so the hub must be chosen when the button is pressed and
    // not when the scene is built.
    r.store().set_int(keys::uiTpyeAppear, layout);
    ASSERT_TRUE(r.h.tap("Canvas1/Back"));
    r.h.frame();
    EXPECT_EQ(r.h.scenes().active(), layout == 1 ? hub::scene::GameStart1 : hub::scene::GameStart2);
  }
  Round r(quiet({0, 0}));
  r.store().set_int(keys::uiTpyeAppear, 2);
  r.h.key(eng::Key::escape);
  r.h.frame();
  EXPECT_EQ(r.h.scenes().active(), hub::scene::GameStart2);
}

TEST(Round, ARoundLeftWhilePlayingWaitsForItsTapWhenOpenedAgain) {
  Round r(quiet({0, 0}));
  r.start();
  ASSERT_TRUE(r.playing());
  r.open(hub::scene::GameStart1);
  r.open(hub::scene::LXZZ);
  // gamestart is static and was left true by the round that was abandoned, so the controller has
  // to clear it when the scene starts.
  EXPECT_FALSE(r.playing());
  const eng::Vec3 at = r.player().position();
  r.h.run_for(1);
  EXPECT_LT(glm::distance(r.player().position(), at), 1e-3f) << "nobody moves before the tap";
}

TEST(Round, TheNameScreenDrawsANameAndLeadsIntoTheRound) {
  Round r(quiet({0, 0}));
  ASSERT_TRUE(r.h.tap("Canvas1/StartScreen/NamePanel/ChangeName"));
  r.h.frame();
  ASSERT_EQ(r.h.scenes().active(), GiveYourNameScreen);
  ASSERT_TRUE(r.h.tap("Canvas/RandomName"));
  r.h.frame();
  // The nickname is drawn, so the test reads it back from the store and follows that value through
  // the label, the log and the next scene.
  const std::string drawn = r.store().get_text(keys::FSName);
  EXPECT_EQ(r.h.text("Canvas/NamePanel/CurrentName"), drawn);
  ASSERT_TRUE(r.h.tap("Canvas/Confirm"));
  r.h.frame();
  EXPECT_EQ(r.h.scenes().active(), hub::scene::LXZZ);
  EXPECT_EQ(r.store().get_int(keys::WeHaveTheName), 1);
  EXPECT_TRUE(r.w().log().contains("knockout name: " + drawn));
  EXPECT_EQ(r.h.text("Canvas1/StartScreen/NamePanel/InputName"), drawn);
}

TEST(Board, ShowsTheThreeLargestCrowdsFromTheOrderingMadeEvery61Frames) {
  // The player has 4 and bots 1 to 3 have 9, 2 and 7. Sorted ascending that is 2, 4, 7, 9, so the
  // board reads bot 1, bot 3, player from the back.
  Round r(quiet({4, 9, 2, 7}));
  r.start();
  auto shown = [&] {
    return std::array<std::string, 3>{r.h.text("Canvas1/Board/FSFirstText"),
                                      r.h.text("Canvas1/Board/secondText"),
                                      r.h.text("Canvas1/Board/thirdtext")};
  };
  auto row = [&](int place, eng::Node& n) {
    return fmt::format("{} - {} ({})", place, display_name(&n), r.crowd(n));
  };
  r.h.run_frames(70);  // past an ordering
  EXPECT_EQ(shown(),
            (std::array<std::string, 3>{row(1, *r.bot(1)), row(2, *r.bot(3)), row(3, r.player())}));
  // Counts are read live, places only at the next ordering.
  r.global().count = 0;
  // This makes bot 2 the largest crowd at once, but bot 1 must keep first place through the next
  // 60 frames, until the list is sorted again.
  r.leader(*r.bot(2)).NextSlot = 12;
  r.h.run_frames(60);
  EXPECT_EQ(shown()[0], row(1, *r.bot(1)));
  r.h.frame();  // the 61st: ordered, shown from the next frame
  EXPECT_EQ(r.global().count, 0);
  r.h.frame();
  EXPECT_EQ(shown()[0], row(1, *r.bot(2)));
  EXPECT_NE(display_name(r.bot(2)), "");
}

TEST(Board, OrdersGoneEntriesFirstThenByCrowd) {
  Round r(quiet({3, 5}));
  r.h.run_frames(3);
  eng::Node& a = r.player();
  eng::Node& b = *r.bot(1);
  EXPECT_EQ(FSGlobal::killedcomparaison(nullptr, nullptr), 0);
  // Gone entries sort first, which keeps the largest crowd at the back, where the board and the
  // ranking begin to read.
  EXPECT_EQ(FSGlobal::killedcomparaison(nullptr, &a), -1);
  EXPECT_EQ(FSGlobal::killedcomparaison(&a, nullptr), 1);
  EXPECT_EQ(FSGlobal::killedcomparaison(&a, &b), -1);
  EXPECT_EQ(FSGlobal::killedcomparaison(&b, &a), 1);
  EXPECT_EQ(FSGlobal::killedcomparaison(&a, &a), 0);
}

// A stored count and the total it brings over the three spawn points.
struct Extra {
  int32_t stored;
  int bots;  // extra bots at the tap, three spawn points
};

class ExtraBots : public ::testing::TestWithParam<Extra> {};

TEST_P(ExtraBots, JoinAtTheTapOutsideTheBoardAndTheCountIsResetAtTheEnd) {
  Round r(quiet({0, 0}));
  r.store().set_int(keys::NumberTime, GetParam().stored);
  r.h.frame();
  EXPECT_EQ(r.roots_tagged("AI").size(), 1u) << "none before the tap";
  r.start();
  // The manager, enabled by the tap, places its copies when it starts, so the bots are counted a
  // frame later.
  r.h.frame();
  EXPECT_EQ(int(r.roots_tagged("AI").size()), 1 + GetParam().bots);
  // The extra bots carry the "AI" tag but do not join OurPlayers, which still holds the player and
  // one bot; the board and the ranking read that list.
  EXPECT_EQ(r.global().OurPlayers.size(), 2u);
  for (eng::Node* b : r.roots_tagged("AI")) EXPECT_NE(b->find("Body/NameHolder"), nullptr);
  // With the clock already at 0, the next tick ends the round, so 1.1 seconds are enough to reach
  // the reset.
  r.state().timer = 0;
  r.h.run_for(1.1);
  EXPECT_EQ(r.store().get_int(keys::NumberTime, -1), 0);
}

// A stored 4 gives 4 x 3 = 12 bots, a negative count gives none, and a huge one is held to 75,
// which is 25 for each of three points.
INSTANTIATE_TEST_SUITE_P(Table, ExtraBots,
                         ::testing::Values(Extra{0, 0}, Extra{4, 12}, Extra{-3, 0},
                                           Extra{1000000, 75}));

TEST(ExtraBots, TheVideoAddsFourPerWatchAndTheStartScreenSaysSo) {
  RoundSetup setup = quiet({0, 0});
  Round r(setup);
  r.store().set_int(keys::videoAppear, 1);
  // The round was already open when the key was stored, so the scene is opened again for the video
  // button to show.
  r.open(hub::scene::LXZZ);
  ASSERT_TRUE(r.h.tap("Canvas1/VideoButton"));
  EXPECT_EQ(r.h.host().last_args("show_Inter_Video_Ad"), std::vector<std::string>{"9"});
  // A "false" answer must leave the stored count at 0.
  r.h.host().answer_now("GetVideoCallback", "false");
  r.h.frame();
  EXPECT_EQ(r.store().get_int(keys::NumberTime), 0);
  r.h.host().answer_now("GetVideoCallback", "true");
  r.h.frame();
  r.h.host().answer_now("GetVideoCallback", "true");  // a second answer grants nothing
  r.h.frame();
  EXPECT_EQ(r.store().get_int(keys::NumberTime), 4);
  // The label shows the total and not the stored count: 4 bots for each of 3 spawn points make 12.
  EXPECT_EQ(r.h.text("Canvas1/VideoButton/ExtraBots"), "额外对手 +12");
  r.start();
  r.h.frame();
  EXPECT_EQ(r.roots_tagged("AI").size(), 1u + 12u);
}

}  // namespace
}  // namespace knockout
