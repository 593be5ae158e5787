/*
 * Builds two sets of UI nodes under a parent the caller supplies: a coin balance with icon and
 * number, and an oversized loading curtain moved by an animator.
 */
#include "games/slap/widgets.h"

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/ui/graphics.h"
#include "games/slap/animations.h"

namespace slap {

namespace {
constexpr eng::Color white{1, 1, 1, 1};
constexpr eng::Color gold{1, 0.8f, 0.2f, 1};
constexpr float coin_text_size = 28;
constexpr float coin_text_min_size = 14;
}  // namespace

eng::Node& coin_holder(eng::Node& parent, eng::Vec2 anchor, eng::Vec2 at, eng::Vec2 size) {
  eng::Node& coins = ui::anchored(parent, "CoinHolder", anchor, at, size);
  ui::image(coins, {0, 0, 0, 0.35f}, eng::SpriteShape::rounded_rect);
  ui::shape(coins, "CoinIcon", {-size.x / 2 + 30, 0}, {32, 32}, gold, eng::SpriteShape::circle);
  // Icon and text leave 14 pixels at either end. In a pill 200 wide the icon spans -86 to -54 and
  // the text box -54 to 86, so these offsets change together.
  eng::Node& text = ui::box(coins, "CoinText", {16, 0}, {size.x - 60, 40});
  text.set_tag("Coin");
  ui::text(text, "0",
           {.size = coin_text_size, .color = white, .bold = true, .min_size = coin_text_min_size});
  return coins;
}

void build_curtain(eng::Node& canvas, eng::Vec2 reference) {
  // Four reference screens tall and wide: down, it covers the screen at any
  // shape the canvas fits into; up, it rests a whole curtain away.
  constexpr float cover = 4;
  constexpr eng::Color backdrop{0.16f, 0.12f, 0.22f, 1};
  constexpr eng::Color band{0.86f, 0.22f, 0.2f, 1};
  const eng::Vec2 size = reference * cover;
  eng::Node& holder = ui::fill(canvas, "LoadingHolder");
  eng::Node& curtain = ui::box(holder, "AnimationHolder", {0, 0}, size);
  ui::image(curtain, backdrop, eng::SpriteShape::rect, true);
  ui::shape(curtain, "Band", {0, 0}, {size.x, 140}, band, eng::SpriteShape::rect);
  ui::text(ui::box(curtain, "Text", {0, 0}, {600, 100}), "加载中…", 56, white, true);
  // The animator gets the curtain's real height, 4320 for a reference of 1080, so a change of
  // `cover` reaches the animation too.
  curtain.add<eng::Animator>(curtain_animator(size.y));
}

}  // namespace slap
