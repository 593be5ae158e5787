// Small builders for screens made in code: nodes placed by a RectLayout in
// their parent, and the pictures and texts on them. Every game's scene
// builder uses these, so a layout reads the same everywhere. Pictures are
// procedural sprites (rects, rounded rects, circles, triangles) and take no
// pointer unless asked, so taps fall through to the controls beneath.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/sprite.h"
#include "engine/render/draw2d.h"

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

/// A root canvas named "Canvas" filling the screen, laid out at `reference`.
Node& canvas(World& w, Vec2 reference, float match = 0.5f, int sort_order = 0);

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

}  // namespace eng::ui
