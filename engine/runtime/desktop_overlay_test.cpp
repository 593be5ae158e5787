/*
 * Drives the overlay from the outside: a test calls the host by method name, lets frames pass,
 * taps the drawn buttons by node path and reads back what the game was told. Desk sets up a
 * headless world with the desktop host and a one-node scene, whose Ear collects the answers. Time
 * moves only through frame and run_for, so countdowns and toasts can be checked at chosen moments.
 */
#include "engine/runtime/desktop_overlay.h"

#include <gtest/gtest.h>

#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/testing/harness.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"

namespace eng {
namespace {

// Writes down each message as name=argument, so a test can compare the host's answers and their
// order as plain strings.
struct Ear : Component {
  std::vector<std::string> heard;
  bool on_message(std::string_view m, std::string_view a) override {
    heard.push_back(std::string(m) + "=" + std::string(a));
    return true;
  }
};

struct Desk {
  // Static, so it already exists when the constructor's initialiser list parses the settings.
  static inline Log log;
  Harness h;
  Ear* ear = nullptr;
  DesktopOverlay& overlay() { return h.world().get<DesktopOverlay>(); }
  explicit Desk(const char* settings = R"({"host.video_seconds": 3})")
      : h({.desktop_host = true, .settings = Settings::parse(settings, "test", log)}) {
    // The builder sets ear anew each time the scene is built; after a load of another scene it
    // must not be used.
    h.scenes().add("S", [this](World& w) { ear = &w.create("Main Camera").add<Ear>(); });
    h.load("S");
    h.frame();
  }
};

TEST(DesktopOverlay, RewardedVideoAnswersTrueWhenWatchedAndFalseWhenClosed) {
  Desk d;
  host(d.h.world()).call("show_Inter_Video_Ad", 7);
  d.h.frame();
  EXPECT_EQ(d.overlay().showing(), DesktopOverlay::Showing::video);
  EXPECT_NE(d.h.text("HostOverlay/Modal/Panel/Body").find("3 s left"), std::string::npos)
      << d.h.text("HostOverlay/Modal/Panel/Body");
  d.h.world().time().scale = 0;  // a paused game does not stop the advert
  d.h.run_for(2.0);
  // About 1 of the 3 seconds is left, and the overlay rounds up, so a remainder just under 1 still
  // reads as 1.
  EXPECT_NE(d.h.text("HostOverlay/Modal/Panel/Body").find("1 s left"), std::string::npos);
  EXPECT_TRUE(d.ear->heard.empty());
  // 2.0 + 1.1 = 3.1 seconds takes the video past its end with the game clock still stopped.
  d.h.run_for(1.1);
  EXPECT_EQ(d.ear->heard, std::vector<std::string>{"GetVideoCallback=true"});
  EXPECT_EQ(d.overlay().showing(), DesktopOverlay::Showing::none);

  host(d.h.world()).call("show_Inter_Video_Ad", 7);
  d.h.run_for(1.0);
  ASSERT_TRUE(d.h.tap("HostOverlay/Modal/Panel/Close"));
  d.h.frame();
  // Looks at the last entry only, as the first video's answer is still in the list.
  EXPECT_EQ(d.ear->heard.back(), "GetVideoCallback=false");
  EXPECT_EQ(d.h.find("HostOverlay/Modal"), nullptr);
}

TEST(DesktopOverlay, AnAdvertOfNoSecondsEndsAtOnceAsWatched) {
  Desk d(R"({"host.video_seconds": 0})");
  host(d.h.world()).call("show_Inter_Video_Ad", 7);
  d.h.frame();
  EXPECT_EQ(d.ear->heard, std::vector<std::string>{"GetVideoCallback=true"});
  EXPECT_EQ(d.overlay().showing(), DesktopOverlay::Showing::none);
  EXPECT_EQ(d.h.find("HostOverlay/Modal"), nullptr);
  // An interstitial has no callback, so the only thing to check is that no panel was opened.
  host(d.h.world()).call("show_Inter_Ad");
  d.h.frame();
  EXPECT_EQ(d.overlay().showing(), DesktopOverlay::Showing::none);
  EXPECT_EQ(d.h.find("HostOverlay/Modal"), nullptr);
}

TEST(DesktopOverlay, ASilentHostShowsNothingAndNeverAnswers) {
  Desk d(R"({"host.silent": 1, "host.video_seconds": 0})");
  // With zero video seconds a host that did answer would do so at once, so the empty list below
  // can't be put down to a countdown still running.
  for (const char* m : {"get_UI_Type", "get_Show_Video_Button", "get_Show_Cm_Button",
                        "get_Show_Ad_Level", "show_Inter_Video_Ad", "show_Cm_Dialog",
                        "show_Inter_Ad", "showToast", "RX_MoreGame", "gameExit"})
    host(d.h.world()).call(m, {"1"});
  d.h.run_for(5);
  EXPECT_TRUE(d.ear->heard.empty());
  EXPECT_EQ(d.overlay().showing(), DesktopOverlay::Showing::none);
  EXPECT_EQ(d.h.find("HostOverlay/Modal"), nullptr);
  EXPECT_EQ(d.overlay().toast(), "");
  EXPECT_FALSE(d.h.world().quit_requested());
  // Ten is the number of method names in the loop above.
  EXPECT_EQ(host(d.h.world()).calls().size(), 10u) << "every call is still recorded";
}

TEST(DesktopOverlay, DialogsAnswerByTheirButtonsAndToastsFade) {
  Desk d;
  host(d.h.world()).call("show_Cm_Dialog", 2);
  d.h.frame();
  ASSERT_TRUE(d.h.tap("HostOverlay/Modal/Panel/Yes"));
  d.h.frame();
  EXPECT_EQ(d.ear->heard, std::vector<std::string>{"GetCmCallback=true"});

  host(d.h.world()).call("gameExit");
  d.h.frame();
  ASSERT_TRUE(d.h.tap("HostOverlay/Modal/Panel/No"));
  EXPECT_FALSE(d.h.world().quit_requested()) << "cancel keeps the game running";
  // The first dialog closed with No, so the request has to be made again to get a Yes button.
  host(d.h.world()).call("gameExit");
  d.h.frame();
  ASSERT_TRUE(d.h.tap("HostOverlay/Modal/Panel/Yes"));
  EXPECT_TRUE(d.h.world().quit_requested());

  host(d.h.world()).call("showToast", {"金币不足"});
  d.h.frame();
  EXPECT_EQ(d.overlay().toast(), "金币不足");
  // Runs 0.1 seconds past the toast's 2, so a frame boundary can't decide the result.
  d.h.run_for(DesktopOverlay::toast_seconds + 0.1);
  EXPECT_EQ(d.overlay().toast(), "");
}

TEST(DesktopOverlay, TheModalShieldsTheGameUnderIt) {
  Desk d;
  int clicks = 0;
  d.h.scenes().add("Menu", [&](World& w) {
    w.create("Main Camera");
    Node& c = w.create("Canvas");
    c.add<Canvas>();
    c.add<RectLayout>();
    Node& b = c.add_child("Button");
    // Covers the whole 1280 × 720 canvas, so wherever the page in front lies, it lies over this
    // button.
    b.add<RectLayout>(RectLayout::Def{.size = {1280, 720}});
    b.add<ImageView>();
    b.add<Button>().on_click.push_back([&] { ++clicks; });
  });
  d.h.load("Menu");
  d.h.frame();
  ASSERT_TRUE(d.h.tap("Canvas/Button"));
  EXPECT_EQ(clicks, 1);
  host(d.h.world()).call("RX_MoreGame");
  d.h.frame();
  // The same tap as before, now with the modal's shade between the pointer and the button.
  ASSERT_TRUE(d.h.tap("Canvas/Button"));
  EXPECT_EQ(clicks, 1) << "the page in front takes the tap";
  EXPECT_NE(d.h.find("HostOverlay"), nullptr) << "the overlay survives the load";
}

}  // namespace
}  // namespace eng
