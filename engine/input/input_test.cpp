/*
 * Checks how input events turn into per-frame answers for keys, gamepads, pointers, the move axis
 * and text. The tests share one order: feed events, step the world once, then query, because a
 * press or release is expected to show in the frame after its event and be gone in the next.
 * Events go in either through direct calls such as key_down or as SDL events through feed.
 * Table-driven tests build a new world for each case, so no held state leaks between rows.
 */
#include "engine/input/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/world.h"

namespace eng {
namespace {

// Member order matters: `in` is initialised from `w`, so `w` must be declared first. The 1280 by
// 720 screen is what the pointer tests' expected pixels are worked out from.
struct InputWorld {
  World w;
  Input& in = w.install(std::make_unique<Input>(w));
  InputWorld() { w.screen() = {1280, 720}; }
  void frame() { w.step(1.0f / 60); }
};

TEST(Input, KeysArePressedForOneFrameHeldUntilReleasedAndReleasedForOne) {
  InputWorld t;
  struct Row {
    bool pressed, held, released;
  };
  // Captures `t` by reference, so each call reads the state as of the latest frame. The results
  // are copies, which lets the checks wait until all the frames have run.
  auto row = [&] {
    return Row{t.in.key_pressed(Key::l), t.in.key_held(Key::l), t.in.key_released(Key::l)};
  };
  t.in.key_down(Key::l);
  t.frame();
  Row a = row();
  t.in.key_repeat(Key::l);  // a held key repeating is no new press
  t.frame();
  Row b = row();
  t.in.key_up(Key::l);
  t.frame();
  Row c = row();
  t.frame();
  Row d = row();
  t.in.key_down(Key::l);  // down and up between two frames: both edges, not held
  t.in.key_up(Key::l);
  t.frame();
  Row e = row();
  for (auto [r, want] :
       {std::pair{a, Row{true, true, false}}, std::pair{b, Row{false, true, false}},
        std::pair{c, Row{false, false, true}}, std::pair{d, Row{false, false, false}},
        std::pair{e, Row{true, false, true}}}) {
    EXPECT_EQ(r.pressed, want.pressed);
    EXPECT_EQ(r.held, want.held);
    EXPECT_EQ(r.released, want.released);
  }
}

TEST(Input, GamepadsAreToldApartAndAnyPadCountsForTheWholeInput) {
  World w;
  Input& in = w.install(std::make_unique<Input>(w));
  in.pad_down(PadButton::a, 1);
  in.pad_down(PadButton::x, 7);  // past the last pad kept: counts as the last
  w.step(1.0f / 60);
  EXPECT_TRUE(in.pad_pressed(PadButton::a, 1));
  EXPECT_FALSE(in.pad_pressed(PadButton::a, 0));
  EXPECT_TRUE(in.pad_pressed(PadButton::a)) << "any pad";
  EXPECT_TRUE(in.pad_held(PadButton::x, Input::max_pads - 1));
  // Pad 1 holds this button, so a false answer shows that -1 is not a wildcard. Asking about any
  // pad means leaving the argument out.
  EXPECT_FALSE(in.pad_held(PadButton::a, -1));
  in.pad_up(PadButton::a, 0);  // another pad's release leaves pad 1 held
  w.step(1.0f / 60);
  EXPECT_TRUE(in.pad_held(PadButton::a, 1));
  EXPECT_FALSE(in.pad_pressed(PadButton::a, 1));
  in.pad_up(PadButton::a, 1);
  w.step(1.0f / 60);
  EXPECT_TRUE(in.pad_released(PadButton::a, 1));
  EXPECT_FALSE(in.pad_held(PadButton::a));
}

TEST(Input, TapKeysPadButtonsAndPointersAllCountAsTouchingTheScreen) {
  struct Case {
    const char* name;
    std::function<void(Input&)> down;
    bool tap, back;
  };
  const Case cases[] = {
      {"space", [](Input& i) { i.key_down(Key::space); }, true, false},
      {"enter", [](Input& i) { i.key_down(Key::enter); }, true, false},
      {"pad A", [](Input& i) { i.pad_down(PadButton::a); }, true, false},
      {"mouse",
       [](Input& i) {
         i.press_pointer({10, 10});
       },
       false, false},
      {"finger",
       [](Input& i) {
         i.press_pointer({10, 10}, 3);
       },
       false, false},
      {"escape", [](Input& i) { i.key_down(Key::escape); }, false, true},
      {"pad back", [](Input& i) { i.pad_down(PadButton::back); }, false, true},
      {"a letter", [](Input& i) { i.key_down(Key::k); }, false, false},
  };
  for (const Case& c : cases) {
    InputWorld t;
    c.down(t.in);
    t.frame();
    // The expected touch value depends on the row names: renaming "mouse" or "finger" in the table
    // changes what is expected of that row.
    bool touch = c.tap || std::string(c.name) == "mouse" || std::string(c.name) == "finger";
    EXPECT_EQ(t.in.screen_pressed(), touch) << c.name;
    EXPECT_EQ(t.in.screen_held(), touch) << c.name;
    EXPECT_EQ(t.in.tap_pressed(), c.tap) << c.name;
    EXPECT_EQ(t.in.back_pressed(), c.back) << c.name;
    // No event arrives before this second step, so the input is still down and only the press
    // edges must have gone.
    t.frame();
    EXPECT_FALSE(t.in.screen_pressed()) << c.name;
    EXPECT_FALSE(t.in.back_pressed()) << c.name;
  }
}

TEST(Input, MoveAxisJoinsKeysDpadAndStickWithinLengthOne) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<PadButton> pad;
    Vec2 stick, want;
  };
  // Up and right together give (1, 1), of length 1.414; scaled back to length one, each component
  // is about 0.7071.
  const float d = std::sqrt(0.5f);
  const Case cases[] = {
      {"nothing", {}, {}, {0, 0}, {0, 0}},
      {"S", {Key::s}, {}, {0, 0}, {0, -1}},
      {"up arrow and right arrow", {Key::up, Key::right}, {}, {0, 0}, {d, d}},
      {"d-pad left", {}, {PadButton::dpad_left}, {0, 0}, {-1, 0}},
      {"stick", {}, {}, {0.3f, 0.4f}, {0.3f, 0.4f}},
      {"key and stick the same way", {Key::w}, {}, {0, 1}, {0, 1}},
      {"key against stick", {Key::a}, {}, {0.5f, 0}, {-0.5f, 0}},
  };
  for (const Case& c : cases) {
    InputWorld t;
    for (Key k : c.keys) t.in.key_down(k);
    for (PadButton b : c.pad) t.in.pad_down(b);
    t.in.set_axis(c.stick);
    t.frame();
    // The sum is shortened only when longer than one: W plus a full stick gives (0, 2) and becomes
    // (0, 1), while A against a half stick stays at -1 + 0.5 = -0.5.
    EXPECT_NEAR(t.in.move_axis().x, c.want.x, 1e-5f) << c.name;
    EXPECT_NEAR(t.in.move_axis().y, c.want.y, 1e-5f) << c.name;
  }
}

