/*
 * Lays out and draws the canvases at the end of a frame, and at the start of the next one turns
 * input into events on what was laid out. The layout walks down from each root canvas, gives the
 * elements their geometry, lets them draw and records the pointer targets in draw order. Pointer
 * routing, hover, the wheel and keyboard choice all search that one hit list, so they agree with
 * what was last laid out. Nodes and components are held by weak handles between frames, since game
 * code may destroy them at any time.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/canvas.h"
#include "engine/ui/controls.h"
#include "engine/ui/joystick.h"
#include "engine/ui/scroll_view.h"

namespace eng {

// ---------------------------------------------------------------- geometry

Vec2 UiGeometry::screen_point(Vec2 local) const {
  // The third component of 1 makes the matrix's translation count.
  glm::vec3 r = to_screen * glm::vec3(local, 1);
  return {r.x, r.y};
}

Vec2 UiGeometry::local_point(Vec2 screen) const {
  // Inverts the matrix on each call; the hit list stores the inverse instead, as it is tested many
  // times per layout.
  glm::vec3 r = glm::inverse(to_screen) * glm::vec3(screen, 1);
  return {r.x, r.y};
}

Vec2 UiGeometry::node_scale() const {
  // The lengths of the matrix's first two columns are free of rotation. They also lose the sign: a
  // node mirrored with scale −1 reads as 1.
  return {glm::length(glm::vec2(to_screen[0])), glm::length(glm::vec2(to_screen[1]))};
}

Vec2 UiGeometry::screen_size() const {
  Vec2 k = node_scale();
  return {rect.w * k.x, rect.h * k.y};
}

float UiGeometry::screen_rotation_degrees() const {
  // Goes by where the x axis points, in −180 to 180 degrees; a node mirrored in x therefore reads
  // as turned by 180.
  return glm::degrees(std::atan2(to_screen[0][1], to_screen[0][0]));
}

Rect UiGeometry::screen_bounds() const {
  // A turned rect can have its extremes at any corner, so all four are mapped: a 100 × 100 square
  // turned by 45° gives a box about 141 wide.
  Vec2 c[4] = {screen_point({rect.x, rect.y}), screen_point({rect.x + rect.w, rect.y}),
               screen_point({rect.x, rect.y + rect.h}),
               screen_point({rect.x + rect.w, rect.y + rect.h})};
  Vec2 lo = c[0], hi = c[0];
  for (auto& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

namespace {

glm::mat3 translation(Vec2 t) {
  glm::mat3 m(1);
  // glm stores columns, so the third one holds the offset.
  m[2] = glm::vec3(t, 1);
  return m;
}

// The node's turn about the screen's normal, from its local rotation.
float z_angle(const Node& n) {
  Vec3 x = n.local_rotation() * Vec3(1, 0, 0);
  return std::atan2(x.y, x.x);
}

Rect intersect(Rect a, Rect b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rects that do not meet give size 0, not a negative one: 0 to 10 against 20 to 30 has x0 = 20,
  // x1 = 10 and width 0.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The place of `n` inside `parent`: anchors, pivot and size from its
// RectLayout (a node without one fills its parent), then its own local
// position, scale and rotation about the pivot.
UiGeometry place(const Node& n, const RectLayout* layout, const UiGeometry& parent) {
  static const RectLayout::Def fill{.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {0, 0}};
  const RectLayout::Def& d = layout ? layout->def : fill;
  const float s = parent.canvas_scale;
  const Rect& pr = parent.rect;
  Vec2 pmin{pr.x, pr.y}, psize{pr.w, pr.h};
  // Example in x with a parent 1440 px wide from 0, canvas scale 2, both anchors and pivot 0.5,
  // size 300 and position 10: the size is 600, the pivot point 720 + 20 = 740 and the origin 740 −
  // 300 = 440. With anchors 0 and 1, size −40 and position 0, the width is 1440 − 80 = 1360 and
  // the origin 40.
  Vec2 amin = pmin + psize * d.anchor_min;
  Vec2 amax = pmin + psize * d.anchor_max;
  Vec2 pos{n.local_position().x, n.local_position().y};
  Vec2 size = (amax - amin) + d.size * s;
  Vec2 pivot_point = amin + (amax - amin) * d.pivot + pos * s;
  Vec2 origin = pivot_point - size * d.pivot;

  UiGeometry g;
  g.rect = {origin.x, origin.y, size.x, size.y};
  g.canvas_scale = s;
  g.parent_to_screen = parent.to_screen;
  // Kept in reference pixels, so set_screen_centre can start from the position this layout used.
  g.position_at_layout = pos;
  g.valid = true;
  Vec3 ls = n.local_scale();
  float a = z_angle(n);
  // Reads from right to left: move the pivot to the origin, scale, turn, move it back. The pivot
  // point so stays in place, and the parent's matrix then applies to the result.
  glm::mat3 own = translation(pivot_point);
  if (a != 0) {
    float c = std::cos(a), sn = std::sin(a);
    glm::mat3 r(1);
    r[0] = {c, sn, 0};
    r[1] = {-sn, c, 0};
    own = own * r;
  }
  glm::mat3 sc(1);
  sc[0][0] = ls.x;
  sc[1][1] = ls.y;
  own = own * sc * translation(-pivot_point);
  g.to_screen = parent.to_screen * own;
  return g;
}

bool has_canvas_ancestor(const Node& n) {
  // Starts at the parent, so a canvas does not count as its own ancestor.
  for (Node* p = n.parent(); p; p = p->parent())
    if (p->get<Canvas>()) return true;
  return false;
}

// The node takes events of this kind: a UI element that says so, or any
// component that is not a UI element (a game's script on a button).
bool node_takes(const Node& n, PointerHook h) {
  if (n.destroying() || !n.active()) return false;
  for (auto& c : n.components()) {
    if (!c->live()) continue;
    auto* ue = dynamic_cast<UiElement*>(c.get());
    if (!ue || ue->takes(h)) return true;
  }
  return false;
}

using HookFn = void (Component::*)(PointerEvent&);

// The event comes by value, so a `used` set here stops the rest of this node's components but does
// not reach the caller's next dispatch.
void dispatch(Node* n, HookFn hook, PointerEvent e) {
  if (!n || n->destroying() || !n->active()) return;
  // Hooks may add or destroy components: walk a snapshot of weak handles.
  std::vector<Ref<Component>> comps;
  comps.reserve(n->components().size());
  for (auto& c : n->components()) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.get();
    // An earlier hook in this loop may have destroyed or disabled the component.
    if (!c || !c->live()) continue;
    (c->*hook)(e);
    if (e.used) break;
  }
}

}  // namespace

// ---------------------------------------------------------------- Canvas

float Canvas::scale_for(float width, float height) const {
  // Guards the divisions and logarithms below against sizes of zero or less.
  if (def.reference.x <= 0 || def.reference.y <= 0 || width <= 0 || height <= 0) return 1;
  if (def.fit) return std::min(width / def.reference.x, height / def.reference.y);
  // Blending logarithms treats doubling and halving alike. With a reference of 1280 × 720, a
  // screen of 2560 × 720 and match 0.5, lw = 1 and lh = 0, which gives 2^0.5, about 1.41.
  float lw = std::log2(width / def.reference.x);
  float lh = std::log2(height / def.reference.y);
  return std::exp2(lw + (lh - lw) * clamp01(def.match));
}

void Canvas::on_enable() {
  // Registration happens at this moment only: a canvas enabled before the system is installed
  // stays undrawn until it is enabled again.
  if (auto* ui = world().find_system<UiSystem>())
    ui->add_canvas(*this);
  else
    world().log().warn("canvas '{}' is not drawn: install the UiSystem before making canvases",
                       node().name());
}

void Canvas::on_disable() {
  if (auto* ui = world().find_system<UiSystem>()) ui->remove_canvas(*this);
}

// ---------------------------------------------------------------- RectLayout

Vec2 RectLayout::rect_size() const {
  const UiGeometry& g = geometry();
  // Before the first layout the parent's span is unknown, so stretched anchors are not counted in
  // here.
  if (!g.valid) return def.size;
  return Vec2(g.rect.w, g.rect.h) / g.canvas_scale;
}

bool RectLayout::set_screen_centre(Vec2 screen_point) {
  const UiGeometry& g = geometry();
  if (!g.valid) return false;
  // The same move in the parent's frame, in reference pixels.
  glm::mat3 inv = glm::inverse(g.parent_to_screen);
  // Both points go through the parent's inverse, so the parent's turn and scale are undone and its
  // translation cancels in the difference. With an unturned, unscaled parent and canvas scale 2,
  // 60 screen pixels become 30 reference pixels.
  glm::vec3 want = inv * glm::vec3(screen_point, 1);
  glm::vec3 now = inv * glm::vec3(g.screen_centre(), 1);
  Vec2 move = Vec2(want.x - now.x, want.y - now.y) / g.canvas_scale;
  // Only z is taken from the current position. The geometry itself changes at the next layout.
  Vec3 p = node().local_position();
  // From the layout's position, so repeated calls within a frame do not add up.
  node().set_local_position(
      {g.position_at_layout.x + move.x, g.position_at_layout.y + move.y, p.z});
  return true;
}

Vec2 RectLayout::screen_point_from_centre(Vec2 local_offset) const {
  const UiGeometry& g = geometry();
  // The offset is added in the node's own frame, so it turns and scales with the node.
  return g.screen_point(g.rect.centre() + local_offset * g.canvas_scale);
}

// ---------------------------------------------------------------- UiSystem

struct UiSystem::Track {
  int pointer = 0;
  std::vector<Ref<Node>> hovered;  // innermost first
  // Chosen at the press and kept until the release. They can be three different nodes: a button
  // may take the click while the scroll view around it takes the drag.
  Ref<Node> press, click, drag;
  Vec2 press_position{0};
  // Where this pointer was after its last event; the next event's delta is measured from here.
  Vec2 last{0};
  double press_time = 0;
  bool down = false;
  bool dragging = false;
  // Decided at the press, so it holds even if the pointer then moves off the UI.
  bool on_ui = false;
};

UiSystem::UiSystem() = default;
UiSystem::UiSystem(Def d) : def_(d) {}
// Defined here because destroying the tracks needs the complete Track type, which the header only
// declares.
UiSystem::~UiSystem() = default;

void UiSystem::add_canvas(Canvas& c) {
  // Registering twice must not lay the canvas out twice.
  for (auto& r : canvases_)
    if (r.get() == &c) return;
  canvases_.emplace_back(&c);
}

void UiSystem::remove_canvas(Canvas& c) {
  // Also sweeps out handles whose canvas is gone.
  std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return !r || r.get() == &c; });
}

TextInput* UiSystem::focused_text() const {
  TextInput* t = focused_text_.get();
  return t && t->live() ? t : nullptr;
}

void UiSystem::focus_text(TextInput* field) {
  TextInput* old = focused_text_.get();
  // Focusing the same field again keeps its open composition.
  if (old == field) return;
  // Uncommitted IME text is not part of the value, so it goes with the focus.
  if (old) old->composition_.clear();
  focused_text_ = field;
}

UiSystem::Track& UiSystem::track(int pointer) {
  for (auto& t : tracks_)
    if (t->pointer == pointer) return *t;
  // Tracks live on the heap so that a reference held by route() survives the vector growing while
  // another pointer gets its track.
  tracks_.push_back(std::make_unique<Track>());
  tracks_.back()->pointer = pointer;
  return *tracks_.back();
}

Node* UiSystem::hit(Vec2 p) const {
  // Entries are in draw order, so searching from the back finds the top-most first.
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    Node* n = it->node.get();
    // The list dates from the last layout; a node may have been switched off or destroyed since.
    if (!n || !n->active() || n->destroying()) continue;
    // The clip is in screen pixels, while the rect is in the node's own frame, so the point is
    // mapped only for the second test.
    if (it->clipped && !it->clip.contains(p)) continue;
    glm::vec3 local = it->to_local * glm::vec3(p, 1);
    if (it->rect.contains({local.x, local.y})) return n;
  }
  return nullptr;
}

bool UiSystem::over_ui(Vec2 p) const {
  return hit(p) != nullptr;
}

bool UiSystem::pointer_on_ui(int pointer) const {
  for (auto& t : tracks_)
    if (t->pointer == pointer) return t->down && t->on_ui;
  return false;
}

UiSystem::Chain UiSystem::chain_at(World& w, Vec2 p) const {
  Chain c;
  if (Node* n = hit(p)) {
    c.ui = true;
    for (; n; n = n->parent()) {
      c.nodes.push_back(n);
      // The nearest canvas ends the chain. A node above a nested canvas is not offered the event.
      if (n->get<Canvas>()) break;
    }
  } else if (Node* picked = w.pick(p)) {
    c.nodes.push_back(picked);
  }
  return c;
}

namespace {
Node* first_taker(const std::vector<Node*>& chain, PointerHook h) {
  // The chain runs from the inside out, so the innermost taker wins.
  for (Node* n : chain)
    if (node_takes(*n, h)) return n;
  return nullptr;
}
bool chain_has(const std::vector<Node*>& chain, const Node* n) {
  return n && std::find(chain.begin(), chain.end(), n) != chain.end();
}
}  // namespace

// Compares the hovered nodes with those now in the chain and tells only the difference. Going from
// a button A to a button B in the same panel, where all three take hover events, A gets an exit
// and B an enter, while the panel hears nothing.
void UiSystem::update_hover(Track& t, const Chain& c, Vec2 p) {
  std::vector<Node*> now;
  for (Node* n : c.nodes)
    if (node_takes(*n, PointerHook::enter) || node_takes(*n, PointerHook::exit)) now.push_back(n);
  PointerEvent e{
      .pointer = t.pointer, .position = p, .delta = p - t.last, .press_position = t.press_position};
  // Leave the inner nodes first, enter the outer ones first.
  std::vector<Ref<Node>> old;
  // Empties the stored list before hooks run; it is filled again after the last one.
  old.swap(t.hovered);
  for (auto& r : old) {
    Node* n = r.get();
    if (n && !chain_has(now, n)) dispatch(n, &Component::on_pointer_exit, e);
  }
  for (auto it = now.rbegin(); it != now.rend(); ++it) {
    bool was = std::any_of(old.begin(), old.end(), [&](auto& r) { return r.get() == *it; });
    if (!was) dispatch(*it, &Component::on_pointer_enter, e);
  }
  for (Node* n : now) t.hovered.emplace_back(n);
}

void UiSystem::clear_hover(Track& t, Vec2 p) {
  // An empty chain makes all hovered nodes get their exit.
  update_hover(t, Chain{}, p);
}

void UiSystem::route(World& w, Input& in) {
  // Real time keeps press durations right while the game's time scale is 0.
  const double now = w.time().real_time;
  for (const PointerAction& a : in.pointer_actions()) {
    Track& t = track(a.pointer);
    const Vec2 p = a.position;
    // Reads the track when called, so each event carries the state at that moment.
    auto event = [&] {
      return PointerEvent{.pointer = t.pointer,
                          .position = p,
                          .delta = p - t.last,
                          .press_position = t.press_position,
                          .press_time = t.down ? float(now - t.press_time) : 0.0f};
    };
    switch (a.kind) {
      case PointerAction::Kind::press: {
        Chain c = chain_at(w, p);
        t.down = true;
        t.dragging = false;
        t.on_ui = c.ui;
        // Set before the hover update, whose enter and exit events carry the press position too.
        t.press_position = p;
        t.press_time = now;
        update_hover(t, c, p);
        t.press = first_taker(c.nodes, PointerHook::down);
        t.click = first_taker(c.nodes, PointerHook::click);
        t.drag = first_taker(c.nodes, PointerHook::drag);
        // A press anywhere but on the focused field ends its typing; a
        // pointer user no longer needs the keyboard's choice shown.
        if (TextInput* f = focused_text(); f && t.click.get() != &f->node()) focus_text(nullptr);
        selected_ = nullptr;
        dispatch(t.press.get(), &Component::on_pointer_down, event());
        break;
      }
      case PointerAction::Kind::move: {
        // Other pointers hover only while pressed; pointer 0 also does so without a press.
        if (t.down || t.pointer == 0) update_hover(t, chain_at(w, p), p);
        if (!t.down) break;
        Node* drag = t.drag.get();
        // Measured straight from the press point, not along the path: 6 px out and 6 px back never
        // starts a drag with a threshold of 10. Once begun, the drag lasts even if the pointer
        // returns.
        if (!t.dragging && drag && glm::length(p - t.press_position) >= def_.drag_threshold) {
          t.dragging = true;
          dispatch(drag, &Component::on_drag_begin, event());
        }
        // The move that crosses the threshold sends a begin and a drag. Its delta covers the last
        // step only, so the whole distance has to come from press_position.
        if (t.dragging) dispatch(drag, &Component::on_drag, event());
        break;
      }
      case PointerAction::Kind::release: {
        // The press may have been forgotten in a scene change; its release then does nothing.
        if (!t.down) break;
        Chain c = chain_at(w, p);
        // Built before `down` is cleared, as press_time would read 0 afterwards.
        PointerEvent e = event();
        if (t.dragging) dispatch(t.drag.get(), &Component::on_drag_end, e);
        // Handlers see the end of the drag, then the up, then the click. The click also needs the
        // release to be over the node chosen at the press; without a drag taker, moving in between
        // does not cancel it.
        dispatch(t.press.get(), &Component::on_pointer_up, e);
        // A drag that something took is not a click.
        if (!t.dragging && chain_has(c.nodes, t.click.get()))
          dispatch(t.click.get(), &Component::on_pointer_click, e);
        t.down = t.dragging = false;
        t.press = t.click = t.drag = nullptr;
        if (t.pointer == 0)
          update_hover(t, c, p);
        else
          clear_hover(t, p);  // a lifted finger hovers nothing
        break;
      }
    }
    // Updated after the handlers, which still need the old position for the delta.
    t.last = p;
  }

  // The mouse stays over things that move or appear under it.
  if (const PointerState* m = in.pointer(0); m && m->present) {
    Track& t = track(0);
    update_hover(t, chain_at(w, m->position), m->position);
    t.last = m->position;
  } else {
    // The mouse is gone, so what it hovered gets its exit at the last known place.
    for (auto& t : tracks_)
      if (t->pointer == 0 && !t->hovered.empty()) clear_hover(*t, t->last);
  }

  if (in.wheel() != Vec2(0)) {
    if (const PointerState* m = in.pointer(0); m && m->present) {
      Chain c = chain_at(w, m->position);
      for (Node* n : c.nodes)
        if (auto* sv = n->get<ScrollView>(); sv && sv->live()) {
          // The innermost live scroll view takes the whole turn; an outer one gets nothing even if
          // the inner one is at its edge.
          sv->scroll_by(-in.wheel() * def_.wheel_step);
          break;
        }
    }
  }
}

void UiSystem::navigate(World& w, Input& in) {
  if (focused_text()) return;  // the keys are typing
  // The controls one can reach: live, interactable, and top-most at their centre.
  auto reachable = [&](Node* n) {
    if (!n || !n->active() || n->destroying()) return false;
    bool control = false;
    if (auto* b = n->get<Button>(); b && b->live() && b->interactable()) control = true;
    if (auto* f = n->get<TextInput>(); f && f->live() && f->interactable) control = true;
    if (!control) return false;
    auto* layout = n->get<RectLayout>();
    if (!layout || !layout->geometry().valid) return false;
    // Asking hit() leaves out controls that are clipped away or covered. The walk upwards accepts
    // a child, such as an icon, that lies over the control's own centre.
    Node* top = hit(layout->geometry().screen_centre());
    for (; top; top = top->parent())
      if (top == n) return true;
    return false;
  };
  Node* sel = selected_.get();
  // A choice that got covered, hidden or disabled is dropped before the keys are read, so it
  // cannot be clicked.
  if (sel && !reachable(sel)) selected_ = sel = nullptr;

  Vec2 dir{0};
  // Later lines win when several directions are pressed in one frame: left with up moves up.
  if (in.key_pressed(Key::left) || in.pad_pressed(PadButton::dpad_left)) dir = {-1, 0};
  if (in.key_pressed(Key::right) || in.pad_pressed(PadButton::dpad_right)) dir = {1, 0};
  if (in.key_pressed(Key::up) || in.pad_pressed(PadButton::dpad_up)) dir = {0, 1};
  if (in.key_pressed(Key::down) || in.pad_pressed(PadButton::dpad_down)) dir = {0, -1};
  if (dir != Vec2(0)) {
    // Where a joystick follows the arrows, they steer and do not choose.
    for (auto& h : hits_)
      if (Node* n = h.node.get())
        if (auto* j = n->get<Joystick>(); j && j->live() && j->def.follows_move_axis) {
          dir = Vec2(0);
          break;
        }
  }
  bool tab = in.key_pressed(Key::tab);
  bool back = tab && (in.key_held(Key::left_shift) || in.key_held(Key::right_shift));

  if (dir != Vec2(0) || tab) {
    // Follows the hit list, so Tab goes through the controls in draw order.
    std::vector<Node*> all;
    for (auto& h : hits_)
      if (Node* n = h.node.get(); reachable(n) && std::find(all.begin(), all.end(), n) == all.end())
        all.push_back(n);
    if (!all.empty()) {
      if (!sel) {
        // With nothing chosen yet, the first press of either kind picks the first control,
        // whatever the direction.
        sel = all.front();
      } else if (tab) {
        auto it = std::find(all.begin(), all.end(), sel);
        size_t i = it == all.end() ? 0 : size_t(it - all.begin());
        // Going back adds size − 1 rather than subtracting 1, which would wrap below zero in an
        // unsigned index: with four controls, from 0 back is (0 + 3) % 4 = 3.
        sel = all[(i + (back ? all.size() - 1 : 1)) % all.size()];
      } else {
        Vec2 from = sel->get<RectLayout>()->geometry().screen_centre();
        float best = 0;
        Node* pick = nullptr;
        for (Node* n : all) {
          if (n == sel) continue;
          Vec2 v = n->get<RectLayout>()->geometry().screen_centre() - from;
          float along = glm::dot(v, dir);
          // Skips what lies behind or level with the current control.
          if (along <= 1) continue;
          float across = std::abs(v.x * dir.y - v.y * dir.x);
          // Pressing right with candidates at (100, 0) and (60, 40): the scores are 100 and 60 + 2
          // × 40 = 140, so the one straight ahead wins.
          float score = along + 2 * across;  // prefer what lies straight ahead
          if (!pick || score < best) best = score, pick = n;
        }
        // At the end of a row no candidate remains and the choice stays.
        if (pick) sel = pick;
      }
      selected_ = sel;
    }
  }

  // Uses the choice as just moved, so an arrow and a tap in the same frame act on the new control.
  if (sel && in.tap_pressed()) {
    if (auto* b = sel->get<Button>(); b && b->live())
      b->click();
    else if (auto* f = sel->get<TextInput>(); f && f->live())
      f->focus();
  }
}

void UiSystem::on_frame_begin(World& w) {
  Input* in = w.find_system<Input>();
  if (!in) return;
  in->on_frame_begin(w);  // once per frame, whichever system asks first
  // Routing comes first, so text typed in the frame of a press already goes by the new focus.
  route(w, *in);
  if (TextInput* f = focused_text()) {
    f->apply(in->text_actions(), in->composition());
  }
  navigate(w, *in);
  // Asked again because applying text or navigating can change the focus, as Enter does by
  // submitting.
  if (TextInput* f = focused_text()) {
    Rect r = f->geometry().screen_bounds();
    in->request_text_input(true, {r.x, r.y}, {r.w, r.h});
  } else {
    in->request_text_input(false);
  }
}

void UiSystem::on_scene_unload(World& w) {
  // The old scene's nodes go without exit events; forget them.
  for (auto& t : tracks_) {
    t->hovered.clear();
    t->press = t->click = t->drag = nullptr;
    // With `down` cleared, a finger still held from the old scene sends no drag or click into the
    // new one.
    t->down = t->dragging = false;
  }
  focused_text_ = nullptr;
  selected_ = nullptr;
}

void UiSystem::layout_node(Node& n, const UiGeometry& parent, bool clipped, Rect clip, double now,
                           bool input, Vec2 shift) {
  // Skips the whole subtree: it draws nothing and leaves no hits.
  if (!n.active() || n.destroying()) return;
  // The node's elements occupy first to last of the shared stack. Children push above them and
  // shrink it back to their own start, so the range stays intact through the recursion.
  const size_t first = scratch_.size();
  const RectLayout* layout = nullptr;
  for (auto& c : n.components()) {
    auto* ue = dynamic_cast<UiElement*>(c.get());
    if (!ue || !ue->live()) continue;
    scratch_.push_back(ue);
    // The first live layout found on the node counts.
    if (!layout) layout = ue->as_layout();
  }
  const size_t last = scratch_.size();
  // The span is made anew for each loop, because pushes by the children can move the vector's
  // storage.
  auto elems = [&] { return std::span<UiElement* const>(scratch_.data() + first, last - first); };
  UiGeometry g = place(n, layout, parent);
  bool target = false, clips = false;
  for (auto* e : elems()) {
    e->geometry_ = g;
    e->system_ = this;
    e->prepare();
  }
  // Summed over all elements before drawing; being passed by value, the total also reaches the
  // children but not the siblings.
  for (auto* e : elems()) shift += e->draw_shift();
  const size_t drawn_from = target_->items.size();
  for (auto* e : elems()) {
    UiElement::DrawContext dc{.list = *target_,
                              .geometry = g,
                              .clipped = clipped,
                              .clip = clip,
                              .metrics = metrics_,
                              .real_time = now};
    e->draw(dc);
    target = target || e->pointer_target();
    clips = clips || e->clips_children();
    // Once false it stays false for the subtree. The node's own hit is decided after the loop, so
    // a gate blocks it wherever it stands among the components.
    input = input && !e->blocks_input();
  }
  if (shift != Vec2(0))
    for (size_t i = drawn_from; i < target_->items.size(); ++i) {
      target_->items[i].rect.x += shift.x;
      target_->items[i].rect.y += shift.y;
      target_->items[i].clip.x += shift.x;
      target_->items[i].clip.y += shift.y;
    }
  // Recorded before the node's own clip is added, so a clipping node is limited by its ancestors'
  // clips only.
  if (target && input) hits_.push_back({&n, g.rect, glm::inverse(g.to_screen), clipped, clip});
  if (clips) {
    // The clip is an upright screen box, so a turned node clips to the box around it. Inside
    // another clip the two are intersected.
    Rect b = g.screen_bounds();
    clip = clipped ? intersect(clip, b) : b;
    clipped = true;
  }
  // Runs with this node's geometry set and its children not yet placed, so positions a grid gives
  // them count in this same layout.
  for (auto* e : elems()) e->arrange_children();
  for (size_t i = 0; i < n.child_count(); ++i)
    layout_node(*n.child(i), g, clipped, clip, now, input, shift);
  scratch_.resize(first);
}

void UiSystem::on_after_frame(World& w) {
  if (auto* c2d = w.find_system<Canvas2D>()) {
    target_ = &c2d->list;
    metrics_ = &c2d->metrics();
  } else {
    // Only the system's own list is cleared here, not the one that belongs to Canvas2D.
    own_list_.clear();
    target_ = &own_list_;
    metrics_ = nullptr;
  }
  hits_.clear();
  std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r; });
  std::vector<Canvas*> order;
  // A nested canvas is reached through its parent's subtree; listing it here too would draw it
  // twice.
  for (auto& r : canvases_)
    if (r->live() && !has_canvas_ancestor(r->node())) order.push_back(r.get());
  // Stable, so canvases with equal order keep the order they registered in. The highest comes last
  // and so is found first by hit().
  std::stable_sort(order.begin(), order.end(),
                   [](Canvas* a, Canvas* b) { return a->def.sort_order < b->def.sort_order; });

  const float sw = float(w.screen().width), sh = float(w.screen().height);
  const double now = w.time().real_time;
  for (Canvas* c : order) {
    UiGeometry root;
    root.rect = {0, 0, sw, sh};
    root.canvas_scale = c->scale_for(sw, sh);
    root.valid = true;
    c->geometry_ = root;
    Node& cn = c->node();
    // Starts at the children: the canvas node's own position, scale and rotation do not affect the
    // overlay, whose root frame is the screen itself.
    for (size_t i = 0; i < cn.child_count(); ++i)
      layout_node(*cn.child(i), root, false, {}, now, true, draw_offset_);
  }
}

}  // namespace eng
