// Grabbing, carrying and throwing on small stages: two characters meet with
// a known roll, and what each of them shows and does is read back step by
// step; then the knock-offs and what they credit.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/nav/navigation.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/keys.h"
#include "games/throw/models.h"
#include "games/throw/stage_fixture.h"

namespace throw_arena {
namespace {

using eng::Vec3;
using test::Stage;

// Opponents that stand where they are put (no mesh), the player at the
// centre and the opponents well away until a test brings them together.
Stage quiet_stage(int opponents, Vec3 player_at = {0, 0.05f, 0}) {
  // Opponents stand in a row at z = 9, 6 units apart: x is -9, -3 and 3 for the first three.
  std::vector<Vec3> spawns;
  for (int i = 0; i < opponents; ++i) spawns.push_back({-9.0f + 6 * float(i), 0.05f, 9});
  return Stage(StageSetup{.layout = 1,
                          .opponents = opponents,
                          .spawns = spawns,
                          .player_spawn = player_at,
                          .navmesh = false},
               test::one_step_frames());
}

enum class Who { player, enemy1, enemy2 };
// These must match the node names on the stage, as the tests look the characters up by them.
const char* name_of(Who w) {
  return w == Who::player ? "Player" : w == Who::enemy1 ? "Enemy1" : "Enemy2";
}

// One contact and its outcome. Who walks and who carries are kept apart, because the walker may be
// the one lifted.
struct Meeting {
  const char* what;
  Who walker, standing;  // the walker is put against the one standing
  int roll;              // the player's roll for the contact
  Who carrier, carried;
};
void PrintTo(const Meeting& m, std::ostream* os) {
  *os << m.what;
}

class Meetings : public ::testing::TestWithParam<Meeting> {};

// Takes one grab through its whole course: contact, lift, carry, throw, flight and landing. Player
// and opponent go through the same states; they differ in what ends the carry.
TEST_P(Meetings, TheOneWhoGrabsLiftsTheOtherOverheadAndThrowsItInAnArc) {
  const Meeting& m = GetParam();
  Stage s = quiet_stage(2);
  s.h.run_for(0.2);
  eng::Node& walker = *s.anywhere(name_of(m.walker));
  eng::Node& standing = *s.anywhere(name_of(m.standing));
  // The player starts at the centre, where the standing one is about to be put, so it is moved
  // away from a meeting of two opponents.
  if (m.walker != Who::player && m.standing != Who::player)
    s.player_node()->set_position({-10, 0.05f, -10});
  standing.set_position({0, 0.05f, 0});
  // Set before the touch, since the contact uses it up in the next frame.
  s.next_roll(m.roll);
  s.touch(walker, standing);
  s.h.frame();

  eng::Node& carrier = *s.anywhere(name_of(m.carrier));
  eng::Node& carried = *s.anywhere(name_of(m.carried));
  auto& c = *carrier.get<Character>();
  auto& l = *carried.get<Character>();
  // Everything below reads the pair as joined, so the test stops here if there was no grab.
  ASSERT_TRUE(c.HaveSomethingInTheHand);
  EXPECT_EQ(c.CollectedSceneObject.get(), &carried);
  EXPECT_EQ(c.stat(), grabbing);
  EXPECT_EQ(carried.parent(), &carrier);
  EXPECT_EQ(carrier.parent(), nullptr) << "carrying and being carried exclude each other";
  EXPECT_FALSE(l.Walk);
  EXPECT_FALSE(l.HaveSomethingInTheHand);
  // A kinematic body with its collider off goes along with its carrier, without gravity or
  // contacts pulling it away.
  EXPECT_EQ(carried.get<eng::Body>()->type(), eng::Body::Type::kinematic);
  EXPECT_FALSE(carried.get<eng::Collider>()->enabled());
  // Only opponents have this part; a carried player skips it.
  if (auto* e = carried.get<EnemyBehaviour>()) {
    EXPECT_TRUE(e->isjump);
    EXPECT_TRUE(e->IsInHand);
    EXPECT_FALSE(e->agent->enabled());
    EXPECT_EQ(e->WhoShootedMe.get(), &carrier);
  }
  // A roll of 2 or more is a grab, a 1 is a failed one. Between two opponents the player's roll is
  // not looked at.
  if (carrier.tag() == "Player") {
    EXPECT_GE(s.player().vulnerbale, 2);
  } else if (walker.tag() == "Player" || standing.tag() == "Player") {
    EXPECT_EQ(s.player().vulnerbale, 1) << "the player's roll failed, so the opponent took it";
  }

  // The lift is still going on half a second after the grab and is over by 1.05 s.
  s.h.run_for(0.5);
  EXPECT_EQ(l.stat(), being_lifted);
  s.h.run_for(0.55);
  EXPECT_EQ(l.stat(), held_overhead);
  EXPECT_EQ(c.stat(), walking_with_load);
  const Vec3 over = carried.local_position();
  EXPECT_NEAR(over.x, Character::overhead.x, 1e-3f);
  EXPECT_NEAR(over.y, Character::overhead.y, 1e-3f);
  // The carried one is turned half round relative to its carrier, to within half a degree.
  EXPECT_NEAR(std::abs(carried.local_euler().y - 180), 0, 0.5f);

  // The throw: the player's on a release, an opponent's on its own clock.
  const double grabbed_at = s.w().time().real_time - 1.05;
  // Read before the throw, to compare the direction of flight with it afterwards.
  const Vec3 forward = carrier.forward();
  if (carrier.tag() == "Player") {
    s.h.run_for(2);
    ASSERT_EQ(carried.parent(), &carrier) << "the player holds until it lets go";
    s.h.key(eng::Key::space);
  } else {
    // Meanwhile the carried one cannot move, whatever the player does.
    s.h.set_joystick({1, 0});
    s.h.run_for(2);
    EXPECT_NEAR(glm::distance(carried.local_position(), Character::overhead), 0, 1e-3f);
    // About 3 s of the carry have passed here, so 7 more are ample for one that lasts 4 to 7 s
    // from the grab.
    ASSERT_TRUE(s.h.run_until([&] { return carried.parent() == nullptr; }, 7));
    s.h.set_joystick({0, 0});
    const double carried_for = s.w().time().real_time - grabbed_at;
    EXPECT_GE(carried_for, 4 - 0.05);
    EXPECT_LE(carried_for, 7 + 0.05);
  }
  EXPECT_EQ(carried.parent(), nullptr);
  EXPECT_EQ(c.stat(), throwing);
  EXPECT_EQ(carried.get<eng::Body>()->type(), eng::Body::Type::dynamic);
  const double thrown_at = s.w().time().real_time;
  s.h.frame();  // the push acts in the next step
  const Vec3 v = carried.get<eng::Body>()->velocity();
  // The velocity is checked in two parts: upwards on its own, and over the ground along the
  // carrier's facing.
  EXPECT_GT(v.y, 5) << "thrown up";
  EXPECT_GT(glm::dot(Vec3(v.x, 0, v.z), Vec3(forward.x, 0, forward.z)), 4) << "and forwards";
  // The collider stays off as the load leaves the carrier and is back on 0.2 s later, while it is
  // still in the air.
  EXPECT_FALSE(carried.get<eng::Collider>()->enabled());
  s.h.run_for(0.2);
  EXPECT_TRUE(carried.get<eng::Collider>()->enabled());
  // Letting go does not free the hands at once: the flag outlasts the parenting and clears about
  // 1.2 s after the throw. Code that reads it as "is carrying" must allow for that.
  EXPECT_TRUE(c.HaveSomethingInTheHand);
  EXPECT_GT(carried.position().y, 2) << "high in its arc";
  ASSERT_TRUE(s.h.run_until([&] { return !c.HaveSomethingInTheHand; }, 2));
  EXPECT_NEAR(s.w().time().real_time - thrown_at, 1.2, 0.05);

  // It comes down on the stage, free again.
  ASSERT_TRUE(s.h.run_until([&] { return l.Walk; }, 2));
  // Back at stage height and more than 4 units from the thrower, so it was thrown and not just
  // dropped.
  EXPECT_NEAR(carried.position().y, 0, 0.2f);
  EXPECT_GT(glm::distance(carried.position(), carrier.position()), 4) << "it flew";
  if (auto* e = carried.get<EnemyBehaviour>()) {
    EXPECT_FALSE(e->isjump);
    EXPECT_FALSE(e->IsInHand);
    EXPECT_TRUE(e->agent->enabled());
  }
  EXPECT_TRUE(carried.active());
  // Coming down on the stage is no knock-off.
  EXPECT_EQ(s.kills(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Meetings,
    ::testing::Values(
        Meeting{"the player walks into an opponent and rolls 3", Who::player, Who::enemy1, 3,
                Who::player, Who::enemy1},
        Meeting{"a roll of 2 grabs too", Who::player, Who::enemy1, 2, Who::player, Who::enemy1},
        Meeting{"a roll of 1 grabs nothing, and the opponent lifts the player", Who::player,
                Who::enemy1, 1, Who::enemy1, Who::player},
        Meeting{"an opponent walking into the player: the player hears the touch first",
                Who::enemy1, Who::player, 3, Who::player, Who::enemy1},
        Meeting{"two free opponents: the one made first carries the other", Who::enemy2,
                Who::enemy1, 1, Who::enemy1, Who::enemy2}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Shows first that a failed roll leaves a busy pair alone, then that the same roll against a free
// opponent gets the player lifted.
TEST(Grab, EveryContactRollsAgainSoAFailedRollMayGrabNextTime) {
  Stage s = quiet_stage(2, {-8, 0.05f, -8});
  s.h.run_for(0.2);
  // Enemy 1 busy carrying enemy 2: the player's failed roll leaves both alone.
  s.enemy_node(1).set_position({0, 0.05f, 0});
  // Enemy 1 ends up as the carrier though enemy 2 is the one moved, as in the table's last row.
  s.touch(s.enemy_node(2), s.enemy_node(1));
  s.h.frame();
  ASSERT_TRUE(s.enemy(1).HaveSomethingInTheHand);
  eng::Node& player = *s.player_node();
  // Against the carrier nothing is grabbed; against the free one it takes a roll.
  s.next_roll(1);
  s.touch(player, s.enemy_node(1));
  s.h.frame();
  EXPECT_FALSE(s.player().HaveSomethingInTheHand);
  EXPECT_TRUE(s.player().Walk);
  // Once enemy 2 is thrown and has landed, the player meets it twice.
  player.set_position({-8, 0.05f, -8});
  // Covers the longest carry, 7 s, and the flight after it.
  ASSERT_TRUE(s.h.run_until([&] { return s.enemy(2).Walk; }, 9));
  // Hands stay busy for about 1.2 s after a throw, so 1.3 s is enough to free them.
  s.h.run_for(1.3);  // enemy 1's hands free again, far from what follows
  // Far from the coming contact, so that enemy 1 cannot take part in it.
  s.enemy_node(1).set_position({10, 0.05f, -10});
  s.enemy_node(2).set_position({-5, 0.05f, 5});
  s.h.frame();
  s.next_roll(1);
  s.touch(player, s.enemy_node(2));
  s.h.frame();
  // The failed roll: the opponent, free, lifts the player instead.
  ASSERT_EQ(s.player().vulnerbale, 1);
  EXPECT_FALSE(s.player().HaveSomethingInTheHand);
  EXPECT_EQ(player.parent(), &s.enemy_node(2));
}

// Runs the same grab once for each way of letting go, then presses again during the 1.2 s the
// hands stay busy, and once more after it.
TEST(Throw, EveryWayOfLettingGoThrowsAndASecondReleaseInTheNextSecondThrowsAgain) {
  enum class Release { space_key, pad_a, touch_lifted };
  for (Release r : {Release::space_key, Release::pad_a, Release::touch_lifted}) {
    SCOPED_TRACE(int(r));
    Stage s = quiet_stage(1);
    s.h.run_for(0.2);
    s.enemy_node(1).set_position({0, 0.05f, 0});
    s.next_roll(3);
    s.touch(*s.player_node(), s.enemy_node(1));
    s.h.frame();
    ASSERT_TRUE(s.player().HaveSomethingInTheHand);
    s.h.run_for(1);
    eng::Node& load = s.enemy_node(1);
    switch (r) {
      case Release::space_key:
        s.h.key(eng::Key::space);
        break;
      case Release::pad_a:
        // Down in one frame and up in the next, so that both changes are seen.
        s.h.input().pad_down(eng::PadButton::a);
        s.h.frame();
        s.h.input().pad_up(eng::PadButton::a);
        s.h.frame();
        break;
      case Release::touch_lifted:
        // A drag on the stick, ending in the lift of the finger.
        ASSERT_TRUE(s.h.drag("Canvas/Joystick", {0, 40}, 0.1));
        break;
    }
    // Whichever input was used, the load must be off the player by now.
    ASSERT_EQ(load.parent(), nullptr);
    s.h.frame();
    const float first = load.get<eng::Body>()->velocity().y;
    s.h.run_for(0.3);
    // Read just before the second release: gravity has slowed the load by then, so a second push
    // stands out as a jump of more than 5.
    const float before = load.get<eng::Body>()->velocity().y;
    s.h.key(eng::Key::space);  // 0.3 s later: the same character again
    s.h.frame();
    EXPECT_GT(load.get<eng::Body>()->velocity().y, before + 5) << "pushed up once more";
    EXPECT_GT(first, 5);
    // Longer than the 1.2 s hold even when counted from the second push, so the hands are free for
    // the last press.
    s.h.run_for(1.3);
    EXPECT_FALSE(s.player().HaveSomethingInTheHand);
    const float now = load.get<eng::Body>()->velocity().y;
    s.h.key(eng::Key::space);  // hands free: nothing to throw
    s.h.frame();
    // An upper bound only, since the load may be falling or at rest; what must not appear is
    // another push.
    EXPECT_LE(load.get<eng::Body>()->velocity().y, now + 0.5f);
  }
}

// Does not use `quiet_stage`, which turns the mesh off: the opponent needs one to walk on after it
// lands.
TEST(Throw, AThrownOpponentThatLandsWandersAgain) {
  Stage s(StageSetup{.layout = 1,
                     .opponents = 1,
                     .spawns = {{6, 0.05f, 6}},
                     .player_spawn = Vec3(-4, 0.05f, -4)},
          test::one_step_frames());
  s.h.run_for(0.3);
  s.enemy_node(1).set_position({-2, 0.05f, -4});
  s.next_roll(3);
  s.touch(*s.player_node(), s.enemy_node(1));
  s.h.frame();
  ASSERT_TRUE(s.player().HaveSomethingInTheHand);
  s.h.run_for(1);
  s.h.key(eng::Key::space);
  EnemyBehaviour& e = s.enemy(1);
  // `Walk` coming back marks the landing; from there the agent has to be on the mesh again.
  ASSERT_TRUE(s.h.run_until([&] { return e.Walk; }, 3));
  EXPECT_TRUE(e.agent->on_mesh());
  const Vec3 landed = s.enemy_node(1).position();
  s.player_node()->set_position({-12, 0.05f, -12});  // out of its sight
  s.h.run_for(2);
  EXPECT_GT(glm::distance(s.enemy_node(1).position(), landed), 2) << "on its way again";
  // Any of the walking states from `walking_1` to `walking_3` will do, so the test does not depend
  // on which one is picked.
  EXPECT_GE(e.stat(), walking_1);
  EXPECT_LE(e.stat(), walking_3);
}

// ---- knock-offs --------------------------------------------------------------------------

// Near the east edge, facing out: whoever is carried there is thrown into the water.
constexpr Vec3 edge{11, 0.05f, 0};

// A notice that has faded to an alpha of 0.9 or less counts as not shown, even while its node is
// still there.
bool notice_shown(Stage& s) {
  eng::Node* n = s.h.find("Canvas/SizeUp");
  return n && n->get<eng::ImageView>()->color().a > 0.9f;
}

// Throws two of the three opponents into the water in turn, so one is still standing after the
// second. Growth multiplies with each knock-off, so the expected values are powers of n.
TEST(KnockOff, ThePlayersThrowIntoTheWaterGrowsItAndRaisesItsLevel) {
  Stage s = quiet_stage(3, edge);
  s.h.run_for(1.2);  // the opponents have their names
  const float y0 = WCameraFollow::statics(s.w()).newyoffset;
  const float z0 = WCameraFollow::statics(s.w()).newzoffset;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    // Back to the same place each round, so both throws go out over the same edge.
    s.player_node()->set_position(edge);
    s.face(*s.player_node(), 90);
    eng::Node& enemy = s.enemy_node(n);
    // Put 0.7 units in front of the player, near enough for the next frame to bring the contact
    // without a call to `touch`.
    enemy.set_position(edge + Vec3(0.7f, 0, 0));
    s.next_roll(3);
    s.h.frame();
    ASSERT_TRUE(s.player().HaveSomethingInTheHand);
    s.h.run_for(1);
    s.h.key(eng::Key::space);
    // `active_self` turns false once the opponent has gone down, which is how these tests tell a
    // knock-off from a landing.
    ASSERT_TRUE(s.h.run_until([&] { return !enemy.active_self(); }, 3)) << "fell into the water";
    EXPECT_EQ(s.kills(), n);
    EXPECT_EQ(s.store().get_int(hub::keys::OurLevel), n);
    EXPECT_EQ(s.enemy(n).WhoShootedMe.get(), s.player_node());
    s.h.run_for(0.3);
    EXPECT_TRUE(notice_shown(s));
    s.h.run_for(0.2);
    // 1.1 times the size for each knock-off: 1.1 after the first, 1.21 after the second. The
    // camera's target offsets grow by 1.05 each time, to 1.1025 of their start.
    EXPECT_NEAR(s.player_node()->local_scale().x, std::pow(1.1f, float(n)), 1e-3f);
    EXPECT_NEAR(WCameraFollow::statics(s.w()).newyoffset, y0 * std::pow(1.05f, float(n)), 1e-3f);
    EXPECT_NEAR(WCameraFollow::statics(s.w()).newzoffset, z0 * std::pow(1.05f, float(n)), 1e-3f);
    EXPECT_EQ(s.h.find("Canvas/NameTags/EnemyName" + std::to_string(n)), nullptr)
        << "its name tag went with it";
    // The notice is up 0.3 s after the fall and must be gone by 2.9 s, before the next round looks
    // for it.
    s.h.run_for(2.4);
    EXPECT_FALSE(notice_shown(s));
  }
  // The camera's offsets have grown towards the targets.
  EXPECT_NEAR(s.camera().Yoffset, y0 * 1.05f * 1.05f, 0.05f);
}

// Enemy 1 stands at the edge facing the water with enemy 2 in front of it, while the player is far
// off.
TEST(KnockOff, AnOpponentsThrowGrowsThatOpponentAndLeavesThePlayerAlone) {
  Stage s = quiet_stage(2, {-10, 0.05f, -10});
  s.h.run_for(1.2);
  eng::Node& thrower = s.enemy_node(1);
  thrower.set_position(edge);
  s.face(thrower, 90);
  s.enemy_node(2).set_position(edge + Vec3(0.7f, 0, 0));
  s.h.frame();
  ASSERT_TRUE(s.enemy(1).HaveSomethingInTheHand);
  // Allows for a carry of up to 7 s on the opponent's own clock, and the fall.
  ASSERT_TRUE(s.h.run_until([&] { return !s.enemy_node(2).active_self(); }, 9));
  s.h.run_for(0.5);
  // The kill count goes up although the player did nothing, so it counts all knock-offs here,
  // whoever threw.
  EXPECT_EQ(s.kills(), 1);
  EXPECT_NEAR(thrower.local_scale().x, 1.1f, 1e-3f);
  EXPECT_EQ(s.player_node()->local_scale().x, 1);
  // The level must not be stored at all; a check for 0 could not tell that from a stored 0.
  EXPECT_FALSE(s.store().has(hub::keys::OurLevel));
  EXPECT_FALSE(notice_shown(s));
}

// Put straight into the water, the opponent was not grabbed by anyone. The player gets the kill,
// the stored level and the growth of a throw of its own.
TEST(KnockOff, AnOpponentDownWithNoGrabberOnRecordCountsForThePlayer) {
  Stage s = quiet_stage(2);
  s.h.run_for(0.2);
  s.enemy_node(1).set_position({20, 0, 20});  // off the stage
  ASSERT_TRUE(s.h.run_until([&] { return !s.enemy_node(1).active_self(); }, 3));
  EXPECT_EQ(s.kills(), 1);
  EXPECT_EQ(s.store().get_int(hub::keys::OurLevel), 1);
  s.h.run_for(0.5);
  EXPECT_NEAR(s.player_node()->local_scale().x, 1.1f, 1e-3f);
}

// ---- what the player sees and hears ------------------------------------------------------

// How often `clip` has started since the record was cleared.
int played(Stage& s, std::string_view clip) {
  int n = 0;
  // Adds 1 for each start of the clip; other kinds of event for the same clip add nothing.
  for (const eng::AudioEvent& e : s.w().get<eng::Audio>().record())
    n += e.kind == eng::AudioEvent::Kind::play && e.voice.clip == clip;
  return n;
}

// The steps share one stage and build on each other: the throw needs the grab's load, and the fall
// needs the throw. Reordering them breaks the later ones.
TEST(Feedback, AGrabAThrowAFallAndAKnockOffEachSoundAndShowForAMoment) {
  Stage s = quiet_stage(3, edge);
  s.h.run_for(0.2);
  s.face(*s.player_node(), 90);
  // Drops whatever sounded while the stage started, so that the counts below begin at the grab.
  s.w().get<eng::Audio>().clear_record();
  // `act` starts a step and `done` is polled until it has happened; the sound and the effect are
  // looked for right then, while the effect is still there.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
    const char* clip;
    const char* shows;  // a node the effect makes
  };
  eng::Node& enemy = s.enemy_node(1);
  // The lambdas hold the stage and the enemy by reference, so both must outlive this table.
  const Step steps[] = {
      {"grab",
       [&] {
         enemy.set_position(edge + Vec3(0.7f, 0, 0));
         s.next_roll(3);
       },
       [&] { return s.player().HaveSomethingInTheHand; }, "hit", "GrabFlash"},
      {"throw", [&] { s.h.key(eng::Key::space); }, [&] { return enemy.parent() == nullptr; },
       "whoosh", "Puff"},
      {"fall into the water", [] {}, [&] { return !enemy.active_self(); }, "slap", "SplashRing"},
      {"the player's fall",
       [&] {
         s.h.run_for(3);  // the earlier effects are over
         // Already below the stage and off its edge, so the player goes under soon after.
         s.player_node()->set_position({20, -3.5f, 0});
       },
       [&] { return !s.player_node()->active_self(); }, "lose", "SplashColumn"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ASSERT_TRUE(s.h.run_until(step.done, 4));
    // The record is not cleared between steps, so this also fails if an earlier step played the
    // clip.
    EXPECT_EQ(played(s, step.clip), 1);
    EXPECT_NE(s.anywhere(step.shows), nullptr) << "seen";
    // This fall is a knock-off too, so the sound of the player's growth comes with the splash.
    if (std::string_view(step.what) == "fall into the water") {
      EXPECT_EQ(played(s, "coin"), 1) << "the player's growth";
    }
  }
  // Time for the last splash to end; an effect node still found after that has not been removed.
  s.h.run_for(1.5);
  for (const char* effect : {"GrabFlash", "Puff", "SplashRing", "SplashColumn", "ThrowTrail"})
    EXPECT_EQ(s.anywhere(effect), nullptr) << effect << " is gone once over";
}

}  // namespace
}  // namespace throw_arena
