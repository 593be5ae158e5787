#include "engine/render/text.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cmath>
#include <fstream>
#include <unordered_map>

namespace eng {

namespace {
// Advances are measured once at this size and scaled, so layout is the same
// at every size and never depends on which sizes happen to be open.
constexpr int metric_size = 64;
}  // namespace

struct Font::Impl {
  std::string path;  // the faces read the file on demand
  TTF_Font* metric = nullptr;
  float ascent = 0, height = 0;  // at metric_size
  mutable std::unordered_map<char32_t, float> advances;
  // One face per weight, set to each size as glyphs are asked for: a face of
  // its own per pixel size held the font's tables once per size, and texts
  // that swell, pulse or shrink to fit ask for dozens of sizes in a session.
  // The renderer keeps what it rasterises, so sizes change only on new glyphs.
  struct Raster {
    TTF_Font* face = nullptr;
    int px = 0;
  };
  mutable Raster raster[2];  // regular, bold

  TTF_Font* open_size(int px) const { return TTF_OpenFont(path.c_str(), px); }
  TTF_Font* raster_face(int px, bool bold) const {
    Raster& r = raster[bold];
    if (!r.face) {
      r.face = open_size(px);
      if (!r.face) return nullptr;
      if (bold) TTF_SetFontStyle(r.face, TTF_STYLE_BOLD);
    } else if (r.px != px && TTF_SetFontSize(r.face, px) != 0) {
      return nullptr;
    }
    r.px = px;
    return r.face;
  }
  ~Impl() {
    for (Raster& r : raster)
      if (r.face) TTF_CloseFont(r.face);
    if (metric) TTF_CloseFont(metric);
    TTF_Quit();
  }
};

std::unique_ptr<Font> Font::open(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "font not found: " + path + " (install fonts-wqy-microhei or pass --font FILE)";
    return nullptr;
  }
  if (TTF_Init() != 0) {
    error = std::string("SDL_ttf could not start: ") + TTF_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->metric = impl->open_size(metric_size);
  if (!impl->metric) {
    error = "not a usable font: " + path + " (" + TTF_GetError() + ")";
    return nullptr;
  }
  impl->ascent = float(TTF_FontAscent(impl->metric));
  impl->height = float(TTF_FontHeight(impl->metric));
  auto font = std::unique_ptr<Font>(new Font());
  font->impl_ = std::move(impl);
  font->path_ = path;
  return font;
}

Font::~Font() = default;

float Font::advance(char32_t letter, float size) const {
  auto it = impl_->advances.find(letter);
  if (it == impl_->advances.end()) {
    int adv = 0;
    if (TTF_GlyphMetrics32(impl_->metric, letter, nullptr, nullptr, nullptr, nullptr, &adv) != 0)
      adv = 0;
    it = impl_->advances.emplace(letter, float(adv)).first;
  }
  return it->second * size / metric_size;
}

float Font::line_height(float size) const {
  return impl_->height * size / metric_size;
}
float Font::ascent(float size) const {
  return impl_->ascent * size / metric_size;
}

bool Font::has_letter(char32_t letter) const {
  return TTF_GlyphIsProvided32(impl_->metric, letter) != 0;
}

GlyphBitmap Font::rasterise(char32_t letter, int px, bool bold) const {
  GlyphBitmap out;
  if (px < 1) return out;
  TTF_Font* slot = impl_->raster_face(px, bold);
  if (!slot) return out;
  int minx = 0;
  TTF_GlyphMetrics32(slot, letter, &minx, nullptr, nullptr, nullptr, nullptr);
  SDL_Surface* surf = TTF_RenderGlyph32_Blended(slot, letter, SDL_Color{255, 255, 255, 255});
  if (!surf) return out;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surf);
  if (!argb) return out;
  // The surface spans the whole line; keep only the inked box.
  int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
  auto alpha = [&](int x, int y) {
    auto* row = static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch;
    return uint8_t(reinterpret_cast<const uint32_t*>(row)[x] >> 24);
  };
  for (int y = 0; y < argb->h; ++y)
    for (int x = 0; x < argb->w; ++x)
      if (alpha(x, y)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 >= 0) {
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    out.left = x0 + std::min(minx, 0);
    out.top = TTF_FontAscent(slot) - y0;
    out.coverage.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x)
        out.coverage[size_t(y) * out.width + x] = alpha(x0 + x, y0 + y);
  }
  SDL_FreeSurface(argb);
  return out;
}

float FixedMetrics::advance(char32_t letter, float size) const {
  if (letter < 0x20) return 0;
  return letter < 0x80 ? size * 0.5f : size;
}

std::shared_ptr<const TextMetrics> open_text_metrics(const std::string& path, std::string& note) {
  std::string error;
  if (auto font = Font::open(path, error)) return font;
  note = error + "; text is measured with fixed advances";
  return std::make_shared<FixedMetrics>();
}

}  // namespace eng
