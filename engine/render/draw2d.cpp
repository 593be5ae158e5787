#include "engine/render/draw2d.h"

#include <algorithm>

namespace eng {

namespace {

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// Punctuation that must stay on the line of the letter before it, and
// opening brackets that must stay with the letter after them.
bool no_break_before(char32_t c) {
  static constexpr std::u32string_view closing =
      U"，。、；：！？）》」』】〕〉…—～．，！？：；）］｝,.!?;:)]}%";
  return closing.find(c) != std::u32string_view::npos;
}
bool no_break_after(char32_t c) {
  static constexpr std::u32string_view opening = U"（《「『【〔〈（［｛([{";
  return opening.find(c) != std::u32string_view::npos;
}
bool is_space(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000;
}

// May a line end between letters a and b?
bool may_break_between(char32_t a, char32_t b) {
  if (is_space(b)) return false;  // the space ends the line instead
  if (is_space(a)) return true;
  if (no_break_before(b) || no_break_after(a)) return false;
  return is_cjk(a) || is_cjk(b);
}

struct Letter {
  char32_t c;
  float advance;
};

}  // namespace

TextLayout layout_text(const TextMetrics& m, std::string_view utf8, const TextStyle& style,
                       float width, float height) {
  const float size = style.size;
  const float spacing = style.letter_spacing;
  const bool wrap = style.wrap && width > 0;
  std::vector<std::vector<Letter>> lines(1);

  auto line_width = [&](const std::vector<Letter>& line) {
    float w = 0;
    for (const Letter& l : line) w += l.advance + spacing;
    return line.empty() ? 0.0f : w - spacing;
  };

  float x = 0;  // pen of the current line
  for (char32_t c : utf8_to_u32(utf8)) {
    if (c == U'\r') continue;
    if (c == U'\n') {
      lines.emplace_back();
      x = 0;
      continue;
    }
    float adv = m.advance(c, size);
    auto& line = lines.back();
    if (wrap && !line.empty() && x + adv > width + 0.01f) {
      if (is_space(c)) {
        // The overflowing space ends the line and is dropped.
        lines.emplace_back();
        x = 0;
        continue;
      }
      // Break before the letter, or at the last opportunity inside the line.
      size_t cut = line.size();
      if (!may_break_between(line.back().c, c)) {
        cut = 0;
        for (size_t k = line.size() - 1; k > 0; --k)
          if (may_break_between(line[k - 1].c, line[k].c)) {
            cut = k;
            break;
          }
        if (cut == 0) cut = line.size();  // one long word: break between letters
      }
      std::vector<Letter> next(line.begin() + long(cut), line.end());
      line.resize(cut);
      while (!line.empty() && is_space(line.back().c)) line.pop_back();
      lines.push_back(std::move(next));
      x = 0;
      for (const Letter& l : lines.back()) x += l.advance + spacing;
      // The carried-over word has no break inside; if it still leaves no
      // room, the letter starts a line of its own.
      if (!lines.back().empty() && x + adv > width + 0.01f) {
        lines.emplace_back();
        x = 0;
      }
    }
    lines.back().push_back({c, adv});
    x += adv + spacing;
  }

  TextLayout out;
  const float base_h = m.line_height(size);
  const float line_h = base_h * style.line_spacing;
  const float ascent = m.ascent(size);
  const bool empty = lines.size() == 1 && lines[0].empty();
  const float block_h = empty ? 0 : float(lines.size() - 1) * line_h + base_h;
  float top = style.valign == VAlign::top      ? 0
              : style.valign == VAlign::middle ? (height - block_h) / 2
                                               : height - block_h;
  float widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    float lw = line_width(lines[i]);
    widest = std::max(widest, lw);
    float left = style.halign == HAlign::left     ? 0
                 : style.halign == HAlign::centre ? (width - lw) / 2
                                                  : width - lw;
    float pen_x = left;
    float baseline = top + float(i) * line_h + ascent;
    for (const Letter& l : lines[i]) {
      out.glyphs.push_back({l.c, Vec2(pen_x, baseline), l.advance});
      pen_x += l.advance + spacing;
    }
  }
  out.size = Vec2(widest, block_h);
  return out;
}

}  // namespace eng
