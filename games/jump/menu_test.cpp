// The title and mode menus: choosing stages and characters, the shop, the
// start button, the music and the ways back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/host/host.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/scene_names.h"
#include "games/jump/duel_fixture.h"
#include "games/jump/looks.h"

namespace jump {
namespace {

namespace keys = hub::keys;
using test::Duel;

// Gives the address of the sprite on show, or null if the node or its image is missing. Comparing
// addresses works because menu_pictures() keeps one set for the whole program; a null matches none
// of its pictures, so a missing node fails the test.
const eng::Sprite* picture(Duel& d, const char* path) {
  eng::Node* n = d.h.find(path);
  auto* image = n ? n->get<eng::ImageView>() : nullptr;
  return image ? image->def.sprite.get() : nullptr;
}
// Characters count from 1, the list from 0; the number must be within 1 to 9, as nothing checks it
// here.
const eng::Sprite* portrait(Duel& d, int character) {
  return menu_pictures().portraits[size_t(character - 1)].get();
}
// Locks and buttons that are not on view are expected not to be found at all.
bool shown(Duel& d, const char* path) {
  return d.h.find(path) != nullptr;
}

constexpr const char* stage_image = "Canvas/StagePanel/SceneImage";
constexpr const char* one_image = "Canvas/PlayerOnePanel/PlayerOneImage";
constexpr const char* one_lock = "Canvas/PlayerOnePanel/PlayerOneImage/PadLock";
constexpr const char* two_lock = "Canvas/PlayerTwoPanel/PlayerTwoImage/PadLockP2";
constexpr const char* buy = "Canvas/PlayerOnePanel/BuyAndPriceButton";

// One press of a stepping button: the stored number under `key` is `before` when the menu opens
// and must be `after` once the button is pressed.
struct Step {
  const char* what;
  const char* button;
  std::string_view key;
  int before, after;
};
// GoogleTest finds this by its name and argument type and uses it to print a failing case by its
// description instead of its raw bytes.
void PrintTo(const Step& s, std::ostream* os) {
  *os << s.what;
}

class Stepping : public ::testing::TestWithParam<Step> {};

TEST_P(Stepping, WrapsAtBothEndsAndShowsTheNewPicture) {
  const Step& s = GetParam();
  Duel d;
  // Stored before the menu opens, so the step starts from what the menu read. The two-player menu
  // serves all cases because it has the panels of both players.
  d.store().set_int(s.key, s.before);
  d.open(TwoPlayerModeMenu);
  ASSERT_TRUE(d.h.tap(s.button));
  EXPECT_EQ(d.store().get_int(s.key), s.after);
  // The key decides what has to follow the step: a stage changes its picture and its title, a
  // character only the portrait of the player concerned.
  if (s.key == keys::CurrentScene) {
    EXPECT_EQ(picture(d, stage_image), menu_pictures().stages[size_t(s.after - 1)].get());
    EXPECT_EQ(d.h.text("Canvas/StagePanel/SceneTitle"), stage_looks()[size_t(s.after - 1)].title);
  } else {
    const char* image =
        s.key == keys::CurrentPlayerOne ? one_image : "Canvas/PlayerTwoPanel/PlayerTwoImage";
    EXPECT_EQ(picture(d, image), portrait(d, s.after));
  }
}

// Stages wrap within 1 to 3 and characters within 1 to 9. A stored stage 9 counts as 1, so the
// next one is 2. The cases are named by index because GoogleTest allows no spaces or punctuation
// in test names, which the descriptions have.
INSTANTIATE_TEST_SUITE_P(
    Table, Stepping,
    ::testing::Values(
        Step{"next stage", "Canvas/StagePanel/NextScene", keys::CurrentScene, 1, 2},
        Step{"next stage wraps", "Canvas/StagePanel/NextScene", keys::CurrentScene, 3, 1},
        Step{"previous stage wraps", "Canvas/StagePanel/PreviousScene", keys::CurrentScene, 1, 3},
        Step{"a stored stage out of range steps from 1", "Canvas/StagePanel/NextScene",
             keys::CurrentScene, 9, 2},
        Step{"next character", "Canvas/PlayerOnePanel/NextPlayerOneChar", keys::CurrentPlayerOne, 4,
             5},
        Step{"past the last character", "Canvas/PlayerOnePanel/NextPlayerOneChar",
             keys::CurrentPlayerOne, 9, 1},
        Step{"below the first character", "Canvas/PlayerOnePanel/PreviousPlayerOneChar",
             keys::CurrentPlayerOne, 1, 9},
        Step{"player two below the first", "Canvas/PlayerTwoPanel/PreviousPlayerTwoChar",
             keys::CurrentPlayerTwo, 1, 9},
        Step{"player two past the last", "Canvas/PlayerTwoPanel/NextPlayerTwoChar",
             keys::CurrentPlayerTwo, 9, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Menus, AModeMenuStartsANewMatchAndShowsWhatIsSelected) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Duel d;
    // Scores left from an earlier match, so that the clearing can be seen.
    d.store().set_int(keys::PlayerOneScore, 4);
    d.store().set_int(keys::PlayerTwoScore, 3);
    d.store().set_int(keys::CurrentScene, 2);
    d.store().set_int(keys::CurrentPlayerOne, 42);  // out of range: shows character 1
    d.open(mode == 1 ? OnePlayerModeMenu : TwoPlayerModeMenu);
    EXPECT_EQ(d.store().get_int(keys::mode), mode);
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(d.store().get_int(keys::PlayerOneScore, -1), 0);
    EXPECT_EQ(d.store().get_int(keys::PlayerTwoScore, -1), 0);
    // Opening the menu has marked the first character as owned, which nobody has to buy.
    EXPECT_EQ(d.store().get_int(keys::CharN(1)), 1);
    EXPECT_EQ(picture(d, stage_image), menu_pictures().stages[1].get());
    EXPECT_EQ(picture(d, one_image), portrait(d, 1));
    EXPECT_EQ(d.store().get_int(keys::CurrentPlayerOne), 42) << "the stored choice stays";
    // The lock follows the character shown, which is 1, and not the stored 42.
    EXPECT_FALSE(shown(d, one_lock));
  }
}

// A selection of characters and what the menu must show over it: the two locks, the buy button and
// its price.
struct Lock {
  const char* what;
  int mode;
  int one, two;      // selected characters
  bool owned_three;  // "Char3" stored 1
  bool lock_one, lock_two, buy_button;
  const char* price;  // the buy button's price, when shown
};
void PrintTo(const Lock& c, std::ostream* os) {
  *os << c.what;
}

class Locks : public ::testing::TestWithParam<Lock> {};

TEST_P(Locks, ShowOverCharactersNotOwnedAndOnlyThePlayerAloneMayBuy) {
  const Lock& c = GetParam();
  Duel d;
  d.store().set_int(keys::CurrentPlayerOne, c.one);
  d.store().set_int(keys::CurrentPlayerTwo, c.two);
  // In a fresh store only the first character is owned, so this is the one way a case gets
  // another.
  if (c.owned_three) d.store().set_int(keys::CharN(3), 1);
  d.open(c.mode == 1 ? OnePlayerModeMenu : TwoPlayerModeMenu);
  EXPECT_EQ(shown(d, one_lock), c.lock_one);
  EXPECT_EQ(shown(d, two_lock), c.lock_two);
  EXPECT_EQ(shown(d, buy), c.buy_button);
  // The price is part of the button and can be read only while that is shown.
  if (c.buy_button) {
    EXPECT_EQ(d.h.text(std::string(buy) + "/Price"), c.price);
  }
}

// With 3 and 4 both locked for two players, only player one's lock shows; player two's comes up
// once player one's character is free, as with 1 and 4. The buy button stays away from two players
// in every case.
INSTANTIATE_TEST_SUITE_P(
    Table, Locks,
    ::testing::Values(
        Lock{"alone, the first character", 1, 1, 1, false, false, false, false, ""},
        Lock{"alone, a locked character with its price", 1, 3, 1, false, true, false, true, "200"},
        Lock{"alone, the dearest", 1, 9, 1, false, true, false, true, "800"},
        Lock{"alone, a character owned", 1, 3, 1, true, false, false, false, ""},
        Lock{"two players, player one locked first", 2, 3, 4, false, true, false, false, ""},
        Lock{"two players, only player two locked", 2, 1, 4, false, false, true, false, ""},
        Lock{"two players, both free", 2, 3, 1, true, false, false, false, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Menus, SteppingToALockedCharacterOffersItAloneButNeverToTwoPlayers) {
  Duel d;
  d.open(OnePlayerModeMenu);
  // Steps from the first character, the default in a fresh store, to the second, which costs 100.
  ASSERT_TRUE(d.h.tap("Canvas/PlayerOnePanel/NextPlayerOneChar"));
  EXPECT_TRUE(shown(d, one_lock));
  EXPECT_TRUE(shown(d, buy));
  EXPECT_EQ(d.h.text(std::string(buy) + "/Price"), "100");
  ASSERT_TRUE(d.h.tap("Canvas/PlayerOnePanel/PreviousPlayerOneChar"));
  EXPECT_FALSE(shown(d, one_lock));
  EXPECT_FALSE(shown(d, buy));

  // The store carries over from the first menu. Player one is back on the free first character,
  // without which its lock would keep player two's from showing.
  d.open(TwoPlayerModeMenu);
  ASSERT_TRUE(d.h.tap("Canvas/PlayerTwoPanel/NextPlayerTwoChar"));
  EXPECT_TRUE(shown(d, two_lock));
  EXPECT_FALSE(shown(d, buy));
}

// A purse and whether it pays for a character at 300 coins.
struct Purchase {
  const char* what;
  int coins;
  bool bought;
};
void PrintTo(const Purchase& c, std::ostream* os) {
  *os << c.what;
}

class Buying : public ::testing::TestWithParam<Purchase> {};

TEST_P(Buying, PaysThePriceOrRefusesWithTheToastAndTheFlash) {
  const Purchase& p = GetParam();
  Duel d;
  d.store().set_int(keys::CoinNumber, p.coins);
  d.store().set_int(keys::CurrentPlayerOne, 4);  // 300 coins
  d.open(OnePlayerModeMenu);
  auto* panel = d.h.find("Canvas/CoinPanel")->get<eng::ImageView>();
  // Kept to compare with the colour during the flash and after it.
  const eng::Color before = panel->color();
  ASSERT_TRUE(d.h.tap(buy));
  EXPECT_EQ(d.store().get_int(keys::CharN(4)), p.bought ? 1 : 0);
  // The exact price is enough: 300 coins leave 0, while 299 buy nothing and stay 299.
  EXPECT_EQ(d.store().get_int(keys::CoinNumber), p.bought ? p.coins - 300 : p.coins);
  EXPECT_EQ(d.h.text("Canvas/CoinPanel/CoinText"),
            std::to_string(p.bought ? p.coins - 300 : p.coins));
  EXPECT_EQ(shown(d, one_lock), !p.bought);
  EXPECT_EQ(shown(d, buy), !p.bought);
  // A refusal shows one toast, a purchase none.
  EXPECT_EQ(eng::host(d.w()).count("showToast"), p.bought ? 0 : 1);
  if (!p.bought) {
    EXPECT_EQ(eng::host(d.w()).last_args("showToast"), std::vector<std::string>{"金币不足"});
  }
  // Videos are not on offer in this store, so the purchase is settled in coins alone.
  EXPECT_EQ(eng::host(d.w()).count("show_Inter_Video_Ad"), 0);

  // The refusal flashes the coin panel red and brings it back, also when
  // pressed again during the flash.
  d.h.run_for(0.5);
  const eng::Color flashed = panel->color();
  // Compares two truths, so it fails both when a refusal does not redden the panel and when a
  // purchase does.
  EXPECT_EQ(flashed.r > before.r + 0.3f, !p.bought);
  if (!p.bought) {
    // Pressed while the panel is still red. A flash that took the colour of the moment as the one
    // to return to would leave the panel reddened and fail the checks below.
    ASSERT_TRUE(d.h.tap(buy));
  }
  d.h.run_for(3);
  const eng::Color after = panel->color();
  EXPECT_NEAR(after.r, before.r, 1e-5f);
  EXPECT_NEAR(after.g, before.g, 1e-5f);
  EXPECT_NEAR(after.b, before.b, 1e-5f);
  EXPECT_NEAR(after.a, before.a, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Table, Buying,
                         ::testing::Values(Purchase{"exactly the price", 300, true},
                                           Purchase{"one coin short", 299, false},
                                           Purchase{"plenty", 1250, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The offer replaces the price: 50 coins would not pay for character 6, yet the press unlocks it
// before the video has been answered.
TEST(Menus, WithVideosOnOfferBuyingAsksForOneAndUnlocksAtOnceForFree) {
  Duel d;
  d.store().set_int(keys::videoAppear, 1);
  d.store().set_int(keys::CoinNumber, 50);
  d.store().set_int(keys::CurrentPlayerOne, 6);
  d.open(OnePlayerModeMenu);
  EXPECT_TRUE(shown(d, "Canvas/GetReward"));
  ASSERT_TRUE(d.h.tap(buy));
  EXPECT_EQ(eng::host(d.w()).last_args("show_Inter_Video_Ad"), std::vector<std::string>{"3"});
  EXPECT_EQ(d.store().get_int(keys::CharN(6)), 1) << "without waiting for the answer";
  EXPECT_EQ(d.store().get_int(keys::CoinNumber), 50);
  EXPECT_FALSE(shown(d, one_lock));
  d.h.host().answer_now("GetVideoCallback", "true");
  d.h.frame();
  EXPECT_EQ(d.store().get_int(keys::CoinNumber), 50) << "the bridge grants nothing for it";
  // Two separate purses: the answer adds to `Coin`, while the shop's `CoinNumber` stays at 50.
  EXPECT_EQ(d.store().get_int(keys::Coin), 100);
}

TEST(Menus, ToCallVideoAsksTheHostButRecordsNoReasonSoTheAnswerGrantsNothing) {
  Duel d;
  d.open(JYMainMenu);
  // Called directly, without any button, so nothing but the call itself can have stored a reason.
  d.global().ToCallVideo(1);
  EXPECT_EQ(eng::host(d.w()).last_args("show_Inter_Video_Ad"), std::vector<std::string>{"1"});
  d.h.host().answer_now("GetVideoCallback", "true");
  d.h.frame();
  EXPECT_EQ(d.store().get_int(keys::Coin), 100);
  // Asks whether the key exists at all, as a stored 0 would look the same as a missing one when
  // read.
  EXPECT_FALSE(d.store().has(keys::UnLockN(1)));
}

// A selection, the state of the video offer and a stage set, with what pressing the start button
// must lead to.
struct Start {
  const char* what;
  int mode;
  int one, two;
  bool videos;
  int stage_set;  // "CurrentScene"
  bool starts;
  int unlocked_one;  // "Char"+player one after the press
  int video_asks;
};
void PrintTo(const Start& c, std::ostream* os) {
  *os << c.what;
}

class Starting : public ::testing::TestWithParam<Start> {};

TEST_P(Starting, LoadsAStageOfTheSetOnlyWhenNoLockHoldsACharacter) {
  const Start& c = GetParam();
  Duel d;
  d.store().set_int(keys::CurrentPlayerOne, c.one);
  d.store().set_int(keys::CurrentPlayerTwo, c.two);
  d.store().set_int(keys::CurrentScene, c.stage_set);
  if (c.videos) d.store().set_int(keys::videoAppear, 1);
  const char* menu = c.mode == 1 ? OnePlayerModeMenu : TwoPlayerModeMenu;
  d.open(menu);
  ASSERT_TRUE(d.h.tap("Canvas/StartGame"));
  d.h.frame();
  // Read after the frame that follows the press, so a requested stage would already be active.
  const std::string& now = d.scenes().active();
  if (c.starts) {
    // The stage is picked from the set, so the test accepts any member and not one fixed name.
    const auto set = stage_scenes(c.stage_set);
    EXPECT_NE(std::find(set.begin(), set.end(), now), set.end()) << now;
  } else {
    EXPECT_EQ(now, menu);
  }
  // A match is counted whenever no lock holds the start back.
  EXPECT_EQ(d.store().get_int(keys::GameCourse), c.starts || c.stage_set > 3 ? 1 : 0);
  // For the first character this is 1 even without a purchase, since opening the menu stores it.
  EXPECT_EQ(d.store().get_int(keys::CharN(c.one)), c.unlocked_one);
  EXPECT_EQ(eng::host(d.w()).count("show_Inter_Video_Ad"), c.video_asks);
  // Only a lock without a video offer raises the banner; a stage set out of range is no refusal
  // and is left out.
  if (!c.starts && !c.videos && c.stage_set <= 3) {
    // The refusal banner flashes in and fades out again.
    auto* banner = d.h.find("Canvas/CantPlay")->get<eng::ImageView>();
    d.h.run_for(0.5);
    EXPECT_NEAR(banner->color().a, CantPlayBehav::shown_opacity, 0.05f);
    // With the half second above this makes 1.7 seconds, after which the opacity must be exactly 0
    // and not merely close to it.
    d.h.run_for(1.2);
    EXPECT_EQ(banner->color().a, 0);
  }
}

// Set 4 has no stages: the press passes the locks and counts a match, but the menu stays. With
// videos on offer, a locked character 5 is unlocked by the press, which asks for one video and
// still does not start; that takes another press.
INSTANTIATE_TEST_SUITE_P(
    Table, Starting,
    ::testing::Values(
        Start{"alone, free character", 1, 1, 1, false, 1, true, 1, 0},
        Start{"alone, each set", 1, 1, 1, false, 2, true, 1, 0},
        Start{"alone, the third set", 1, 1, 1, false, 3, true, 1, 0},
        Start{"a stage set out of range loads nothing", 1, 1, 1, false, 4, false, 1, 0},
        Start{"alone, locked, no videos: the flash", 1, 5, 1, false, 1, false, 0, 0},
        Start{"alone, locked, videos: asks and unlocks, still no start", 1, 5, 1, true, 1, false, 1,
              1},
        Start{"two players, only player two locked, videos: player one unlocked, no start", 2, 5, 7,
              true, 1, false, 1, 1},
        Start{"two players, both free", 2, 1, 1, false, 2, true, 1, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Menus, TheTitleOffersTheVideoButtonOnlyWhileVideosAreOnOffer) {
  for (int offered : {0, 1}) {
    Duel d;
    d.store().set_int(keys::videoAppear, offered);
    d.open(JYMainMenu);
    EXPECT_EQ(shown(d, "Canvas/GetReward"), offered == 1);
    // Without the offer there is no button to press.
    if (!offered) continue;
    ASSERT_TRUE(d.h.tap("Canvas/GetReward"));
    d.h.host().answer_now("GetVideoCallback", "true");
    d.h.frame();
    // Against the 100 that an answer brings when no reason was recorded, as in the tests above.
    EXPECT_EQ(d.store().get_int(keys::Coin), 600);
  }
}

TEST(Menus, TheTuneSoundsInTheMenusFallsSilentOnTheStagesAndIsGoneInTheHub) {
  Duel d;
  d.store().set_int(keys::CurrentScene, 3);
  // Begins in the hub, because the tune has to start on the way into the game and end on the way
  // out.
  d.open(hub::scene::GameStart1);
  ASSERT_TRUE(d.h.tap("Canvas/Games/Game1"));
  d.h.frame();
  ASSERT_EQ(d.scenes().active(), JYMainMenu);
  // Looks the player up anew at each call. It may be used only inside the game, as in the hub
  // there is no live player to ask.
  auto volume = [&] { return hub::JYGameBGM::live(d.w())->source()->volume(); };
  EXPECT_EQ(volume(), 1);
  ASSERT_TRUE(d.h.tap("Canvas/OnePlayerButton"));
  d.h.frame();
  EXPECT_EQ(volume(), 1);
  // Remembered to show that the load of a stage keeps this same player and does not replace it by
  // a new one.
  const auto* player = hub::JYGameBGM::live(d.w());
  ASSERT_TRUE(d.h.tap("Canvas/StartGame"));
  d.h.frame();
  // Set 3 is made of the "S1-" scenes. A search backwards from position 0 can match only at the
  // very start, so this tests the prefix.
  ASSERT_EQ(d.scenes().active().rfind("S1-", 0), 0u) << d.scenes().active();
  EXPECT_EQ(hub::JYGameBGM::live(d.w()), player) << "one player across the loads";
  // On a stage the player lives on at volume 0, ready to sound again in the menu.
  EXPECT_EQ(volume(), 0);
  ASSERT_TRUE(d.h.tap("Canvas/MenuButton"));
  d.h.frame();
  EXPECT_EQ(d.scenes().active(), JYMainMenu);
  EXPECT_EQ(volume(), 1);

  // Switched off in the hub: silent everywhere, the stage's sounds too.
  ASSERT_TRUE(d.h.tap("Canvas/Back"));
  d.h.frame();
  EXPECT_EQ(d.scenes().active(), hub::scene::GameStart1);
  // Leaving for the hub removes the player altogether instead of silencing it.
  EXPECT_EQ(hub::JYGameBGM::live(d.w()), nullptr);
  // The switch is pressed in the hub, and the game entered afterwards has to respect it.
  ASSERT_TRUE(d.h.tap("Canvas/SoundBtn"));
  ASSERT_TRUE(d.h.tap("Canvas/Games/Game1"));
  d.h.frame();
  EXPECT_EQ(volume(), 0);
  d.open_stage("S2-1");
  // The camera carries a stage's own sound source, separate from the tune, and it must be silent
  // too.
  EXPECT_EQ(d.h.find("Main Camera")->get<eng::AudioSource>()->volume(), 0);
}

TEST(Menus, TheWaysBackFollowTheSceneAndTheStoredLayout) {
  // The stored layout matters only on the way from the title to the hub: 1 leads to the first hub
  // scene, 2 to the second, and 5, which names neither, leaves the title open. From a mode menu or
  // a stage the way back is the title.
  const struct {
    const char* from;
    const char* button;
    int layout;
    const char* to;
  } cases[] = {
      {OnePlayerModeMenu, "Canvas/Back", 2, JYMainMenu},
      {TwoPlayerModeMenu, "Canvas/Back", 1, JYMainMenu},
      {JYMainMenu, "Canvas/Back", 1, hub::scene::GameStart1},
      {JYMainMenu, "Canvas/Back", 2, hub::scene::GameStart2},
      {JYMainMenu, "Canvas/Back", 5, JYMainMenu},
      {"S3-2", "Canvas/MenuButton", 1, JYMainMenu},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::string(c.from) + " layout " + std::to_string(c.layout));
    // A fresh world and store for each case, so that no layout or scene carries over from the one
    // before.
    Duel d;
    d.store().set_int(keys::uiTpyeAppear, c.layout);
    d.open(c.from);
    ASSERT_TRUE(d.h.tap(c.button));
    d.h.frame();
    EXPECT_EQ(d.scenes().active(), c.to);
  }
}

}  // namespace
}  // namespace jump
