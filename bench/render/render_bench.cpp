// Frame cost of the GL renderer at 1280x720: 500 lit shapes of every kind
// plus 50 UI texts over panels, drawn and swapped each iteration with vsync
// off. Reports the median and 99th percentile of the frames (a mean hides
// the odd slow frame), the processor time of all the process's threads per
// frame (the software rasteriser's among them: steadier than the wall clock
// on a busy machine), the glyphs rasterised per frame (unchanged text:
// none) and the process's peak resident memory (VmHWM).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/canvas.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/views.h"
#include "engine/render/window.h"
#include "engine/testing/measure.h"

namespace {

using namespace eng;

// Processor time of every thread of the process so far.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

struct Scene {
  std::unique_ptr<Window> window;
  std::unique_ptr<World> world;
  GlRenderer* renderer = nullptr;
  Canvas2D* canvas = nullptr;
  std::vector<Node*> spinning;

  Scene() {
    std::string error;
    window = Window::open({.title = "render_bench", .vsync = false}, error);
    if (!window) throw std::runtime_error(error);
    auto r = GlRenderer::create(*window, {}, error);
    if (!r) throw std::runtime_error(error);
    renderer = r.get();
    world = std::make_unique<World>(7);
    world->install<Renderer>(std::move(r));
    canvas = &world->install(std::make_unique<Canvas2D>(renderer->text_metrics()));
    world->screen() = window->screen();

    Node& cam = world->create("Main Camera");
    cam.set_position({0, 18, -30});
    cam.look_at({0, 0, 8});
    cam.add<Camera>();
    world->create("Sun").set_euler({50, -30, 0});
    world->find("Sun")->add<DirectionalLight>();
    world->create("Ground").add<ShapeView>(ShapeView::Def{
        .shape = Shape::plane, .size = {80, 1, 80}, .color = {0.45f, 0.7f, 0.4f, 1}});
    const Shape kinds[] = {Shape::box, Shape::sphere, Shape::capsule, Shape::cylinder};
    Random& rnd = world->random();
    for (int i = 0; i < 499; ++i) {
      Node& n = world->create("Shape");
      n.set_position({rnd.range(-25.0f, 25.0f), rnd.range(0.5f, 4.0f), rnd.range(-10.0f, 30.0f)});
      n.set_euler({0, rnd.range(0.0f, 360.0f), 0});
      n.add<ShapeView>(ShapeView::Def{
          .shape = kinds[i % 4],
          .size = {1, 2, 1},
          .color = {rnd.range(0.2f, 1.0f), rnd.range(0.2f, 1.0f), rnd.range(0.2f, 1.0f), 1}});
      if (i % 5 == 0) spinning.push_back(&n);
    }
  }

  void ui(int texts) {
    for (int i = 0; i < texts; ++i) {
      Rect r{float(20 + (i % 5) * 250), float(20 + (i / 5) * 68), 230, 56};
      canvas->list.items.push_back(
          {.kind = DrawItem2D::Kind::quad, .rect = r, .color = {1, 1, 1, 0.85f}});
      canvas->list.items.push_back({.kind = DrawItem2D::Kind::text,
                                    .rect = r,
                                    .text = "开始游戏 第" + std::to_string(i + 1) + "关",
                                    .style = {.size = 28}});
    }
  }

  void frame(int texts, bool shapes) {
    for (Node* n : spinning) n->set_euler(n->euler() + Vec3(0, 2, 0));
    world->step(1 / 60.0f);  // the canvas starts the frame empty
    if (shapes != shapes_shown) {
      for (auto& root : world->roots())
        if (root->get<ShapeView>()) root->set_active(shapes);
      shapes_shown = shapes;
    }
    ui(texts);
    renderer->render(*world);
    window->swap();
  }
  bool shapes_shown = true;
};

Scene& scene() {
  static Scene s;
  return s;
}

void run(benchmark::State& state, const char* name, int texts, bool shapes) {
  Scene& s = scene();
  s.frame(texts, shapes);  // glyphs of new text are rasterised here, once
  glFinish();
  // RENDER_BENCH_SHOT=DIR saves what each benchmark draws, to look at.
  if (const char* dir = std::getenv("RENDER_BENCH_SHOT")) {
    s.world->step(1 / 60.0f);
    s.ui(texts);
    s.renderer->render(*s.world);
    std::string error;
    write_png(s.renderer->read_pixels(), std::string(dir) + "/" + name + ".png", error);
    s.window->swap();
  }
  uint64_t before = s.renderer->stats().glyphs_rasterised;
  std::vector<double> ms;
  const double cpu_before = process_cpu_ms();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    s.frame(texts, shapes);
    glFinish();  // count the software rasteriser's work in this frame
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  state.counters["process_cpu_ms"] =
      (process_cpu_ms() - cpu_before) / double(std::max<int64_t>(state.iterations(), 1));
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["median_ms"] = percentile(ms, 50);
    state.counters["p99_ms"] = percentile(ms, 99);
  }
  RenderStats st = s.renderer->stats();
  state.counters["shapes"] = st.shapes;
  state.counters["items_2d"] = st.items_2d;
  state.counters["triangles"] = st.triangles;
  state.counters["draw_calls"] = st.draw_calls;
  state.counters["shadows"] = st.shadows;
  state.counters["samples"] = s.window->samples();
  state.counters["glyphs_rasterised_per_frame"] =
      double(st.glyphs_rasterised - before) / double(state.iterations());
  state.counters["glyphs_cached"] = double(st.glyphs_cached);
  state.counters["VmHWM_MB"] = process_memory_mb();
}

void BM_Frame_500Shapes_50Texts(benchmark::State& state) {
  run(state, "frame", 50, true);
}
void BM_Frame_500ShapesOnly(benchmark::State& state) {
  run(state, "shapes", 0, true);
}
void BM_Frame_50TextsOnly(benchmark::State& state) {
  run(state, "texts", 50, false);
}
// The floor: clearing, presenting and waiting on an empty frame.
void BM_Frame_Empty(benchmark::State& state) {
  run(state, "empty", 0, false);
}

BENCHMARK(BM_Frame_500Shapes_50Texts)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Frame_500ShapesOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Frame_50TextsOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Frame_Empty)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
