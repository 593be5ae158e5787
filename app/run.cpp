#include "app/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/world.h"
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
  eng::World w(seed);
  w.log().set_debug(o.verbose);

  eng::RuntimeConfig config;
  config.seed = seed;
  config.headless = o.headless;
  config.data_dir = data_dir;
  config.settings = eng::Settings::load(config_dir / "settings.json", w.log());
  for (auto& [k, v] : o.settings) config.settings.set(k, v);
  eng::install_modules(w, config);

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
    code = run_headless(w, o, config.fixed_frame);
  } else {
    std::fprintf(stderr, "arcade7: this build has no window yet; run with --headless\n");
    code = 2;
  }
  w.shutdown();
  return code;
}

}  // namespace app
