// Joystick: the on-screen stick of the arena games. The node's rect is the
// area that takes touches; `background` (a circle) and its child `handle`
// show the stick. A pointer pressed in the area drives it until released;
// while no pointer does, the keyboard and gamepad (Input::move_axis: WASD,
// arrows, d-pad, left stick) do, so every game plays without a mouse.
//
// Kinds:
//   fixed     the background stays where it is laid out; the input is the
//             pointer's offset from its centre.
//   floating  the background jumps to the press point and the input is the
//             offset from there; on release it goes back to its rest place
//             (and hides when hide_when_idle).
//   variable  as floating, and when the pointer goes past the full range
//             the background is pulled along behind it, so turning back
//             answers at once.
// The kind and every field of `def` may change while playing.
//
// Input: offset / radius, with radius = half the background's width ×
// radius_scale, limited to length 1; below dead_zone it reads 0. The handle
// sits at input × radius × handle_range from the background's centre.
#pragma once

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace eng {

enum class JoystickKind : uint8_t { fixed, floating, variable };

class Joystick : public UiElement {
 public:
  struct Def {
    JoystickKind kind = JoystickKind::fixed;
    /// Inputs shorter than this (0..1) read as zero.
    float dead_zone = 0;
    /// How far the handle travels, as a fraction of the radius.
    float handle_range = 1;
    /// The radius of full deflection as a fraction of the background's half width.
    float radius_scale = 1;
    /// Floating and variable kinds: hide the background while not touched.
    bool hide_when_idle = true;
    /// Take Input::move_axis while no pointer drives the stick.
    bool follows_move_axis = true;
    /// Made as children "Background" and "Background/Handle" when null.
    Node* background = nullptr;
    Node* handle = nullptr;
  };
  Joystick() = default;
  explicit Joystick(Def d) : def(d) {}
  Def def;

  /// −1..1, right positive.
  float horizontal() const { return value_.x; }
  /// −1..1, up positive.
  float vertical() const { return value_.y; }
  Vec2 value() const { return value_; }
  /// The pointer driving the stick, or −1.
  int pointer() const { return pointer_; }
  Node* background() const { return background_.get(); }
  Node* handle() const { return handle_.get(); }
  /// The background's local position it rests at (taken when the stick starts).
  Vec2 rest_position() const { return rest_; }
  void set_rest_position(Vec2 p) { rest_ = p; }
  /// Screen point the input is measured from (the background's centre).
  Vec2 centre() const { return centre_; }

  bool takes(PointerHook h) const override {
    return h == PointerHook::down || h == PointerHook::up || h == PointerHook::drag;
  }
  bool pointer_target() const override { return true; }
  void on_create() override;
  void on_start() override;
  void on_frame(float dt) override;
  void on_disable() override;
  void on_pointer_down(PointerEvent& e) override;
  void on_pointer_up(PointerEvent& e) override;

 private:
  void release();
  void drive(Vec2 pointer_position);
  void show(Vec2 raw);
  float radius_pixels() const;
  Ref<Node> background_;
  Ref<Node> handle_;
  Vec2 value_{0};
  Vec2 rest_{0};
  Vec2 centre_{0};
  int pointer_ = -1;
};

}  // namespace eng
