/*
 * Builds UI nodes in code by adding a RectLayout for placement and then pictures, texts or a
 * Button on top. The small builders return the node or component they made, so larger ones nest
 * them: a label is a box with a text, and a button is a box with an image, a stretched text child
 * and the Button component. Apart from the shared sprites, no state is kept between calls.
 */
#include "engine/ui/build.h"

#include <array>
#include <memory>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace eng::ui {

// The four sprites are made on the first call and shared by all later ones. The indices in the
// switch must match the order of the array; a shape without a case gets the rect.
eng::SpriteRef sprite(eng::SpriteShape shape) {
  static const std::array<eng::SpriteRef, 4> shared = {
      std::make_shared<eng::Sprite>(eng::Sprite{.name = "rect", .shape = eng::SpriteShape::rect}),
      std::make_shared<eng::Sprite>(
          eng::Sprite{.name = "rounded", .shape = eng::SpriteShape::rounded_rect}),
      std::make_shared<eng::Sprite>(
          eng::Sprite{.name = "circle", .shape = eng::SpriteShape::circle}),
      std::make_shared<eng::Sprite>(
          eng::Sprite{.name = "triangle", .shape = eng::SpriteShape::triangle}),
  };
  switch (shape) {
    case eng::SpriteShape::rounded_rect:
      return shared[1];
    case eng::SpriteShape::circle:
      return shared[2];
    case eng::SpriteShape::triangle:
      return shared[3];
    default:
      return shared[0];
  }
}

// Anchors in opposite corners with a size of zero stretch the rect over the whole area.
eng::Node& canvas(eng::World& w, eng::Vec2 reference, int sort_order) {
  eng::Node& c = w.create("Canvas");
  c.add<eng::Canvas>(
      eng::Canvas::Def{.reference = reference, .sort_order = sort_order, .fit = true});
  c.add<eng::RectLayout>(
      eng::RectLayout::Def{.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {0, 0}});
  return c;
}

// Both anchors are the same point, so the rect does not stretch with its parent and `size` is its
// real size.
eng::Node& box(eng::Node& parent, std::string name, Box b) {
  eng::Node& n = parent.add_child(std::move(name));
  n.add<eng::RectLayout>(eng::RectLayout::Def{
      .anchor_min = b.anchor, .anchor_max = b.anchor, .pivot = b.pivot, .size = b.size});
  n.set_local_position({b.at.x, b.at.y, 0});
  return n;
}

// Leaves the anchors and the pivot at the RectLayout defaults, so the centring relies on those.
eng::Node& box(eng::Node& parent, std::string name, eng::Vec2 at, eng::Vec2 size) {
  eng::Node& n = parent.add_child(std::move(name));
  n.add<eng::RectLayout>(eng::RectLayout::Def{.size = size});
  n.set_local_position({at.x, at.y, 0});
  return n;
}

eng::Node& fill(eng::Node& parent, std::string name) {
  eng::Node& n = parent.add_child(std::move(name));
  n.add<eng::RectLayout>(
      eng::RectLayout::Def{.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {0, 0}});
  return n;
}

// With anchor {1, 1}, at {-50, -50} and size {100, 100} the rect touches the parent's top right
// corner from inside.
eng::Node& anchored(eng::Node& parent, std::string name, eng::Vec2 anchor, eng::Vec2 at,
                    eng::Vec2 size) {
  eng::Node& n = parent.add_child(std::move(name));
  n.add<eng::RectLayout>(eng::RectLayout::Def{
      .anchor_min = anchor, .anchor_max = anchor, .pivot = {0.5f, 0.5f}, .size = size});
  n.set_local_position({at.x, at.y, 0});
  return n;
}

// A plain rect is given no sprite at all; the other shapes take the shared one.
eng::ImageView& image(eng::Node& n, eng::Color color, eng::SpriteShape shape, bool pointer_target) {
  return n.add<eng::ImageView>(eng::ImageView::Def{
      .sprite = shape == eng::SpriteShape::rect ? eng::SpriteRef{} : sprite(shape),
      .color = color,
      .pointer_target = pointer_target});
}

// Sets size, colour and weight; alignment and wrapping keep the TextStyle defaults, unlike in the
// LabelLook overload.
eng::Text& text(eng::Node& n, std::string s, float size, eng::Color color, bool bold) {
  eng::TextStyle style;
  style.size = size;
  style.color = color;
  style.bold = bold;
  return n.add<eng::Text>(eng::Text::Def{.text = std::move(s), .style = style});
}

eng::Node& shape(eng::Node& parent, std::string name, eng::Vec2 at, eng::Vec2 size,
                 eng::Color color, eng::SpriteShape s, float degrees) {
  eng::Node& n = box(parent, std::move(name), at, size);
  image(n, color, s);
  // Turns about z, in the plane of the screen.
  if (degrees != 0) n.set_local_euler({0, 0, degrees});
  return n;
}

eng::Button& button(eng::Node& parent, std::string name, Box b, std::string label,
                    ButtonLook look) {
  eng::Node& n = box(parent, std::move(name), b);
  // The image must sit on the button's own node, because Button::prepare looks there for the
  // ImageView it tints. It is a pointer target, unlike the pictures made by shape().
  image(n, look.face, look.shape, true);
  // A text size of 0 follows the height: a button 60 high gets text of size 24.
  float size = look.text_size > 0 ? look.text_size : b.size.y * 0.4f;
  text(fill(n, "Text"), std::move(label), size, look.ink, look.bold);
  return n.add<eng::Button>();
}

eng::Text& text(eng::Node& n, std::string s, LabelLook look) {
  eng::TextStyle style;
  style.size = look.size;
  style.color = look.color;
  style.bold = look.bold;
  style.halign = look.halign;
  style.wrap = look.wrap;
  return n.add<eng::Text>(
      eng::Text::Def{.text = std::move(s), .style = style, .min_size = look.min_size});
}

eng::Text& label(eng::Node& parent, std::string name, Box b, std::string s, LabelLook look) {
  return text(box(parent, std::move(name), b), std::move(s), look);
}

}  // namespace eng::ui
