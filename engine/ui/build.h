// Small builders for screens made in code: nodes placed by a RectLayout in
// their parent, and the pictures and texts on them. Every game's scene
// builder uses these, so a layout reads the same everywhere. Pictures are
// procedural sprites (rects, rounded rects, circles, triangles) and take no
// pointer unless asked, so taps fall through to the controls beneath.
#pragma once

#include <concepts>
#include <string>
#include <utility>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/render/draw2d.h"
#include "engine/ui/controls.h"

namespace eng {
class Node;
class World;
class ImageView;
class Text;
}  // namespace eng

namespace eng::ui {

/// Where a rect sits: its pivot `at` reference pixels from the point
/// `anchor` of the parent's rect (0..1 each way, (0,0) bottom-left).
struct Box {
  Vec2 anchor{0.5f, 0.5f};
  Vec2 at{0, 0};
  Vec2 size{100, 100};
  Vec2 pivot{0.5f, 0.5f};
};

/// A root canvas named "Canvas" filling the screen, laid out at `reference`
/// scaled to fit the screen (Canvas::Def::fit): anchor corner and edge
/// widgets to the canvas' corners and edges, everything else to its centre.
Node& canvas(World& w, Vec2 reference, int sort_order = 0);

/// A shared sprite of `shape`.
SpriteRef sprite(SpriteShape shape);

/// A child of `parent` placed by `b`.
Node& box(Node& parent, std::string name, Box b);
/// A child whose rect (`size`, reference pixels) is centred `at` from the parent's centre.
Node& box(Node& parent, std::string name, Vec2 at, Vec2 size);
/// A child stretched over the whole of its parent.
Node& fill(Node& parent, std::string name);
/// A child centred `at` from the point `anchor` of the parent's rect.
Node& anchored(Node& parent, std::string name, Vec2 anchor, Vec2 at, Vec2 size);

ImageView& image(Node& n, Color color, SpriteShape shape = SpriteShape::rect,
                 bool pointer_target = false);
Text& text(Node& n, std::string s, float size, Color color, bool bold = false);

/// A shape as a child: `box` and `image` in one, turned by `degrees`.
Node& shape(Node& parent, std::string name, Vec2 at, Vec2 size, Color color,
            SpriteShape s = SpriteShape::rounded_rect, float degrees = 0);

/// How a labelled button looks; every field has a default.
struct ButtonLook {
  Color face{0.22f, 0.55f, 0.95f, 1};
  Color ink{1, 1, 1, 1};
  float text_size = 0;  ///< pixels; 0: 40 % of the button's height
  bool bold = true;
  SpriteShape shape = SpriteShape::rounded_rect;
};

/// A button named `name` placed by `b`: a face of `look.shape` and a child
/// "Text" over the whole button showing `label`. Clicks are bound with on_click.
Button& button(Node& parent, std::string name, Box b, std::string label, ButtonLook look = {});

/// How a label looks; every field has a default.
struct LabelLook {
  float size = 32;  ///< pixels
  Color color{1, 1, 1, 1};
  bool bold = false;
  HAlign halign = HAlign::centre;
  bool wrap = false;  ///< break lines at the rect's width
  /// Above 0: a text that grows wider than its rect shrinks down to this size.
  float min_size = 0;
};

/// A child named `name` placed by `b` showing `text`.
Text& label(Node& parent, std::string name, Box b, std::string text, LabelLook look = {});
/// `text` shown on a node that has its rect already.
Text& text(Node& n, std::string text, LabelLook look);

/// A callable that runs `(target.*op)(args...)` while `target` lives and does
/// nothing once it is destroyed: what every binding of a press or click to a
/// component holds instead of a raw pointer.
template <class T, class C, class... Args, class... Given>
requires std::derived_from<T, C>
auto bound(T& target, void (C::*op)(Args...), Given&&... args) {
  return [ref = Ref<T>(&target), op, ... args = std::forward<Given>(args)] {
    if (T* t = ref.get()) (t->*op)(args...);
  };
}

/// Clicks of `button` call `op` on `target` while it lives. The button holds
/// a weak handle: after `target` is destroyed a click does nothing.
template <class T, class C, class... Args, class... Given>
requires std::derived_from<T, C>
void on_click(Button& button, T& target, void (C::*op)(Args...), Given&&... args) {
  button.on_click.push_back(bound(target, op, std::forward<Given>(args)...));
}

/// Clicks of `button` call `fn(target)` while `target` lives (as above).
template <class T, class F>
requires std::invocable<F&, T&>
void on_click(Button& button, T& target, F fn) {
  button.on_click.push_back([ref = Ref<T>(&target), fn = std::move(fn)]() mutable {
    if (T* t = ref.get()) fn(*t);
  });
}

}  // namespace eng::ui
