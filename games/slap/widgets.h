// Small builders for the slap duel's screen: nodes placed by a RectLayout
// centred in their parent, and the pictures and texts on them. Pictures are
// procedural sprites (rects, rounded rects, circles, triangles) and take no
// pointer unless asked, so taps fall through to the controls beneath.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/sprite.h"
#include "engine/render/draw2d.h"

namespace eng {
class Node;
class ImageView;
class Text;
}  // namespace eng

namespace slap::ui {

/// A shared sprite of `shape`.
eng::SpriteRef sprite(eng::SpriteShape shape);

/// A child of `parent` whose rect (`size`, reference pixels) is centred
/// `at` from the parent's centre.
eng::Node& box(eng::Node& parent, std::string name, eng::Vec2 at, eng::Vec2 size);
/// A child stretched over the whole of its parent.
eng::Node& fill(eng::Node& parent, std::string name);
/// A child anchored at `anchor` of the parent's rect (0..1 each way).
eng::Node& anchored(eng::Node& parent, std::string name, eng::Vec2 anchor, eng::Vec2 at,
                    eng::Vec2 size);

eng::ImageView& image(eng::Node& n, eng::Color color,
                      eng::SpriteShape shape = eng::SpriteShape::rect, bool pointer_target = false);
eng::Text& text(eng::Node& n, std::string s, float size, eng::Color color, bool bold = false);

/// A shape as a child: `box` and `image` in one.
eng::Node& shape(eng::Node& parent, std::string name, eng::Vec2 at, eng::Vec2 size,
                 eng::Color color, eng::SpriteShape s = eng::SpriteShape::rounded_rect,
                 float degrees = 0);

}  // namespace slap::ui
