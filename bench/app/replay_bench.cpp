// Playing a recording back headless, as --replay does: a run of F frames
// through the launcher and the hub with N input events spread evenly over
// it, from the text to the last frame. The time should grow with events
// plus frames, never with their product: compare each N with N = 0 (the
// same frames without events) in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/run.h"
#include "app/script.h"
#include "app/script_runner.h"
#include "engine/core/world.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"

namespace {

// What --record writes for a mouse moved about the screen.
std::string recording(long events, long frames) {
  std::string text = "seed 1\nstep 0.016666666666666666\n";
  for (long i = 0; i < events; ++i) {
    long frame = i * frames / (events ? events : 1);
    text += "at frame " + std::to_string(frame) + " pointer move 0 " +
            std::to_string(100 + i % 1000) + " " + std::to_string(100 + i % 500) + "\n";
  }
  text += "at frame " + std::to_string(frames - 1) + " expect scene GameStart1\n";
  return text;
}

void BM_Replay(benchmark::State& state) {
  const long events = state.range(0), frames = state.range(1);
  const std::string text = recording(events, frames);
  for (auto _ : state) {
    std::string error;
    auto script = app::parse_script(text, error);
    if (!script) {
      state.SkipWithError(error.c_str());
      return;
    }
    eng::World w(*script->seed);
    eng::RuntimeConfig config;
    config.fixed_frame = static_cast<float>(script->step);
    eng::install_modules(w, config);
    app::ScriptRunner runner(w, *script, "bench");
    runner.preset_store();
    auto& scenes = w.get<eng::Scenes>();
    app::register_games(w);
    scenes.load_now(app::first_scene);
    long frame = 0;
    for (; frame <= runner.last_frame(); ++frame) {
      if (!runner.before_frame(frame)) break;
      w.step(config.fixed_frame);
      if (!runner.after_frame(frame)) break;
    }
    if (frame <= runner.last_frame() || !runner.finish()) {
      state.SkipWithError(runner.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(runner.checked());
    w.shutdown();
  }
}
// 6000 frames are 100 s of play; 60000 about 17 minutes.
BENCHMARK(BM_Replay)
    ->ArgNames({"events", "frames"})
    ->Args({0, 6000})
    ->Args({1000, 6000})
    ->Args({10000, 6000})
    ->Args({30000, 6000})
    ->Args({100000, 6000})
    ->Args({0, 60000})
    ->Args({100000, 60000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
