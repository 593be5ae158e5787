// The throw arena headless: one frame of a stage (1/60 s, the fixed physics
// step of 0.02 s from its accumulator) with every opponent of its layout
// wandering, chasing, grabbing and throwing while the player runs in a
// circle; one run per layout. The stage is built anew, outside the timing,
// after ten seconds of play (so the frames have their nine opponents about)
// or once it is over.
#include <benchmark/benchmark.h>

#include <memory>

#include "games/throw/stage_fixture.h"

namespace {

using throw_arena::StageSetup;
using throw_arena::test::Stage;

constexpr double warm_up = 1;  // mesh built, opponents counted and moving
constexpr double play_seconds = 10;

std::unique_ptr<Stage> stage_under_way(int layout, uint64_t seed) {
  auto s =
      std::make_unique<Stage>(StageSetup{.layout = layout}, eng::Harness::Options{.seed = seed});
  s->h.run_for(warm_up);
  return s;
}

bool over(Stage& s) {
  eng::Node* p = s.player_node();
  return !p || !p->active() || s.scenes().active() != throw_arena::test::TestStage ||
         s.w().time().game_time > warm_up + play_seconds;
}

void BM_StageFrame(benchmark::State& state) {
  const int layout = int(state.range(0));
  auto s = arena::test::run_level_frames(
      state, [layout](uint64_t seed) { return stage_under_way(layout, seed); }, over, 0.8);
  state.counters["opponents"] = s->camera().PlayersAmount;
  state.counters["opponents_standing"] = s->camera().PlayersAmount - s->kills();
  state.counters["nodes"] = double(s->w().node_count());
  state.counters["physics_steps_per_frame"] =
      double(s->w().time().physics_steps) / double(s->w().time().frame);
}
BENCHMARK(BM_StageFrame)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);

}  // namespace
