// Renderer: draws a World — every live Camera's view of the ShapeViews,
// SpriteViews (views.h) and world-layer particle emitters (engine/fx), in
// increasing camera depth, then the screen-layer emitters and the Canvas2D
// list (canvas.h) over all of them. Two kinds: GlRenderer (gl_renderer.h, a
// window and OpenGL) and NullRenderer (below: headless, no GL, no SDL video,
// yet the same text metrics, so UI layout matches the window's).
//
// A renderer is a System so the world owns it and modules find it
// (`world.find_system<Renderer>()`); it draws only when asked:
//
//   world.install<eng::Renderer>(std::move(renderer));
//   ... each frame: world.step(dt); world.get<eng::Renderer>().render(world);
//
// Cameras: a clear colour with alpha 0 clears only depth, so a later camera
// can draw over an earlier one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/sprite.h"
#include "engine/core/system.h"
#include "engine/render/draw2d.h"

namespace eng {

class World;

/// Counters of the last render() (glyph counters run over the renderer's life).
struct RenderStats {
  int cameras = 0;
  int shapes = 0;     ///< ShapeViews drawn, summed over cameras
  int impostors = 0;  ///< of those, small balls and capsules drawn as a quad each (a window only)
  int sprites = 0;    ///< SpriteViews drawn, summed over cameras
  int items_2d = 0;   ///< Canvas2D items drawn
  int particles = 0;  ///< of emitters (engine/fx), summed over cameras
  int shadows = 0;    ///< shadows on the floor, summed over cameras (a window only)
  int triangles = 0;  ///< of the 3D shapes, summed over cameras
  int draw_calls = 0;
  uint64_t glyphs_rasterised = 0;  ///< since creation; unchanged text adds none
  size_t glyphs_cached = 0;
};

class Renderer : public System {
 public:
  /// Draws the world as it is now. Call after World::step.
  virtual void render(World& w) = 0;
  /// Measures text as this renderer draws it; shared with Canvas2D.
  virtual std::shared_ptr<const TextMetrics> text_metrics() const = 0;
  virtual RenderStats stats() const = 0;
  /// The frame just drawn as RGBA rows from the top; empty when nothing is
  /// drawn (headless). For a window, call it before Window::swap.
  virtual Image read_pixels() = 0;
};

/// Draws nothing. Measures text with the font at `font_path` when it opens
/// (SDL_ttf needs no display), else with fixed advances; see text.h.
class NullRenderer final : public Renderer {
 public:
  explicit NullRenderer(const std::string& font_path);
  void render(World& w) override;
  std::shared_ptr<const TextMetrics> text_metrics() const override { return metrics_; }
  RenderStats stats() const override { return stats_; }
  Image read_pixels() override { return {}; }

 private:
  std::shared_ptr<const TextMetrics> metrics_;
  std::string note_;  // why the font was not used, logged at the first frame
  RenderStats stats_;
};

/// Writes RGBA pixels (rows from the top) as a PNG; false with `error` set on failure.
bool write_png(const Image& image, const std::string& path, std::string& error);

}  // namespace eng
