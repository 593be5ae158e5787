/*
 * Turns a pointer's offset from a centre point into a stick value and moves the handle and
 * background to match. A press claims the pointer and sets the centre; on_frame then polls that
 * pointer until it is up, and reads the move axis when none is held. on_create must run before
 * on_start, which takes the rest place from the background set up there.
 */
#include "engine/ui/joystick.h"

#include <memory>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/graphics.h"

namespace eng {

namespace {

SpriteRef circle(const char* name) {
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->shape = SpriteShape::circle;
  return s;
}

// A cut-off without rescaling: with a dead zone of 0.2, length 0.19 reads 0 while 0.21 stays 0.21.
Vec2 with_dead_zone(Vec2 v, float dead_zone) {
  return glm::length(v) < dead_zone ? Vec2(0) : v;
}

}  // namespace

void Joystick::on_create() {
  // A stick made in code without its pictures still shows and works.
  if (!def.background) {
    Node& bg = node().add_child("Background");
    bg.add<RectLayout>(RectLayout::Def{.size = {200, 200}});
    bg.add<ImageView>(ImageView::Def{.sprite = circle("JoystickBackground"),
                                     .color = {1, 1, 1, 0.35f},
                                     .pointer_target = false});
    def.background = &bg;
  }
  if (!def.handle) {
    Node& h = def.background->add_child("Handle");
    h.add<RectLayout>(RectLayout::Def{.size = {80, 80}});
    h.add<ImageView>(ImageView::Def{
        .sprite = circle("JoystickHandle"), .color = {1, 1, 1, 0.8f}, .pointer_target = false});
    def.handle = &h;
  }
  // The code below works through these references and checks them for null at each use.
  background_ = def.background;
  handle_ = def.handle;
}

void Joystick::on_start() {
  if (Node* bg = background_.get()) rest_ = {bg->local_position().x, bg->local_position().y};
}

// The result is in screen pixels, the unit of pointer positions; 0 means there is no usable
// background.
float Joystick::radius_pixels() const {
  Node* bg = background_.get();
  auto* layout = bg ? bg->get<RectLayout>() : nullptr;
  if (!layout) return 0;
  const UiGeometry& g = layout->geometry();
  // A floating stick that was never shown has no layout yet: go by its size.
  float half = g.valid ? g.screen_size().x / 2 : layout->def.size.x / 2 * geometry().canvas_scale;
  return half * def.radius_scale;
}

void Joystick::show(Vec2 raw) {
  Node* bg = background_.get();
  Node* h = handle_.get();
  if (!bg || !h) return;
  auto* layout = bg->get<RectLayout>();
  // The handle moves in the background's local units: half width 100, radius_scale 1 and
  // handle_range 0.5 put an input of (1, 0) at x = 50.
  float half = layout ? layout->rect_size().x / 2 : 0;
  Vec2 at = raw * half * def.radius_scale * def.handle_range;
  h->set_local_position({at.x, at.y, h->local_position().z});
}

void Joystick::drive(Vec2 p) {
  float radius = radius_pixels();
  // Without a radius the division below has no meaning, so the stick reads zero.
  if (radius <= 0) {
    value_ = Vec2(0);
    return;
  }
  Vec2 d = p - centre_;
  Vec2 v = d / radius;
  float len = glm::length(v);
  if (len > 1) {
    // Must precede the pull below, which needs the unit direction. With centre x 200, radius 100
    // and the pointer at x 500, v becomes 1 and the new centre is 500 - 100 = 400.
    v /= len;
    if (def.kind == JoystickKind::variable) {
      // The background follows the finger so that the stick stays at full range.
      centre_ = p - v * radius;
      if (Node* bg = background_.get())
        if (auto* layout = bg->get<RectLayout>()) layout->set_screen_centre(centre_);
    }
  }
  // The handle gets the value from before the dead zone, so it still moves slightly while the
  // input reads zero.
  value_ = with_dead_zone(v, def.dead_zone);
  show(v);
}

void Joystick::release() {
  pointer_ = -1;
  value_ = Vec2(0);
  show(Vec2(0));
  if (def.kind != JoystickKind::fixed)
    if (Node* bg = background_.get())
      bg->set_local_position({rest_.x, rest_.y, bg->local_position().z});
}

void Joystick::on_pointer_down(PointerEvent& e) {
  if (pointer_ >= 0) return;  // one finger drives it; others pass
  pointer_ = e.pointer;
  Node* bg = background_.get();
  auto* layout = bg ? bg->get<RectLayout>() : nullptr;
  if (def.kind == JoystickKind::fixed) {
    // The centre is the background's, not the press point, so pressing a fixed stick off-centre
    // gives input at once.
    centre_ = layout && layout->geometry().valid ? layout->geometry().screen_centre()
                                                 : geometry().screen_centre();
  } else {
    centre_ = e.position;
    if (bg) bg->set_active(true);
    if (layout && !layout->set_screen_centre(e.position)) {
      // Never laid out (hidden since the start): place it from the area's layout.
      if (geometry().valid) {
        Vec2 off = geometry().local_point(e.position) - geometry().rect.centre();
        Vec2 p = off / geometry().canvas_scale;
        bg->set_local_position({p.x, p.y, bg->local_position().z});
      }
    }
  }
  drive(e.position);
}

void Joystick::on_pointer_up(PointerEvent& e) {
  if (e.pointer == pointer_) release();
}

void Joystick::on_disable() {
  // The value is tested too, because the move axis can leave one without any pointer.
  if (pointer_ >= 0 || value_ != Vec2(0)) release();
}

void Joystick::on_frame(float) {
  Input* in = world().find_system<Input>();
  if (pointer_ >= 0) {
    const PointerState* p = in ? in->pointer(pointer_) : nullptr;
    // A pointer that is gone or no longer down ends the drive here, even if no up event reached
    // the stick.
    if (!p || !p->down)
      release();
    else
      drive(p->position);
  } else if (def.follows_move_axis && in) {
    Vec2 raw = in->move_axis();
    value_ = with_dead_zone(raw, def.dead_zone);
    show(raw);
  } else {
    value_ = Vec2(0);
    show(Vec2(0));
  }
  // Comes last so that it sees a release made above in the same frame. Move-axis input does not
  // show a floating stick that hides when idle.
  if (Node* bg = background_.get())
    bg->set_active(def.kind == JoystickKind::fixed || !def.hide_when_idle || pointer_ >= 0);
}

}  // namespace eng
