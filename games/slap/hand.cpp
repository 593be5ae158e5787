/*
 * Draws a hand from flat shapes and supplies the templates that colour it. The parts hang under
 * one "Hand" box and are placed from its centre, while those nested in a finger or holder count
 * from that parent's centre. The holders built last are reached by name and nesting, so both must
 * stay as they are.
 */
#include "games/slap/hand.h"

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/ui/graphics.h"
#include "games/slap/animations.h"
#include "games/slap/widgets.h"

namespace slap {

namespace {

using eng::Color;
using eng::SpriteShape;
using eng::Vec2;

// The hand's measures in reference pixels, fingers towards +x.
constexpr Vec2 hand_size{420, 220};
// Spans x from -135 to 55, so it overlaps the cuff, which ends at -119, and the finger roots.
constexpr Vec2 palm_at{-40, 0}, palm_size{190, 170};
constexpr float finger_root = 40;  // x where the fingers leave the palm
struct Finger {
  float y, length, width;
};
constexpr Finger fingers[] = {{62, 138, 36}, {22, 156, 38}, {-18, 146, 36}, {-55, 112, 32}};

Color darker(Color c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}

}  // namespace

eng::Node& build_hand_shape(eng::Node& parent, const HandSkin& skin) {
  eng::Node& hand = ui::box(parent, "Hand", {0, 0}, hand_size);
  ui::shape(hand, "Sleeve", {-205, 0}, {150, 160}, skin.sleeve, SpriteShape::rect);
  ui::shape(hand, "SleeveFold", {-205, 0}, {150, 18}, darker(skin.sleeve, 0.8f), SpriteShape::rect);
  ui::shape(hand, "Cuff", {-132, 0}, {26, 172}, skin.cuff, SpriteShape::rounded_rect);
  for (size_t i = 0; i < std::size(fingers); ++i) {
    const Finger& f = fingers[i];
    // The 12 pulls each finger back to start at x 28, which is 27 inside the palm's edge, so no
    // gap shows at the root. For length 138 the centre is 97 and the tip 166.
    float x = finger_root + f.length / 2 - 12;
    eng::Node& finger = ui::shape(hand, "Finger" + std::to_string(i + 1), {x, f.y},
                                  {f.length, f.width}, skin.skin, SpriteShape::rounded_rect);
    // A crease across each finger and a nail at its tip.
    ui::shape(finger, "Crease", {-f.length * 0.12f, 0}, {4, f.width * 0.7f}, skin.shade,
              SpriteShape::rect);
    ui::shape(finger, "Nail", {f.length / 2 - 15, 0}, {20, f.width * 0.62f}, skin.nail,
              SpriteShape::rounded_rect);
  }
  ui::shape(hand, "Thumb", {18, 96}, {108, 40}, skin.skin, SpriteShape::rounded_rect, 32);
  ui::shape(hand, "Palm", palm_at, palm_size, skin.skin, SpriteShape::rounded_rect);
  ui::shape(hand, "PalmShade", {-58, -4}, {120, 120}, darker(skin.skin, 0.94f),
            SpriteShape::circle);
  // Reuses the fingers' y, so the bound of 4 must not exceed the size of that table.
  for (int k = 0; k < 4; ++k)
    ui::shape(hand, "Knuckle" + std::to_string(k + 1), {36, fingers[k].y}, {14, 22}, skin.shade,
              SpriteShape::circle);
  ui::shape(hand, "ThumbNail", {58, 118}, {20, 22}, skin.nail, SpriteShape::rounded_rect, 32);

  eng::Node& marks = ui::box(hand, "AnimationHolder", palm_at, palm_size);
  // Alpha 0 keeps the bruise unseen until something raises it.
  ui::shape(marks, "HandInjury", {10, 0}, {150, 120}, Color{0.85f, 0.12f, 0.18f, 0},
            SpriteShape::circle);

  eng::Node& shield_holder = ui::box(hand, "ShieldHolder", {0, 0}, hand_size);
  eng::Node& bubble = ui::shape(shield_holder, "Shield", {0, 0}, {470, 280},
                                Color{0.35f, 0.75f, 1, 0.42f}, SpriteShape::circle);
  ui::shape(bubble, "Rim", {0, 0}, {430, 245}, Color{0.75f, 0.92f, 1, 0.25f}, SpriteShape::circle);
  bubble.add<eng::Animator>(shield_animator());
  // Hides the holder, not the bubble, so activating the holder alone shows bubble and rim.
  shield_holder.set_active(false);
  return hand;
}

// The place in this list is the hand's index, which is also what the store keeps for unlocked
// hands. Inserting or reordering entries would make stored numbers name other hands; appending
// does not.
std::vector<HandSkin> default_hands() {
  auto c = [](float r, float g, float b) { return Color{r, g, b, 1}; };
  return {
      {"普通", c(0.96f, 0.8f, 0.66f), c(0.86f, 0.64f, 0.52f), c(1, 0.9f, 0.87f),
       c(0.2f, 0.4f, 0.8f), c(0.95f, 0.95f, 0.95f)},
      {"古铜", c(0.62f, 0.42f, 0.28f), c(0.48f, 0.31f, 0.2f), c(0.88f, 0.74f, 0.68f),
       c(0.8f, 0.2f, 0.2f), c(0.95f, 0.9f, 0.8f)},
      {"绿巨人", c(0.42f, 0.76f, 0.32f), c(0.28f, 0.56f, 0.2f), c(0.2f, 0.36f, 0.16f),
       c(0.45f, 0.2f, 0.6f), c(0.3f, 0.12f, 0.4f)},
      {"机器人", c(0.74f, 0.78f, 0.82f), c(0.5f, 0.54f, 0.6f), c(0.3f, 0.85f, 1),
       c(0.2f, 0.22f, 0.26f), c(1, 0.75f, 0.1f)},
      {"僵尸", c(0.62f, 0.72f, 0.55f), c(0.45f, 0.52f, 0.4f), c(0.32f, 0.26f, 0.2f),
       c(0.42f, 0.32f, 0.22f), c(0.55f, 0.45f, 0.35f)},
      {"黄金", c(0.96f, 0.79f, 0.25f), c(0.8f, 0.6f, 0.1f), c(1, 0.96f, 0.62f),
       c(0.1f, 0.1f, 0.12f), c(0.96f, 0.79f, 0.25f)},
      {"冰霜", c(0.76f, 0.9f, 1), c(0.55f, 0.75f, 0.95f), c(1, 1, 1), c(0.1f, 0.2f, 0.5f),
       c(0.8f, 0.95f, 1)},
      {"熔岩", c(0.9f, 0.36f, 0.15f), c(0.6f, 0.16f, 0.06f), c(1, 0.85f, 0.2f),
       c(0.28f, 0.28f, 0.3f), c(1, 0.55f, 0.1f)},
  };
}

std::vector<int32_t> default_locked_hands() {
  // Hands 0 to 3 of the eight stay open, which covers the default choices 0 and 1.
  return {4, 5, 6, 7};
}

}  // namespace slap
