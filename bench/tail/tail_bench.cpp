// The tail arena headless: one frame of "SampleScene" and of "TEAM" (1/60 s,
// the fixed physics step of 0.02 s from its accumulator) while the bots
// wander, chase, snatch and bank, the spawner adds free tails and the player
// steers in a circle; with the scenes' nine bots and with five times as
// many, to show how the cost grows with the snakes.
#include <benchmark/benchmark.h>

#include <memory>

#include "games/tail/match_fixture.h"

namespace {

using tail::MatchSetup;
using tail::test::Match;

std::unique_ptr<Match> match_under_way(bool team, int bots, uint64_t seed) {
  auto m =
      std::make_unique<Match>(team, MatchSetup{.bots = bots}, eng::Harness::Options{.seed = seed});
  m->h.set_joystick({0.7f, 0.7f});
  m->h.run_for(20);  // well into the match: chains out, tails spawned, banks made
  return m;
}

void match_frame(benchmark::State& state, bool team) {
  const int bots = int(state.range(0));
  auto m = arena::test::run_level_frames(
      state, [team, bots](uint64_t seed) { return match_under_way(team, bots, seed); },
      [](Match& m) { return !m.running(); }, 0.7);
  int free_tails = 0, carried = 0;
  for (const auto& r : m->w().roots()) {
    free_tails += r->tag() == "Tail";
    if (r->get<tail::SnakeBody>()) carried += int(r->child_count()) - 2;
  }
  state.counters["snakes"] = bots + 1;
  state.counters["free_tails"] = free_tails;
  state.counters["carried_tails"] = carried;
  state.counters["nodes"] = double(m->w().node_count());
  state.counters["physics_steps_per_frame"] =
      double(m->w().time().physics_steps) / double(m->w().time().frame);
}

void BM_SoloFrame(benchmark::State& state) {
  match_frame(state, false);
}
void BM_TeamFrame(benchmark::State& state) {
  match_frame(state, true);
}
BENCHMARK(BM_SoloFrame)->Arg(9)->Arg(45)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TeamFrame)->Arg(9)->Arg(45)->Unit(benchmark::kMicrosecond);

}  // namespace
