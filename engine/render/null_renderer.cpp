/*
 * Counts what a frame would draw without drawing it, and writes images out as PNG. Each render
 * starts its counts afresh from the world's live components; what stands in the world counts once
 * per camera, what lies on the canvas or screen once.
 */
#include <stb/stb_image_write.h>

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/canvas.h"
#include "engine/render/particle_layers.h"
#include "engine/render/renderer.h"
#include "engine/render/text.h"
#include "engine/render/views.h"

namespace eng {

NullRenderer::NullRenderer(const std::string& font_path) {
  std::string note;
  metrics_ = open_text_metrics(font_path, note);
  // Kept until render, which is handed a world with a log to write it to; clearing it there makes
  // it appear once.
  if (!note.empty()) note_ = note;
}

void NullRenderer::render(World& w) {
  if (!note_.empty()) {
    w.log().info("{}", note_);
    note_.clear();
  }
  // Counts what a window would draw, so headless tests can see it.
  stats_ = {.glyphs_rasterised = 0};
  // Tallied apart from the stats because a camera may come after the shapes in the list. The
  // product waits for the loop's end: 3 shapes under 2 cameras count as 6.
  int shapes = 0, sprites = 0;
  ParticleLayers layers;
  for (Component* c : w.components()) {
    if (!c || !c->live()) continue;
    if (dynamic_cast<ShapeView*>(c))
      ++shapes;
    else if (dynamic_cast<SpriteView*>(c))
      ++sprites;
    else if (dynamic_cast<Camera*>(c))
      ++stats_.cameras;
    else if (auto* e = dynamic_cast<ParticleEmitter*>(c))
      layers.add(*e);
  }
  stats_.shapes = shapes * stats_.cameras;
  stats_.sprites = sprites * stats_.cameras;
  // Counted as a window would draw them: particles that show at all.
  auto shown = [](const ParticleEmitter& e) {
    return int(std::count_if(e.particles().begin(), e.particles().end(), shows));
  };
  for (const ParticleEmitter* e : layers.world) stats_.particles += shown(*e) * stats_.cameras;
  if (auto* canvas = w.find_system<Canvas2D>()) {
    // Taken before place is handed the list, so the count holds only what the canvas had itself.
    stats_.items_2d = int(canvas->list.items.size());
    layers.place(canvas->list);
    for (const DrawItem2D& item : canvas->list.items)
      if (const ParticleEmitter* e = ParticleLayers::of(item)) stats_.particles += shown(*e);
  }
  for (const ParticleEmitter* e : layers.screen) stats_.particles += shown(*e);
}

bool write_png(const Image& image, const std::string& path, std::string& error) {
  // Four bytes a pixel, so 2 by 3 needs 24. Widening to size_t first keeps the product from
  // overflowing int.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != size_t(image.width) * image.height * 4) {
    error = "no pixels to save in " + path;
    return false;
  }
  // The last argument is the bytes from one row to the next: rows are packed without padding.
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    error = "could not write " + path;
    return false;
  }
  return true;
}

}  // namespace eng
