#include "games/hub/icons.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/core/node.h"
#include "engine/ui/build.h"

namespace hub {

namespace {

using eng::Color;
using eng::Node;
using eng::SpriteShape;
using eng::Vec2;

constexpr Color white{1, 1, 1, 1};
constexpr Color ink{0.14f, 0.12f, 0.18f, 1};
constexpr Color skin{0.98f, 0.82f, 0.66f, 1};
constexpr Color gold{1, 0.8f, 0.2f, 1};
constexpr Color brown{0.68f, 0.42f, 0.22f, 1};
constexpr Color cream{0.98f, 0.88f, 0.72f, 1};
constexpr Color lime{0.55f, 0.9f, 0.3f, 1};

// The badges' faces, one per game in button order.
constexpr std::array<Color, badge_games> faces = {{{0.98f, 0.55f, 0.15f, 1},
                                                   {0.86f, 0.22f, 0.2f, 1},
                                                   {0.5f, 0.3f, 0.8f, 1},
                                                   {0.2f, 0.5f, 0.95f, 1},
                                                   {0.15f, 0.68f, 0.6f, 1},
                                                   {0.35f, 0.72f, 0.98f, 1},
                                                   {0.92f, 0.35f, 0.6f, 1}}};
constexpr Color lock_face{0.22f, 0.22f, 0.3f, 1};

// A picture drawn in a badge: pieces placed in units of the badge's size
// (its centre at 0, its rim at 0.5).
class Painter {
 public:
  Painter(Node& badge, float size) : badge_(badge), size_(size) {}
  void operator()(Vec2 at, Vec2 wh, Color c, SpriteShape s = SpriteShape::rounded_rect,
                  float degrees = 0) {
    eng::ui::shape(badge_, "Piece" + std::to_string(++pieces_), at * size_, wh * size_, c, s,
                   degrees);
  }
  /// A figure: round head over a rounded body, leaning by `degrees`.
  void figure(Vec2 at, float scale, Color c, float degrees = 0) {
    const float a = glm::radians(degrees);
    const Vec2 up{-std::sin(a), std::cos(a)};
    (*this)(at + up * (0.13f * scale), Vec2(0.15f * scale), c, SpriteShape::circle);
    (*this)(at - up * (0.04f * scale), {0.16f * scale, 0.2f * scale}, c, SpriteShape::rounded_rect,
            degrees);
  }

