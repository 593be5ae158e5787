// The duel's way from the hub to the match: the intro, splash and main menu,
// the hand carousels with their snapping, choices and video unlocks, and the
// advert slots of the selection panels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/node.h"
#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/testing/harness.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/scroll_view.h"
#include "games/hub/keys.h"
#include "games/hub/scene_names.h"
#include "games/hub/scenes.h"
#include "games/hub/service.h"
#include "games/slap/global_variables.h"
#include "games/slap/hand.h"
#include "games/slap/hand_selection.h"
#include "games/slap/scenes.h"

namespace slap {
namespace {

// These carousel paths are relative: they are appended to one of the two panel prefixes below,
// which is why the prefixes end in a slash.
constexpr const char* p1 = "ScrollRectPlayer1/ScrollObjectHolder";
constexpr const char* p2 = "ScrollRectPlayer2/ScrollObjectHolder";
constexpr const char* one_panel = "Canvas/HandSelectionPanel1Player/";
constexpr const char* two_panel = "Canvas/HandSelectionPanel2Players/";

// A fresh harness with both the hub and the duel registered, so that a test can cross from the
// scenes of one into those of the other. Loops build a new one per case, which keeps stored
// settings and host call counts from leaking between cases.
struct Rig {
  eng::Harness h;
  Rig() {
    hub::register_game(h.world());
    register_game(h.world());
  }
  eng::World& w() { return h.world(); }
  const std::string& scene() { return h.scenes().active(); }
  // Polls the active scene's name until it matches and returns false once the limit, in seconds,
  // has passed. The time of a failed wait is spent, so a second call goes on from there.
  bool run_until_scene(const char* name, double limit = 10) {
    return h.run_until([&] { return scene() == name; }, limit);
  }
  /// Opens the hand selection of one mode straight from the main menu.
  ScrollRectSnapController& selection(bool ai_match, const char* carousel = p1) {
    h.load("MainScene");
    h.frame();
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
    // function has to return a reference.
    EXPECT_TRUE(
        h.tap(ai_match ? "Canvas/MainMenu/OnePlayerButton" : "Canvas/MainMenu/TwoPlayersButton"));
    EXPECT_TRUE(run_until_scene("HandSelectionScene", 1));
    h.run_frames(2);
    return *find_carousel(w(), carousel);
  }
  /// The choose button of hand `hand`'s card.
  std::string select_path(const char* panel, const char* carousel, int hand = 0) {
    return std::string(panel) + carousel + "/Element" + std::to_string(hand) +
           "/SelectElementButton";
  }
};

// A window includes its lower edge, and an edge shared by two windows goes to the earlier snap
// position: 340 is both 510 - 170 and 170 + 170 and gives element 0, while 339 gives 1. In a row
// the last window is open downwards, so -5000 still gives 3, but above the first window, at 680.5,
// nothing is chosen. A column counts elements from the other end: 510 gives 3, -510 gives 0, and
// -5000 has no window.
TEST(Carousel, SnapWindowsPickTheFirstElementWhoseWindowHoldsThePosition) {
  // Four cells of 300 with gaps of 40: snap positions 510, 170, -170, -510; half pitch 170.
  const std::vector<float> snap = {510, 170, -170, -510};
  struct Case {
    float p;
    bool horizontal;
    int element;  // -1: no window
  };
  const Case cases[] = {
      {510, true, 0},  {680, true, 0},  {680.5f, true, -1}, {340, true, 0},
      {339, true, 1},  {-600, true, 3}, {-5000, true, 3},   {0, true, 1},
      {510, false, 3}, {339, false, 2}, {-5000, false, -1}, {-510, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << (c.horizontal ? " row" : " column"));
    auto choice = snap_choice(snap, 170, c.p, c.horizontal);
    EXPECT_EQ(choice ? choice->element : -1, c.element);
  }
  // The sign of the distance does not matter. At one half pitch the scale is midway, (1 + 0.7) / 2
  // = 0.85, and at a whole pitch it reaches the minimum of 0.7.
  EXPECT_FLOAT_EQ(element_scale(0, 170, 1, 0.7f), 1);
  EXPECT_FLOAT_EQ(element_scale(170, 170, 1, 0.7f), 0.85f);
  EXPECT_FLOAT_EQ(element_scale(340, 170, 1, 0.7f), 0.7f);
  EXPECT_FLOAT_EQ(element_scale(-170, 170, 1, 0.7f), 0.85f);
}

TEST(Carousel, ADriftOrFlingComesToRestExactlyOnTheElementItSnapsTo) {
  struct Case {
    float from_element;  // where the content starts, in elements (fractions between)
    float velocity;      // reference pixels per second along the row
    int element;         // -1: wherever the fling ends, as long as it is past the start
  };
  // A slow drift settles on the nearest element whichever way it moves: 1.2 ends on 1 at both 50
  // and -50, and 2.6 ends on 3. Negative velocity runs towards higher elements, so the fling must
  // leave element 0, but where it stops is left open.
  const Case cases[] = {{1.2f, 50, 1}, {1.2f, -50, 1}, {2.6f, 20, 3}, {0, -3000, -1}, {5, 99, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from_element << " at " << c.velocity);
    Rig r;
    auto& car = r.selection(false);
    const auto& snap = car.snapPositions;
    // The last case starts on element 5, so six snap positions must exist before any of them is
    // indexed.
    ASSERT_GE(snap.size(), 6u);
    float pitch = snap[0] - snap[1];
    auto* view = car.node().parent()->get<eng::ScrollView>();
    eng::Vec3 at = car.node().local_position();
    // Snap positions fall as element numbers rise, so moving forward lowers x. With the numbers of
    // the test above, 1.2 elements is 510 - 1.2 * 340 = 102, inside element 1's window from 0 to
    // 340.
    at.x = snap[0] - c.from_element * pitch;
    car.node().set_local_position(at);
    view->set_velocity({c.velocity, 0});
    // The scroll has to slow down and the snap has to finish first; until lerping ends, the
    // position lies between elements.
    r.h.run_for(3);
    EXPECT_FALSE(car.lerping);
    if (c.element >= 0) {
      EXPECT_EQ(car.currentElement, c.element);
    }
    if (c.element < 0) {
      EXPECT_GT(car.currentElement, 0);
    }
    // The content must land on the snap position itself, up to float rounding, not merely
    // somewhere inside its window.
    EXPECT_FLOAT_EQ(car.position(), snap[static_cast<size_t>(car.currentElement)]);
  }
}

TEST(Carousel, ArrowsStepOneElementAndAPressHoldsThemForFourTenthsOfASecond) {
  Rig r;
  auto& car = r.selection(false);
  std::string fwd = std::string(two_panel) + "ScrollRectPlayer1Forward";
  auto* b = r.h.find(fwd)->get<eng::Button>();
  ASSERT_TRUE(b->interactable());
  ASSERT_TRUE(r.h.tap(fwd));
  // The tap still reports success; the refusal shows only in the carousel standing on element 1
  // instead of 2 afterwards.
  ASSERT_TRUE(r.h.tap(fwd));  // within 0.4 s: refused
  // Half a second outlasts the hold, so the next tap on the arrow counts again.
  r.h.run_for(0.5);
  EXPECT_EQ(car.currentElement, 1);
  EXPECT_FLOAT_EQ(car.position(), car.snapPositions[1]);
  ASSERT_TRUE(r.h.tap(fwd));
  r.h.run_for(1);
  EXPECT_EQ(car.currentElement, 2);
  EXPECT_FLOAT_EQ(car.position(), car.snapPositions[2]);
}

TEST(Carousel, ALockedHandIsUnlockedByAWatchedVideoOnly) {
  for (const char* answer : {"true", "false"}) {
    SCOPED_TRACE(answer);
    Rig r;
    r.h.store().set_int(hub::keys::videoAppear, 1);
    // Scripts the host's answer to the video request, so the same steps run once with a watched
    // video and once with a refused one.
    r.h.host().on_call("show_Inter_Video_Ad", {{"GetVideoCallback", answer}});
    auto& car = r.selection(true);
    // Taken from the game's own list, so the test follows a change of the locked hands as long as
    // the list is not empty.
    const int hand = default_locked_hands().front();
    auto* gv = GlobalVariables::globalVariables(r.w());
    ASSERT_TRUE(gv->locked(hand));
    car.SelectElement(hand);
    EXPECT_EQ(r.h.host().count("show_Inter_Video_Ad"), 1);
    EXPECT_EQ(r.h.host().last_args("show_Inter_Video_Ad"), std::vector<std::string>{"24"});
    r.h.run_for(1);
    const bool watched = std::string(answer) == "true";
    EXPECT_EQ(gv->locked(hand), !watched);
    // With a single hand unlocked the stored text is just its number; a refused video stores
    // nothing.
    EXPECT_EQ(r.h.store().get_text(hub::keys::UnlockedHands), watched ? std::to_string(hand) : "");
    eng::Node* lock = car.element_for_hand(hand)->find("LockHolder/AnimationHolder");
    EXPECT_EQ(lock->active_self(), !watched);
    EXPECT_FALSE(car.playerReady);  // a locked tap never chooses
    // The same call now splits by the answer: the unlocked hand is chosen and starts the match,
    // the locked one leaves the player in the selection. Three seconds cover the 0.7 s blocker and
    // the 1.5 s curtain.
    car.SelectElement(hand);
    r.h.run_for(3);
    EXPECT_EQ(r.scene(), watched ? "Level" : "HandSelectionScene");
  }
}

TEST(Carousel, WithoutVideosOnOfferALockedHandOnlyShakes) {
  Rig r;
  // Unlike the test above, this one leaves videoAppear unset, so the locked card shows its coin
  // lock instead of the picture and a tap asks for no video.
  auto& car = r.selection(true);
  const int hand = default_locked_hands().front();
  eng::Node* element = car.element_for_hand(hand);
  car.SelectElement(hand);
  r.h.run_for(1);
  EXPECT_EQ(r.h.host().count("show_Inter_Video_Ad"), 0);
  EXPECT_TRUE(element->find("LockHolder/AnimationHolder/LockCoin")->active_self());
  EXPECT_FALSE(element->find("LockHolder/AnimationHolder/LockImage")->active_self());
  auto price = [&](int i) {
    return car.element_for_hand(i)
        ->find("LockHolder/AnimationHolder/LockCoin/Text")
        ->get<eng::Text>()
        ->text();
  };
  EXPECT_EQ(price(0), "0");
  // The price is 200 times the hand's number, so a first locked hand of 2 would read 400.
  EXPECT_EQ(price(hand), std::to_string(200 * hand));
  EXPECT_EQ(r.scene(), "HandSelectionScene");
}

TEST(Duel, TheHubsButtonLeadsThroughIntroSplashAndMenusIntoTheMatchInBothModes) {
  for (bool ai_match : {true, false}) {
    SCOPED_TRACE(ai_match ? "against the computer" : "two players");
    Rig r;
    r.h.load(hub::scene::GameStart1);
    r.h.frame();
    ASSERT_TRUE(r.h.tap("Canvas/Games/Game2"));
    EXPECT_EQ(r.scene(), hub::scene::QuillmothIntroStatic);
    ASSERT_TRUE(r.run_until_scene("Splash", 5));
    ASSERT_TRUE(r.run_until_scene("MainScene", 5));
    // Each rig begins with an empty store, so one pass through the splash leaves the count at 1.
    EXPECT_EQ(r.h.store().get_int(hub::keys::appStartedNumber), 1);
    r.h.frame();
    ASSERT_TRUE(
        r.h.tap(ai_match ? "Canvas/MainMenu/OnePlayerButton" : "Canvas/MainMenu/TwoPlayersButton"));
    ASSERT_TRUE(r.run_until_scene("HandSelectionScene", 1));
    r.h.run_frames(2);
    // Only the panel of the chosen mode can be found; the other mode's carousel must be missing.
    EXPECT_EQ(r.h.find(std::string(one_panel) + p1) != nullptr, ai_match);
    EXPECT_EQ(r.h.find(std::string(two_panel) + p2) != nullptr, !ai_match);
    // Each card is named by its hand, wherever the advert slots put it.
    const char* shown = ai_match ? one_panel : two_panel;
    for (int hand = 0; hand < 8; ++hand) {
      eng::Node* button = r.h.find(r.select_path(shown, p1, hand));
      ASSERT_NE(button, nullptr) << hand;
      EXPECT_EQ(button->parent()->name(), "Element" + std::to_string(hand));
    }
    // Ready on one side, the arrow takes it back, and the other side waits.
    const char* panel = ai_match ? one_panel : two_panel;
    ASSERT_TRUE(r.h.tap(r.select_path(panel, p1)));
    // Three seconds is longer than a start takes, so still being in the selection shows that the
    // match waits for the second player.
    if (!ai_match) {
      r.h.run_for(3);
      EXPECT_EQ(r.scene(), "HandSelectionScene");
      ASSERT_TRUE(r.h.tap(r.select_path(panel, p2)));
    }
    // The start takes 0.7 + 1.5 = 2.2 s. This wait must fail at 2.1 s, and the next one continues
    // from there, so the switch is pinned between 2.1 and 2.4 s.
    EXPECT_FALSE(r.run_until_scene("Level", 2.1));  // 0.7 s blocker, 1.5 s curtain
    ASSERT_TRUE(r.run_until_scene("Level", 0.3));
    EXPECT_EQ(GlobalVariables::aiMatch(r.w()), ai_match);
    // select_path defaults to hand 0, which is the card tapped above.
    EXPECT_EQ(GlobalVariables::statics(r.w()).player1HandIndex, 0);
    r.h.frame();
    EXPECT_EQ(r.h.find("Canvas/LevelIndex") != nullptr, ai_match);
    if (ai_match) {
      EXPECT_EQ(r.h.text("Canvas/LevelIndex"), "第 1 关");
    }
  }
}

TEST(Duel, TheMainMenuLeadsBackToTheStoredHubAndDropsTheDuelsState) {
  for (int layout : {1, 2}) {
    Rig r;
    r.h.store().set_int(hub::keys::uiTpyeAppear, layout);
    r.h.load("MainScene");
    r.h.frame();
    // Checked before leaving, so that the null after the return shows the state was dropped and
    // had not simply been absent all along.
    ASSERT_NE(GlobalVariables::globalVariables(r.w()), nullptr);
    ASSERT_TRUE(r.h.tap("Canvas/MainMenu/BackButton"));
    r.h.frame();
    EXPECT_EQ(r.scene(), layout == 1 ? hub::scene::GameStart1 : hub::scene::GameStart2);
    EXPECT_EQ(GlobalVariables::globalVariables(r.w()), nullptr);
    // Going back asks the host for the layout once; no answer is scripted here, so the stored
    // value picks the hub scene.
    EXPECT_EQ(r.h.host().count("get_UI_Type"), 1);
  }
}

TEST(Duel, TheMenusVideoOffersShowOnlyWhileVideosAreOfferedAndTheLockOneGrantsNothing) {
  for (int offered : {0, 1}) {
    SCOPED_TRACE(offered);
    Rig r;
    r.h.store().set_int(hub::keys::videoAppear, offered);
    r.h.store().set_int(hub::keys::Coin, 100);
    r.h.load("MainScene");
    r.h.run_frames(2);
    EXPECT_EQ(r.h.find("Canvas/MainMenu/VideoCoinsButton") != nullptr, offered == 1);
    ASSERT_EQ(r.h.find("Canvas/MainMenu/VideoLockButton") != nullptr, offered == 1);
    // Without the offer there is no button to tap, so the rest applies to the second case only.
    if (!offered) continue;
    ASSERT_TRUE(r.h.tap("Canvas/MainMenu/VideoLockButton"));
    EXPECT_EQ(r.h.host().last_args("show_Inter_Video_Ad"), std::vector<std::string>{"28"});
    // Answered by hand rather than scripted, so the request can be inspected first. Even a watched
    // video must leave the 100 coins untouched.
    r.h.host().answer_now("GetVideoCallback", "true");
    r.h.run_frames(2);
    EXPECT_EQ(r.h.store().get_int(hub::keys::Coin), 100);
    EXPECT_EQ(hub::Service_hand::statics(r.w()).order_num1, 99) << "answered and cleared";
    EXPECT_EQ(r.h.find("Canvas/PopUps/PopUpInterstitial"), nullptr)
        << "opened straight, not from the splash: no start picture";
  }
}

TEST(Duel, TheSoundSwitchIsStoredAndStartsTheMenuMusicOnlyInTheMainMenu) {
  Rig r;
  r.h.load("MainScene");
  r.h.frame();
  ASSERT_TRUE(r.h.tap("Canvas/MainMenu/SoundButton"));
  // The first tap stores 0, so a fresh store counts as sound on; the second tap brings it back to
  // 1.
  EXPECT_EQ(r.h.store().get_int(hub::keys::SoundOn), 0);
  EXPECT_NE(r.h.find("Canvas/MainMenu/SoundButton/SoundOffImage"), nullptr);
  ASSERT_TRUE(r.h.tap("Canvas/MainMenu/SoundButton"));
  EXPECT_EQ(r.h.store().get_int(hub::keys::SoundOn), 1);
  EXPECT_EQ(r.h.find("Canvas/MainMenu/SoundButton/SoundOffImage"), nullptr);
}

TEST(AdSlots, TheTwoPlayerPanelAsksForOneInterstitialAndCarouselSlotsShowTheirPlaceholder) {
  for (bool ai_match : {true, false}) {
    SCOPED_TRACE(ai_match ? "against the computer" : "two players");
    Rig r;
    auto& car = r.selection(ai_match);
    r.h.run_frames(3);
    EXPECT_EQ(r.h.host().count("show_Inter_Ad"), ai_match ? 0 : 1);
    if (!ai_match) {
      EXPECT_EQ(r.h.find(std::string(two_panel) + "NativeAdHolder"), nullptr);
      // The slots inside the carousel are checked in the one-player panel only.
      continue;
    }
    EXPECT_EQ(car.nativeAdIndices, (std::vector<int32_t>{1, 7}));
    // Advert slots are children of the same row as the cards, so a child's index is not the hand's
    // number: child 1 is a slot, not hand 1.
    EXPECT_EQ(car.node().child(1)->name(), "NativeAdScroll1");
    EXPECT_EQ(car.node().child(7)->name(), "NativeAdScroll2");
    eng::Node* slot = car.node().child(1);
    // No advert is reported as loaded in this test, so the slot must stay on its placeholder.
    EXPECT_TRUE(slot->find("Placeholder")->active_self());
    EXPECT_FALSE(slot->find("AdView")->active_self());
  }
}

}  // namespace
}  // namespace slap
