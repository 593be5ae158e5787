// UI: screen-space controls laid out over the 3D scene. A Canvas node is the
// root of an overlay; every node under it is placed by its RectLayout
// (anchors in the parent's rect, pivot, size, and the node's own local
// position, scale and rotation) and shows what its graphics draw (Text,
// ImageView). Controls (Button, Toggle, ScrollView, GridLayout, TextInput,
// Joystick) are components on those nodes; see their headers.
//
//   auto& ui = world.install(std::make_unique<eng::UiSystem>());
//   Node& canvas = world.create("Canvas");
//   canvas.add<Canvas>(Canvas::Def{.reference = {720, 1280}, .match = 1});
//   Node& play = world.create("Play", &canvas);
//   play.add<RectLayout>(RectLayout::Def{.anchor_min = {0.5f, 0}, .anchor_max = {0.5f, 0},
//                                       .pivot = {0.5f, 0}, .size = {300, 120}});
//   play.set_local_position({0, 80, 0});  // 80 reference pixels above the anchor
//   play.add<ImageView>();
//   play.add<Button>().on_click.push_back([&] { ... });
//
// Units: sizes and positions of RectLayout are reference pixels of the
// Canvas; the canvas scale (screen / reference, blended by `match`) turns
// them into screen pixels. Screen pixels have their origin bottom-left, +y up.
// A node's local position x, y is where its pivot sits relative to its
// anchors, so tweens that move a node's local position move UI nodes too.
// A UI node's world position() says nothing about the screen: ask its
// RectLayout (screen_rect, set_screen_centre) instead.
//
// Each frame the UiSystem (after the components' on_after_frame) lays out
// every live Canvas and appends its drawing to the Canvas2D list (or to its
// own list when no Canvas2D is installed). At the next frame's start it
// routes that frame's pointer input against what was drawn: to the top-most
// pointer target under the pointer first, and only when no UI is there, to
// the world through World::pick. UI time is real time: menus work at time
// scale 0.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/system.h"
#include "engine/render/draw2d.h"

namespace eng {

class World;
class Node;
class Input;
class TextInput;
class UiSystem;

/// Where a node was placed by the last layout. `rect` is in the node's own
/// frame (pixels); `to_screen` maps that frame to screen pixels and already
/// holds the node's scale and rotation about its pivot, and every ancestor's.
struct UiGeometry {
  Rect rect;
  glm::mat3 to_screen{1};
  glm::mat3 parent_to_screen{1};
  float canvas_scale = 1;      ///< screen pixels per reference pixel
  Vec2 position_at_layout{0};  ///< the node's local x, y when laid out
  bool valid = false;          ///< false until the node has been laid out once

  Vec2 screen_point(Vec2 local) const;
  Vec2 local_point(Vec2 screen) const;
  Vec2 screen_centre() const { return screen_point(rect.centre()); }
  /// The rect's size on screen (with the scales of the node and its ancestors).
  Vec2 screen_size() const;
  float screen_rotation_degrees() const;
  /// How much the node and its ancestors scale each axis (1: unscaled).
  Vec2 node_scale() const;
  /// The axis-aligned box around the rect on screen.
  Rect screen_bounds() const;
  bool contains_screen_point(Vec2 screen) const { return rect.contains(local_point(screen)); }
};

/// Kinds of pointer hook, for deciding which node takes an event.
enum class PointerHook : uint8_t { down, up, click, enter, exit, drag };

/// Base of every UI component. Graphics and layout take no pointer events:
/// the event passes up to the nearest ancestor that takes it. Components
/// that are not UI elements (game scripts) take every kind of event on the
/// node they sit on.
class UiElement : public Component {
 public:
  /// Whether this component takes events of that kind on its node.
  virtual bool takes(PointerHook) const { return false; }
  /// Whether the pointer hits this node at all (blocks what lies beneath).
  virtual bool pointer_target() const { return false; }
  /// While true nothing on this node or below it takes the pointer or the
  /// keyboard's choice, though all of it still draws.
  virtual bool blocks_input() const { return false; }
  /// Screen pixels what this node and its subtree draw are moved by; the
  /// pointer still hits them where they are laid out.
  virtual Vec2 draw_shift() const { return Vec2(0); }
  /// The node's place from the last layout (the same for all its elements).
  const UiGeometry& geometry() const { return geometry_; }

  /// What an element draws this frame: screen pixels, and the clip of the
  /// scroll views it sits in.
  struct DrawContext {
    DrawList2D& list;
    const UiGeometry& geometry;
    bool clipped = false;
    Rect clip;
    const TextMetrics* metrics = nullptr;  ///< null without a Canvas2D
    double real_time = 0;
  };

 protected:
  friend class UiSystem;
  /// Brings what the element shows up to date, before any element of its
  /// node draws (a button tints its image here).
  virtual void prepare() {}
  /// Appends this element's items to the list (called in hierarchy order).
  virtual void draw(DrawContext& dc) {}
  /// Called before the node's children are laid out (grids place them).
  virtual void arrange_children() {}
  /// True when this element clips its children to its rect (scroll views).
  virtual bool clips_children() const { return false; }
  /// This element as a RectLayout, or null (spares a cast per element per frame).
  virtual const class RectLayout* as_layout() const { return nullptr; }
  /// The system that laid this element out last (null before that).
  UiSystem* ui_system() const { return system_; }

