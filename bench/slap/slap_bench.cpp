// The slap duel headless: one frame of "Level" while the computer plays
// both hands, and a whole match of computer against computer at the fixed
// 1/60 s step, from loading "Level" to the winner's pop-up.
#include <benchmark/benchmark.h>

#include <memory>

#include "games/slap/match_fixture.h"

namespace {

using slap::test::Match;

std::unique_ptr<Match> computer_match(uint64_t seed) {
  auto m = std::make_unique<Match>(/*ai_match=*/true, seed);
  m->computer_for_player1();
  m->run(2);  // into the play, past the first turn's start
  return m;
}

void BM_LevelFrameDuringPlay(benchmark::State& state) {
  uint64_t seed = 1;
  auto m = computer_match(seed);
  for (auto _ : state) {
    if (m->gm().finished()) {
      state.PauseTiming();
      m = computer_match(++seed);
      state.ResumeTiming();
    }
    m->h.frame();
  }
  state.counters["nodes"] = double(m->w().node_count());
}
BENCHMARK(BM_LevelFrameDuringPlay)->Unit(benchmark::kMicrosecond);

void BM_WholeComputerMatch(benchmark::State& state) {
  uint64_t seed = 1;
  double frames = 0, matches = 0;
  for (auto _ : state) {
    Match m(true, seed++);
    m.computer_for_player1();
    const uint64_t first = m.w().time().frame;
    m.h.run_until([&] { return m.gm().finished(); }, 900);
    frames += double(m.w().time().frame - first);
    matches += 1;
    benchmark::DoNotOptimize(m.p1().playerScore);
  }
  state.counters["frames_per_match"] = frames / matches;
  state.counters["game_seconds_per_match"] = frames / matches / 60;
}
BENCHMARK(BM_WholeComputerMatch)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
