// The duel's shared state and sound player: what they read at start-up, and
// that each lives once across the duel's scene loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/host/host.h"
#include "engine/store/store.h"
#include "games/hub/keys.h"
#include "games/hub/scenes.h"
#include "games/hub/service.h"
#include "games/slap/cross_promotion.h"
#include "games/slap/match_fixture.h"
#include "games/slap/sound_manager.h"

namespace slap::test {
namespace {

// Hands go up to index 7, so the locked numbers used below all fit. The store is read while the
// component is being added: write the keys before this call, and check the result without running
// a frame.
GlobalVariables& start_shared_state(eng::Harness& h, std::vector<int32_t> locked) {
  eng::Node& n = h.world().create("GlobalVariables");
  return n.add<GlobalVariables>(GlobalVariables::Def{.hands = std::vector<HandSkin>(8),
                                                     .lockedHandsIndices = std::move(locked)});
}

TEST(SlapSharedState, UnlockedHandsUnlockOnlyTheListedNumbersThatAreLocked) {
  struct Case {
    std::optional<std::string> stored;
    std::vector<int32_t> still_locked;
  };
  // Every case starts with hands 3, 5 and 7 locked. In "x#5#99#" the x is no number, 99 is not
  // locked and the last entry is empty, so only 5 opens. An entry with a leading space is skipped
  // while "+7" counts, and 2147483648, one past the int32_t maximum, does not spoil the 7 after
  // it.
  const Case cases[] = {{std::nullopt, {3, 5, 7}},
                        {"", {3, 5, 7}},
                        {"3#5", {7}},
                        {"5", {3, 7}},
                        {"x#5#99#", {3, 7}},
                        {"3# 5#+7", {5}},
                        {"2147483648#7", {3, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(absent)"));
    eng::Harness h;
    if (c.stored) h.store().set_text(hub::keys::UnlockedHands, *c.stored);
    GlobalVariables& gv = start_shared_state(h, {3, 5, 7});
    EXPECT_EQ(gv.lockedHandsIndices, c.still_locked);
    // The stored text stays as it was, bad entries included. An absent key must now hold empty
    // text; one still missing would give "(none)" and fail.
    EXPECT_EQ(h.store().get_text(hub::keys::UnlockedHands, "(none)"), c.stored.value_or(""));
  }
}

TEST(SlapSharedState, TheMatchmakingTotalIsReadOrStoredAsZeroOnAFreshInstall) {
  for (std::optional<int32_t> stored : {std::optional<int32_t>{}, std::optional<int32_t>{40}}) {
    eng::Harness h;
    if (stored) h.store().set_int(hub::keys::MMP, *stored);
    start_shared_state(h, {});
    EXPECT_EQ(GlobalVariables::statics(h.world()).matchMakingPoints, stored.value_or(0));
    EXPECT_TRUE(h.store().has(hub::keys::MMP));
    // The default of -1 differs from both expected totals, 0 and 40, so a missing key cannot pass
    // for a stored zero.
    EXPECT_EQ(h.store().get_int(hub::keys::MMP, -1), stored.value_or(0));
  }
}

TEST(SlapSharedState, TheDuelsKeepAliveObjectsLiveOnceAcrossItsSceneLoads) {
  Match m(true);
  GlobalVariables* gv = GlobalVariables::globalVariables(m.w());
  // The unlock of hand 4 and the hand index 3 are set before the restarts and checked after them,
  // to show that the state was carried over and not rebuilt.
  gv->remove_locked_hand(4);
  GlobalVariables::statics(m.w()).player1HandIndex = 3;
  for (int k = 0; k < 2; ++k) {
    m.gm().RestartGame();
    m.run(1.7);
  }
  // The first load and two restarts make three. Without this stop the counts below could pass
  // though no reload had happened.
  ASSERT_EQ(m.h.scenes().history().size(), 3u);
  // Leaves out nodes already being destroyed, since a surplus object may still be among the roots
  // when it is counted.
  auto count = [&](const char* name) {
    return std::count_if(m.w().roots().begin(), m.w().roots().end(),
                         [&](auto& r) { return r->name() == name && !r->destroying(); });
  };
  EXPECT_EQ(count("GlobalVariables"), 1);
  EXPECT_EQ(count("SoundManager"), 1);
  // A feed object made beside the live one gives way too: one download cycle.
  CrossPromotion::ensure(m.w());
  CrossPromotion* feed = CrossPromotion::Instance(m.w());
  m.w().create("CrossPromotion").add<CrossPromotion>();
  m.run(0.1);
  EXPECT_EQ(count("CrossPromotion"), 1);
  EXPECT_EQ(CrossPromotion::Instance(m.w()), feed);
  EXPECT_EQ(GlobalVariables::globalVariables(m.w()), gv);
  EXPECT_FALSE(gv->locked(4));
  EXPECT_TRUE(GlobalVariables::aiMatch(m.w()));
  EXPECT_EQ(GlobalVariables::statics(m.w()).player1HandIndex, 3);
  EXPECT_TRUE(m.p2().node().get<PlayerAI>());
}

TEST(SlapSharedState, TheSoundSwitchDecidesWhetherASlapIsHeard) {
  struct Case {
    std::optional<int32_t> sound_on, music_on;
    bool played, audible;
  };
  // In the last case Play_Sound looks only at soundOn, so the slap is played, but MusicOn at 0
  // muted every source at start-up and its gain is 0. With SoundOn at 0 the call returns early and
  // no play event exists.
  const Case cases[] = {{std::nullopt, std::nullopt, true, true},
                        {1, 1, true, true},
                        {0, 1, false, false},
                        {1, 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sound_on.value_or(-1) << " " << c.music_on.value_or(-1));
    eng::Harness h;
    if (c.sound_on) h.store().set_int(hub::keys::SoundOn, *c.sound_on);
    if (c.music_on) h.store().set_int(hub::keys::MusicOn, *c.music_on);
    register_game(h.world());
    h.load("Level");
    h.frame();
    EXPECT_EQ(h.store().get_int(hub::keys::SoundOn, -1), c.sound_on.value_or(1));
    EXPECT_EQ(h.store().get_int(hub::keys::MusicOn, -1), c.music_on.value_or(1));
    auto& audio = h.world().get<eng::Audio>();
    // Drops whatever was recorded during the load, so that only the call below is judged.
    audio.clear_record();
    play_sound(h.world(), &SoundManager::slap);
    bool played = false, audible = false;
    for (const eng::AudioEvent& e : audio.record())
      if (e.kind == eng::AudioEvent::Kind::play && e.voice.clip == "slap") {
        played = true;
        audible = e.voice.gain > 0;
      }
    EXPECT_EQ(played, c.played);
    EXPECT_EQ(audible, c.audible);
  }
}

// The duel's video rewards, asked for in "Level" and answered there.
struct Rewarded {
  eng::Harness h;
  Rewarded() {
    h.world().log().set_debug(true);
    hub::register_game(h.world());
    register_game(h.world());
    h.load("Level");
    h.frame();
  }
  // Runs one whole request: CallVideo asks, the host answers "true", and a frame passes before the
  // caller checks. `reason` selects the reward.
  void watch(int reason) {
    hub::find_service_hand(h.world())->CallVideo(reason);
    h.host().answer_now("GetVideoCallback", "true");
    h.frame();
  }
};

TEST(SlapRewards, PowerUpVideosOnlyLeaveTheirLine) {
  const std::pair<int, const char*> cases[] = {
      {22, "无反应视频"}, {25, "调用手铐"}, {26, "调用-1-1-1"}, {27, "调用护盾护盾护盾"}};
  for (auto [reason, line] : cases) {
    // A fresh world for each case keeps one reason's log line from satisfying the next.
    Rewarded r;
    r.h.store().set_int(hub::keys::Coin, 100);
    r.watch(reason);
    EXPECT_TRUE(r.h.world().log().contains(line)) << reason;
    EXPECT_EQ(r.h.store().get_int(hub::keys::Coin), 100);
  }
}

TEST(SlapRewards, AHandVideoStoresTheUnlockFirstAndAnimatesWhatStillExists) {
  Rewarded r;
  eng::World& w = r.h.world();
  // Two carousels, each element with its lock animation.
  auto carousel = [&](const char* name) {
    // These names must match the path that state_of walks. Element 1 is the one to unlock; element
    // 0 shows that its neighbours are left alone.
    eng::Node& rect = w.create(name);
    eng::Node& holder = rect.add_child("ScrollObjectHolder");
    for (int i = 0; i < 3; ++i) {
      eng::Node& lock =
          holder.add_child("Hand").add_child("LockHolder").add_child("AnimationHolder");
      lock.add<eng::Animator>(eng::Animator::Def{
          .states = {{.name = "Idle", .loop = true}, {.name = "UnlockHand", .length = 0.5f}}});
    }
    return &holder;
  };
  eng::Node* left = carousel("ScrollRectPlayer1");
  carousel("ScrollRectPlayer2");
  auto state_of = [&](const char* rect, int i) {
    return w.find(std::string(rect) + "/ScrollObjectHolder")
        ->child(i)
        ->find("LockHolder/AnimationHolder")
        ->get<eng::Animator>()
        ->current_state();
  };
  GlobalVariables& gv = *GlobalVariables::globalVariables(w);
  ASSERT_TRUE(gv.locked(5));
  GlobalVariables::aiMatch(w) = false;
  // Written after "Level" has started, so it tests the stored list alone: 5 must be appended to
  // give "3#5", not replace the 3.
  r.h.store().set_text(hub::keys::UnlockedHands, "3");
  GlobalVariables::unlock(w).record(*left->child(1), 5, 1);
  r.watch(24);
  EXPECT_EQ(r.h.store().get_text(hub::keys::UnlockedHands), "3#5");
  EXPECT_FALSE(gv.locked(5));
  EXPECT_EQ(state_of("ScrollRectPlayer1", 1), "UnlockHand");
  // Only the left element was recorded, yet the one at the same index in the other carousel must
  // animate too.
  EXPECT_EQ(state_of("ScrollRectPlayer2", 1), "UnlockHand");
  EXPECT_EQ(state_of("ScrollRectPlayer2", 0), "Idle");

  // Again for the same hand, its element gone meanwhile: no second entry, no crash.
  left->child(1)->destroy();
  r.h.frame();
  r.watch(24);
  EXPECT_EQ(r.h.store().get_text(hub::keys::UnlockedHands), "3#5");
}

}  // namespace
}  // namespace slap::test
