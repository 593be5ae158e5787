// The menu "EnterName": the name, the random nickname, the revive videos
// (also on the win panel), the random choice of levels and the way back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/host/host.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/names.h"
#include "games/hub/scene_names.h"
#include "games/snowball/level_fixture.h"

namespace snowball {
namespace {

namespace keys = hub::keys;
using arena::test::ArenaFixture;

// Stands up a world with the game registered, one per test or per case. The seed is fixed, so the
// nicknames and levels drawn are the same on each run.
struct Menu : ArenaFixture {
  explicit Menu(bool videos = false, uint64_t seed = 1)
      : ArenaFixture(register_game, {.seed = seed}) {
    // Written before enter(), so the flag is already in the store when the menu is built.
    if (videos) store().set_int(keys::videoAppear, 1);
  }
  // Comes in by the hub's own button, not straight to the menu, so a test starts from the state a
  // player brings along. A failed ASSERT leaves only this function; the test that called it runs
  // on.
  void enter() {
    open(hub::scene::GameStart1);
    ASSERT_TRUE(h.tap("Canvas/Games/Game6"));
    h.frame();
    ASSERT_EQ(scenes().active(), hub::scene::EnterName);
  }
  KGlobalStatics& statics() { return KGlobal::statics(w()); }
};

TEST(Menu, StartsARunShowsTheStoredNameAndDrawsNicknames) {
  Menu m;
  // Stands for what an earlier run left behind. Entering the menu must put the level back to 1 and
  // the revives to 0.
  m.statics().levelnum = 4;
  m.statics().revivenum = 2;
  m.enter();
  EXPECT_EQ(m.statics().levelnum, 1);
  EXPECT_EQ(m.statics().revivenum, 0);
  // Nothing stored: the field is empty and shows the default beneath.
  EXPECT_EQ(m.h.text("Canvas/NameField/Text"), "");
  EXPECT_EQ(m.h.text("Canvas/NameField/OrigName"), "帅帅的我");
  EXPECT_FALSE(m.store().has(keys::SixName));
  EXPECT_FALSE(m.h.find("Canvas/ReviveButton")) << "no videos on offer";
  EXPECT_FALSE(m.store().has(keys::revive));

  ASSERT_TRUE(m.h.tap("Canvas/RandomName"));
  m.h.frame();
  const std::string drawn = m.store().get_text(keys::SixName);
  const auto names = hub::nickname_list();
  // Checks membership, not one fixed nickname, so the list may change or be reordered without
  // breaking the test.
  EXPECT_NE(std::find(names.begin(), names.end(), drawn), names.end()) << drawn;
  EXPECT_EQ(m.h.text("Canvas/NameField/Text"), drawn);
  EXPECT_FALSE(m.h.find("Canvas/NameField/OrigName"))
      << "the default shows only under an empty field";

  // A name stored earlier shows from the start, above and beneath.
  Menu again;
  again.store().set_text(keys::SixName, "雪球王");
  again.enter();
  EXPECT_EQ(again.h.text("Canvas/NameField/Text"), "雪球王");
  EXPECT_EQ(again.store().get_text(keys::SixName), "雪球王");
}

TEST(Menu, PlayDrawsEveryLevelOverManyDrawsAndTouchesNoStoredValue) {
  Menu m;
  m.enter();
  m.store().set_text(keys::SixName, "雪球王");
  // Taken after the name is stored, so a key that Play adds or drops shows as a difference. The
  // list holds keys only; the name's value is compared on its own at the end.
  const std::vector<std::string> before = m.store().keys();
  std::set<std::string> seen;
  // If each of seven levels is equally likely, one given level is missed by all 70 draws with a
  // chance of (6/7)^70, about 1 in 50,000.
  for (int i = 0; i < 70; ++i) {
    m.open(hub::scene::EnterName);
    ASSERT_TRUE(m.h.tap("Canvas/PlayButton"));
    m.h.frame();
    seen.insert(m.scenes().active());
    EXPECT_EQ(m.statics().levelnum, 1);
  }
  std::set<std::string> all;
  for (int n = 1; n <= level_count; ++n) all.insert(level_scene(n));
  // Equal sets prove two things: each level came up, and Play led to no other scene.
  EXPECT_EQ(seen, all);
  EXPECT_EQ(m.store().keys(), before);
  EXPECT_EQ(m.store().get_text(keys::SixName), "雪球王");
}

TEST(Menu, BackStopsTheHubsMusicAndGoesToTheHubOfTheStoredLayout) {
  struct Case {
    int layout;
    const char* goes;  // null: stays
  };
  for (Case c :
       {Case{1, hub::scene::GameStart1}, Case{2, hub::scene::GameStart2}, Case{3, nullptr}}) {
    SCOPED_TRACE(c.layout);
    Menu m;
    m.enter();
    // Stored when the menu is already open, so this passes only if the layout is read at the tap
    // on Back.
    m.store().set_int(keys::uiTpyeAppear, c.layout);
    ASSERT_NE(hub::BGMusic::live(m.w()), nullptr) << "the hub's music plays on in the menu";
    ASSERT_TRUE(m.h.tap("Canvas/Back"));
    m.h.frame();
    EXPECT_EQ(m.scenes().active(), c.goes ? c.goes : hub::scene::EnterName);
    // Looked at only where the menu stays, as a newly opened hub scene could bring music of its
    // own.
    if (!c.goes) {
      EXPECT_EQ(hub::BGMusic::live(m.w()), nullptr);
    }
  }
}

// ---- revives ------------------------------------------------------------------------

TEST(Revives, AWatchedVideoOnTheMenuGivesOneAndARefusedOneNothing) {
  for (const char* answer : {"true", "false"}) {
    SCOPED_TRACE(answer);
    const bool watched = std::string(answer) == "true";
    Menu m(true);
    m.enter();
    ASSERT_TRUE(m.h.find("Canvas/ReviveButton"));
    // The fallback of -1 tells a stored 0 from a key that is not there.
    EXPECT_EQ(m.store().get_int(keys::revive, -1), 0) << "stored when the button shows";
    ASSERT_TRUE(m.h.tap("Canvas/ReviveButton"));
    // These checks come before the answer: the tap alone asks for the video, stores 1 and takes
    // the button away. Only the revive itself waits for the callback.
    EXPECT_EQ(m.h.host().last_args("show_Inter_Video_Ad"), std::vector<std::string>{"13"});
    EXPECT_EQ(m.store().get_int(keys::revive), 1);
    EXPECT_FALSE(m.h.find("Canvas/ReviveButton")) << "one video per showing";
    m.h.host().answer_now("GetVideoCallback", answer);
    m.h.frame();
    EXPECT_EQ(m.statics().revivenum, watched ? 1 : 0);
    EXPECT_EQ(m.h.text("Canvas/ReviveText"), watched ? "复活机会 : 1" : "复活机会 : 0");
    // The revive is in hand in the level that follows.
    ASSERT_TRUE(m.h.tap("Canvas/PlayButton"));
    m.h.frame();
    // The leading spaces belong to the text and leave room for the counter's icon.
    EXPECT_EQ(m.h.text("Canvas/Counters/ReviveText"),
              watched ? "             复活机会 : 1" : "             复活机会 : 0");
  }
}

TEST(Revives, TheWinPanelsVideoAddsToTheRevivesCarriedIntoTheNextLevel) {
  for (const char* answer : {"true", "false"}) {
    SCOPED_TRACE(answer);
    const bool watched = std::string(answer) == "true";
    // One bot that stays where it is put: dropping it below out_height leaves no rival, which wins
    // the level.
    test::Level level(LevelSetup{.bots = 1, .navmesh = false, .bots_wander = false});
    level.store().set_int(keys::videoAppear, 1);
    level.statics().revivenum = 1;  // one from the menu, not used
    level.place(level.bot(1), 0, 0, out_height - 1);
    level.h.run_for(0.7);
    ASSERT_TRUE(level.win_shown());
    ASSERT_TRUE(level.h.tap("Canvas/WinGameUI/Card/ReviveButton"));
    EXPECT_EQ(level.h.host().last_args("show_Inter_Video_Ad"), std::vector<std::string>{"13"});
    EXPECT_FALSE(level.h.find("Canvas/WinGameUI/Card/ReviveButton"));
    level.h.host().answer_now("GetVideoCallback", answer);
    level.h.frame();
    ASSERT_TRUE(level.h.tap("Canvas/WinGameUI/Card/ContinueButton"));
    level.h.frame();
    // Read after the next level has opened, so it also shows that the count outlives the scene: 1
    // + 1 = 2 with the video, still 1 without.
    EXPECT_EQ(level.statics().revivenum, watched ? 2 : 1);
    EXPECT_EQ(level.h.text("Canvas/Counters/ReviveText"),
              watched ? "             复活机会 : 2" : "             复活机会 : 1");
    EXPECT_EQ(level.h.text("Canvas/Counters/LevelText"), "第 2 关");
  }
}

}  // namespace
}  // namespace snowball
