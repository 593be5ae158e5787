// ScrollView: a viewport (this node's rect, which clips what it holds) over
// a larger content node. Dragging moves the content; after a release it
// glides on and slows down (inertia), and content pulled past an edge comes
// back to it (elastic edges). Code may read and set the content position and
// the velocity at any time: a snapping carousel reads them to pick its
// target and stops the glide by setting the velocity to zero.
//
// Positions are the content node's local x, y in reference pixels; the
// velocity is reference pixels per second of real time.
#pragma once

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace eng {

class ScrollView : public UiElement {
 public:
  struct Def {
    Node* content = nullptr;  ///< a descendant with a RectLayout
    bool horizontal = true;
    bool vertical = true;
    bool inertia = true;
    /// Fraction of the velocity kept after one second of gliding.
    float deceleration_rate = 0.135f;
    bool elastic = true;
    /// Seconds an overstretched edge takes (roughly) to come back.
    float elasticity = 0.1f;
  };
  ScrollView() = default;
  explicit ScrollView(Def d) : def(d), content_(d.content) {}
  Def def;

  Node* content() const { return content_.get(); }
  void set_content(Node* content) { content_ = content; }
  Vec2 content_position() const;
  void set_content_position(Vec2 p);
  Vec2 velocity() const { return velocity_; }
  void set_velocity(Vec2 v) { velocity_ = v; }
  /// Stops the glide and any elastic return under way this frame.
  void stop() { velocity_ = Vec2(0); }
  bool dragging() const { return dragging_; }
  /// Reference pixels the content would have to move to sit within its
  /// edges (zero when it does); by the last layout and the current position.
  Vec2 overshoot() const;
  /// Moves the content by `delta` reference pixels at once, within its edges
  /// (the mouse wheel does this).
  void scroll_by(Vec2 delta);

  bool takes(PointerHook h) const override { return h == PointerHook::drag; }
  bool pointer_target() const override { return true; }
  void on_drag_begin(PointerEvent& e) override;
  void on_drag(PointerEvent& e) override;
  void on_drag_end(PointerEvent& e) override;
  void on_frame(float dt) override;
  void on_disable() override;

 protected:
  bool clips_children() const override { return true; }

 private:
  Vec2 to_content_units(Vec2 screen_delta) const;
  Vec2 overshoot_at(Vec2 position) const;
  Vec2 rubber_band(Vec2 wanted) const;
  Ref<Node> content_;
  Vec2 velocity_{0};
  Vec2 drag_start_content_{0};
  Vec2 drag_start_pointer_{0};
  Vec2 previous_{0};
  int drag_pointer_ = -1;
  bool dragging_ = false;
  bool has_previous_ = false;
};

}  // namespace eng
