// The snowball arena headless: one frame of a level (1/60 s, the fixed
// physics step of 0.02 s from its accumulator) while the bots wander and
// knock each other about and the player steers in a circle; with the
// level's ten bots and with more, to show how the cost grows with them.
// A level that ends (or runs low on bots) is started again on a new seed.
#include <benchmark/benchmark.h>

#include <memory>

#include "games/snowball/level_fixture.h"

namespace {

using snowball::LevelSetup;
using snowball::test::Level;

std::unique_ptr<Level> level_under_way(int bots, uint64_t seed) {
  auto level = std::make_unique<Level>(LevelSetup{.stage = 1, .bots = bots},
                                       eng::Harness::Options{.seed = seed});
  level->statics().revivenum = 1000;  // the player stays in the level
  level->h.run_for(2);                // past the start: mesh built, balls growing
  return level;
}

void BM_LevelFrame(benchmark::State& state) {
  const int bots = int(state.range(0));
  auto level = arena::test::run_level_frames(
      state, [bots](uint64_t seed) { return level_under_way(bots, seed); },
      [bots](Level& l) { return l.win_shown() || l.bots_out() > bots / 2; }, 0.5);
  state.counters["characters"] = bots + 1;
  state.counters["bots_out"] = level->bots_out();
  state.counters["nodes"] = double(level->w().node_count());
  state.counters["physics_steps_per_frame"] =
      double(level->w().time().physics_steps) / double(level->w().time().frame);
}
BENCHMARK(BM_LevelFrame)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
