// Canvas2D: where a frame's screen-space drawing is handed from the UI to the
// renderer. Install one per world (the app and the test harness do). It
// empties its list at the start of every frame; the UI (and the desktop
// host's overlays) append to it during on_after_frame, in installation
// order, so what is installed later lands on top. After World::step the
// renderer draws the list over every camera's view. Headless runs fill it
// just the same, so tests read what would be on screen from `list`.
//
//   auto& canvas = world.install(std::make_unique<eng::Canvas2D>(renderer.text_metrics()));
//   // ui, in its on_after_frame:
//   world.get<eng::Canvas2D>().list.items.push_back({...});
//   eng::TextLayout l = eng::layout_text(canvas.metrics(), text, style, w, h);
#pragma once

#include <cassert>
#include <memory>

#include "engine/core/system.h"
#include "engine/render/draw2d.h"

namespace eng {

class Canvas2D : public System {
 public:
  /// `metrics` measures text exactly as the installed renderer draws it.
  explicit Canvas2D(std::shared_ptr<const TextMetrics> metrics) : metrics_(std::move(metrics)) {
    assert(metrics_ && "Canvas2D needs text metrics: pass renderer.text_metrics()");
  }

  /// This frame's items in pixels, drawn in order; valid until the next frame begins.
  DrawList2D list;
  const TextMetrics& metrics() const { return *metrics_; }
  std::shared_ptr<const TextMetrics> shared_metrics() const { return metrics_; }

  void on_frame_begin(World&) override { list.clear(); }

 private:
  std::shared_ptr<const TextMetrics> metrics_;
};

}  // namespace eng