TEST(Input, SdlMouseAndTouchArriveAsPointersInBottomLeftPixels) {
  InputWorld t;
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = 77;
  // SDL gives finger positions as fractions from the top left. Here x is 0.25 * 1280 = 320, and y
  // is flipped to (1 - 0.25) * 720 = 540.
  e.tfinger.x = 0.25f;
  e.tfinger.y = 0.25f;
  t.in.feed(e);
  e.tfinger.fingerId = 78;
  e.tfinger.x = 0.5f;
  t.in.feed(e);
  // SDL's mouse copy of a touch must not press the mouse too.
  SDL_Event copy{};
  copy.type = SDL_MOUSEBUTTONDOWN;
  copy.button.which = SDL_TOUCH_MOUSEID;
  copy.button.button = SDL_BUTTON_LEFT;
  t.in.feed(copy);
  t.frame();

  const PointerState* a = t.in.pointer(1);
  const PointerState* b = t.in.pointer(2);
  // Stops the test on a null pointer before the lines below dereference it.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->position, Vec2(320, 540));
  EXPECT_EQ(b->position, Vec2(640, 540));
  EXPECT_TRUE(a->pressed && a->down);
  EXPECT_EQ(t.in.pointer(0), nullptr);

  e.type = SDL_FINGERUP;
  e.tfinger.fingerId = 77;
  t.in.feed(e);
  // Zeroing leaves `which` at 0, not SDL_TOUCH_MOUSEID, so this counts as a real mouse press. Its
  // y of 20 from the top becomes 720 - 20 = 700.
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.button = SDL_BUTTON_LEFT;
  m.button.x = 100;
  m.button.y = 20;
  t.in.feed(m);
  t.frame();
  EXPECT_TRUE(t.in.pointer(1)->released);
  ASSERT_NE(t.in.pointer(0), nullptr);
  EXPECT_EQ(t.in.pointer(0)->position, Vec2(100, 700));

  // The next finger takes the lowest free id.
  e.type = SDL_FINGERDOWN;
  // Finger 78 still holds pointer 2, and pointer 1 was reported released in the frame before. `e`
  // keeps x 0.5 and y 0.25 from earlier, hence (640, 540).
  e.tfinger.fingerId = 79;
  t.in.feed(e);
  t.frame();
  EXPECT_EQ(t.in.pointer(1)->press_position, Vec2(640, 540));
}

TEST(Input, GoingToTheBackgroundLetsGoOfEverythingHeld) {
  InputWorld t;
  t.in.key_down(Key::d);
  t.in.pad_down(PadButton::a);
  t.in.set_axis({1, 0});
  t.in.press_pointer({5, 5}, 2);
  t.frame();
  // Pausing and resuming with no frame between must still let go of everything, and the next frame
  // must report it as releases although no up event was fed.
  t.w.set_paused(true);
  t.w.set_paused(false);
  t.frame();
  EXPECT_TRUE(t.in.key_released(Key::d));
  EXPECT_FALSE(t.in.screen_held());
  EXPECT_EQ(t.in.move_axis(), Vec2(0));
  // A released pointer stays available for the frame that reports its release.
  ASSERT_NE(t.in.pointer(2), nullptr);
  EXPECT_TRUE(t.in.pointer(2)->released);
}

TEST(Input, HeldBackspaceRepeatsItsEditAndEnterSubmits) {
  InputWorld t;
  t.in.type_text("ab");
  t.in.key_down(Key::backspace);
  // A repeat adds a second backspace edit, although it does not count as a new key press.
  t.in.key_repeat(Key::backspace);
  t.in.key_down(Key::enter);
  t.frame();
  const auto& a = t.in.text_actions();
  // One text, two backspaces and one submit make four, in the order they were fed. The assert also
  // guards the indexing below.
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].text, "ab");
  EXPECT_EQ(a[1].kind, TextAction::Kind::backspace);
  EXPECT_EQ(a[2].kind, TextAction::Kind::backspace);
  EXPECT_EQ(a[3].kind, TextAction::Kind::submit);
}

}  // namespace
}  // namespace eng
