// UI graphics: what a node shows in its rect. Both draw in the order of the
// hierarchy (a parent under its children) and may be pointer targets, which
// makes them catch the pointer for the control they belong to.
#pragma once

#include <string>
#include <vector>

#include "engine/core/sprite.h"
#include "engine/render/draw2d.h"
#include "engine/ui/ui.h"

namespace eng {

/// How wide a one-line text runs, as last measured: measured again only when
/// the text, its size, its letter spacing or the metrics change, so a text
/// drawn every frame is not decoded and measured every frame.
class MeasuredWidth {
 public:
  /// The width of `text` (UTF-8) at `size`, `spacing` after every letter.
  float of(const TextMetrics& m, const std::string& text, float size, float spacing = 0);

 private:
  const TextMetrics* metrics_ = nullptr;
  std::string text_;
  float size_ = 0, spacing_ = 0, width_ = 0;
};

/// A text in the node's rect. Sizes and spacings are reference pixels.
class Text : public UiElement {
 public:
  struct Def {
    std::string text;  ///< UTF-8
    TextStyle style;   ///< size, colour, alignment, wrapping, letter_spacing
    /// Per-letter offsets in reference pixels, y up, indexed like the laid
    /// out letters (text-mesh effects); missing entries count as zero.
    std::vector<Vec2> letter_offsets;
    bool pointer_target = false;
    /// Above 0: a one-line text wider than its rect is drawn smaller, down
    /// to this size (reference pixels), so a number that grows stays in its box.
    float min_size = 0;
  };
  Text() = default;
  explicit Text(Def d) : def(std::move(d)) {}
  Def def;

  const std::string& text() const { return def.text; }
  void set_text(std::string t) { def.text = std::move(t); }
  Color color() const { return def.style.color; }
  void set_color(Color c) { def.style.color = c; }

  bool pointer_target() const override { return def.pointer_target; }
  /// The size the text is drawn at in a rect `width` reference pixels wide.
  float fitted_size(const TextMetrics& m, float width) const;

 protected:
  void draw(DrawContext& dc) override;

 private:
  mutable MeasuredWidth measured_;
};

/// A sprite (or a plain coloured quad without one) filling the node's rect.
class ImageView : public UiElement {
 public:
  struct Def {
    SpriteRef sprite;  ///< null: a quad of `color`
    Color color{1, 1, 1, 1};
    /// Filled images show only the part of the sprite given by fill_amount.
    FillMethod fill = FillMethod::none;
    float fill_amount = 1;  ///< 0..1
    int fill_origin = 0;    ///< see DrawItem2D::fill_origin
    bool fill_clockwise = true;
    /// Keeps the sprite's width-to-height ratio, centred in the rect.
    bool preserve_aspect = false;
    bool pointer_target = true;
  };
  ImageView() = default;
  explicit ImageView(Def d) : def(std::move(d)) {}
  Def def;

  /// Set by a Button on the same node: multiplies `color`, and replaces the
  /// sprite while set. Games change `def`, which the button leaves alone.
  Color tint{1, 1, 1, 1};
  SpriteRef sprite_override;

  float fill_amount() const { return def.fill_amount; }
  void set_fill_amount(float a) { def.fill_amount = clamp01(a); }
  Color color() const { return def.color; }
  void set_color(Color c) { def.color = c; }
  /// The colour as drawn (colour × tint).
  Color drawn_color() const;

  bool pointer_target() const override { return def.pointer_target; }

 protected:
  void draw(DrawContext& dc) override;
};

}  // namespace eng
