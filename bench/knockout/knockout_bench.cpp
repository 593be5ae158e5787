// The knockout arena headless: one frame of "LXZZ" (1/60 s, the fixed
// physics step of 0.02 s from its accumulator) while the bots wander with
// their crowds and the player steers in a circle.
//
// BM_CrowdFrame: the player and nine bots, each trailed by the same crowd
// (equal crowds never eliminate each other, so the load holds steady), from
// 5 to 200 followers a leader: 50 to 2,000 followers in all, to show how
// the cost grows with them. BM_RoundFrame: the round as the scene makes it,
// 900 free followers hopping and being gathered.
#include <benchmark/benchmark.h>

#include <memory>

#include "games/knockout/round_fixture.h"

namespace {

using knockout::RoundSetup;
using knockout::test::Round;

std::unique_ptr<Round> round_under_way(const RoundSetup& setup, uint64_t seed) {
  auto r = std::make_unique<Round>(setup, eng::Harness::Options{.seed = seed});
  r->start();
  r->h.run_for(2);  // past the start: navmesh built, crowds formed, everyone moving
  return r;
}

void run_frames(benchmark::State& state, const RoundSetup& setup) {
  auto r = arena::test::run_level_frames(
      state, [&setup](uint64_t seed) { return round_under_way(setup, seed); },
      [](Round& round) { return !round.playing(); }, 0.7);
  const auto followers = r->followers();
  int following = 0;
  for (auto* f : followers) following += f->follow;
  state.counters["followers"] = double(followers.size());
  state.counters["in_crowds"] = following;
  state.counters["nodes"] = double(r->w().node_count());
}

void BM_CrowdFrame(benchmark::State& state) {
  run_frames(state, RoundSetup{.followers = 0, .start_crowd = int(state.range(0))});
}
BENCHMARK(BM_CrowdFrame)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond);

void BM_RoundFrame(benchmark::State& state) {
  run_frames(state, RoundSetup{});
}
BENCHMARK(BM_RoundFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
