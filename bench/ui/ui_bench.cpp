// The UI's frame cost headless: a menu of buttons with labels in a grid
// inside a scroll view, laid out, drawn into the list and routed with the
// mouse moving over it; and the same frame with nothing on the canvas,
// which is what the world's own frame costs beside it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/controls.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"

namespace {

using namespace eng;

struct Menu {
  World w;
  Input& in = w.install(std::make_unique<Input>(w));
  UiSystem& ui = w.install(std::make_unique<UiSystem>());
  explicit Menu(int buttons) {
    w.screen() = {1280, 720};
    Node& canvas = w.create("Canvas");
    canvas.add<Canvas>(Canvas::Def{.reference = {1280, 720}});
    if (buttons == 0) return;
    Node& view = w.create("View", &canvas);
    view.add<RectLayout>(RectLayout::Def{.size = {1000, 600}});
    view.add<ImageView>();
    Node& content = w.create("Content", &view);
    content.add<RectLayout>(RectLayout::Def{
        .anchor_min = {0, 1}, .anchor_max = {1, 1}, .pivot = {0.5f, 1}, .size = {0, 4000}});
    content.add<GridLayout>(GridLayout::Def{.cell_size = {180, 60}, .spacing = {20, 20}});
    view.add<ScrollView>(ScrollView::Def{.content = &content, .horizontal = false});
    for (int i = 0; i < buttons; ++i) {
      Node& b = w.create("Button", &content);
      b.add<ImageView>();
      b.add<Button>().on_click.push_back([] {});
      Node& label = w.create("Label", &b);
      label.add<RectLayout>(
          RectLayout::Def{.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {0, 0}});
      label.add<Text>(Text::Def{.text = "按钮 " + std::to_string(i)});
    }
    w.step(1.0f / 60);
  }
};

void run(benchmark::State& state, int buttons) {
  Menu m(buttons);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    m.in.move_pointer({140.0f + float(frame % 1000), 100.0f + float(frame % 500)});
    m.w.step(1.0f / 60);
    benchmark::DoNotOptimize(m.ui.draw_list().items.data());
  }
  state.counters["items"] = double(m.ui.draw_list().items.size());
}

void BM_EmptyCanvasFrame(benchmark::State& state) {
  run(state, 0);
}
BENCHMARK(BM_EmptyCanvasFrame);

void BM_MenuFrame(benchmark::State& state) {
  run(state, int(state.range(0)));
}
BENCHMARK(BM_MenuFrame)->Arg(50)->Arg(200);

}  // namespace
