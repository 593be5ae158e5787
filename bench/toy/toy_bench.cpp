// The toy arena headless: one frame of "MNSampleScene" (1/60 s, the fixed
// physics step of 0.02 s from its accumulator) while the bots wander, gather
// and shed toys and the player steers in a circle; with the level's nine
// bots and with more, to show how the cost grows with the contestants.
#include <benchmark/benchmark.h>

#include <memory>

#include "games/toy/level_fixture.h"

namespace {

using toy::LevelSetup;
using toy::test::Level;

std::unique_ptr<Level> level_under_way(int bots, uint64_t seed) {
  auto level =
      std::make_unique<Level>(LevelSetup{.bots = bots}, eng::Harness::Options{.seed = seed});
  level->h.set_joystick({1, 0});
  level->h.run_for(2);  // past the start: navmesh built, everyone moving
  return level;
}

void BM_LevelFrame(benchmark::State& state) {
  const int bots = int(state.range(0));
  auto level = arena::test::run_level_frames(
      state, [bots](uint64_t seed) { return level_under_way(bots, seed); },
      [](Level& l) { return !l.running(); }, 0.7);
  state.counters["contestants"] = bots + 1;
  state.counters["toys"] = level->all_toys();
  state.counters["loose_toys"] = level->loose_toys();
  state.counters["bots_in_play"] = level->global().NumberOfPlayers;
  state.counters["nodes"] = double(level->w().node_count());
  state.counters["physics_steps_per_frame"] =
      double(level->w().time().physics_steps) / double(level->w().time().frame);
}
BENCHMARK(BM_LevelFrame)
    ->Arg(9)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
