// Input: what the player does with mouse, touch, keyboard and gamepad, as
// one System the rest of the engine reads. The app feeds it SDL events
// (feed); tests inject the same things by hand (press_pointer, key_down,
// set_axis, type_text...). Everything fed between two frames is applied at
// the start of the next World::step, in order, so a press and a release fed
// together still make a click.
//
//   auto& input = world.install(std::make_unique<eng::Input>(world));
//   // app:   while (SDL_PollEvent(&e)) input.feed(e);  world.step(dt);
//   //        input.sync_text_input();
//   // tests: input.press_pointer({640, 360}); world.step(dt);
//
// Pointers are in screen pixels, origin bottom-left (as Camera and the UI).
// The mouse is pointer 0; touches get ids from 1, the lowest free one first.
// Keyboard and gamepad stand in for the touch screen: WASD, the arrows, the
// d-pad and the left stick make move_axis(); Space, Enter and the A button
// are taps (screen_pressed...); Escape and the Back button are the device's
// back key (back_pressed).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/system.h"

union SDL_Event;

namespace eng {

class World;

// clang-format off
enum class Key : uint8_t {
  unknown,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  num0, num1, num2, num3, num4, num5, num6, num7, num8, num9,
  left, right, up, down,
  space, enter, escape, backspace, tab, delete_key, home, end,
  left_shift, right_shift, left_ctrl, right_ctrl,
  count
};

enum class PadButton : uint8_t {
  a, b, x, y, back, start,
  dpad_up, dpad_down, dpad_left, dpad_right,
  left_shoulder, right_shoulder,
  count
};
// clang-format on

/// One pointer as it stands this frame.
struct PointerState {
  int id = 0;
  Vec2 position{0};            ///< pixels, origin bottom-left
  Vec2 delta{0};               ///< movement this frame
  Vec2 press_position{0};      ///< where it went down
  double press_real_time = 0;  ///< world real time of the press
  bool down = false;           ///< held at the end of this frame's input
  bool pressed = false;        ///< went down this frame
  bool released = false;       ///< went up this frame
  /// Over the window: a touch while down, the mouse until it leaves.
  bool present = false;
};

/// A pointer change in the order it happened; the UI routes these.
struct PointerAction {
  enum class Kind : uint8_t { press, move, release };
  Kind kind = Kind::move;
  int pointer = 0;
  Vec2 position{0};
};

/// Typing for the focused text field, in order.
struct TextAction {
  enum class Kind : uint8_t { insert, backspace, submit };
  Kind kind = Kind::insert;
  std::string text;  ///< UTF-8, for insert
};

/// One fed input event, as it is queued and applied (recordings keep these).
struct InputEvent {
  enum class Kind : uint8_t {
    press,
    move,
    release,
    mouse_leave,
    key_down,
    key_up,
    key_repeat,
    pad_down,
    pad_up,
    axis,
    text,
    composition,
    wheel
  };
  Kind kind;
  int pointer = 0;  ///< the pointer; for pad buttons, the pad (0 the first)
  Vec2 value{0};
  uint32_t code = 0;
  std::string text;
};

/// Names of keys and pad buttons as scripts write them ("space", "a", "left").
const char* key_name(Key k);
std::optional<Key> key_from_name(std::string_view name);
const char* pad_button_name(PadButton b);
std::optional<PadButton> pad_button_from_name(std::string_view name);

class Input : public System {
 public:
  /// `world` gives the screen size (touch and mouse coordinates) and real time.
  explicit Input(World& world);
  ~Input() override;

  // Feeding: the app from SDL, tests directly. Applied at the next frame.
  /// Converts one SDL event (mouse, touch, keys, text, IME, game
  /// controllers, mouse leaving the window); other events are ignored.
  void feed(const SDL_Event& e);
  void press_pointer(Vec2 position, int pointer = 0);
  void move_pointer(Vec2 position, int pointer = 0);
  /// Lifts the pointer where it is.
  void release_pointer(int pointer = 0);
  void release_pointer(Vec2 position, int pointer) {
    move_pointer(position, pointer);
    release_pointer(pointer);
  }
  /// The mouse left the window: it no longer hovers anything.
  void mouse_left();
  void key_down(Key k);
  void key_up(Key k);
  /// One more key repeat while held: edits repeat (backspace) but no new press.
  void key_repeat(Key k);
  /// Gamepads are told apart by `pad`, 0 for the first connected (up to max_pads).
  void pad_down(PadButton b, int pad = 0);
  void pad_up(PadButton b, int pad = 0);
  /// The gamepad's left stick, each axis −1..1, +y up (dead zone already applied).
  void set_axis(Vec2 left_stick);
  /// Committed text (UTF-8), as an IME or the keyboard produces it.
  void type_text(std::string_view utf8);
  /// The IME's text being composed (not yet committed); empty ends it.
  void set_composition(std::string_view utf8);
  /// Mouse wheel in notches, +y away from the user.
  void scroll_wheel(Vec2 notches);

