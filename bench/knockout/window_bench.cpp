// The knockout round in a real window at 1280x720 (run it under Xvfb, as
// the CMakeLists says): the player and nine bots each trailed by 100
// followers, 1,000 in all, stepped, drawn and swapped each iteration with
// vsync off. The followers are ShapeViews of one kind, which the GL
// renderer draws instanced.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "engine/core/world.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/window.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "games/hub/scene_names.h"
#include "games/hub/scenes.h"
#include "games/knockout/round.h"
#include "games/knockout/scenes.h"

namespace {

struct WindowRound {
  std::unique_ptr<eng::Window> window;
  std::unique_ptr<eng::World> world;
  eng::GlRenderer* renderer = nullptr;

  explicit WindowRound(int followers_per_leader) {
    std::string error;
    window = eng::Window::open({.title = "knockout_window_bench", .vsync = false}, error);
    if (!window) throw std::runtime_error(error);
    auto r = eng::GlRenderer::create(*window, {}, error);
    if (!r) throw std::runtime_error(error);
    renderer = r.get();
    world = std::make_unique<eng::World>(1);
    eng::install_modules(*world, {.seed = 1, .scripted_host = true}, std::move(r));
    world->screen() = window->screen();
    hub::register_game(*world);
    knockout::register_game(*world);
    auto& scenes = world->get<eng::Scenes>();
    scenes.add(hub::scene::LXZZ, [followers_per_leader](eng::World& w) {
      knockout::build_round(w, {.followers = 0, .start_crowd = followers_per_leader});
    });
    scenes.load(hub::scene::LXZZ);
    frame();
    world->find("Canvas1")->get<knockout::TapToStart>()->StartGame();
    for (int i = 0; i < 120; ++i) frame();  // crowds formed, everyone moving
  }

  void frame() {
    world->step(1 / 60.0f);
    renderer->render(*world);
    window->swap();
  }
};

void BM_WindowFrame(benchmark::State& state) {
  WindowRound r(int(state.range(0)));
  for (auto _ : state) {
    r.frame();
    glFinish();  // count the software rasteriser's work in this frame
  }
  const eng::RenderStats st = r.renderer->stats();
  state.counters["shapes"] = st.shapes;
  state.counters["draw_calls"] = st.draw_calls;
  state.counters["triangles"] = st.triangles;
}
BENCHMARK(BM_WindowFrame)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
