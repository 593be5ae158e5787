/*
 * Drives the launcher, both hub layouts, the music players and the back buttons through a headless
 * harness with a scripted host. A test usually seeds the store and the host's answers first, then
 * opens a scene, taps nodes by path and checks the active scene, the store, the host calls or the
 * audio record. The order matters, because components read much of their state when their scene
 * starts. Game scenes are replaced by small stubs registered under the real names, so only the
 * routing is exercised. Table-driven tests mostly build a new rig for each case, which keeps
 * stored values from leaking between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/testing/digest.h"
#include "engine/testing/harness.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/global_value.h"
#include "games/hub/hub.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/rewards.h"
#include "games/hub/scene_names.h"
#include "games/hub/scenes.h"
#include "games/hub/service.h"

namespace hub {
namespace {

// Registers the game's scenes before any test code runs, so a test may add its own stubs or seed
// the store before the first load.
struct HubRig {
  HubRig() { register_game(h.world()); }
  void open(const char* scene) {
    h.load(scene);
    h.frame();  // laid out once, so taps find their targets
  }
  // Counts voices by clip alone, so a muted or paused hub tune is still counted.
  int tune_voices() {
    auto voices = h.world().get<eng::Audio>().voices();
    return int(std::count_if(voices.begin(), voices.end(),
                             [](const eng::VoiceState& v) { return v.clip == "tune_hub"; }));
  }
  eng::Harness h;
};

TEST(Launcher, OpensTheHubTheHostChoseAfterThreeSecondsOfGameTime) {
  struct Case {
    const char* answer;  // null: the host never answers
    const char* hub;
  };
  // Only "2" leads to the second layout. No answer, unknown numbers and text that is not a number
  // all end in GameStart1, so the player is never left on the launcher.
  const Case cases[] = {
      {nullptr, scene::GameStart1}, {"1", scene::GameStart1}, {"2", scene::GameStart2},
      {"0", scene::GameStart1},     {"3", scene::GameStart1}, {"two", scene::GameStart1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(no answer)");
    HubRig r;
    // The answer comes after 0.5 s, well inside the wait, so it is stored by the time the launcher
    // reads the layout.
    if (c.answer) r.h.host().on_call("get_UI_Type", {{"GetUIType", c.answer, 0.5}});
    r.h.load(scene::Launcher);
    r.h.world().time().scale = 0.5f;  // game time: six real seconds
    r.h.frame();
    EXPECT_EQ(r.h.host().count("get_UI_Type"), 1);
    // At half speed the 3 s wait lasts 6 real seconds. The checks at about 5.9 and 6.1 s bracket
    // that moment, and a wait counted in real time would fail the first one.
    r.h.run_for(5.9);
    EXPECT_EQ(r.h.scenes().active(), scene::Launcher);
    r.h.run_for(0.2);
    EXPECT_EQ(r.h.scenes().active(), c.hub);
  }
}

TEST(Launcher, ItsBarFillsOverTheWaitInGameTime) {
  struct Case {
    float scale;     // of game time
    double seconds;  // real
    float filled;
  };
  // The expected fill is seconds times scale over the 3 s wait: 2.7 * 1 / 3 = 0.9 and 3 * 0.5 / 3
  // = 0.5. Scale 0 freezes the bar at 0.
  const Case cases[] = {{1, 1.5, 0.5f}, {1, 2.7, 0.9f}, {0.5f, 3, 0.5f}, {0, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << "x for " << c.seconds << " s");
    HubRig r;
    r.h.load(scene::Launcher);
    r.h.world().time().scale = c.scale;
    r.h.run_for(c.seconds);
    // Each case stays short of 3 s of game time; once the hub had loaded there would be no bar to
    // measure.
    ASSERT_EQ(r.h.scenes().active(), scene::Launcher);
    eng::Node* fill = r.h.find("Canvas/Bar/Fill");
    ASSERT_NE(fill, nullptr);
    // The tolerance of 0.02 is 0.06 s of game time, room for a few frames of rounding.
    EXPECT_NEAR(fill->get<eng::ImageView>()->fill_amount(), c.filled, 0.02f);
  }
}

TEST(Hub, TheSeededTourFromTheLauncherEndsOnItsGoldenDigest) {
  HubRig r;
  // The hub's video button asks for reason 9, which the knockout arena
  // grants (its extra bots) once the program has registered it.
  on_video_reward(r.h.world(), BridgeKind::service, 9, [](eng::World& w, Bridge&) {
    // Adds to the stored count instead of setting it, so a reward granted twice would read 8 and
    // fail the check for 4 below.
    eng::Store& s = eng::store(w);
    s.set_int(keys::NumberTime, s.get_int(keys::NumberTime) + 4);
  });
  r.h.store().set_int(keys::videoAppear, 1);
  r.h.host().on_call("get_UI_Type", {{"GetUIType", "2", 0.5}});
  r.h.host().on_call("show_Inter_Video_Ad", {{"GetVideoCallback", "true", 1}});
  r.h.load(scene::Launcher);
  // Long enough for the layout answer at 0.5 s and the hub load at 3 s.
  r.h.run_for(3.5);
  ASSERT_EQ(r.h.scenes().active(), scene::GameStart2);
  ASSERT_TRUE(r.h.tap("Canvas/VideoReward"));
  ASSERT_TRUE(r.h.tap("Canvas/SoundBtn"));
  // The video callback is due 1 s after the tap, so the reward has been granted before the store
  // and the digest are read.
  r.h.run_for(2);
  EXPECT_EQ(r.h.store().get_int(keys::NumberTime), 4);
  // A change that makes the same seeded tour go differently shows here.
  // Pin the new value only for a change meant to.
  EXPECT_EQ(eng::world_digest_hex(r.h.world()), "6761cdcce15c8fc8");
}

TEST(Hub, ShowsTheBalanceAndSevenLabelledGameButtonsInBothLayouts) {
  for (const char* layout : {scene::GameStart1, scene::GameStart2}) {
    HubRig r;
    r.open(layout);
    EXPECT_EQ(r.h.text("Canvas/CoinPanel/CoinText"), "100") << layout;
    const char* labels[] = {"跳跃对决",   "拍手对决", "尾巴大作战", "人群淘汰赛",
                            "玩具竞技场", "雪球大战", "扔人大乱斗"};
    // Node names count from 1 while the labels count from 0, hence i + 1 in the path.
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(r.h.text("Canvas/Games/Game" + std::to_string(i + 1) + "/Text"), labels[i]);
  }
}

TEST(Hub, EachButtonLoadsItsGamesFirstSceneByNameAndStaysWhileItIsMissing) {
  const char* first_scenes[] = {scene::JYMainMenu, scene::QuillmothIntroStatic, scene::MainMenu,
                                scene::LXZZ,       scene::MNMainMenu,           scene::EnterName,
                                scene::WXGMainMenu};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(first_scenes[i]);
    HubRig r;
    r.open(scene::GameStart1);
    // The target scene is not registered yet, so this tap must log an error and leave the hub on
    // screen. The same tap is repeated below once a stub exists.
    ASSERT_TRUE(r.h.tap("Canvas/Games/Game" + std::to_string(i + 1)));
    EXPECT_TRUE(r.h.world().log().contains(std::string("scene '") + first_scenes[i] + "'",
                                           eng::LogLevel::error));
    EXPECT_EQ(r.h.scenes().active(), scene::GameStart1);
    // Only the second button asks for the layout. The hub was opened directly, so no launcher call
    // is mixed into the count, and it is taken before the second tap would add another.
    EXPECT_EQ(r.h.host().count("get_UI_Type"), i == 1 ? 1 : 0);

    r.h.scenes().add(first_scenes[i], [](eng::World& w) { w.create("Main Camera"); });
    ASSERT_TRUE(r.h.tap("Canvas/Games/Game" + std::to_string(i + 1)));
    EXPECT_EQ(r.h.scenes().active(), first_scenes[i]);
  }
}

TEST(Hub, TheSeventhButtonOpensTheThrowArenaInBothLayouts) {
  for (const char* layout : {scene::GameStart1, scene::GameStart2}) {
    SCOPED_TRACE(layout);
    HubRig r;
    // The stub needs no more than a camera, since only the name of the active scene is checked.
    r.h.scenes().add(scene::WXGMainMenu, [](eng::World& w) { w.create("Main Camera"); });
    r.open(layout);
    ASSERT_TRUE(r.h.tap("Canvas/Games/Game7"));
    EXPECT_EQ(r.h.scenes().active(), scene::WXGMainMenu);
  }
}

TEST(Hub, GameFiveWaitsForARatingOnlyWhileTheGateHoldsIt) {
  struct Case {
    int comment_appear;
    const char* record;  // null: fresh
    bool locked;
  };
  // The last row fills every element but the sixth, counting from 0, with 5 and still expects the
  // lock, which shows that no other element opens the game. With the gate at 0 the record does not
  // matter.
  const Case cases[] = {{0, nullptr, false},
                        {0, "0|0|0|0|0|0|0|0|0|0", false},
                        {1, nullptr, true},
                        {1, "0|0|0|0|0|0|1|0|0|0", false},
                        {1, "5|5|5|5|5|5|0|5|5|5", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.comment_appear << " " << (c.record ? c.record : "-"));
    HubRig r;
    r.h.scenes().add(scene::MNMainMenu, [](eng::World& w) { w.create("Main Camera"); });
    // Seeded before the scene opens, because the hub copies the record into memory when it starts.
    r.h.store().set_int(keys::commentAppear, c.comment_appear);
    if (c.record) r.h.store().set_text(keys::TheRecordNumber, c.record);
    r.open(scene::GameStart1);
    // A node switched off is not found by path, so a null result means the lock is hidden, not
    // that it was never built.
    EXPECT_EQ(r.h.find("Canvas/Games/Game5/Game5Lock") != nullptr, c.locked);
    ASSERT_TRUE(r.h.tap("Canvas/Games/Game5"));
    // A locked tap must ask for a rating and stay in the hub; an open one must load the game and
    // ask nothing.
    EXPECT_EQ(r.h.host().count("show_Cm_Dialog"), c.locked ? 1 : 0);
    EXPECT_EQ(r.h.scenes().active(), c.locked ? scene::GameStart1 : scene::MNMainMenu);
  }
}

TEST(Hub, ARatingLiftsTheLockAtOnceAndForGood) {
  HubRig r;
  r.h.store().set_int(keys::commentAppear, 1);
  r.h.host().on_call("show_Cm_Dialog", {{"GetCmCallback", "true", 1.0}});
  r.open(scene::GameStart2);
  ASSERT_TRUE(r.h.tap("Canvas/Games/Game5"));
  // The rating answer arrives 1 s after the tap, so the lock has to be gone within 0.1 s of it.
  r.h.run_for(1.1);
  EXPECT_EQ(r.h.find("Canvas/Games/Game5/Game5Lock"), nullptr);
  // Opening a hub reloads the record array from the store, so the lock stays away here only if the
  // grant was saved and not just set in memory.
  r.open(scene::GameStart1);
  EXPECT_EQ(r.h.find("Canvas/Games/Game5/Game5Lock"), nullptr);
}

TEST(Hub, MenuMusicPlaysOnceAcrossReentryAndSceneLoads) {
  HubRig r;
  r.open(scene::GameStart1);
  // The node's address serves as its identity: a player rebuilt by a later scene would fail the
  // comparison.
  eng::Node* first = &BGMusic::live(r.h.world())->node();
  for (const char* next : {scene::GameStart2, scene::GameStart1, scene::Launcher}) {
    r.open(next);
    r.h.frame();
    EXPECT_EQ(&BGMusic::live(r.h.world())->node(), first) << next;
    EXPECT_EQ(r.tune_voices(), 1) << next;
  }
  // The voice count above shows one tune at a time; the record also shows that it was never
  // stopped and started over between scenes.
  int plays = 0;
  for (const auto& e : r.h.world().get<eng::Audio>().record())
    plays += e.kind == eng::AudioEvent::Kind::play && e.voice.clip == "tune_hub";
  EXPECT_EQ(plays, 1);
}

TEST(Music, OneTuneAtATimeTheHubsGivesWayToAGamesOwnAndComesBackWithTheHub) {
  HubRig r;
  r.h.scenes().add(scene::MNMainMenu, [](eng::World& w) {
    // The stub brings its own tune and a Service, which the GameExit call further down needs.
    w.create("MNGameBGM").add<MNGameBGM>(KeepAliveMusic::Def{.clip = "tune_toy"});
    w.create("Main Camera").add<Service>();
  });
  eng::Audio& audio = r.h.world().get<eng::Audio>();
  // Heard means audible now: a voice that is held or has zero gain does not count.
  auto heard = [&](const char* clip) {
    for (const eng::VoiceState& v : audio.voices())
      if (v.clip == clip && v.gain > 0 && !v.held) return true;
    return false;
  };
  auto held = [&](const char* clip) {
    for (const eng::VoiceState& v : audio.voices())
      if (v.clip == clip && v.held) return true;
    return false;
  };
  r.open(scene::GameStart1);
  EXPECT_TRUE(heard("tune_hub"));
  // Drops the hub tune's first play event, so the list checked at the end holds only what happened
  // from the toy menu on.
  audio.clear_record();
  r.h.load(scene::MNMainMenu);
  r.h.run_frames(2);
  EXPECT_TRUE(heard("tune_toy"));
  EXPECT_FALSE(heard("tune_hub")) << "the hub's tune gives way";
  EXPECT_TRUE(held("tune_hub")) << "paused where it was, not stopped";
  ASSERT_NE(BGMusic::live(r.h.world()), nullptr) << "its player lives on, as the hub's rules say";
  find_service(r.h.world())->GameExit();  // the toy menu's way back drops its tune
  r.h.run_frames(2);
  EXPECT_EQ(r.h.scenes().active(), scene::GameStart1);
  EXPECT_FALSE(heard("tune_toy"));
  EXPECT_TRUE(heard("tune_hub")) << "and comes back with the hub";
  // It goes on from where it was paused: resumed, never started again.
  std::vector<std::string> hub_tune;
  for (const eng::AudioEvent& e : audio.record())
    if (e.voice.clip == "tune_hub") hub_tune.push_back(eng::to_string(e.kind));
  // A tune started over would put a play event in this list.
  EXPECT_EQ(hub_tune, (std::vector<std::string>{"hold", "resume"}));
}

TEST(Hub, SoundSwitchStartsOnAndFlipsWithEachPress) {
  HubRig r;
  r.open(scene::GameStart1);
  auto shown = [&] {
    return std::pair(r.h.find("Canvas/SoundBtn/SoundOn") != nullptr,
                     r.h.find("Canvas/SoundBtn/SoundOff") != nullptr);
  };
  // Reads the live music player's own source, which shows that the switch is wired to the tune and
  // not just to its icons.
  auto volume = [&] { return BGMusic::live(r.h.world())->source()->volume(); };
  EXPECT_EQ(shown(), std::pair(true, false));
  EXPECT_EQ(volume(), 1);
  // Reading the sound setting must not write a default, unlike the settings that store one when
  // absent.
  EXPECT_FALSE(r.h.store().has(keys::allSoundPlay));

  ASSERT_TRUE(r.h.tap("Canvas/SoundBtn"));
  EXPECT_EQ(shown(), std::pair(false, true));
  EXPECT_EQ(volume(), 0);
  // The stored value is inverted from what the key suggests: 1 means sound is off.
  EXPECT_EQ(r.h.store().get_int(keys::allSoundPlay), 1);

  r.open(scene::GameStart2);  // the switch remembers
  EXPECT_EQ(shown(), std::pair(false, true));
  ASSERT_TRUE(r.h.tap("Canvas/SoundBtn"));
  EXPECT_EQ(shown(), std::pair(true, false));
  EXPECT_EQ(volume(), 1);
  EXPECT_EQ(r.h.store().get_int(keys::allSoundPlay), 0);
}

TEST(Music, JumpDuelTuneSoundsOnlyInItsMenusAndNeverWhileSoundIsOff) {
  const struct {
    bool sound_off;
    const char* scene;
    float volume;
  } cases[] = {{false, scene::JYMainMenu, 1},
               {false, scene::OnePlayerModeMenu, 1},
               {false, scene::TwoPlayerModeMenu, 1},
               {false, "JYScene2", 0},
               {true, scene::JYMainMenu, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.scene);
    HubRig r;
    // Set before the load, because the player takes its starting volume from this setting when it
    // is created.
    GlobalValue(r.h.world()).set_AllSoundPlay(c.sound_off);
    r.h.scenes().add(c.scene, [](eng::World& w) {
      w.create("JYBGM").add<JYGameBGM>(KeepAliveMusic::Def{.clip = "tune_jump"});
    });
    r.h.load(c.scene);
    JYGameBGM* music = JYGameBGM::live(r.h.world());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->source()->volume(), c.sound_off ? 0 : 1);  // as created
    // Called by hand so that the volume on creation and the volume after the scene check can be
    // told apart.
    music->Music();
    EXPECT_EQ(music->source()->volume(), c.volume);
  }
}

TEST(Hub, VideoButtonIsThereOnlyWhileVideosAreOnOffer) {
  // The value 2 checks that the button needs exactly 1, not just something other than zero.
  for (int offered : {0, 1, 2}) {
    HubRig r;
    r.h.store().set_int(keys::videoAppear, offered);
    r.open(scene::GameStart1);
    ASSERT_EQ(r.h.find("Canvas/VideoReward") != nullptr, offered == 1) << offered;
    if (offered != 1) continue;
    ASSERT_TRUE(r.h.tap("Canvas/VideoReward"));
    // The reason reaches the host as text, so the number 9 is compared as a string.
    EXPECT_EQ(r.h.host().last_args("show_Inter_Video_Ad"), std::vector<std::string>{"9"});
  }
}

TEST(Hub, ButtonsShrinkWhileThePointerIsOverThem) {
  HubRig r;
  r.open(scene::GameStart1);
  eng::Node& game = *r.h.find("Canvas/Games/Game3");
  eng::Vec2 centre = game.get<eng::RectLayout>()->screen_rect().centre();
  r.h.world().get<eng::Input>().move_pointer(centre);
  r.h.frame();
  EXPECT_EQ(game.local_scale(), eng::Vec3(0.9f));
  // A point off the button, so the next frame delivers the pointer's exit.
  r.h.world().get<eng::Input>().move_pointer({5, 360});
  r.h.frame();
  EXPECT_EQ(game.local_scale(), eng::Vec3(1));
}

TEST(Hub, BackKeyAsksTheHostToCloseTheApp) {
  HubRig r;
  r.open(scene::GameStart2);
  r.h.key(eng::Key::escape);
  EXPECT_EQ(r.h.host().count("gameExit"), 1);
  // The key only sends the request; the hub stays loaded, and closing is left to the host.
  EXPECT_EQ(r.h.scenes().active(), scene::GameStart2);
}

TEST(Hub, KnockoutAndThrowBackButtonsRouteAsTheirGamesExpect) {
  HubRig r;
  // Every load of this stub builds another AudioManager, which is what makes the keep-one rule
  // visible.
  r.h.scenes().add(scene::WXGMainMenu, [](eng::World& w) {
    eng::Node& audio = w.create("AudioManager");
    audio.add<CAudioManager>();
    audio.add<Back>();
  });
  r.h.load(scene::WXGMainMenu);
  r.h.frame();
  eng::Node* audio = r.h.find("AudioManager");
  ASSERT_TRUE(audio && audio->keep_alive());
  r.h.load(scene::WXGMainMenu);  // re-entered: the newcomer gives way
  r.h.frame();
  EXPECT_EQ(r.h.find("AudioManager"), audio);
  // The reference turns empty once its node is destroyed, so it can prove that the old object is
  // gone even after a new one takes its name.
  eng::Ref<eng::Node> old = audio;
  // The component sits on the very node it destroys. If that node outlived the load, the menu's
  // new copy would give way to it and the old reference would still be set.
  audio->get<Back>()->OnBackBtnClick();
  r.h.frame();
  r.h.frame();
  EXPECT_EQ(r.h.scenes().active(), scene::WXGMainMenu);
  EXPECT_FALSE(old);  // the menu builds its own again
  EXPECT_NE(r.h.find("AudioManager"), nullptr);

  const struct {
    int layout;
    const char* goes;
  } cases[] = {{1, scene::GameStart1}, {2, scene::GameStart2}, {5, scene::WXGMainMenu}};
  // Layout 5 leaves the throw menu on screen: this way back loads a hub for 1 or 2 only, while the
  // launcher falls back to GameStart1 for unknown layouts.
  for (auto c : cases) {
    r.h.load(scene::WXGMainMenu);
    r.h.store().set_int(keys::uiTpyeAppear, c.layout);
    r.h.world().create("BackButton").add<lxzzBack>().Back();
    r.h.frame();
    EXPECT_EQ(r.h.scenes().active(), c.goes) << c.layout;
  }
}

}  // namespace
}  // namespace hub
