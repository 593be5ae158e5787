// A headless world with input and UI installed, a 1280×720 screen and a
// canvas whose reference resolution is the screen, so reference pixels are
// screen pixels in tests.
#pragma once

#include <memory>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace eng::test {

struct UiWorld {
  World w;
  Input& in = w.install(std::make_unique<Input>(w));
  UiSystem& ui = w.install(std::make_unique<UiSystem>());
  Node& canvas = make_canvas();

  static constexpr float frame_seconds = 1.0f / 60.0f;

  Node& make_canvas() {
    w.screen() = {1280, 720};
    Node& c = w.create("Canvas");
    c.add<Canvas>(Canvas::Def{.reference = {1280, 720}});
    return c;
  }
  void frame() { w.step(frame_seconds); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  /// A node under `parent` (default: the canvas) with a rect of `size`
  /// whose centre sits `centre` pixels from the parent's centre.
  Node& box(const char* name, Vec2 centre, Vec2 size, Node* parent = nullptr) {
    Node& n = w.create(name, parent ? parent : &canvas);
    n.add<RectLayout>(RectLayout::Def{.size = size});
    n.set_local_position({centre.x, centre.y, 0});
    return n;
  }
  /// Screen point of a parent-centre offset on the default canvas.
  static Vec2 screen(Vec2 from_centre) { return Vec2(640, 360) + from_centre; }
  void tap(Vec2 p, int pointer = 0) {
    in.press_pointer(p, pointer);
    in.release_pointer(pointer);
    frame();
  }
  /// Presses at `from`, moves to `to` in `steps` frames, keeps holding.
  void drag(Vec2 from, Vec2 to, int steps, int pointer = 0) {
    in.press_pointer(from, pointer);
    frame();
    for (int i = 1; i <= steps; ++i) {
      in.move_pointer(from + (to - from) * (float(i) / float(steps)), pointer);
      frame();
    }
  }
  const DrawItem2D* item_with_text(const std::string& text) const {
    for (auto& it : ui.draw_list().items)
      if (it.kind == DrawItem2D::Kind::text && it.text == text) return &it;
    return nullptr;
  }
};

}  // namespace eng::test
