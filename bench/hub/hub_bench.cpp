// The hub headless: from an empty world (modules installed, fresh saved
// values) through the launcher to the hub's first frame, with the launcher's
// 3 s run as fast as the machine goes; and the cost of one hub frame.
// The peak resident memory of the process is reported beside them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/world.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "games/hub/scenes.h"

namespace {

constexpr float frame = 1.0f / 60.0f;

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::filesystem::path fresh_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "arcade7-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

void BM_StartToHubFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::path dir = fresh_dir();
    state.ResumeTiming();
    {
      eng::World w(1);
      eng::RuntimeConfig config;
      config.data_dir = dir;
      eng::install_modules(w, config);
      auto& scenes = w.get<eng::Scenes>();
      hub::register_game(w);
      scenes.load_now("Launcher");
      while (scenes.active() == "Launcher") w.step(frame);
      w.step(frame);  // the hub's first frame
      benchmark::DoNotOptimize(w.node_count());
      w.shutdown();
    }
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_StartToHubFirstFrame)->Unit(benchmark::kMillisecond);

void BM_HubFrame(benchmark::State& state) {
  eng::World w(1);
  eng::install_modules(w, eng::RuntimeConfig{});
  hub::register_game(w);
  w.get<eng::Scenes>().load_now("GameStart1");
  for (int i = 0; i < 10; ++i) w.step(frame);
  for (auto _ : state) w.step(frame);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_HubFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
