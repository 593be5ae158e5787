// A stage's flow: a whole stage played to the podium, the player's fall to
// the continue panel, the count of the opponents, the places, the choice of
// character and the ways out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/host/host.h"
#include "engine/nav/navigation.h"
#include "engine/testing/digest.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/hub/name_tags.h"
#include "games/throw/models.h"
#include "games/throw/podium.h"
#include "games/throw/stage_fixture.h"

namespace throw_arena {
namespace {

using eng::Vec3;
using test::Stage;
using test::TestStage;
namespace keys = hub::keys;

// Takes the name from the tag component on the NameHandler child. Both look-ups are dereferenced
// unchecked, so the node must be an opponent built with that child.
std::string name_of(eng::Node& enemy) {
  return enemy.find("NameHandler")->get<hub::GetThisName>()->ThisName;
}

// Opponents standing still, apart, the player in the middle.
Stage still_stage(int opponents, int character = 1) {
  std::vector<Vec3> spawns;
  // Places them 4.5 apart along z = 9: the first four get x = -9, -4.5, 0 and 4.5.
  for (int i = 0; i < opponents; ++i) spawns.push_back({-9.0f + 4.5f * float(i), 0.05f, 9});
  // Leaving out the mesh keeps the opponents on these spots, so a test decides who falls and when.
  return Stage(StageSetup{.layout = 1, .opponents = opponents, .spawns = spawns, .navmesh = false},
               test::one_step_frames(), character);
}

// Drops opponent n into the water, as a throw from the edge would.
void drop(Stage& s, int n) {
  // x and z of 20 lie outside a square whose half edge is 14, and y starts below the platform, so
  // nothing catches the fall. The wait polls active_self because the node stays in the tree once
  // switched off. A failed ASSERT here leaves this helper, not the calling test.
  s.enemy_node(n).set_position({20, -3.5f, 20});
  ASSERT_TRUE(s.h.run_until([&] { return !s.enemy_node(n).active_self(); }, 3));
}

// ---- a whole stage ---------------------------------------------------------------------------

// The scripted thumb: run at the nearest free opponent; with one overhead,
// carry it to the nearest edge, stop facing out and let go.
struct Thumb {
  Stage& s;
  float half_size = 14;  // the square stage's half edge
  float throw_from = 7;  // let go this far from the middle
  bool stopping = false;

