// GlRenderer: the OpenGL 3.3 core renderer of a Window (window.h). Meshes of
// the procedural shapes are built once and drawn instanced, one call per
// shape kind and level of detail (round shapes get coarser as they shrink on
// screen); shapes out of a camera's view are skipped. Particle emitters are
// one instanced call each, additive or alpha blended. Screen-space items are
// batched into as few calls as their pictures and clips allow. Glyphs are
// rasterised once through SDL_ttf into an atlas texture, so redrawing
// unchanged text rasterises nothing (RenderStats counts it).
#pragma once

#include <memory>
#include <string>

#include "engine/render/renderer.h"
#include "engine/render/text.h"

namespace eng {

class Window;

class GlRenderer final : public Renderer {
 public:
  struct Def {
    std::string font_path = default_font_path;  ///< CJK font; `--font FILE` overrides it
  };
  /// Null with `error` naming the path when the font cannot be opened, or
  /// when the GL context is unusable. `window` must outlive the renderer.
  static std::unique_ptr<GlRenderer> create(Window& window, const Def& def, std::string& error);
  ~GlRenderer() override;

  void render(World& w) override;
  std::shared_ptr<const TextMetrics> text_metrics() const override;
  RenderStats stats() const override;
  Image read_pixels() override;

  struct Impl;

 private:
  GlRenderer() = default;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