 private:
  UiGeometry geometry_;
  UiSystem* system_ = nullptr;
};

/// Moves what a subtree draws without moving it (a recoil, a wobble): the
/// nodes keep their places, and with them the game's state.
class DrawShift final : public UiElement {
 public:
  Vec2 shift{0};  ///< screen pixels
  Vec2 draw_shift() const override { return shift; }
};

/// Lets a panel that is still drawn take no input: a pop-up or a curtain on
/// its way out must not swallow the taps meant for what it uncovers.
class InputGate final : public UiElement {
 public:
  bool open = true;  ///< false: the node and its subtree take no pointer
  bool blocks_input() const override { return !open; }
};

/// The root of a screen overlay: its rect is the whole screen. A canvas
/// inside another one is laid out as part of it (its sort order unused).
class Canvas : public UiElement {
 public:
  struct Def {
    Vec2 reference{1280, 720};  ///< the layout's design resolution
    /// 0 scales with the screen's width, 1 with its height, between blends
    /// the two in log space.
    float match = 0.5f;
    int sort_order = 0;  ///< higher draws on top and takes the pointer first
    /// Scales so the whole reference rect fits on the screen (the smaller of
    /// the two ratios; `match` unused): what is laid out from the centre
    /// stays on screen at every shape, and what is anchored to the canvas'
    /// edges sits at the screen's real edges.
    bool fit = false;
  };
  Canvas() = default;
  explicit Canvas(Def d) : def(d) {}
  Def def;

  /// Screen pixels per reference pixel for a screen of `width` × `height`.
  float scale_for(float width, float height) const;

  void on_enable() override;
  void on_disable() override;
};

/// Where a node sits in its parent's rect. The node's local position x, y
/// (reference pixels) offsets its pivot from the anchor point; its local
/// scale and its rotation about z apply around the pivot.
class RectLayout : public UiElement {
 public:
  struct Def {
    /// Fractions of the parent's rect, (0,0) bottom-left, (1,1) top-right.
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    /// Fraction of this rect that sits at the anchor point (and turns and scales).
    Vec2 pivot{0.5f, 0.5f};
    /// Reference pixels added to the span between the anchors: with both
    /// anchors at one point this is the size, with stretched anchors 0 fills.
    Vec2 size{100, 100};
  };
  RectLayout() = default;
  explicit RectLayout(Def d) : def(d) {}
  Def def;

  /// The last layout's size of the rect in reference pixels (unscaled).
  Vec2 rect_size() const;
  /// Screen box of the rect from the last layout.
  Rect screen_rect() const { return geometry().screen_bounds(); }
  /// Moves the node (its local position) so that its rect's centre lands on
  /// a screen point, going by the last layout; false before the first one.
  bool set_screen_centre(Vec2 screen_point);
  /// The screen point `local_offset` reference pixels from the rect's centre.
  Vec2 screen_point_from_centre(Vec2 local_offset = Vec2(0)) const;

 protected:
  const RectLayout* as_layout() const override { return this; }
};

/// Installed once per world: layout, drawing and pointer routing.
class UiSystem : public System {
 public:
  struct Def {
    /// Pixels a pressed pointer moves before a drag begins.
    float drag_threshold = 10;
    /// Reference pixels a scroll view moves per wheel notch.
    float wheel_step = 40;
  };
  UiSystem();
  explicit UiSystem(Def d);
  ~UiSystem() override;

  /// This frame's drawing: the Canvas2D list when one is installed, else
  /// the UI's own; valid until the next frame's layout.
  const DrawList2D& draw_list() const { return *target_; }
  /// Screen pixels everything the canvases draw is moved by (a screen
  /// shake); the pointer still hits where things are laid out.
  void set_draw_offset(Vec2 offset) { draw_offset_ = offset; }
  Vec2 draw_offset() const { return draw_offset_; }
  /// True when a pointer target of the UI lies under the screen point.
  bool over_ui(Vec2 screen_point) const;
  /// The top-most pointer-target node under the screen point, or null.
  Node* hit(Vec2 screen_point) const;
  /// True when the UI took this pointer's current press (the world did not).
  bool pointer_on_ui(int pointer) const;

  /// The text field that receives typing (null: none).
  TextInput* focused_text() const;
  void focus_text(TextInput* field);
  /// The control chosen with the keyboard or gamepad (Tab, arrows, d-pad);
  /// Enter, Space or pad A click it. Null when none is chosen.
  Node* selected() const { return selected_.get(); }
  void select(Node* control) { selected_ = control; }

  void on_frame_begin(World& w) override;
  void on_after_frame(World& w) override;
  void on_scene_unload(World& w) override;

  // Canvases register themselves while live.
  void add_canvas(Canvas& c);
  void remove_canvas(Canvas& c);

 private:
  struct Track;
  struct HitEntry {
    Ref<Node> node;
    Rect rect;           // in the node's frame
    glm::mat3 to_local;  // screen -> the node's frame, kept for hit tests
    bool clipped = false;
    Rect clip;
  };
  struct Chain {
    std::vector<Node*> nodes;  // from the hit node up to its canvas; the world's node alone
    bool ui = false;
  };

  Chain chain_at(World& w, Vec2 p) const;
  void route(World& w, Input& in);
  void update_hover(Track& t, const Chain& c, Vec2 p);
  void clear_hover(Track& t, Vec2 p);
  void navigate(World& w, Input& in);
  void layout_node(Node& n, const UiGeometry& parent, bool clipped, Rect clip, double now,
                   bool input, Vec2 shift);
  Track& track(int pointer);

  Def def_;
  std::vector<Ref<Canvas>> canvases_;
  std::vector<HitEntry> hits_;
  std::vector<UiElement*> scratch_;  // the elements of the nodes being laid out, as a stack
  std::vector<std::unique_ptr<Track>> tracks_;
  DrawList2D own_list_;
  DrawList2D* target_ = &own_list_;
  Vec2 draw_offset_{0};
  const TextMetrics* metrics_ = nullptr;
  Ref<TextInput> focused_text_;
  Ref<Node> selected_;
  size_t registered_ = 0;
};

}  // namespace eng
