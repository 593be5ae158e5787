/*
 * Moves a content node under a viewport by dragging, gliding and springing back, and places grid
 * cells. The scrolling rests on overshoot_at, which takes a proposed position and returns the
 * correction that brings the content within its edges. Drag events place the content directly;
 * on_frame measures the velocity meanwhile and spends it after release. GridLayout shares no state
 * with the scrolling.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/ui/grid_layout.h"

namespace eng {

namespace {

struct Box {
  Vec2 lo, hi;
};

// All four corners are transformed because a turned rect can have its extremes at any of them. The
// box starts inside out so that the first corner sets both ends.
Box bounds_in(const glm::mat3& to_frame, const UiGeometry& g) {
  const Rect& r = g.rect;
  Vec2 corners[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}};
  Box b{Vec2(1e30f), Vec2(-1e30f)};
  for (Vec2 c : corners) {
    glm::vec3 p = to_frame * g.to_screen * glm::vec3(c, 1);
    b.lo = glm::min(b.lo, Vec2(p.x, p.y));
    b.hi = glm::max(b.hi, Vec2(p.x, p.y));
  }
  return b;
}

// A spring that comes to rest on `target` without overshooting, in about
// `smooth_time` seconds; `velocity` is carried from call to call.
float spring_to(float current, float target, float& velocity, float smooth_time, float dt) {
  // The floor avoids a division by zero; a smooth time of 0 then returns almost at once.
  smooth_time = std::max(0.0001f, smooth_time);
  float omega = 2.0f / smooth_time;
  float x = omega * dt;
  // Approximates exp(-x), which keeps long frames stable. From 100 towards 0 at rest, with
  // smooth_time 0.1 and dt 0.02, x is 0.4, decay about 0.67, and the result about 93.8.
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  return target + (change + temp) * decay;
}

// How far content pulled `over` pixels past an edge of a `view`-long
// viewport appears to go: less and less the further it is pulled.
float stretched(float over, float view) {
  if (view <= 0) return 0;
  float a = std::abs(over);
  // Approaches the view length without reaching it, keeping the sign of `over`: 100 past the edge
  // of a 400 view shows as about 48.
  return std::copysign(view * (1.0f - 1.0f / (a * 0.55f / view + 1.0f)), over);
}

}  // namespace

Vec2 ScrollView::content_position() const {
  Node* c = content_.get();
  if (!c) return Vec2(0);
  Vec3 p = c->local_position();
  return {p.x, p.y};
}

void ScrollView::set_content_position(Vec2 p) {
  Node* c = content_.get();
  if (!c) return;
  Vec3 now = c->local_position();
  c->set_local_position({p.x, p.y, now.z});
}

Vec2 ScrollView::overshoot() const {
  return overshoot_at(content_position());
}

// Returns zero until both the content and the viewport have a valid layout. The sign is that of
// the move needed, so adding the result to `position` lands on the edge.
Vec2 ScrollView::overshoot_at(Vec2 position) const {
  Node* c = content_.get();
  auto* layout = c ? c->get<RectLayout>() : nullptr;
  if (!layout || !layout->geometry().valid || !geometry().valid) return Vec2(0);
  const UiGeometry& cg = layout->geometry();
  const glm::mat3 to_frame = glm::inverse(cg.parent_to_screen);
  // Both boxes in the frame the content moves in, in screen-scale pixels.
  Box view = bounds_in(to_frame, geometry());
  Box content = bounds_in(to_frame, cg);
  // The boxes date from the last layout; shifting by the move since then lets a position be tested
  // without laying out again.
  Vec2 shift = (position - cg.position_at_layout) * cg.canvas_scale;
  content.lo += shift;
  content.hi += shift;
  Vec2 out{0};
  for (int a = 0; a < 2; ++a) {
    if ((a == 0 && !def.horizontal) || (a == 1 && !def.vertical)) continue;
    float size = content.hi[a] - content.lo[a], vsize = view.hi[a] - view.lo[a];
    float lo = content.lo[a], hi = content.hi[a];
    // The box is widened to the view's length around the pivot. With view 300, content 200 and
    // pivot 1, the low end drops by 100 and the high end stays, so the content's high edge is held
    // to the view's. After this the box is at least as long as the view, so only one edge can be
    // short at a time.
    if (size < vsize) {
      // Content smaller than the view cannot scroll: it stays where its pivot puts it.
      float grow = vsize - size;
      lo -= grow * layout->def.pivot[a];
      hi += grow * (1 - layout->def.pivot[a]);
    }
    if (lo > view.lo[a])
      out[a] = view.lo[a] - lo;
    else if (hi < view.hi[a])
      out[a] = view.hi[a] - hi;
  }
  return out / cg.canvas_scale;
}

Vec2 ScrollView::rubber_band(Vec2 wanted) const {
  Vec2 o = overshoot_at(wanted);
  if (o == Vec2(0)) return wanted;
  if (!def.elastic) return wanted + o;
  Vec2 view = Vec2(geometry().rect.w, geometry().rect.h) / geometry().canvas_scale;
  Vec2 out = wanted;
  for (int a = 0; a < 2; ++a)
    if (o[a] != 0) out[a] = wanted[a] + o[a] + stretched(-o[a], view[a]);
  return out;
}

Vec2 ScrollView::to_content_units(Vec2 screen_delta) const {
  Node* c = content_.get();
  auto* layout = c ? c->get<RectLayout>() : nullptr;
  if (!layout || !layout->geometry().valid) return Vec2(0);
  const UiGeometry& g = layout->geometry();
  // A third component of 0 leaves out the translation, so the delta is only turned and scaled.
  glm::vec3 d = glm::inverse(g.parent_to_screen) * glm::vec3(screen_delta, 0);
  return Vec2(d.x, d.y) / g.canvas_scale;
}

void ScrollView::scroll_by(Vec2 delta) {
  if (!def.horizontal) delta.x = 0;
  if (!def.vertical) delta.y = 0;
  Vec2 p = content_position() + delta;
  // The correction is computed for the new position, so the content stops at the edge with no
  // elastic pull.
  set_content_position(p + overshoot_at(p));
  velocity_ = Vec2(0);
}

void ScrollView::on_drag_begin(PointerEvent& e) {
  // A second pointer cannot take over a drag under way.
  if (dragging_ || !content_) return;
  dragging_ = true;
  drag_pointer_ = e.pointer;
  // From the press, so the content stays under the finger past the drag threshold.
  drag_start_pointer_ = e.press_position;
  drag_start_content_ = content_position();
  velocity_ = Vec2(0);
  has_previous_ = false;
}

void ScrollView::on_drag(PointerEvent& e) {
  if (!dragging_ || e.pointer != drag_pointer_) return;
  // Measured from the start of the drag rather than the last event, so the shortening at the edges
  // does not build up.
  Vec2 d = to_content_units(e.position - drag_start_pointer_);
  if (!def.horizontal) d.x = 0;
  if (!def.vertical) d.y = 0;
  set_content_position(rubber_band(drag_start_content_ + d));
}

void ScrollView::on_drag_end(PointerEvent& e) {
  if (e.pointer != drag_pointer_) return;
  // velocity_ is left as measured, and on_frame glides on with it.
  dragging_ = false;
  drag_pointer_ = -1;
}

void ScrollView::on_disable() {
  dragging_ = false;
  drag_pointer_ = -1;
  velocity_ = Vec2(0);
  has_previous_ = false;
}

void ScrollView::on_frame(float) {
  // Real time: menus scroll while the game is stopped.
  const float dt = time().unscaled_delta;
  if (!content_ || dt <= 0) return;
  Vec2 pos = content_position();
  if (dragging_) {
    if (has_previous_) {
      Vec2 measured = (pos - previous_) / dt;
      // Blends towards the measured speed: at dt 0.02 the factor is 0.2, so a steady 500 reads
      // 100, then 180. Holding still before release lets it fade, and the cap at 1 prevents
      // overshooting on frames longer than 0.1 s.
      velocity_ += (measured - velocity_) * std::min(1.0f, dt * 10.0f);
    }
  } else {
    Vec2 o = overshoot_at(pos);
    for (int a = 0; a < 2; ++a) {
      if ((a == 0 && !def.horizontal) || (a == 1 && !def.vertical)) {
        velocity_[a] = 0;
        continue;
      }
      // The spring goes before inertia and takes over the glide's velocity, so content returns
      // from past an edge even with inertia off.
      if (def.elastic && o[a] != 0) {
        float target = pos[a] + o[a];
        pos[a] = spring_to(pos[a], target, velocity_[a], def.elasticity, dt);
        if (std::abs(pos[a] - target) < 0.01f) {
          pos[a] = target;
          velocity_[a] = 0;
        }
      } else if (def.inertia) {
        // Raising the rate to dt makes the slowdown independent of frame rate: at 0.135, a speed
        // of 1000 is 135 after one second.
        velocity_[a] *= std::pow(std::clamp(def.deceleration_rate, 0.0f, 1.0f), dt);
        if (std::abs(velocity_[a]) < 1) velocity_[a] = 0;
        pos[a] += velocity_[a] * dt;
      } else {
        velocity_[a] = 0;
      }
    }
    if (!def.elastic) {
      // Asked again because the glide above has moved pos since the first check.
      Vec2 fix = overshoot_at(pos);
      for (int a = 0; a < 2; ++a)
        if (fix[a] != 0) {
          pos[a] += fix[a];
          velocity_[a] = 0;
        }
    }
    if (pos != content_position()) set_content_position(pos);
  }
  previous_ = pos;
  has_previous_ = true;
}

// ---------------------------------------------------------------- GridLayout

void GridLayout::arrange_children() {
  const UiGeometry& g = geometry();
  std::vector<Node*> kids;
  for (size_t i = 0; i < node().child_count(); ++i)
    if (Node* c = node().child(i); c->active_self() && !c->destroying()) kids.push_back(c);
  const Vec2 pitch = def.cell_size + def.spacing;
  const float width = g.rect.w / g.canvas_scale;
  int n = int(kids.size());
  switch (def.constraint) {
    case Constraint::flexible:
      // n cells have n - 1 gaps, so one spacing is added before dividing. Width 320, padding 10,
      // cell 100 and spacing 5 give 315 / 105 = 3; the small addition keeps rounding from making
      // that 2.
      columns_ = pitch.x > 0 ? int((width - def.padding.x + def.spacing.x) / pitch.x + 1e-4f) : 1;
      break;
    case Constraint::columns:
      columns_ = def.count;
      break;
    case Constraint::rows:
      // Rounds up: 7 children in 3 rows need 9 / 3 = 3 columns.
      columns_ = def.count > 0 ? (n + def.count - 1) / def.count : n;
      break;
  }
  // At least one column, since the loop divides by this.
  columns_ = std::max(1, columns_);
  for (int i = 0; i < n; ++i) {
    Node& c = *kids[size_t(i)];
    auto* layout = c.get<RectLayout>();
    if (!layout) layout = &c.add<RectLayout>();
    layout->def.anchor_min = layout->def.anchor_max = {0, 1};
    layout->def.pivot = {0.5f, 0.5f};
    layout->def.size = def.cell_size;
    int col = i % columns_, row = i / columns_;
    float z = c.local_position().z;
    // Positions are cell centres from the top-left anchor with y up, hence the minus. With 3
    // columns of 100×100 cells and no spacing or padding, child index 4 lands at (150, -150).
    c.set_local_position({def.padding.x + float(col) * pitch.x + def.cell_size.x / 2,
                          -(def.padding.y + float(row) * pitch.y + def.cell_size.y / 2), z});
  }
}

}  // namespace eng
