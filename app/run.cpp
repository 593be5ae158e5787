#include "app/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"

namespace app {

namespace {

struct FrameCosts {
  std::vector<double> ms;
  void print(FILE* out) {
    if (ms.empty()) return;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    std::fprintf(out, "frames %zu  median %.4f ms  p99 %.4f ms  max %.4f ms\n", ms.size(), median,
                 p99, sorted.back());
  }
};

// Headless: a fixed step, as fast as the machine goes.
int run_headless(eng::World& w, const Options& o, float frame) {
  long frames = o.frames;
  if (o.bench && frames < 0) frames = 600;
  FrameCosts costs;
  for (long i = 0; frames < 0 || i < frames; ++i) {
    auto start = std::chrono::steady_clock::now();
    w.step(frame);
    if (o.bench) {
      auto end = std::chrono::steady_clock::now();
      costs.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (w.quit_requested()) break;
  }
  if (o.bench) costs.print(stdout);
  return 0;
}

bool save_screenshot(eng::World& w, const std::string& path) {
  std::string error;
  if (!eng::write_png(w.get<eng::Renderer>().read_pixels(), path, error)) {
    std::fprintf(stderr, "arcade7: screenshot %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// The window: the world always steps by the same fixed frame, as many times
// as real time asks for, so a run plays the same whatever the display's rate.
int run_window(eng::World& w, eng::Window& window, const Options& o, float frame) {
  auto& input = w.get<eng::Input>();
  auto& renderer = w.get<eng::Renderer>();
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  double owed = frame;  // the first frame runs at once
  long frames = 0;
  int close_requests = 0;
  while (!w.quit_requested()) {
    window.poll([&](const SDL_Event& e) { input.feed(e); });
    if (window.close_requested()) {
      // The close button is the device's back key: the bridge's exit routing
      // answers it (the exit dialog on a hub). Asked again, the app closes.
      if (++close_requests >= 2) break;
      input.key_down(eng::Key::escape);
      input.key_up(eng::Key::escape);
      window.clear_close_request();
    }
    auto now = clock::now();
    owed += std::chrono::duration<double>(now - last).count();
    last = now;
    if (owed > 4 * frame) owed = 4 * frame;  // after a stall, catch up only a little
    bool stepped = false;
    while (owed >= frame && !w.quit_requested()) {
      w.screen() = window.screen();
      w.step(frame);
      owed -= frame;
      ++frames;
      stepped = true;
      if (o.frames >= 0 && frames >= o.frames) break;
    }
    if (stepped) renderer.render(w);
    if (o.frames >= 0 && frames >= o.frames) {
      bool ok = o.screenshot.empty() || save_screenshot(w, o.screenshot);
      return ok ? 0 : 1;
    }
    window.swap();
  }
  return 0;
}

}  // namespace

int run(const Options& o) {
  std::filesystem::path data_dir =
      o.data_dir.empty() ? eng::default_data_dir() : std::filesystem::path(o.data_dir);
  std::filesystem::path config_dir =
      o.data_dir.empty() ? eng::default_config_dir() : std::filesystem::path(o.data_dir);

  uint64_t seed =
      o.seed_given
          ? o.seed
          : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The window goes before the world so that it outlives everything the
  // world owns (the renderer draws into it).
  std::unique_ptr<eng::Window> window;
  std::unique_ptr<eng::Renderer> renderer;
  if (!o.headless) {
    std::string error;
    window = eng::Window::open({.fullscreen = o.fullscreen}, error);
    if (!window) {
      std::fprintf(stderr, "arcade7: cannot open the window: %s\n", error.c_str());
      return 1;
    }
    eng::GlRenderer::Def def;
    if (!o.font.empty()) def.font_path = o.font;
    auto gl = eng::GlRenderer::create(*window, def, error);
    if (!gl) {
      std::fprintf(stderr, "arcade7: %s\n", error.c_str());
      return 1;
    }
    renderer = std::move(gl);
  }

  eng::World w(seed);
  w.log().set_debug(o.verbose);
  if (window) w.screen() = window->screen();

  eng::RuntimeConfig config;
  config.seed = seed;
  config.headless = o.headless;
  config.data_dir = data_dir;
  config.settings = eng::Settings::load(config_dir / "settings.json", w.log());
  for (auto& [k, v] : o.settings) config.settings.set(k, v);
  config.font_path = o.font;
  config.host_overlay = !o.headless;
  if (o.headless && !o.font.empty() && !std::filesystem::exists(o.font)) {
    std::fprintf(stderr, "arcade7: font file %s does not exist\n", o.font.c_str());
    return 1;
  }
  eng::install_modules(w, config, std::move(renderer));

  auto& scenes = w.get<eng::Scenes>();
  register_scenes(scenes);
  std::string start = o.scene.empty() ? first_scene : o.scene;
  if (!scenes.has(start)) {
    std::string known;
    for (auto& n : scenes.names()) known += (known.empty() ? "" : ", ") + n;
    std::fprintf(stderr, "arcade7: unknown scene '%s' (scenes: %s)\n", start.c_str(),
                 known.c_str());
    return 2;
  }
  scenes.load_now(start);

  int code = 0;
  if (o.headless) {
    if (!o.screenshot.empty()) {
      std::fprintf(stderr, "arcade7: --screenshot needs the window (drop --headless)\n");
      code = 2;
    } else {
      code = run_headless(w, o, config.fixed_frame);
    }
  } else {
    code = run_window(w, *window, o, config.fixed_frame);
  }
  w.shutdown();
  return code;
}

}  // namespace app
