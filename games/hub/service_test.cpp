/*
 * Drives both bridges through a test harness: a test loads a scene, makes requests as a game
 * would, feeds in host answers as a method name and a text, and runs a frame. Outcomes are read
 * from the store, the host's recorded calls, the log and the active scene. Table tests mostly
 * build a new Rig per row, so no balance or pending request leaks between rows; the value-answer
 * table shares one Rig on purpose, and its row order matters.
 */
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/testing/harness.h"
#include "games/hub/global_value.h"
#include "games/hub/hub.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/rewards.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"

namespace hub {
namespace {

// Every scene the exit routing knows, each a camera with the bridge.
void add_scenes(eng::Scenes& scenes) {
  // WXGMainMenu and SampleScene have no exit route; they are here to show that GameExit leaves
  // such scenes alone.
  for (const char* name : {scene::GameStart1, scene::GameStart2, scene::JYMainMenu,
                           scene::OnePlayerModeMenu, scene::TwoPlayerModeMenu, scene::MainMenu,
                           scene::MNMainMenu, scene::EnterName, scene::WXGMainMenu, "SampleScene"})
    scenes.add(name, [](eng::World& w) { w.create("Main Camera").add<Service>(); });
  scenes.add(scene::LXZZ, [](eng::World& w) {
    w.create("Main Camera").add<Service>();
    eng::Node& canvas = w.create("Canvas1");
    canvas.add_child("Back");
  });
  // Both nodes are kept alive so that they would survive the load into the hub unless the duel's
  // exit destroys them.
  scenes.add(scene::MainScene, [](eng::World& w) {
    w.create("Main Camera").add<Service_hand>();
    w.keep_alive(w.create("GlobalVariables"));
    w.keep_alive(w.create("SoundManager"));
  });
}

// A fresh install with every routed scene registered.
struct Rig {
  Rig() { add_scenes(h.scenes()); }
  // Needs a loaded scene that carries Service. In MainScene find_service returns null, so tests
  // there call find_service_hand.
  Service& service() { return *find_service(h.world()); }
  eng::Store& store() { return h.store(); }
  // Runs a frame after the answer so its effects are in place before the next check.
  void answer(const char* method, const char* text) {
    h.host().answer_now(method, text);
    h.frame();
  }
  eng::Harness h;
};

TEST(Bridge, StartUpOnAFreshInstallGivesHundredCoinsAndResetsTheClock) {
  Rig r;
  r.h.world().time().scale = 0;            // left by a knockout round
  r.h.world().time().fixed_step = 0.005f;  // left by a slow motion
  r.h.load(scene::GameStart1);
  EXPECT_EQ(r.store().get_int(keys::Coin), 100);
  EXPECT_EQ(r.h.world().time().scale, 1);
  EXPECT_EQ(r.h.world().time().fixed_step, 0.02f);
  EXPECT_EQ(r.h.host().count("get_Show_Video_Button"), 1);
  EXPECT_EQ(r.h.host().count("get_Show_Cm_Button"), 1);

  // A balance other than 100 shows that the second start keeps an existing value. With the flag
  // set, the count of questions stays at 1.
  r.store().set_int(keys::Coin, 7);
  Service::statics(r.h.world()).KestrelEditor = true;
  r.h.load(scene::GameStart2);
  EXPECT_EQ(r.store().get_int(keys::Coin), 7);
  EXPECT_EQ(r.h.host().count("get_Show_Video_Button"), 1);
}

TEST(Bridge, ValueAnswersStoreOnlyWhatParses) {
  Rig r;
  r.h.load(scene::GameStart1);
  struct Case {
    const char* method;
    const char* text;
    std::string_view key;
    int32_t stored;  // -1: still absent
  };
  // Rows build on each other. After "1" is stored, the empty text and 99999999999, which is above
  // the 32-bit maximum of 2147483647, must leave 1 in place. Likewise "2 " with its trailing space
  // keeps 2, and "3.5" keeps -3.
  const Case cases[] = {
      {"GetValueOfVideoCallback", "1", keys::videoAppear, 1},
      {"GetValueOfVideoCallback", "", keys::videoAppear, 1},
      {"GetValueOfVideoCallback", "99999999999", keys::videoAppear, 1},
      {"GetValueOfVideoCallback", "0", keys::videoAppear, 0},
      {"GetValueOfVideoCallback", "0", keys::videoAppear, 0},  // twice
      {"GetValueOfCommentCallback", "1", keys::commentAppear, 1},
      {"GetValueOfCommentCallback", "true", keys::commentAppear, 1},
      {"GetUIType", "2", keys::uiTpyeAppear, 2},
      {"GetUIType", "2 ", keys::uiTpyeAppear, 2},
      {"GetShowAdsLevel", "-3", keys::getShowAdsLevel, -3},
      {"GetShowAdsLevel", "3.5", keys::getShowAdsLevel, -3},
      {"getUIType", "1", keys::uiTpyeAppear, 2},  // not an answer name
  };
  for (const Case& c : cases) {
    r.answer(c.method, c.text);
    EXPECT_EQ(r.store().get_int(c.key, -1), c.stored) << c.method << "(\"" << c.text << "\")";
  }
  EXPECT_TRUE(r.h.world().log().contains("GetShowAdsLevel(\"3.5\") is not an integer"));

  r.h.load(scene::MainScene);  // the slap duel's bridge takes no layout answer
  r.answer("GetUIType", "1");
  EXPECT_EQ(r.store().get_int(keys::uiTpyeAppear), 2);
}

TEST(Bridge, EachVideoReasonGrantsOnTrueWaitsOnFalseAndIgnoresASecondTrue) {
  struct Case {
    int reason;
    std::function<void(Rig&)> granted;
  };
  // 100 is the balance Service gives on a fresh install, so this means that nothing was paid or
  // unlocked.
  auto unchanged = [](Rig& r) {
    EXPECT_EQ(r.store().get_int(keys::Coin), 100);
    EXPECT_FALSE(r.store().has(keys::UnLockN(1)));
  };
  const Case cases[] = {
      {1,
       [](Rig& r) {
         // 100 at the start plus 500 for the video.
         EXPECT_EQ(r.store().get_int(keys::Coin), 600);
         EXPECT_EQ(r.service()._Coin, 600);
       }},
      {99, unchanged},  // the toy arena's, registered by its game
      {9, unchanged},   // the knockout arena's, registered by its game
      {13, unchanged},  // the snowball arena's, registered by its game
      {3, unchanged},
      {42, unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Rig r;
    r.h.load(scene::GameStart1);
    r.service().CallVideo(c.reason);
    EXPECT_EQ(r.h.host().last_args("show_Inter_Video_Ad"),
              std::vector<std::string>{std::to_string(c.reason)});
    // Neither a refusal nor an unreadable text may use up the request.
    r.answer("GetVideoCallback", "false");
    r.answer("GetVideoCallback", "maybe");
    // For reason 99 this equals the idle value, so only video_pending tells that request from no
    // request.
    EXPECT_EQ(Service::statics(r.h.world()).order_num1, c.reason);
    unchanged(r);
    // Upper case checks that the truth text is compared without regard to case.
    r.answer("GetVideoCallback", "TRUE");
    c.granted(r);
    // The request is used up even for reasons with no registered grant, such as 42.
    EXPECT_EQ(Service::statics(r.h.world()).order_num1, 99);
    r.answer("GetVideoCallback", "true");  // a second answer to the same request
    // For reason 1 the balance must still be 600, not 1100.
    c.granted(r);
    EXPECT_FALSE(r.store().has(keys::UnLockN(2)));
  }
}

TEST(Bridge, TheDuelsBridgeGrantsCoinsForItsOwnReasonOnly) {
  const struct {
    int reason;
    int coins;
    const char* line;  // null: none
  } cases[] = {{21, 600, nullptr}, {28, 100, nullptr}, {1, 100, nullptr}};
  for (auto c : cases) {
    SCOPED_TRACE(c.reason);
    Rig r;
    // The duel's bridge gives no starting coins, so the balance is set by hand; reason 21 then
    // brings it to 600.
    r.store().set_int(keys::Coin, 100);
    r.h.load(scene::MainScene);
    find_service_hand(r.h.world())->CallVideo(c.reason);
    r.answer("GetVideoCallback", "true");
    EXPECT_EQ(r.store().get_int(keys::Coin), c.coins);
    if (c.line) {
      EXPECT_TRUE(r.h.world().log().contains(c.line));
    }
    EXPECT_EQ(Service_hand::statics(r.h.world()).order_num1, 99);
    EXPECT_EQ(Service::statics(r.h.world()).order_num1, 99);  // each bridge has its own
  }
}

TEST(Bridge, AGameRegisteredGrantRunsOnlyForItsBridgeWhicheverSceneIsLoaded) {
  Rig r;
  std::vector<std::string> granted;
  // Grants are registered on the world before any scene is loaded and have to outlast the loads
  // below.
  on_video_reward(r.h.world(), BridgeKind::service, 40,
                  [&](eng::World&, Bridge&) { granted.push_back("service 40"); });
  on_video_reward(r.h.world(), BridgeKind::service_hand, 41, [&](eng::World&, Bridge& b) {
    granted.push_back("hand 41");
    b.add_coins(5);
  });
  r.h.load(scene::EnterName);  // a scene of another game than the one that asked
  r.service().CallVideo(40);
  r.answer("GetVideoCallback", "true");
  // Service looks up 41 under its own kind, finds no grant and pays nothing.
  r.service().CallVideo(41);  // registered for the duel's bridge only
  r.answer("GetVideoCallback", "true");
  r.h.load(scene::MainScene);
  find_service_hand(r.h.world())->CallVideo(41);
  r.answer("GetVideoCallback", "true");
  EXPECT_EQ(granted, (std::vector<std::string>{"service 40", "hand 41"}));
  // 100 from Service's start in EnterName plus 5 from the one run of the duel's grant.
  EXPECT_EQ(r.store().get_int(keys::Coin), 105);
}

TEST(Bridge, AnUnaskedTrueGrantsNothingEvenAfterASceneChange) {
  Rig r;
  r.h.load(scene::MainScene);
  // This request is recorded in the duel's statics. After the load the answer reaches Service,
  // whose own flag is still false, so 21 is not paid.
  find_service_hand(r.h.world())->CallVideo(21);
  r.h.load(scene::GameStart1);  // the answer finds the hub's bridge, idle
  r.answer("GetVideoCallback", "true");
  // These are the starting coins given when GameStart1 loads; a paid reason would show 600.
  EXPECT_EQ(r.store().get_int(keys::Coin), 100);
  EXPECT_FALSE(r.store().has(keys::UnLockN(1)));
}

TEST(Bridge, RatingOpensGameFiveForGoodAndAsksForTheGateAgain) {
  std::filesystem::path dir;
  {
    Rig r;
    r.h.load(scene::GameStart1);
    eng::Node& lock = r.h.world().create("Game5Lock");
    // The test scene has only a camera, so the lock that grant_rating hides is registered by hand.
    r.h.world().state<HubLock>().Game5Lock = &lock;
    r.service().CallComment(2);
    EXPECT_EQ(r.h.host().last_args("show_Cm_Dialog"), std::vector<std::string>{"2"});
    r.answer("GetCmCallback", "false");
    EXPECT_TRUE(lock.active_self());
    EXPECT_EQ(Service::statics(r.h.world()).order_num2, 2);
    r.answer("GetCmCallback", "true");
    EXPECT_FALSE(lock.active_self());
    EXPECT_EQ(r.store().get_text(keys::TheRecordNumber), "0|0|0|0|0|0|1|0|0|0");
    // One question at start-up and one after the granted rating; the "false" asks nothing.
    EXPECT_EQ(r.h.host().count("get_Show_Cm_Button"), 2);
    EXPECT_EQ(Service::statics(r.h.world()).order_num2, 99);

    r.service().CallComment(1);
    r.answer("GetCmCallback", "true");
    r.answer("GetCmCallback", "true");
    // 100 plus 5000 once. The second "true" finds no pending rating, or the balance would be
    // 10100.
    EXPECT_EQ(r.store().get_int(keys::Coin), 5100);
    r.h.frame();
    dir = r.h.data_dir();
    // Copied while the first rig still exists, so the second harness does not rely on that rig's
    // directory.
    std::filesystem::copy(dir, dir.string() + "-kept", std::filesystem::copy_options::recursive);
  }
  eng::Harness again(eng::Harness::Options{.data_dir = dir.string() + "-kept"});
  again.scenes().add(scene::GameStart1,
                     [](eng::World& w) { w.create("Main Camera").add<Service>(); });
  // Loading the scene runs start_up, which reads the record array back from the copied data, as
  // after a restart.
  again.load(scene::GameStart1);
  EXPECT_EQ(GlobalValue(again.world()).TheRecordNumber()[6], 1);
  std::filesystem::remove_all(dir.string() + "-kept");
}

TEST(Bridge, ExitRoutingFollowsTheSceneAndTheStoredLayout) {
  struct Case {
    const char* scene;
    int layout;        // 0: never answered
    const char* goes;  // null: stays
    bool asks_layout = false;
  };
  // Layout 0 writes no key, so that row shows the default leading to GameStart1. Layout 3 is
  // unknown and stays. Only JYMainMenu asks the host for the layout on its way out.
  const Case cases[] = {
      {scene::EnterName, 0, scene::GameStart1},
      {scene::EnterName, 2, scene::GameStart2},
      {scene::EnterName, 3, nullptr},
      {scene::MainMenu, 1, scene::GameStart1},
      {scene::MNMainMenu, 2, scene::GameStart2},
      {scene::JYMainMenu, 2, scene::GameStart2, true},
      {scene::TwoPlayerModeMenu, 2, scene::JYMainMenu},
      {scene::OnePlayerModeMenu, 1, scene::JYMainMenu},
      {scene::LXZZ, 2, scene::GameStart2},
      {scene::GameStart1, 1, nullptr},
      {scene::GameStart2, 2, nullptr},
      {scene::WXGMainMenu, 1, nullptr},
      {"SampleScene", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " layout " + std::to_string(c.layout));
    Rig r;
    if (c.layout) r.store().set_int(keys::uiTpyeAppear, c.layout);
    r.h.load(c.scene);
    // Gives on_start its turn, so that in LXZZ the bridge has found Back before the exit is tried.
    r.h.frame();
    r.service().GameExit();
    // The exit only asks for a load; the frame lets it happen before the active scene is checked.
    r.h.frame();
    EXPECT_EQ(r.h.scenes().active(), c.goes ? c.goes : c.scene);
    EXPECT_EQ(r.h.host().count("get_UI_Type"), c.asks_layout ? 1 : 0);
    bool hub = std::string_view(c.scene) == scene::GameStart1 ||
               std::string_view(c.scene) == scene::GameStart2;
    EXPECT_EQ(r.h.host().count("gameExit"), hub ? 1 : 0);
  }
}

TEST(Bridge, KnockoutExitWaitsForItsBackButton) {
  Rig r;
  r.h.load(scene::LXZZ);
  r.h.frame();
  // Back is still found but inactive, so this covers the second half of the exit's condition, not
  // the missing node.
  r.h.find("Canvas1/Back")->set_active(false);
  r.service().GameExit();
  r.h.frame();
  EXPECT_EQ(r.h.scenes().active(), scene::LXZZ);
}

TEST(Bridge, LeavingAGameDestroysOnlyItsOwnMusic) {
  Rig r;
  r.h.load(scene::MainMenu);
  // Both tunes outlive scene loads, so after the exit from MainMenu only an explicit destroy can
  // account for GameBGM being gone while BGMusic is still live.
  r.h.world().create("hub tune").add<BGMusic>(KeepAliveMusic::Def{.clip = "hub"});
  r.h.world().create("tail tune").add<GameBGM>(KeepAliveMusic::Def{.clip = "hub"});
  r.h.frame();
  r.service().GameExit();
  r.h.frame();
  EXPECT_EQ(r.h.scenes().active(), scene::GameStart1);
  EXPECT_EQ(GameBGM::live(r.h.world()), nullptr);
  EXPECT_NE(BGMusic::live(r.h.world()), nullptr);
}

TEST(Bridge, DuelExitLeavesTheDuelStateBehindAndPicksTheHubByLayout) {
  // Layout 7 stands for an unknown value: the duel still leaves, and for GameStart2.
  const struct {
    int layout;
    const char* hub;
  } cases[] = {{1, scene::GameStart1}, {2, scene::GameStart2}, {7, scene::GameStart2}};
  for (auto c : cases) {
    Rig r;
    r.store().set_int(keys::uiTpyeAppear, c.layout);
    r.h.load(scene::MainScene);
    find_service_hand(r.h.world())->GameExit();
    r.h.frame();
    EXPECT_EQ(r.h.scenes().active(), c.hub);
    EXPECT_EQ(r.h.find("GlobalVariables"), nullptr);
    EXPECT_EQ(r.h.find("SoundManager"), nullptr);
    EXPECT_EQ(r.h.host().count("get_UI_Type"), 1);
  }
}

}  // namespace
}  // namespace hub
