/*
 * Feeds injected pointer, key and pad input to a joystick in a small UI world and checks its value
 * and where its pictures end up. Each case builds a new Stick, so no state passes between cases.
 * Expected numbers follow from the centre (340, 360) and radius 100, with screen y growing upward.
 */
#include <gtest/gtest.h>

#include "engine/ui/joystick.h"
#include "engine/ui/ui_test_fixture.h"

namespace eng {
namespace {

using test::UiWorld;

// A 600×600 touch area centred at (340, 360) holding the default 200-wide
// background (radius 100) at its centre.
struct Stick {
  // Members are initialised in declaration order: the world must exist before the area, and the
  // area before the joystick added to it. The constructor then runs one frame, so the layout is
  // there before input arrives.
  UiWorld u;
  Node& area = u.box("Stick", {-300, 0}, {600, 600});
  Joystick& j;
  explicit Stick(Joystick::Def d) : j(area.add<Joystick>(d)) { u.frame(); }
  Vec2 background_centre() const {
    return j.background()->get<RectLayout>()->screen_rect().centre();
  }
  Vec2 handle_centre() const { return j.handle()->get<RectLayout>()->screen_rect().centre(); }
};

// Compares each axis within 0.001 and puts the case name in the failure message.
void expect_near(Vec2 got, Vec2 want, const char* name, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << name << ": " << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << name << ": " << what;
}

TEST(Joystick, AnInjectedDragGivesValuesForEachKind) {
  struct Case {
    const char* name;
    Joystick::Def def;
    Vec2 press, to;
    Vec2 value;
    Vec2 background;  // its centre while held
  };
  // In the first case only the end point counts: (390, 410) - (340, 360) = (50, 50), over 100
  // gives 0.5 each way. The variable case ends 300 from its press point, so its background trails
  // the pointer by one radius, at x = 400. The tiny radius is 0.1 pixels, so a move of 3 is
  // limited to 1. In the last case 15 / 100 = 0.15 lies below the dead zone of 0.2.
  const Case cases[] = {
      {"fixed", {.kind = JoystickKind::fixed}, {360, 360}, {390, 410}, {0.5f, 0.5f}, {340, 360}},
      {"fixed past its range",
       {.kind = JoystickKind::fixed},
       {340, 360},
       {640, 360},
       {1, 0},
       {340, 360}},
      {"floating",
       {.kind = JoystickKind::floating},
       {200, 200},
       {200, 140},
       {0, -0.6f},
       {200, 200}},
      {"floating past its range",
       {.kind = JoystickKind::floating},
       {200, 200},
       {500, 200},
       {1, 0},
       {200, 200}},
      {"variable pulls the background along",
       {.kind = JoystickKind::variable},
       {200, 200},
       {500, 200},
       {1, 0},
       {400, 200}},
      {"floating with a tiny radius reads full at once",
       {.kind = JoystickKind::floating, .radius_scale = 0.001f},
       {200, 200},
       {200, 203},
       {0, 1},
       {200, 200}},
      {"inside the dead zone",
       {.kind = JoystickKind::fixed, .dead_zone = 0.2f},
       {340, 360},
       {355, 360},
       {0, 0},
       {340, 360}},
  };
  for (const Case& c : cases) {
    Stick s(c.def);
    s.u.drag(c.press, c.to, 3);
    s.u.frame();  // laid out where the stick put it
    expect_near(s.j.value(), c.value, c.name, "value");
    expect_near(s.background_centre(), c.background, c.name, "background");

    s.u.in.release_pointer();
    s.u.frames(2);
    expect_near(s.j.value(), Vec2(0), c.name, "value after release");
    // hide_when_idle keeps its default of true in these cases, so only the fixed kind stays shown
    // after release.
    bool shown = s.j.background()->active_self();
    EXPECT_EQ(shown, c.def.kind == JoystickKind::fixed) << c.name;
  }
}

TEST(Joystick, TheHandleShowsTheInputWithinItsRange) {
  Stick s({.kind = JoystickKind::fixed, .handle_range = 0.5f});
  s.u.drag({340, 360}, {340, 560}, 2);
  s.u.frame();
  // The drag goes 200 up, twice the radius, so the input is limited to 1 and the handle sits 100 *
  // 0.5 = 50 above y = 360.
  expect_near(s.handle_centre(), {340, 410}, "half range", "handle");
}

TEST(Joystick, AFloatingStickThatStaysShownRestsAtItsStartPlace) {
  Stick s({.kind = JoystickKind::floating, .hide_when_idle = false});
  s.u.drag({200, 200}, {230, 200}, 2);
  s.u.in.release_pointer();
  s.u.frames(2);
  EXPECT_TRUE(s.j.background()->active());
  // The press moved the background to (200, 200); release has to bring it back to where it was
  // laid out.
  expect_near(s.background_centre(), {340, 360}, "stays shown", "background");
  expect_near(s.handle_centre(), {340, 360}, "stays shown", "handle");
}

TEST(Joystick, KeysAndTheGamepadStickDriveItWhenNoPointerDoes) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    Vec2 pad;
    float dead_zone;
    Vec2 value;
  };
  // Two keys at right angles give a diagonal of length 1, so each part is the square root of one
  // half, about 0.707.
  const float d = std::sqrt(0.5f);
  const Case cases[] = {
      {"D", {Key::d}, {0, 0}, 0, {1, 0}},
      {"left arrow", {Key::left}, {0, 0}, 0, {-1, 0}},
      {"W and D", {Key::w, Key::d}, {0, 0}, 0, {d, d}},
      {"A and D cancel", {Key::a, Key::d}, {0, 0}, 0, {0, 0}},
      {"pad stick", {}, {0.5f, -0.25f}, 0, {0.5f, -0.25f}},
      {"pad stick inside the dead zone", {}, {0.1f, 0.1f}, 0.2f, {0, 0}},
      {"keys and stick together stay within 1", {Key::d}, {1, 0}, 0, {1, 0}},
  };
  for (const Case& c : cases) {
    Stick s({.kind = JoystickKind::fixed, .dead_zone = c.dead_zone});
    for (Key k : c.keys) s.u.in.key_down(k);
    s.u.in.set_axis(c.pad);
    s.u.frame();
    // The pad case inside the dead zone has length of about 0.141, under 0.2, although neither
    // axis is zero.
    expect_near(s.j.value(), c.value, c.name, "value");
  }

  // A finger on the stick wins over the keys.
  Stick s({.kind = JoystickKind::fixed});
  s.u.in.key_down(Key::d);
  s.u.drag({340, 360}, {340, 310}, 2);
  // The key alone would give (1, 0). The finger is 50 below the centre, hence -0.5, and nothing of
  // the key is mixed in.
  expect_near(s.j.value(), {0, -0.5f}, "finger and key", "value");
}

}  // namespace
}  // namespace eng
