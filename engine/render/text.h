// Text metrics and glyphs: a font file opened through SDL_ttf (no display
// needed), and a fixed-advance stand-in for headless runs without the font.
// Sizes are pixels per em; the renderer rasterises glyphs at the size it
// draws them and lays them out with these same advances.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw2d.h"

namespace eng {

/// The system CJK font (Debian's fonts-wqy-microhei).
inline constexpr const char* default_font_path = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

/// One rasterised letter: 8-bit coverage, rows from the top.
struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0;  ///< pixels from the pen to the bitmap's left edge
  int top = 0;   ///< pixels from the baseline up to the bitmap's top edge
  std::vector<uint8_t> coverage;
};

class Font final : public TextMetrics {
 public:
  /// Null with `error` naming the path when the file cannot be opened as a font.
  static std::unique_ptr<Font> open(const std::string& path, std::string& error);
  ~Font() override;

  float advance(char32_t letter, float size) const override;
  float line_height(float size) const override;
  float ascent(float size) const override;
  bool has_letter(char32_t letter) const;
  /// Rasterises `letter` at `pixel_size` (bold adds weight); empty for blanks.
  GlyphBitmap rasterise(char32_t letter, int pixel_size, bool bold) const;
  const std::string& path() const { return path_; }

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

/// Half an em for ASCII, a full em for everything else; lines 1.2 em.
class FixedMetrics final : public TextMetrics {
 public:
  float advance(char32_t letter, float size) const override;
  float line_height(float size) const override { return size * 1.2f; }
  float ascent(float size) const override { return size * 0.95f; }
};

/// The font at `path` when it opens, else FixedMetrics (with `note` saying why).
std::shared_ptr<const TextMetrics> open_text_metrics(const std::string& path, std::string& note);

}  // namespace eng
