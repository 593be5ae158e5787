// Screen-space drawing, as data: what the UI (and the desktop host's
// overlays) ask the renderer to draw after the 3D scene. The UI fills a
// DrawList2D each frame; a renderer draws it in order (later items on top).
// Headless runs fill it too, so tests can read what would be on screen.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/core/utf8.h"

namespace eng {

class Component;

/// Pixels, origin at the bottom-left of the window.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 centre() const { return {x + w / 2, y + h / 2}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class FillMethod { none, horizontal, vertical, radial };
enum class HAlign { left, centre, right };
enum class VAlign { top, middle, bottom };

struct TextStyle {
  float size = 24;  ///< pixel height of the font
  Color color{0, 0, 0, 1};
  HAlign halign = HAlign::centre;
  VAlign valign = VAlign::middle;
  bool wrap = false;          ///< break lines at the rect's width
  float letter_spacing = 0;   ///< extra pixels after each letter
  float line_spacing = 1.0f;  ///< multiple of the font's line height
  bool bold = false;
};

/// One thing to draw. Sprites fill `rect` whatever their own size; a
/// rounded rect's corners are a fifth of the rect's shorter side; a polygon
/// sprite's outline is fitted to the rect by its bounds. A particles item
/// draws the particles of a ParticleEmitter (engine/fx) at its place in the
/// list; a screen-layer emitter drawn so is not drawn under the list as well.
struct DrawItem2D {
  enum class Kind { quad, sprite, text, particles };
  Kind kind = Kind::quad;
  Rect rect;
  float rotation_degrees = 0;  ///< about the rect's centre, anticlockwise
  Color color{1, 1, 1, 1};     ///< multiplies the sprite; the quad's colour
  SpriteRef sprite;            ///< Kind::sprite

  // Filled images: only the part of the sprite given by fill_amount shows.
  FillMethod fill = FillMethod::none;
  float fill_amount = 1;  ///< 0..1
  int fill_origin = 0;    ///< horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top;
                          ///< radial: 0 bottom, 1 right, 2 top, 3 left
  bool fill_clockwise = true;

  // Kind::text
  std::string text;  ///< UTF-8
  TextStyle style;
  /// Per-letter offsets in pixels (text-mesh effects), y up, indexed like
  /// TextLayout::glyphs; empty for none, missing entries count as zero.
  std::vector<Vec2> letter_offsets;

  // Kind::particles: the emitter's particles, each placed by `to_screen`
  // from the emitter node's own frame (x, y) to pixels; sizes are scaled by
  // the map's scale. `rect` is not used.
  Ref<Component> emitter;
  glm::mat3 to_screen{1};

  bool clipped = false;  ///< draw only inside clip (scroll views)
  Rect clip;
};

struct DrawList2D {
  std::vector<DrawItem2D> items;
  void clear() { items.clear(); }
};

/// Measures text the way the renderer will draw it, so layout (alignment,
/// wrapping) agrees with what appears on screen.
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  /// Advance width in pixels of one letter (a Unicode code point).
  virtual float advance(char32_t letter, float size) const = 0;
  /// Height of one line in pixels.
  virtual float line_height(float size) const = 0;
  /// Pixels from a line's top down to its baseline.
  virtual float ascent(float size) const { return line_height(size) * 0.8f; }
};

/// The split of a text into drawn lines, with each letter's pen position.
/// Line breaks are not glyphs; a space where a wrapped line ends is dropped.
/// Letters wrap at spaces, and between any two CJK letters (never before
/// closing punctuation such as "，。"); a word wider than the line breaks
/// between letters. Lines are aligned in the box, the block as a whole
/// vertically; text that does not fit overflows the box.
struct TextLayout {
  struct Glyph {
    char32_t letter;
    Vec2 pen;  ///< left end of the baseline, relative to the rect's top-left, y down
    float advance;
  };
  std::vector<Glyph> glyphs;
  Vec2 size{0};  ///< the extent of all lines
};

/// Lays out `utf8` in `rect` with `style` (alignment, wrapping, spacing).
TextLayout layout_text(const TextMetrics& m, std::string_view utf8, const TextStyle& style,
                       float width, float height);

}  // namespace eng
