// The match's widgets: the joystick and how the head answers it, the
// camera, the first game's hints, the head's facing and the name tags.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/core/camera.h"
#include "engine/physics3d/physics3d.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/tail/match_fixture.h"
#include "games/tail/widgets.h"

namespace tail {
namespace {

using eng::Vec2;
using eng::Vec3;
using test::Match;

// One drag of the stick: how far the finger goes from where it pressed, and whether the head
// should end up more than 1 unit from its start.
struct Drag {
  const char* what;
  Vec2 delta;  // pixels
  bool moves;
};
void PrintTo(const Drag& c, std::ostream* os) {
  *os << c.what;
}

class Dragging : public ::testing::TestWithParam<Drag> {};

// Follows one touch from press through drag to release, comparing the stick with the resting
// values read before the press.
TEST_P(Dragging, TheStickFloatsToTheTouchAndRestsVisibleAtItsPlaceWhenReleased) {
  const Drag& c = GetParam();
  Match m(false, test::quiet());
  eng::Node& head = m.head(m.player());
  auto& stick = *m.h.find("Canvas/Joystick")->get<GWBFloatingJoystick>();
  eng::Node& background = *stick.background();
  // `joystickCenter` is taken from the laid-out geometry, so the resting centre can be read only
  // after a frame.
  m.h.frame();  // laid out once
  const Vec2 rest = stick.Startbgposition;
  const Vec2 resting_centre = stick.joystickCenter;
  EXPECT_EQ(resting_centre, background.get<eng::RectLayout>()->geometry().screen_centre());
  const Vec3 start = head.position();
  // The press is 30 pixels to the right of the centre and 20 off it vertically, so a stick that
  // jumps to the touch can be told from one that stayed at rest.
  const Vec2 press = *m.h.screen_point("Canvas/Joystick") + Vec2(30, -20);
  m.h.input().press_pointer(press);
  m.h.frame();
  EXPECT_EQ(stick.joystickCenter, press) << "the stick jumps to the touch";
  // The press alone brings the moving speed, before any drag.
  EXPECT_FLOAT_EQ(m.controller().speed, m.controller().MoveFollowSpeed);
  // The drag comes in tenths, one a frame: for {60, 50} the fifth step is at (30, 25) from the
  // press and the tenth at the full offset.
  for (int i = 1; i <= 10; ++i) {
    m.h.input().move_pointer(press + c.delta * (float(i) / 10));
    m.h.frame();
  }
  m.h.run_for(0.5);
  // Compares two bools, so the straight drags pass only if the head stays within 1 unit.
  EXPECT_EQ(glm::distance(head.position(), start) > 1, c.moves);
  m.h.input().release_pointer();
  m.h.frame();
  m.h.frame();
  EXPECT_EQ(stick.value(), Vec2(0));
  EXPECT_TRUE(background.active());
  EXPECT_EQ(Vec2(background.local_position()), rest);
  EXPECT_EQ(stick.joystickCenter, resting_centre);
  EXPECT_FLOAT_EQ(m.controller().speed, m.controller().IdleFollowSpeed)
      << "on the step the release is seen";
  // Taken after the release has been seen, so any later drift beyond 0.01 is a head that did not
  // stop.
  const Vec3 stopped = head.position();
  m.h.run_for(0.3);
  EXPECT_LT(glm::distance(head.position(), stopped), 0.01f) << "the head stops";
}

INSTANTIATE_TEST_SUITE_P(Table, Dragging,
                         ::testing::Values(Drag{"up and to the right", {60, 50}, true},
                                           Drag{"down and to the left", {-70, -30}, true},
                                           // A stick exactly 0 on either axis holds the head still.
                                           Drag{"straight to the right", {80, 0}, false},
                                           Drag{"straight up", {0, 80}, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The stick (0.6, 0.8) has length 1, as 0.36 + 0.64 = 1. At 8 units a second, 50 one-step frames
// should carry the head 4.8 along x and 6.4 along z, with no change in height.
TEST(Steering, FullDeflectionMovesTheHeadAtItsSpeedAlongTheArenasDepthForUp) {
  Match m(false, test::quiet(), test::one_step_frames());
  eng::Node& head = m.head(m.player());
  m.h.set_joystick({0.6f, 0.8f});
  // The first frames take up the new stick value, so the measured second holds steady motion only.
  m.h.run_frames(3);
  const Vec3 before = head.position();
  m.h.run_frames(50);  // one second
  const Vec3 moved = head.position() - before;
  EXPECT_NEAR(moved.x, 0.6f * 8, 0.2f);
  EXPECT_NEAR(moved.z, 0.8f * 8, 0.2f);
  EXPECT_NEAR(moved.y, 0, 1e-4f);
}

// Keys and pads read exactly 0 on the axis not pressed: one arrow steers.
TEST(Steering, OneArrowKeyMovesTheHeadAlongItsAxisAndLettingGoStopsIt) {
  // Unlike a straight drag of the floating stick, which holds the head still, a single axis set
  // here must steer: 8 units along x in a second and none along z.
  Match m(false, test::quiet(), test::one_step_frames());
  eng::Node& head = m.head(m.player());
  m.h.set_joystick({1, 0});
  m.h.run_frames(3);
  const Vec3 before = head.position();
  m.h.run_frames(50);  // one second
  const Vec3 moved = head.position() - before;
  EXPECT_NEAR(moved.x, 8, 0.2f);
  EXPECT_NEAR(moved.z, 0, 1e-3f);
  m.h.set_joystick({0, 0});
  // Two frames let the release take effect before the stopping place is read.
  m.h.run_frames(2);
  const Vec3 stopped = head.position();
  m.h.run_frames(20);
  EXPECT_LT(glm::distance(head.position(), stopped), 0.01f);
}

// The pieces start 3 and 6 units to the right of the head, which then goes left, so the chain has
// to be drawn out behind it.
TEST(Steering, TheChainTrailsTheHeadAtTheHeadsHeight) {
  Match m(false, test::quiet(), test::one_step_frames());
  eng::Node& player = m.player();
  const Vec3 at = m.head(player).position();
  eng::Node& a = m.give(player, at.x + 3, at.z);
  eng::Node& b = m.give(player, at.x + 6, at.z);
  m.h.set_joystick({-0.7f, 0.7f});
  m.h.run_for(3);
  const Vec3 h = m.head(player).position();
  EXPECT_NEAR(a.position().y, h.y, 1e-3f);
  EXPECT_NEAR(b.position().y, h.y, 1e-3f);
  // Steady trailing: each piece behind the one in front, a little apart.
  const float ab = glm::distance(a.position(), b.position());
  const float ha = glm::distance(h, a.position());
  // The lower bounds catch pieces piled on one another, the upper ones a piece left behind.
  EXPECT_GT(ha, 0.5f);
  EXPECT_LT(ha, 4.0f);
  EXPECT_GT(ab, 0.5f);
  EXPECT_LT(ab, 4.0f);
  // The gaps alone would also allow b beside or ahead of a, so b must be farther from the head
  // than a is.
  EXPECT_GT(glm::distance(b.position(), h), ha) << "b trails a";
}

// The camera blends towards the head and so lags a moving one: its height must match closely, but
// over the ground it may be up to 2.5 units away.
TEST(Camera, FollowsTheHeadFromAboveWhileTheMatchRuns) {
  Match m(false, test::quiet());
  eng::Node& cam = *m.h.find("Main Camera");
  m.h.set_joystick({0.7f, 0.7f});
  m.h.run_for(2);
  const Vec3 head = m.head(m.player()).position();
  EXPECT_NEAR(cam.position().y, 40, 1e-3f);
  EXPECT_LT(glm::distance(Vec2(cam.position().x, cam.position().z), Vec2(head.x, head.z)), 2.5f);
  EXPECT_EQ(m.w().time().target_frame_rate, 60);
}

// Walks through the hints in order: hand and tap text, then the tap, then the first picture, then
// a tail collected and the second picture.
TEST(FirstGame, TheHandWaitsForATapThenTheHintsLeadToTheFirstBank) {
  Match m(false, test::quiet(), {}, false);
  EXPECT_EQ(m.h.find("Canvas/Joystick"), nullptr);
  EXPECT_NE(m.h.find("Canvas/HandHint/Hand"), nullptr);
  EXPECT_NE(m.h.find("Canvas/TapText"), nullptr);
  m.h.set_joystick({0.7f, 0.7f});
  // Half a second for the start to settle, then another in which the position must stay exactly
  // equal although the stick is held.
  m.h.run_for(0.5);
  const Vec3 start = m.head(m.player()).position();
  m.h.run_for(0.5);
  EXPECT_EQ(m.head(m.player()).position(), start) << "no steering before the tap";
  m.h.key(eng::Key::space);  // a tap, from the keyboard
  EXPECT_NE(m.h.find("Canvas/Joystick"), nullptr);
  EXPECT_EQ(m.h.find("Canvas/TapText"), nullptr);
  EXPECT_NE(m.h.find("Canvas/Image1"), nullptr);
  // Searched from the canvas itself, to show that the hand's parent was removed along with the
  // hand.
  EXPECT_EQ(m.root("Canvas")->find("HandHint"), nullptr);
  m.h.set_joystick({0, 0});
  // The first free tail: the next hint.
  const Vec3 at = m.head(m.player()).position();
  // Placed right on the head, so it is collected at once, without steering.
  m.free_tail(at.x, at.z);
  m.h.run_for(0.1);
  EXPECT_EQ(m.h.find("Canvas/Image1"), nullptr);
  EXPECT_NE(m.h.find("Canvas/Image2"), nullptr);
  // Collecting a tail does not end the first game; the stored value is still 0.
  EXPECT_EQ(m.store().get_int(hub::keys::GWBFirstGame), 0);
}

TEST(FirstGame, AfterTheFirstBankAndInTeamMatchesThereAreNoHints) {
  for (bool team : {false, true}) {
    Match m(team, test::quiet(4));
    EXPECT_NE(m.h.find("Canvas/Joystick"), nullptr);
    for (const char* hint :
         {"Canvas/HandHint/Hand", "Canvas/TapText", "Canvas/Image1", "Canvas/Image2"})
      EXPECT_EQ(m.h.find(hint), nullptr) << hint;
  }
  // A team match with the first game still to come, the one pairing the loop above leaves out.
  Match fresh(true, test::quiet(4), {}, false);
  EXPECT_NE(fresh.h.find("Canvas/Joystick"), nullptr) << "the team match has no first-game hand";
}

// Mirroring shows as the sign of the picture's x scale. `doneRight` is true while the head goes
// left and false while it goes right.
TEST(Facing, TheHeadPictureMirrorsWhileTheHeadGoesLeft) {
  Match m(false, test::quiet());
  eng::Node& picture = *m.head(m.player()).child(0);
  m.h.set_joystick({-0.7f, 0.7f});
  m.h.run_for(0.3);
  EXPECT_LT(picture.local_scale().x, 0);
  EXPECT_TRUE(m.collecting().doneRight);
  m.h.set_joystick({0.7f, -0.7f});
  m.h.run_for(0.3);
  EXPECT_GT(picture.local_scale().x, 0);
  EXPECT_FALSE(m.collecting().doneRight);
}

TEST(NameTags, FollowTheHeadsOnScreenWithThePlayersStoredNameAndTheBotsDrawnOnes) {
  Match m(false, test::quiet());
  m.store().set_text(hub::keys::GWBName, "阿尾");
  // The name is stored first and the scene loaded again, so the tags are built from the stored
  // name.
  m.h.load(SampleScene);
  m.h.run_frames(3);
  EXPECT_EQ(m.h.text("Canvas/NameTags/OurPlayerName"), "阿尾");
  EXPECT_EQ(display_name(&m.player()), "阿尾");
  const std::string bot = m.h.text("Canvas/NameTags/BotName1");
  EXPECT_FALSE(bot.empty());
  EXPECT_EQ(display_name(&m.snake("Bot1")), bot);
  // The player's tag sits just above its head on screen.
  auto* cam = eng::Camera::main(m.w());
  const Vec3 head = cam->world_to_screen(m.head(m.player()).position());
  const Vec2 tag =
      m.h.find("Canvas/NameTags/OurPlayerName")->get<eng::RectLayout>()->geometry().screen_centre();
  // The tag is centred over the head to within a pixel and 20 to 90 pixels above it; screen y
  // grows upwards here.
  EXPECT_NEAR(tag.x, head.x, 1);
  EXPECT_GT(tag.y, head.y + 20);
  EXPECT_LT(tag.y, head.y + 90);
}

}  // namespace
}  // namespace tail

namespace tail {
namespace {

// Every control of a scene (buttons, arrows, the joystick) stays on screen
// and clear of every other, at the common shapes of a screen.
void expect_controls_laid_out(eng::Harness& h, const char* what) {
  const eng::Screen screen = h.world().screen();
  std::vector<std::pair<std::string, eng::Rect>> controls;
  // An inactive node ends the walk for its whole subtree, so hidden panels do not count as
  // overlapping. A control without a layout is passed over.
  std::function<void(eng::Node&)> walk = [&](eng::Node& n) {
    if (!n.active()) return;
    if (n.get<eng::Button>() || n.get<eng::Joystick>() || n.get<ArrowButton>())
      if (auto* layout = n.get<eng::RectLayout>())
        controls.emplace_back(n.path(), layout->screen_rect());
    for (size_t i = 0; i < n.child_count(); ++i) walk(*n.child(i));
  };
  for (const auto& root : h.world().roots())
    if (root->get<eng::Canvas>()) walk(*root);
  // With no controls the loops below would pass without checking anything. The assert leaves only
  // this helper, not the test that called it.
  ASSERT_FALSE(controls.empty()) << what;
  for (size_t i = 0; i < controls.size(); ++i) {
    const auto& [path, r] = controls[i];
    // Half a pixel of slack on each side allows for rounding in the layout.
    EXPECT_GE(r.x, -0.5f) << what << " " << path;
    EXPECT_GE(r.y, -0.5f) << what << " " << path;
    EXPECT_LE(r.x + r.w, float(screen.width) + 0.5f) << what << " " << path;
    EXPECT_LE(r.y + r.h, float(screen.height) + 0.5f) << what << " " << path;
    // Starting past i compares each pair once and no control with itself.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const auto& [other, o] = controls[j];
      // Two rectangles are apart if one ends before the other begins on either axis. Sharing an
      // edge is allowed: x 0 to 100 beside x 100 to 200 passes.
      const bool apart =
          r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
      EXPECT_TRUE(apart) << what << ": " << path << " overlaps " << other;
    }
  }
}

TEST(Layout, NoControlLeavesTheScreenOrCoversAnotherAtAnyShapeOfScreen) {
  const eng::Screen shapes[] = {{1280, 720}, {1024, 768}, {1440, 900}, {1680, 720}, {720, 1280}};
  for (const eng::Screen& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    {
      arena::test::ArenaFixture menu(register_game);
      menu.store().set_int(hub::keys::videoAppear, 1);
      menu.store().set_int(hub::keys::CurrentCharGWB, 3);
      // The menu gets its screen size before it opens; the matches below are already loaded and
      // need a frame to be laid out anew.
      menu.w().screen() = s;
      menu.open("MainMenu");
      menu.h.frame();
      expect_controls_laid_out(menu.h, "menu");
    }
    for (bool team : {false, true}) {
      Match m(team, test::quiet(4));
      m.store().set_int(hub::keys::videoAppear, 1);
      m.w().screen() = s;
      m.h.frame();
      expect_controls_laid_out(m.h, team ? "team match" : "solo match");
      // Brings the match's end near; the 2.8 s run then gives the end's controls time to come up
      // before they are checked.
      m.statics().timer = 1;
      m.h.run_for(2.8);
      expect_controls_laid_out(m.h, team ? "team match's end" : "solo match's end");
    }
  }
}

}  // namespace
}  // namespace tail
