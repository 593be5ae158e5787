// The throw arena headless: one frame of a stage (1/60 s, the fixed physics
// step of 0.02 s from its accumulator) with every opponent of its layout
// wandering, chasing, grabbing and throwing while the player runs in a
// circle and lets go every two seconds; one run per layout. The stage is
// built anew, outside the timing, after ten seconds of play (so most frames
// have all nine opponents about) or once it is over.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "games/throw/stage_fixture.h"

namespace {

using throw_arena::StageSetup;
using throw_arena::test::Stage;

std::unique_ptr<Stage> stage_under_way(int layout, uint64_t seed) {
  auto s =
      std::make_unique<Stage>(StageSetup{.layout = layout}, eng::Harness::Options{.seed = seed});
  s->h.run_for(1);  // past the start: mesh built, opponents counted and moving
  return s;
}

constexpr double play_seconds = 10;
constexpr double release_every = 2;

bool over(Stage& s, double started) {
  eng::Node* p = s.player_node();
  return !p || !p->active() || s.scenes().active() != throw_arena::test::TestStage ||
         s.w().time().game_time - started > play_seconds;
}

void BM_StageFrame(benchmark::State& state) {
  const int layout = int(state.range(0));
  uint64_t seed = 1;
  auto s = stage_under_way(layout, seed);
  double started = s->w().time().game_time;
  const int opponents = s->camera().PlayersAmount;
  double standing = 0, frames = 0;
  for (auto _ : state) {
    if (over(*s, started)) {
      state.PauseTiming();
      s = stage_under_way(layout, ++seed);
      started = s->w().time().game_time;
      state.ResumeTiming();
    }
    const double t = s->w().time().game_time;
    s->h.set_joystick({float(std::cos(t * 0.8)), float(std::sin(t * 0.8))});
    auto& input = s->h.input();
    if (std::fmod(t, release_every) < 1.0 / 60) {
      input.key_down(eng::Key::space);
      input.key_up(eng::Key::space);
    }
    s->h.frame();
    standing += opponents - s->kills();
    frames += 1;
  }
  state.counters["opponents"] = opponents;
  state.counters["opponents_standing"] = standing / frames;
  state.counters["stages_built"] = double(seed);
  state.counters["nodes"] = double(s->w().node_count());
  state.counters["physics_steps_per_frame"] =
      double(s->w().time().physics_steps) / double(s->w().time().frame);
}
BENCHMARK(BM_StageFrame)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);

}  // namespace