  // Reading: valid for the whole frame.
  /// The pointer with this id if it is down or present, else null.
  const PointerState* pointer(int id) const;
  const std::vector<PointerState>& pointers() const { return pointers_; }
  /// This frame's pointer changes in order (press, move, release).
  const std::vector<PointerAction>& pointer_actions() const { return actions_; }
  bool key_pressed(Key k) const { return key_edge(k, pressed_); }
  bool key_held(Key k) const { return key_edge(k, held_); }
  bool key_released(Key k) const { return key_edge(k, released_); }
  /// On any pad.
  bool pad_pressed(PadButton b) const { return pad_bit(b, any(pad_pressed_)); }
  bool pad_held(PadButton b) const { return pad_bit(b, any(pad_held_)); }
  bool pad_released(PadButton b) const { return pad_bit(b, any(pad_released_)); }
  /// On pad `pad` only (false for a pad out of range).
  bool pad_pressed(PadButton b, int pad) const { return pad_bit(b, of(pad_pressed_, pad)); }
  bool pad_held(PadButton b, int pad) const { return pad_bit(b, of(pad_held_, pad)); }
  bool pad_released(PadButton b, int pad) const { return pad_bit(b, of(pad_released_, pad)); }
  static constexpr int max_pads = 4;
  /// The left stick as last set (−1..1 each axis).
  Vec2 stick() const { return stick_; }
  /// WASD, arrows, d-pad and left stick together, length at most 1, +y up.
  Vec2 move_axis() const;
  /// A tap key (Space, Enter, pad A) went down / is held / went up this frame.
  bool tap_pressed() const;
  bool tap_held() const;
  bool tap_released() const;
  /// "The screen is touched" as the games mean it: any pointer, or a tap key.
  bool screen_pressed() const;
  bool screen_held() const;
  bool screen_released() const;
  /// Escape or the pad's Back button went down this frame.
  bool back_pressed() const;
  /// This frame's typing, in order; the focused text field consumes it.
  const std::vector<TextAction>& text_actions() const { return text_actions_; }
  /// The IME composition as it stands (UTF-8, empty when none).
  const std::string& composition() const { return composition_; }
  /// Wheel notches this frame.
  Vec2 wheel() const { return wheel_; }

  // Text entry: the UI asks for it while a text field has focus.
  /// `area` (pixels, origin bottom-left) is where the IME may show its candidates.
  void request_text_input(bool on, Vec2 area_min = Vec2(0), Vec2 area_size = Vec2(0));
  bool text_input_requested() const { return text_input_on_; }
  /// Starts or stops SDL's text input to match the request; the app calls it
  /// after each step (needs SDL's video to be initialised).
  void sync_text_input();

  /// Queues an event as fed (a replay feeds recorded ones).
  void feed_event(InputEvent e) { pending_.push_back(std::move(e)); }
  /// Called with each event as it is applied, in order (recording); empty: none.
  void set_observer(std::function<void(const InputEvent&)> fn) { observer_ = std::move(fn); }

  /// Applies what was fed since the last frame. Runs once per frame however
  /// often it is called, so the UI may call it first whatever the install order.
  void on_frame_begin(World& w) override;
  void on_pause(World& w, bool paused) override;

 private:
  struct Sdl;

  static bool key_edge(Key k, const std::vector<bool>& bits) {
    return bits[static_cast<size_t>(k)];
  }
  static bool pad_bit(PadButton b, uint32_t bits) { return bits & (1u << static_cast<int>(b)); }
  using PadBits = std::array<uint32_t, max_pads>;
  static uint32_t any(const PadBits& bits) {
    return std::accumulate(bits.begin(), bits.end(), 0u, std::bit_or<>());
  }
  static uint32_t of(const PadBits& bits, int pad) {
    return pad >= 0 && pad < max_pads ? bits[size_t(pad)] : 0;
  }
  PointerState& pointer_slot(int id);
  void apply(const InputEvent& p, double now);
  void release_everything();
  /// Lets go of every button held on `pad`.
  void release_pad(int pad);
  int touch_pointer_for(int64_t finger, bool create);

  World& world_;
  std::unique_ptr<Sdl> sdl_;
  std::vector<InputEvent> pending_;
  std::function<void(const InputEvent&)> observer_;
  uint64_t applied_frame_ = ~uint64_t(0);
  std::vector<PointerState> pointers_;
  std::vector<PointerAction> actions_;
  std::vector<bool> held_, pressed_, released_;
  PadBits pad_held_{}, pad_pressed_{}, pad_released_{};
  Vec2 stick_{0};
  std::vector<TextAction> text_actions_;
  std::string composition_;
  Vec2 wheel_{0};
  bool text_input_on_ = false;
  Vec2 text_area_min_{0}, text_area_size_{0};
  std::vector<std::pair<int64_t, int>> fingers_;  // SDL finger id -> pointer id
};

}  // namespace eng
