// Moving about: the player by keys and by dragging on the ground, the bots'
// wandering and chasing, the camera and the player's marker.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/camera.h"
#include "engine/nav/navigation.h"
#include "engine/ui/graphics.h"
#include "games/knockout/round_fixture.h"

namespace knockout {
namespace {

using test::Round;

// The spawn places are fixed so that tests can state positions: the player takes the first, the
// origin, and bot 1 the second, (30, -30).
RoundSetup stage(int bots, int followers = 0, bool navmesh = false) {
  return RoundSetup{.bots = bots,
                    .followers = followers,
                    .spawns = {{0, 0}, {30, -30}, {30, 30}, {-30, 30}},
                    .navmesh = navmesh};
}

// In degrees: 0 looks along +z and 90 along +x.
float heading(eng::Node& n) {
  return heading_of(n.forward());
}

// The stick is pushed and the mesh is there, so the missing `start()` is all that holds the player
// and the bot back.
TEST(Steering, NobodyMovesBeforeTheTap) {
  Round r(stage(3, 0, true));
  r.h.set_joystick({1, 0});
  r.h.run_for(2);
  EXPECT_NEAR(glm::distance(r.player().position(), eng::Vec3(0, stage_top, 0)), 0, 0.05f);
  EXPECT_NEAR(r.bot(1)->position().x, 30, 0.05f);
}

TEST(Steering, KeysSteerThePlayerWhichFacesItsWayAndCruisesOnForward) {
  Round r(stage(1));
  r.start();
  r.h.set_joystick({1, 0});
  r.h.run_for(1);
  const eng::Vec3 p = r.player().position();
  EXPECT_NEAR(heading(r.player()), 90, 1) << "facing +x";
  // Joystick speed 7 and the forward cruise of 5, both along +x.
  EXPECT_NEAR(p.x, 12, 1.0f);
  EXPECT_NEAR(p.z, 0, 0.5f) << "it faced +z for the first step";
  // With the stick at rest only the cruise is left, so the next second adds 5 to x instead of 12.
  r.h.set_joystick({0, 0});
  r.h.run_for(1);
  EXPECT_NEAR(r.player().position().x - p.x, 5, 0.3f) << "the cruise goes on";
  EXPECT_NEAR(heading(r.player()), 90, 1);
}

TEST(Steering, ADragOnTheGroundTurnsTheHeadingByTheDragsDirection) {
  Round r(stage(1));
  r.start();
  r.h.frame();
  ASSERT_NEAR(heading(r.player()), 0, 1);
  // Press straight ahead of the player, then drag to the right of the screen.
  auto* cam = eng::Camera::main(r.w());
  // Heading 0 is +z, so 6 units along +z lie straight ahead; the press is made at the screen point
  // of that spot.
  const eng::Vec3 ahead = r.player().position() + eng::Vec3(0, 0, 6);
  const eng::Vec3 at = cam->world_to_screen(ahead);
  r.h.input().press_pointer({at.x, at.y}, 1);
  r.h.frame();
  EXPECT_NEAR(heading(r.player()), 0, 1) << "a new touch keeps the heading";
  // Only the pointer's x changes, so the drag points along +x, heading 90; the bounds below leave
  // 30 degrees on either side.
  r.h.input().move_pointer({at.x + 300, at.y}, 1);
  r.h.run_frames(3);
  const float turned = heading(r.player());
  EXPECT_GT(turned, 60) << "towards +x, as the drag went";
  EXPECT_LT(turned, 120);
  r.h.input().release_pointer(1);
  r.h.run_for(1);
  EXPECT_NEAR(heading(r.player()), turned, 1) << "the heading stays after the release";
}

TEST(Bots, WanderOnTheMeshAndChaseAFreeFollowerTheySee) {
  Round r(RoundSetup{.bots = 1,
                     .followers = 0,
                     .follower_places = {{34, -30}},
                     .spawns = {{-30, -30}, {10, -10}}});
  eng::Node& bot = *r.bot(1);
  auto& ai = *bot.get<FSAiBehaviour>();
  EXPECT_GE(ai.wanderRadius, 30);
  EXPECT_LE(ai.wanderRadius, 70);
  r.start();
  r.h.run_for(1.5);  // under way: a standing bot drops what it tracks
  EXPECT_FALSE(ai.tracking);
  // The follower stands at (34, -30), so this leaves 5 m along x. From its spawn at (10, -10) the
  // bot was about 31 m away.
  r.put(bot, 29, -30);
  r.h.run_frames(3);
  EXPECT_TRUE(ai.tracking) << "the follower 5 m away is in sight";
  EXPECT_NEAR(ai.trackedPoint.x, 34, 1e-3);
  // The wait also ends after 5 s without success; the check after it turns that into a failure.
  r.h.run_until([&] { return r.crowd(bot) == 1; }, 5);
  EXPECT_EQ(r.crowd(bot), 1);
  r.h.run_frames(2);
  EXPECT_FALSE(ai.tracking) << "its crowd grew: back to wandering";
  const eng::Vec3 was = bot.position();
  r.h.run_for(3);
  EXPECT_GT(glm::distance(bot.position(), was), 3) << "wandering on";
}

// A crowd of 40 is given at setup and the round is never started, so the camera has three seconds
// to settle on a player that stands still. The grown offsets are 18 * 1.15 = 20.7 up and -25 *
// 1.15 = -28.75 along z.
TEST(Camera, FollowsThePlayerAndRisesWhenItGrows) {
  Round r(RoundSetup{.bots = 1,
                     .followers = 0,
                     .crowds = {40, 0},
                     .spawns = {{0, 0}, {30, 30}},
                     .navmesh = false},
          test::one_step_frames());
  eng::Node& cam = *r.w().find("Main Camera");
  auto& follow = *cam.get<LCameraFollow>();
  r.h.run_for(3);
  EXPECT_NEAR(follow.Yoffset, 18 * 1.15f, 0.05f);
  EXPECT_NEAR(follow.Zoffset, -25 * 1.15f, 0.05f);
  EXPECT_NEAR(cam.position().y, follow.Yoffset, 0.2f);
  EXPECT_NEAR(cam.position().z, r.player().position().z + follow.Zoffset, 0.5f);
  // The notice came in and is gone again two seconds later.
  auto* notice = r.h.find("Canvas1/SizeUp")->get<eng::ImageView>();
  EXPECT_LT(notice->color().a, 0.05f);
}

TEST(Marker, StandsUnderThePlayerOnceItHasFoundIt) {
  Round r(stage(1));
  eng::Node& marker = *r.root("PlayerMarker");
  const float height = marker.position().y;
  r.start();
  // Moving along +z takes the player off the origin, where the marker also starts; otherwise a
  // marker that never follows would pass too.
  r.h.set_joystick({0, 1});
  r.h.run_for(0.5);
  EXPECT_NEAR(marker.position().z, 0, 1e-3) << "not yet";
  r.h.run_for(1);
  EXPECT_NEAR(marker.position().z, r.player().position().z, 1e-3);
  // The marker takes the player's place on the ground but keeps its own height, hence the exact
  // comparison.
  EXPECT_EQ(marker.position().y, height);
}

}  // namespace
}  // namespace knockout
