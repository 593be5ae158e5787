/*
 * Turns a text or an image element into one DrawItem2D appended to the draw list. Both draw
 * methods return early when the colour is fully transparent, take place, size and turn from the
 * node's geometry, and copy the clip from the context. Text is fitted to its rect in reference
 * pixels first and scaled to the screen afterwards.
 */
#include "engine/ui/graphics.h"

#include "engine/core/utf8.h"

namespace eng {

namespace {

// The rect on screen as the draw list wants it: axis-aligned before the
// turn about its centre.
Rect drawn_rect(const UiGeometry& g, Vec2 size) {
  Vec2 c = g.screen_centre();
  return {c.x - size.x / 2, c.y - size.y / 2, size.x, size.y};
}

}  // namespace

float MeasuredWidth::of(const TextMetrics& m, const std::string& text, float size, float spacing) {
  // Metrics are told apart by address, the other inputs by value. Spacing also follows the last
  // letter: three letters of advance 10 with spacing 2 measure 36.
  if (&m != metrics_ || text != text_ || size != size_ || spacing != spacing_) {
    metrics_ = &m;
    text_ = text;
    size_ = size;
    spacing_ = spacing;
    width_ = 0;
    for (char32_t letter : utf8_to_u32(text)) width_ += m.advance(letter, size) + spacing;
  }
  return width_;
}

// A width or size of zero or less skips fitting. Size 40 with text 200 wide in a width of 150
// gives 40 * 150 / 200 = 30; a min_size of 32 would win instead.
float Text::fitted_size(const TextMetrics& m, float width) const {
  const float size = def.style.size;
  if (width <= 0 || size <= 0) return size;
  const float wide = measured_.of(m, def.text, size, def.style.letter_spacing);
  if (wide <= width) return size;
  // Letter widths grow with the size, so the size that fits scales with it.
  return std::max(def.min_size, size * width / wide);
}

void Text::draw(DrawContext& dc) {
  if (def.text.empty() || def.style.color.a <= 0) return;
  const UiGeometry& g = dc.geometry;
  Vec2 k = g.node_scale() * g.canvas_scale;
  DrawItem2D item;
  item.kind = DrawItem2D::Kind::text;
  item.rect = drawn_rect(g, g.screen_size());
  item.rotation_degrees = g.screen_rotation_degrees();
  item.color = def.style.color;
  item.text = def.text;
  item.style = def.style;
  // Fitting comes before the scaling below because min_size is in reference pixels. A canvas scale
  // of zero passes width 0, which keeps the styled size.
  if (def.min_size > 0 && dc.metrics && !def.style.wrap)
    item.style.size = fitted_size(*dc.metrics, g.canvas_scale > 0 ? g.rect.w / g.canvas_scale : 0);
  item.style.size *= k.y;
  item.style.letter_spacing *= k.x;
  item.letter_offsets.reserve(def.letter_offsets.size());
  for (Vec2 o : def.letter_offsets) item.letter_offsets.push_back(o * k);
  item.clipped = dc.clipped;
  item.clip = dc.clip;
  dc.list.items.push_back(std::move(item));
}

Color ImageView::drawn_color() const {
  return {def.color.r * tint.r, def.color.g * tint.g, def.color.b * tint.b, def.color.a * tint.a};
}

void ImageView::draw(DrawContext& dc) {
  Color col = drawn_color();
  if (col.a <= 0) return;
  const UiGeometry& g = dc.geometry;
  const SpriteRef& sprite = sprite_override ? sprite_override : def.sprite;
  Vec2 size = g.screen_size();
  // One side shrinks and drawn_rect centres the result. A 100×50 sprite has aspect 2: a 300×100
  // rect becomes 200×100, and a 100×100 rect becomes 100×50. The size checks keep both divisions
  // from dividing by zero.
  if (def.preserve_aspect && sprite && sprite->size.x > 0 && sprite->size.y > 0 && size.y > 0) {
    float aspect = sprite->size.x / sprite->size.y;
    if (size.x / size.y > aspect)
      size.x = size.y * aspect;
    else
      size.y = size.x / aspect;
  }
  DrawItem2D item;
  item.kind = sprite ? DrawItem2D::Kind::sprite : DrawItem2D::Kind::quad;
  item.rect = drawn_rect(g, size);
  item.rotation_degrees = g.screen_rotation_degrees();
  item.color = col;
  item.sprite = sprite;
  item.fill = def.fill;
  item.fill_amount = clamp01(def.fill_amount);
  item.fill_origin = def.fill_origin;
  item.fill_clockwise = def.fill_clockwise;
  item.clipped = dc.clipped;
  item.clip = dc.clip;
  dc.list.items.push_back(std::move(item));
}

}  // namespace eng