 private:
  Node& badge_;
  float size_;
  int pieces_ = 0;
};

// A decor node holding a round badge of `face` with a white rim.
Node& badge_base(Node& parent, const char* name, Vec2 at, float size, Color face) {
  Node& badge = eng::ui::box(parent, name, at, Vec2(size));
  badge.set_decor(true);
  eng::ui::shape(badge, "Rim", {0, 0}, Vec2(size), white, SpriteShape::circle);
  eng::ui::shape(badge, "Face", {0, 0}, Vec2(size * 0.86f), face, SpriteShape::circle);
  return badge;
}

void paint_jump(Painter& p) {
  // A fighter leaping, arms up and legs apart, over its motion lines.
  p({0, 0.25f}, Vec2(0.15f), white, SpriteShape::circle);
  p({0, 0.05f}, {0.14f, 0.22f}, white);
  for (float side : {-1.0f, 1.0f}) {
    p({side * 0.11f, 0.17f}, {0.065f, 0.2f}, white, SpriteShape::rounded_rect, -side * 40);
    p({side * 0.08f, -0.14f}, {0.075f, 0.22f}, white, SpriteShape::rounded_rect, side * 25);
  }
  for (int i = 0; i < 3; ++i)
    p({-0.1f + 0.1f * float(i), -0.34f}, {0.07f, 0.035f}, gold, SpriteShape::rounded_rect);
}

void paint_slap(Painter& p) {
  // An open hand with a spark where it lands.
  p({0, -0.1f}, {0.32f, 0.28f}, skin);
  const float tops[] = {0.24f, 0.28f, 0.27f, 0.22f};
  for (int i = 0; i < 4; ++i)
    p({-0.115f + 0.077f * float(i), 0.02f + tops[i] / 2}, {0.068f, tops[i]}, skin);
  p({-0.19f, -0.06f}, {0.075f, 0.2f}, skin, SpriteShape::rounded_rect, 45);
  p({0.25f, 0.22f}, Vec2(0.12f), gold, SpriteShape::triangle, -20);
  p({0.3f, 0.08f}, Vec2(0.08f), gold, SpriteShape::triangle, -80);
}

void paint_tail(Painter& p) {
  // A snake: a chain of rings shrinking to its tail, eyes on its head.
  const std::array<std::array<float, 3>, 6> chain = {{{-0.2f, -0.22f, 0.12f},
                                                      {-0.05f, -0.2f, 0.15f},
                                                      {0.1f, -0.1f, 0.17f},
                                                      {0.04f, 0.06f, 0.19f},
                                                      {-0.12f, 0.13f, 0.2f},
                                                      {0.08f, 0.24f, 0.24f}}};
  for (const auto& c : chain) p({c[0], c[1]}, Vec2(c[2]), lime, SpriteShape::circle);
  for (float side : {-1.0f, 1.0f}) {
    p({0.08f + side * 0.055f, 0.27f}, Vec2(0.075f), white, SpriteShape::circle);
    p({0.08f + side * 0.055f, 0.275f}, Vec2(0.035f), ink, SpriteShape::circle);
  }
}

void paint_knockout(Painter& p) {
  // A leader with its crowd round it.
  const std::array<Vec2, 6> crowd = {{{-0.26f, -0.12f},
                                      {-0.18f, 0.16f},
                                      {0.02f, 0.28f},
                                      {0.22f, 0.16f},
                                      {0.27f, -0.1f},
                                      {0, -0.3f}}};
  for (Vec2 at : crowd) p.figure(at, 0.55f, gold);
  p.figure({0, -0.02f}, 1.2f, white);
}

void paint_toy(Painter& p) {
  // A teddy bear's face.
  for (float side : {-1.0f, 1.0f}) {
    p({side * 0.17f, 0.19f}, Vec2(0.17f), brown, SpriteShape::circle);
    p({side * 0.17f, 0.19f}, Vec2(0.08f), cream, SpriteShape::circle);
  }
  p({0, -0.02f}, Vec2(0.44f), brown, SpriteShape::circle);
  p({0, -0.09f}, {0.2f, 0.16f}, cream, SpriteShape::circle);
  p({0, -0.05f}, {0.08f, 0.06f}, ink, SpriteShape::circle);
  for (float side : {-1.0f, 1.0f}) p({side * 0.09f, 0.05f}, Vec2(0.055f), ink, SpriteShape::circle);
}

void paint_snowball(Painter& p) {
  // A big snowball flying, a small one after it, and its trail.
  for (int i = 0; i < 3; ++i)
    p({-0.25f + 0.05f * float(i), 0.02f - 0.11f * float(i)}, {0.14f, 0.04f}, white,
      SpriteShape::rounded_rect, 30);
  p({0.06f, -0.04f}, Vec2(0.34f), white, SpriteShape::circle);
  p({0.14f, 0.03f}, Vec2(0.08f), {0.8f, 0.92f, 1, 1}, SpriteShape::circle);
  p({-0.14f, 0.24f}, Vec2(0.14f), white, SpriteShape::circle);
}

void paint_throw(Painter& p) {
  // One lifts another overhead, about to throw it.
  p.figure({0, -0.17f}, 1.05f, gold);
  for (float side : {-1.0f, 1.0f})
    p({side * 0.09f, 0.0f}, {0.06f, 0.2f}, gold, SpriteShape::rounded_rect, -side * 20);
  p({-0.03f, 0.15f}, {0.3f, 0.12f}, white, SpriteShape::rounded_rect, 8);
  p({0.19f, 0.19f}, Vec2(0.13f), white, SpriteShape::circle);
  p({-0.27f, 0.2f}, Vec2(0.1f), white, SpriteShape::triangle, 90);
}

}  // namespace

void game_badge(Node& parent, int game, Vec2 at, float size) {
  using Paint = void (*)(Painter&);
  static constexpr std::array<Paint, badge_games> paints = {
      paint_jump, paint_slap, paint_tail, paint_knockout, paint_toy, paint_snowball, paint_throw};
  if (game < 1 || game > badge_games) return;
  Node& badge = badge_base(parent, "Badge", at, size, faces[size_t(game - 1)]);
  Painter p(badge, size);
  paints[size_t(game - 1)](p);
}

void lock_badge(Node& parent, Vec2 at, float size) {
  Node& badge = badge_base(parent, "LockBadge", at, size, lock_face);
  Painter p(badge, size);
  // The shackle is a gold ring (a gold disc, then the face colour inside),
  // its lower half hidden by the body.
  p({0, 0.1f}, Vec2(0.34f), gold, SpriteShape::circle);
  p({0, 0.1f}, Vec2(0.2f), lock_face, SpriteShape::circle);
  p({0, -0.1f}, {0.44f, 0.32f}, gold);
  p({0, -0.07f}, Vec2(0.09f), lock_face, SpriteShape::circle);
  p({0, -0.15f}, {0.045f, 0.11f}, lock_face, SpriteShape::rect);
}

void soft_shadow(Node& parent, const std::string& name, Vec2 at, Vec2 size) {
  Node& shadow = eng::ui::box(parent, name, at, size);
  shadow.set_decor(true);
  constexpr std::array<std::array<float, 3>, 3> layers = {
      {{5, 2, 0.2f}, {8, 8, 0.11f}, {12, 16, 0.06f}}};  // drop, growth, opacity
  int n = 0;
  for (const auto& [drop, grow, alpha] : layers)
    eng::ui::shape(shadow, "Layer" + std::to_string(++n), {0, -drop}, size + Vec2(grow),
                   {0, 0, 0, alpha}, SpriteShape::rounded_rect);
}

}  // namespace hub