  // Decides afresh from the stage's state at each call and keeps no plan between calls. The stick
  // holds its last value until the next call, so each way out of this function sets it.
  void step() {
    PDPlayerMovement& p = s.player();
    eng::Node& me = p.node();
    if (!me.active() || !p.Walk) {
      s.h.set_joystick({0, 0});
      return;
    }
    const Vec3 at = me.position();
    // Carrying counts when the flag is set, the reference still points at a node and that node
    // hangs under the player. If one of these fails, the thumb goes looking for an opponent
    // instead.
    if (p.HaveSomethingInTheHand && p.CollectedSceneObject.get() &&
        p.CollectedSceneObject->parent() == &me) {
      // Out along the axis whose edge is nearest.
      const bool along_x = std::abs(at.x) >= std::abs(at.z);
      // A unit step towards the nearer edge. At (-5, 0, 3) x is the larger, so out is (-1, 0, 0)
      // and reach is 5; that is under 7, so the run goes on.
      const Vec3 out = along_x ? Vec3(at.x < 0 ? -1 : 1, 0, 0) : Vec3(0, 0, at.z < 0 ? -1 : 1);
      const float reach = along_x ? std::abs(at.x) : std::abs(at.z);
      if (reach < throw_from) {
        s.h.set_joystick({out.x, out.z});
        return;
      }
      // Turned out (a step that way turns it), then still, then let go.
      if (glm::dot(me.forward(), out) < 0.9f) {
        s.h.set_joystick({out.x, out.z});
        return;
      }
      s.h.set_joystick({0, 0});
      s.h.key(eng::Key::space);
      return;
    }
    eng::Node* best = nullptr;
    // The count stops at the first number without a node. This works because anywhere() also finds
    // opponents that are switched off or carried; a look-up of active nodes would stop at the
    // first one fallen.
    for (int n = 1;; ++n) {
      eng::Node* e = s.anywhere("Enemy" + std::to_string(n));
      if (!e) break;
      auto* b = e->get<EnemyBehaviour>();
      if (!e->active() || !b->free() || b->HaveSomethingInTheHand) continue;
      if (!best || glm::distance(e->position(), at) < glm::distance(best->position(), at)) best = e;
    }
    if (!best) {
      s.h.set_joystick({0, 0});
      return;
    }
    Vec3 d = best->position() - at;
    d.y = 0;
    // Never towards the water: an opponent at the edge is met from inside.
    const Vec3 next = at + glm::normalize(d) * 1.0f;
    if (std::abs(next.x) > half_size - 1.5f || std::abs(next.z) > half_size - 1.5f) d = -at;
    // Flattened a second time because -at brings the player's own height back into d.
    d.y = 0;
    const float len = glm::length(d);
    // The stick takes a direction of length 1. Closer than 0.01 it is centred, which avoids
    // dividing by almost nothing.
    s.h.set_joystick(len > 0.01f ? eng::Vec2(d.x, d.z) / len : eng::Vec2(0));
  }
};

TEST(Stage, AWholeStagePlaysToThePodiumWithTheLastTwoToFallSecondAndThird) {
  Stage s(StageSetup{.layout = 1, .opponents = 3}, eng::Harness::Options{.seed = 1}, 3);
  ASSERT_NE(s.player_node(), nullptr);
  EXPECT_EQ(s.store().get_text(keys::OurPlayerAvatar), "Chr_v003Avatar");
  // Who fell, in order, with the name their tag gave them and their avatar.
  struct Fall {
    std::string name, avatar;
  };
  std::vector<Fall> falls;
  // Four entries for three opponents, so that the opponent's number is the index; entry 0 is
  // unused.
  std::vector<bool> up(4, true);
  Thumb thumb{s};
  // The condition both watches the stage and plays it, one thumb step per poll. The podium test
  // has to come first: enemy_node dereferences what it finds, and the opponents are gone with the
  // stage.
  const bool ended = s.h.run_until(
      [&] {
        if (s.scenes().active() == Paudium) return true;
        for (int n = 1; n <= 3; ++n) {
          eng::Node& e = s.enemy_node(n);
          // Records the change from standing to fallen once per opponent. Name and avatar are
          // copied now because the nodes do not outlive the stage. Two falls within one poll are
          // listed by number.
          if (up[size_t(n)] && !e.active_self()) {
            up[size_t(n)] = false;
            falls.push_back({name_of(e), e.get<EnemyBehaviour>()->avatar()});
          }
        }
        // A fallen player ends the wait as well, so the checks after it tell that from a win and
        // from running out of time.
        if (!s.player_node()->active_self()) return true;
        thumb.step();

        return false;
      },
      240);
  ASSERT_TRUE(ended) << "the stage never ended";
  ASSERT_EQ(s.scenes().active(), Paudium) << "the player fell";
  ASSERT_EQ(falls.size(), 3u);
  // The last to fall takes second place and the one before it third; falls[0] gets no place.
  EXPECT_EQ(s.store().get_text(keys::secondplace), falls[2].name);
  EXPECT_EQ(s.store().get_text(keys::SecondPlaceAvatar), falls[2].avatar);
  EXPECT_EQ(s.store().get_text(keys::thirdplace), falls[1].name);
  EXPECT_EQ(s.store().get_text(keys::ThirdPlaceAvatar), falls[1].avatar);
  EXPECT_NE(falls[2].name, "aaaaaaaaaa") << "named by their tags";
  EXPECT_GE(s.store().get_int(keys::OurLevel), 1) << "the player threw some of them";

  // The podium: the three on their places, their names above.
  s.h.frame();
  // A missing node fails the ASSERT and leaves just this lambda, so the other places are still
  // checked.
  const auto on_place = [&](const char* place, Vec3 at, const std::string& avatar) {
    eng::Node* n = s.h.find(place);
    ASSERT_NE(n, nullptr) << place;
    EXPECT_LT(glm::distance(n->position(), at), 1e-3f) << place;
    EXPECT_EQ(n->find("Chr_v001")->get<Avatar>()->name, avatar) << place;
  };
  on_place("FirstPlace", {0.5f, -3.6f, -2.3f}, "Chr_v003Avatar");
  on_place("SecondPlace", PaudiamInstantiation::second_place, falls[2].avatar);
  on_place("ThirdPlace", PaudiamInstantiation::third_place, falls[1].avatar);
  EXPECT_EQ(s.h.text("Canvas/Names/NameOfNumberOneWinner"), "1. 外星狗");
  EXPECT_EQ(s.h.text("Canvas/Names/NameOfNumberTwoWinner"), "2. " + falls[2].name);
  EXPECT_EQ(s.h.text("Canvas/Names/NameOfNumberThreeWinner"), "3. " + falls[1].name);
  const auto& history = s.scenes().history();
  EXPECT_EQ(std::count(history.begin(), history.end(), Paudium), 1) << "loaded once";

  // The golden run: a change that makes the same seeded level play out
  // differently shows here. Pin the new value only for a change meant to.
  EXPECT_EQ(s.digest(), "b54566c26733f0c7");

  ASSERT_TRUE(s.h.tap("Canvas/ToMenu"));
  s.h.frame();
  EXPECT_EQ(s.scenes().active(), "WXGMainMenu");
}

// ---- the player's fall -----------------------------------------------------------------------

TEST(Fall, APlayerWhoFallsSeesTheContinuePanelAndOneInterstitial) {
  struct Case {
    const char* button;
    const char* leads_to;  // null: any stage
  };
  for (Case c : {Case{"Canvas/Continuebutton/Continue", "WXGMainMenu"},
                 Case{"Canvas/Continuebutton/Again", nullptr}}) {
    SCOPED_TRACE(c.button);
    Stage s = still_stage(2);
    s.h.run_for(1);
    EXPECT_EQ(s.h.find("Canvas/Continuebutton"), nullptr);
    EXPECT_EQ(s.player().stat(), standing);
    s.h.set_joystick({1, 0});  // off the east edge
    s.h.run_for(0.5);
    // Each of the walking states from walking_1 to walking_3 is accepted.
    EXPECT_GE(s.player().stat(), walking_1);
    EXPECT_LE(s.player().stat(), walking_3);
    ASSERT_TRUE(s.h.run_until([&] { return !s.player_node()->active_self(); }, 6));
    s.h.set_joystick({0, 0});
    s.h.frame();
    EXPECT_NE(s.h.find("Canvas/Continuebutton"), nullptr);
    EXPECT_EQ(s.h.text("Canvas/Continuebutton/WinnerText"), "[外星狗] 被淘汰了");
    EXPECT_TRUE(s.player().isShowAds);
    // Two more seconds give a repeated request time to show up; the count must still be 1.
    s.h.run_for(2);
    EXPECT_EQ(eng::host(s.w()).count("show_Inter_Ad"), 1);
    EXPECT_EQ(s.h.find("Canvas/NameTags/OurPlayerName"), nullptr);
    EXPECT_EQ(s.scenes().active(), TestStage) << "no podium for a fallen player";
    // A Ref goes empty when its node is destroyed, so it can be tested after the scene change,
    // where a plain pointer would dangle.
    eng::Ref<eng::Node> sound = s.h.find("AudioManager");
    ASSERT_TRUE(sound);
    ASSERT_TRUE(s.h.tap(c.button));
    s.h.frame();
    const std::string at = s.scenes().active();
    if (c.leads_to) {
      EXPECT_EQ(at, c.leads_to);
      EXPECT_FALSE(sound) << "the menu makes its own sound object";
      EXPECT_NE(s.h.find("AudioManager"), nullptr);
    } else {
      // Accepts exactly "s1" to "s6": "s4" passes, "s7" and "s10" do not.
      EXPECT_TRUE(at.size() == 2 && at[0] == 's' && at[1] >= '1' && at[1] <= '6') << at;
    }
  }
}

TEST(Fall, APlayerDownBeforeTheOpponentsAreCountedHasNotWon) {
  Stage s = still_stage(2);
  s.player_node()->set_position({20, -3.5f, 0});
  ASSERT_TRUE(s.h.run_until([&] { return !s.player_node()->active_self(); }, 1));
  s.h.frame();
  // Confirms that the fall came before the count. Until then kills and PlayersAmount are both 0,
  // so comparing the two numbers alone would look like a finished stage.
  EXPECT_FALSE(s.camera().StartLookingForGameEnd);
  EXPECT_EQ(s.h.text("Canvas/Continuebutton/WinnerText"), "[外星狗] 被淘汰了");
  // Looks again a second later, so that a win declared late would show in the text or the scene.
  s.h.run_for(1);
  EXPECT_EQ(s.h.text("Canvas/Continuebutton/WinnerText"), "[外星狗] 被淘汰了");
  EXPECT_EQ(s.scenes().active(), TestStage);
}

TEST(Fall, TheStagesBackButtonLeadsToTheMenuWithANewSoundObject) {
  Stage s = still_stage(1);
  eng::Ref<eng::Node> sound = s.h.find("AudioManager");
  ASSERT_TRUE(s.h.tap("Canvas/Back"));
  s.h.frame();
  EXPECT_EQ(s.scenes().active(), "WXGMainMenu");
  EXPECT_FALSE(sound);
  int sounds = 0;
  // Adds 1 for each root of that name, leaving out those already being destroyed.
  for (auto& r : s.w().roots()) sounds += r->name() == "AudioManager" && !r->destroying();
  EXPECT_EQ(sounds, 1);
}

// ---- counting and places -------------------------------------------------------------------

TEST(Count, TheOpponentsAreCountedAfterAMomentWithThoseAlreadyDown) {
  Stage s = still_stage(3);
  EXPECT_EQ(s.w().time().target_frame_rate, 60);
  EXPECT_EQ(s.camera().PlayersAmount, 0);
  EXPECT_FALSE(s.camera().StartLookingForGameEnd);
  EXPECT_EQ(s.h.text("Canvas/KillPanel/KillTexting"), "淘汰 : 0");
  drop(s, 1);  // down before the count
  // The drop itself takes game time, so this makes sure the opponent really went down before the
  // count was due.
  EXPECT_LT(s.w().time().real_time, WCameraFollow::count_delay);
  s.h.run_for(WCameraFollow::count_delay);
  EXPECT_TRUE(s.camera().StartLookingForGameEnd);
  // Leaving out the fallen one would give 2, and the stage would end at the second kill. With 3 it
  // goes on at 2 kills and ends at the third.
  EXPECT_EQ(s.camera().PlayersAmount, 3) << "two standing and one already down";
  EXPECT_EQ(s.h.text("Canvas/KillPanel/KillTexting"), "淘汰 : 1");
  drop(s, 2);
  EXPECT_EQ(s.scenes().active(), TestStage);
  drop(s, 3);
  s.h.frame();
  EXPECT_EQ(s.scenes().active(), Paudium) << "every counted opponent is down";
}

TEST(Places, TheLastTwoToFallAreStoredAndASingleOpponentIsSecond) {
  struct Case {
    int opponents;
    std::vector<int> order;  // who falls, in turn
    int second, third;       // 0: the earlier game's value stays
  };
  // In the first case 2, 3 and 1 fall in that order: 1 is last and so second, 3 is third, and 2
  // goes unplaced.
  const Case cases[] = {
      {3, {2, 3, 1}, 1, 3},
      {4, {4, 1, 2, 3}, 3, 2},
      {1, {1}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opponents);
    Stage s = still_stage(c.opponents);
    // Filling all four keys beforehand shows which ones the stage writes. With a single opponent
    // the third place must keep this text.
    for (const char* key : {"secondplace", "thirdplace", "SecondPlaceAvatar", "ThirdPlaceAvatar"})
      s.store().set_text(key, "earlier");
    s.h.run_for(1.2);  // counted, and named by their tags
    // Sized one larger so opponent numbers index directly. The values are read before the falls,
    // as the podium replaces the stage.
    std::vector<std::string> names(size_t(c.opponents) + 1), avatars(size_t(c.opponents) + 1);
    for (int n = 1; n <= c.opponents; ++n) {
      names[size_t(n)] = name_of(s.enemy_node(n));
      avatars[size_t(n)] = s.enemy(n).avatar();
      EXPECT_EQ(names[size_t(n)], s.h.text("Canvas/NameTags/EnemyName" + std::to_string(n)));
    }
    // Each drop waits until its opponent is switched off, so the falls happen in exactly this
    // order.
    for (int n : c.order) drop(s, n);
    s.h.frame();
    EXPECT_EQ(s.scenes().active(), Paudium);
    EXPECT_EQ(s.store().get_text(keys::secondplace), names[size_t(c.second)]);
    EXPECT_EQ(s.store().get_text(keys::SecondPlaceAvatar), avatars[size_t(c.second)]);
    EXPECT_EQ(s.store().get_text(keys::thirdplace), c.third ? names[size_t(c.third)] : "earlier");
    EXPECT_EQ(s.store().get_text(keys::ThirdPlaceAvatar),
              c.third ? avatars[size_t(c.third)] : "earlier");
  }
}

// ---- the character --------------------------------------------------------------------------

TEST(Character, TheChosenCharacterIsPlacedAndAnyOtherChoicePlacesNone) {
  // The six valid characters, then values just below, just above and well below the range.
  for (int chosen : {1, 2, 3, 4, 5, 6, 0, 7, -2}) {
    SCOPED_TRACE(chosen);
    Stage s = still_stage(2, chosen);
    s.h.run_for(1);
    const bool placed = chosen >= 1 && chosen <= 6;
    // Has to be an ASSERT: player() dereferences the node, which is null when none was placed.
    ASSERT_EQ(s.player_node() != nullptr, placed);
    EXPECT_EQ(s.store().get_text(keys::OurPlayerAvatar), placed ? avatar_name(chosen) : "");
    if (placed) {
      EXPECT_EQ(s.player().avatar(), avatar_name(chosen));
      EXPECT_EQ(s.camera().FollowedObject.get(), s.player_node());
      continue;
    }
    // Without a player the stage goes on and is never won.
    drop(s, 1);
    drop(s, 2);
    s.h.run_for(1);
    EXPECT_EQ(s.scenes().active(), TestStage);
    EXPECT_EQ(s.h.text("Canvas/KillPanel/KillTexting"), "淘汰 : 2");
  }
}

// ---- the opponents on their own ---------------------------------------------------------------

TEST(Opponents, TheyWanderAndChaseWhoeverComesIntoSightForAWhile) {
  // The two start 18 apart on both x and z, about 25 units, so the opponent is unaware at first.
  Stage s(StageSetup{.layout = 1,
                     .opponents = 1,
                     .spawns = {{-8, 0.05f, 8}},
                     .player_spawn = Vec3(10, 0.05f, -10)},
          test::one_step_frames());
  EnemyBehaviour& e = s.enemy(1);
  eng::Node& enemy = s.enemy_node(1);
  const Vec3 start = enemy.position();
  s.h.run_for(3);
  EXPECT_FALSE(e.isAware);
  EXPECT_GT(glm::distance(enemy.position(), start), 3) << "it wanders";
  EXPECT_GE(e.wanderRadius, 30);
  EXPECT_LE(e.wanderRadius, 70);

  // The player steps into its sight: it gives chase, then gives up.
  eng::Node& player = *s.player_node();
  const Vec3 at = enemy.position();
  player.set_position({at.x + 4, 0.05f, at.z});
  s.h.frame();
  EXPECT_TRUE(e.isAware);
  EXPECT_EQ(e.followThisSceneObject.get(), &player);
  const double noticed = s.w().time().real_time;
  s.h.run_for(0.5);
  // The player stands still, so the distance, 4 at the start, shrinks by the opponent's own
  // movement.
  EXPECT_LT(glm::distance(enemy.position(), player.position()),
            glm::distance(at, player.position()))
      << "closing in";
  player.set_position({-12, 0.05f, -12});  // away, so it is not noticed again
  // The limit of 9 seconds exceeds the longest chase of 8, so a chase that is too long fails on
  // the bounds below. Their 0.05 allows for whole frames.
  ASSERT_TRUE(s.h.run_until([&] { return !e.isAware; }, 9));
  const double chased = s.w().time().real_time - noticed;
  EXPECT_GE(chased, 4 - 0.05);
  EXPECT_LE(chased, 8 + 0.05);
}

}  // namespace
}  // namespace throw_arena

namespace throw_arena {
namespace {

TEST(Stages, EachOfTheSixPutsEveryoneOnItsPlatformWithAMeshToWalk) {
  for (int layout = 1; layout <= stage_count; ++layout) {
    SCOPED_TRACE(layout);
    // With opponents left at -1 and no spawns given, each layout uses its own places, which must
    // come to nine.
    Stage s(StageSetup{.layout = layout}, test::one_step_frames());
    s.h.run_for(1);
    EXPECT_TRUE(eng::Navigation::of(s.w()).has_mesh());
    EXPECT_EQ(s.camera().PlayersAmount, 9);
    EXPECT_NEAR(s.player_node()->position().y, 0, 0.1f) << "standing on the stage";
    for (int n = 1; n <= 9; ++n) {
      EnemyBehaviour& e = s.enemy(n);
      // A second is enough for one opponent to pick up another. A carried one is off the ground,
      // so neither the mesh nor the height check applies to it.
      if (!e.free()) continue;  // carried already
      EXPECT_TRUE(e.agent->on_mesh()) << n;
      EXPECT_NEAR(s.enemy_node(n).position().y, 0, 0.2f) << n;
    }
  }
}

}  // namespace
}  // namespace throw_arena
