// The menu: what it shows at start, the skins stepped through, bought with
// coins or unlocked by a video, the start buttons, the name and the way
// back to the hub.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "engine/host/host.h"
#include "engine/render/views.h"
#include "engine/ui/graphics.h"
#include "games/hub/music.h"
#include "games/hub/names.h"
#include "games/hub/service.h"
#include "games/tail/art.h"
#include "games/tail/match_fixture.h"
#include "games/tail/widgets.h"

namespace tail {
namespace {

namespace keys = hub::keys;

// Constructing it registers the game but opens no scene, so a test can fill the store first and
// then call open_menu() to have the menu start from those values.
struct Menu : arena::test::ArenaFixture {
  Menu() : ArenaFixture(register_game) {}
  void open_menu() { open("MainMenu"); }
  bool shown(const char* path) { return h.find(path) != nullptr; }
  // Returns a bare pointer that the image view goes on owning; the tests compare it by identity
  // with the skins' own sprites.
  const eng::Sprite* preview() {
    return h.find("Canvas/PlayerMainMenu")->get<eng::ImageView>()->def.sprite.get();
  }
  eng::ScriptedHost& host() { return h.host(); }
  /// The calls asked of the host besides the bridge's start-up questions.
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    // Calls are kept in the order they were made, each as its method and first argument, such as
    // "showToast 金币不足". Other methods are dropped, so an exact comparison is not upset by them.
    for (const eng::HostCall& c : host().calls())
      if (c.method == "show_Inter_Video_Ad" || c.method == "showToast")
        out.push_back(c.method + " " + (c.args.empty() ? "" : c.args[0]));
    return out;
  }
};

TEST(Menu, StartsWithTheBalanceTheNameAndTheFirstGameHint) {
  struct Case {
    bool videos;
    int first_game;
    const char* name;  // stored before; "" for none
    const char* shown_name;
  } cases[] = {{false, 0, "", "小可爱"}, {true, 1, "阿尾", "阿尾"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown_name);
    Menu m;
    m.store().set_int(keys::Coin, 230);
    m.store().set_int(keys::videoAppear, c.videos ? 1 : 0);
    m.store().set_int(keys::GWBFirstGame, c.first_game);
    // With no name stored the key is left out altogether, so the menu has to supply its default,
    // which is expected in the store as well as on screen.
    if (*c.name) m.store().set_text(keys::GWBName, c.name);
    m.open_menu();
    m.h.frame();
    EXPECT_EQ(m.h.text("Canvas/CoinPanel/CoinText"), "230");
    EXPECT_EQ(m.shown("Canvas/GetAward"), c.videos);
    EXPECT_EQ(m.shown("Canvas/FirstStart"), c.first_game == 0);
    EXPECT_EQ(m.shown("Canvas/Arrow"), c.first_game == 0);
    EXPECT_EQ(m.store().get_text(keys::GWBName), c.shown_name);
    EXPECT_EQ(m.h.text("Canvas/NameMy"), c.shown_name);
    EXPECT_FALSE(m.shown("Canvas/LockText")) << "skin 1 is always open";
    EXPECT_EQ(m.w().time().target_frame_rate, 60);
  }
}

TEST(Menu, TheRandomNameButtonStoresANicknameShownOnTheNextFrameAndTheLastScoreIsShown) {
  Menu m;
  m.store().set_int(keys::MyLastScore, 17);
  m.open_menu();
  m.h.frame();
  EXPECT_EQ(m.h.text("Canvas/LastScore"), "上局得分 : 17");
  ASSERT_TRUE(m.h.tap("Canvas/RandomName"));
  const std::string name = m.store().get_text(keys::GWBName);
  const auto list = hub::nickname_list();
  // The pick is random, so the test asks for a name from the list and not for a particular one.
  EXPECT_NE(std::find(list.begin(), list.end(), name), list.end());
  m.h.frame();
  EXPECT_EQ(m.h.text("Canvas/NameMy"), name);
}

struct Buy {
  const char* what;
  int skin;
  int coins;
  bool open_before, videos;
  int coins_after;
  bool open_after;
  const char* asked;  // "" for nothing
};
void PrintTo(const Buy& c, std::ostream* os) {
  *os << c.what;
}

class Buying : public ::testing::TestWithParam<Buy> {};

TEST_P(Buying, ALockedSkinCostsAHundredCoinsOrAVideo) {
  const Buy& c = GetParam();
  Menu m;
  m.store().set_int(keys::GWBFirstGame, 1);
  m.store().set_int(keys::Coin, c.coins);
  m.store().set_int(keys::CurrentCharGWB, c.skin);
  m.store().set_int(keys::videoAppear, c.videos ? 1 : 0);
  if (c.open_before) m.store().set_int(keys::CurrentCharlockN(c.skin), 1);
  m.open_menu();
  // Skin 1 is open without a mark in the store; any other skin needs its own mark set to 1.
  const bool priced = c.skin != 1 && !c.open_before;
  EXPECT_EQ(m.shown("Canvas/LockText"), priced);
  if (priced) {
    EXPECT_EQ(m.h.text("Canvas/LockText"), "100");
  }
  ASSERT_TRUE(m.h.tap("Canvas/UnlockButton"));
  EXPECT_EQ(m.store().get_int(keys::Coin), c.coins_after);
  // The label is expected to change when this tap bought the skin, as in 250 to 150. In the other
  // rows the balance stays as it was, so the label does too.
  EXPECT_EQ(m.h.text("Canvas/CoinPanel/CoinText"),
            std::to_string(c.open_after && priced ? c.coins_after : c.coins));
  EXPECT_EQ(GWBGlobal::unlocked(m.w(), c.skin), c.open_after);
  EXPECT_EQ(m.shown("Canvas/LockText"), !c.open_after);
  EXPECT_EQ(m.asked(), *c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
  // A refused purchase must leave no mark at all, not even a 0.
  if (!c.open_after) {
    EXPECT_FALSE(m.store().has(keys::CurrentCharlockN(c.skin)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Buying,
    ::testing::Values(Buy{"a hundred coins buy it, leaving none", 3, 100, false, false, 0, true,
                          ""},
                      Buy{"more coins leave the rest", 3, 250, false, true, 150, true, ""},
                      Buy{"ninety-nine without videos: the toast", 3, 99, false, false, 99, false,
                          "showToast 金币不足"},
                      Buy{"ninety-nine with videos: the unlock video", 3, 99, false, true, 99,
                          false, "show_Inter_Video_Ad 7"},
                      Buy{"skin 1 needs nothing", 1, 100, false, true, 100, true, ""},
                      Buy{"an open skin is not bought again", 4, 100, true, false, 100, true, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct Start {
  const char* what;
  const char* button;
  bool locked, videos;
  const char* loads;  // "" when the menu stays
  std::vector<std::string> asked;
};
void PrintTo(const Start& c, std::ostream* os) {
  *os << c.what;
}

class Starting : public ::testing::TestWithParam<Start> {};

TEST_P(Starting, AMatchStartsOnlyWithAnOpenSkin) {
  const Start& c = GetParam();
  Menu m;
  // A fresh store holds no mark for skin 2, so selecting it is enough to have a locked skin.
  m.store().set_int(keys::CurrentCharGWB, c.locked ? 2 : 1);
  m.store().set_int(keys::videoAppear, c.videos ? 1 : 0);
  m.open_menu();
  ASSERT_TRUE(m.h.tap(c.button));
  m.h.frame();
  EXPECT_EQ(m.scenes().active(), *c.loads ? c.loads : "MainMenu");
  EXPECT_EQ(m.asked(), c.asked);
}

// The two buttons differ when the skin is locked and videos are on: solo goes straight to the
// video, while team shows the toast first.
INSTANTIATE_TEST_SUITE_P(
    Table, Starting,
    ::testing::Values(
        Start{"solo with an open skin", "Canvas/StartSolo", false, true, "SampleScene", {}},
        Start{"team with an open skin", "Canvas/StartTeam", false, false, "TEAM", {}},
        Start{"solo, locked, videos: the video",
              "Canvas/StartSolo",
              true,
              true,
              "",
              {"show_Inter_Video_Ad 7"}},
        Start{"solo, locked, no videos: the toast",
              "Canvas/StartSolo",
              true,
              false,
              "",
              {"showToast 该皮肤未解锁"}},
        Start{"team, locked, videos: the toast, then the video",
              "Canvas/StartTeam",
              true,
              true,
              "",
              {"showToast 该皮肤未解锁", "show_Inter_Video_Ad 7"}},
        Start{"team, locked, no videos: the toast",
              "Canvas/StartTeam",
              true,
              false,
              "",
              {"showToast 该皮肤未解锁"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SkinVideo, AWatchedVideoUnlocksTheSelectedSkinWhichThenStartsAndIsWorn) {
  Menu m;
  // With no coins the purchase cannot go through, so the tap leads to the video.
  m.store().set_int(keys::Coin, 0);
  m.store().set_int(keys::CurrentCharGWB, 5);
  m.store().set_int(keys::videoAppear, 1);
  m.open_menu();
  ASSERT_TRUE(m.shown("Canvas/LockText"));
  // The reply has to be scripted before the tap that makes the call. It comes back through
  // GetVideoCallback, and the two frames after the tap give it time to arrive and take effect.
  m.host().on_call("show_Inter_Video_Ad", {{.method = "GetVideoCallback", .text = "true"}});
  ASSERT_TRUE(m.h.tap("Canvas/UnlockButton"));
  m.h.run_frames(2);
  EXPECT_EQ(m.store().get_int(keys::CurrentCharlockN(5)), 1);
  EXPECT_EQ(m.store().get_int(keys::Coin), 0);
  EXPECT_FALSE(m.shown("Canvas/LockText"));
  EXPECT_EQ(m.scenes().active(), "MainMenu") << "the match does not start by itself";
  ASSERT_TRUE(m.h.tap("Canvas/StartSolo"));
  m.h.run_frames(2);
  ASSERT_EQ(m.scenes().active(), "SampleScene");
  const auto* face = m.h.find("Player/Head/Picture")->get<eng::SpriteView>();
  // Skins are numbered from 1 in the store and their pictures from 0, so skin 5 wears pictures 4.
  const SkinPictures& skin = skin_pictures(4);
  // The face blinks, so either eye picture may be showing at this moment.
  EXPECT_TRUE(face->def.sprite == skin.eye_opened || face->def.sprite == skin.eye_closed);
  EXPECT_EQ(m.h.find("Player/Space")->get<eng::SpriteView>()->def.sprite, skin.space);
}

TEST(SkinVideo, GrantsOnlyALockedSkinOtherThanTheFirstAndAlwaysClearsTheRequest) {
  struct Case {
    int skin;  // 0: never chosen (reads 1)
    bool already_open;
    bool on_hub;  // answered after leaving the menu
    bool unlocked_after;
  } cases[] = {{0, false, false, false}, {1, false, false, false}, {3, true, false, true},
               {3, false, false, true},  {3, false, true, true},   {50, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "skin " << c.skin << (c.on_hub ? " on the hub" : ""));
    Menu m;
    // Skin 0 stands for a store without the key, so nothing is written for it.
    if (c.skin) m.store().set_int(keys::CurrentCharGWB, c.skin);
    if (c.already_open) m.store().set_int(keys::CurrentCharlockN(c.skin), 1);
    m.open_menu();
    // The video is requested from the service directly, which leaves the answer open until
    // answer_now(). That makes it possible to leave for the hub in between.
    hub::find_service(m.w())->CallVideo(7);
    if (c.on_hub) m.open("GameStart1");
    m.host().answer_now("GetVideoCallback", "true");
    m.h.frame();
    // A selection outside 1 to skin_count counts as skin 1: 50 becomes 1, which is open anyway.
    const int n = c.skin >= 1 && c.skin <= skin_count ? c.skin : 1;
    EXPECT_EQ(GWBGlobal::unlocked(m.w(), n), c.unlocked_after || n == 1);
    // This reads the stored mark itself, for the number as it was chosen. The grant must not write
    // one for skin 50, nor for skin 1, although skin 1 counts as open.
    EXPECT_EQ(m.store().get_int(keys::CurrentCharlockN(c.skin ? c.skin : 1)) == 1,
              c.unlocked_after);
    EXPECT_EQ(hub::Service::statics(m.w()).order_num1, 99);
    EXPECT_FALSE(hub::Service::statics(m.w()).video_pending);
    // The hub has no such label, so the check would say nothing there.
    if (!c.on_hub) {
      EXPECT_FALSE(m.shown("Canvas/LockText"));
    }
  }
}

struct Step {
  int from;
  bool right;
  int to;
};

class Stepping : public ::testing::TestWithParam<Step> {};

TEST_P(Stepping, TheArrowsWalkRoundTheSkinsShowingTheOpenEyesAndThePrice) {
  const Step& s = GetParam();
  Menu m;
  // The arrows do nothing until the first game is done.
  m.store().set_int(keys::GWBFirstGame, 1);
  m.store().set_int(keys::CurrentCharGWB, s.from);
  // Skin 2 is opened so that a step can land on an open skin other than the first and find no
  // price there.
  m.store().set_int(keys::CurrentCharlockN(2), 1);
  m.open_menu();
  ASSERT_TRUE(m.h.tap(s.right ? "Canvas/RightButton" : "Canvas/LeftButton"));
  EXPECT_EQ(m.store().get_int(keys::CurrentCharGWB), s.to);
  EXPECT_EQ(m.preview(), skin_pictures(s.to - 1).eye_opened.get());
  EXPECT_EQ(m.shown("Canvas/LockText"), s.to != 1 && s.to != 2);
}

// Stepping wraps at both ends, 15 to 1 and 1 to 15. From 50, which counts as 1, a step to the
// right gives 2.
INSTANTIATE_TEST_SUITE_P(Table, Stepping,
                         ::testing::Values(Step{15, true, 1}, Step{1, false, 15}, Step{1, true, 2},
                                           Step{3, false, 2}, Step{2, true, 3}, Step{50, true, 2}));

TEST(Arrows, DoNothingBeforeTheFirstBankAndFlashWhenPressedAfterIt) {
  Menu m;
  m.store().set_int(keys::CurrentCharGWB, 4);
  m.open_menu();
  for (const char* arrow : {"Canvas/RightButton", "Canvas/LeftButton"}) {
    ASSERT_TRUE(m.h.tap(arrow));
    EXPECT_EQ(m.store().get_int(keys::CurrentCharGWB), 4) << arrow;
  }
  // The mark is written while the menu is open and the arrow obeys it at the next tap, without a
  // reload.
  m.store().set_int(keys::GWBFirstGame, 1);
  ASSERT_TRUE(m.h.tap("Canvas/RightButton"));
  EXPECT_EQ(m.store().get_int(keys::CurrentCharGWB), 5);
  auto* image = m.h.find("Canvas/RightButton")->get<eng::ImageView>();
  const auto* arrow = m.h.find("Canvas/RightButton")->get<RightButton>();
  // The pressed colour shows as soon as the tap returns, and 0.15 s later the normal one is back.
  EXPECT_EQ(image->color(), arrow->Clr);
  m.h.run_for(0.15);
  EXPECT_EQ(image->color(), arrow->Clrnrml);
}

TEST(Preview, BlinksTheSelectedSkinAndAStepWhileClosedShowsTheNewEyesAtOnce) {
  Menu m;
  m.store().set_int(keys::GWBFirstGame, 1);
  m.open_menu();
  EXPECT_EQ(m.preview(), skin_pictures(0).eye_closed.get()) << "the blink starts closed";
  ASSERT_TRUE(m.h.tap("Canvas/RightButton"));
  EXPECT_EQ(m.preview(), skin_pictures(1).eye_opened.get());
  // The blink under way at the step must not put closed eyes over the new skin a moment later.
  m.h.run_for(0.25);
  EXPECT_EQ(m.preview(), skin_pictures(1).eye_opened.get());
  // Within the next 2 to 3 s the eyes close again, now skin 2's.
  EXPECT_TRUE(m.h.run_until([&] { return m.preview() == skin_pictures(1).eye_closed.get(); }, 3.1));
}

TEST(Menu, ItsMusicPlaysOnIntoTheMatchesAndTheBackButtonLeavesForTheHubWithoutIt) {
  Menu m;
  m.open_menu();
  // The pointer is kept to tell the same music object living on from a new copy that took its
  // place.
  hub::GameBGM* music = hub::GameBGM::live(m.w());
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(m.h.tap("Canvas/StartTeam"));
  m.h.frame();
  ASSERT_EQ(m.scenes().active(), "TEAM");
  EXPECT_EQ(hub::GameBGM::live(m.w()), music);
  m.open_menu();
  EXPECT_EQ(hub::GameBGM::live(m.w()), music) << "the new copy gave way";
  ASSERT_TRUE(m.h.tap("Canvas/Back"));
  m.h.frame();
  EXPECT_EQ(m.scenes().active(), "GameStart1");
  EXPECT_EQ(hub::GameBGM::live(m.w()), nullptr);
}

}  // namespace
}  // namespace tail
