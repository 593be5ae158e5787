// Frame cost of the motion modules: N nodes under endless yoyo tweens, beside
// the same eased moves written by hand in a system (the floor any tween
// system pays: read the clock, ease, write the transform); N animators
// posing their nodes; one emitter holding about N living particles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/tween/tween.h"

namespace {

using namespace eng;

// The f suffix makes this a float division; with two ints 1 / 60 would be 0 and the worlds would
// stand still.
constexpr float frame = 1 / 60.0f;

void BM_TweensMovingNodes(benchmark::State& state) {
  World w;
  w.install<Tweens>(std::make_unique<Tweens>());
  for (int i = 0; i < state.range(0); ++i) {
    Node& n = w.create("N");
    // Durations cycle through 1.0 to 1.6 s, so the nodes do not all turn round in the same frame.
    tween::move(n, {1, 2, 3}, 1.0f + (i % 7) * 0.1f,
                {.ease = Ease::in_out_sine, .loops = -1, .loop_mode = LoopMode::yoyo});
  }
  for (auto _ : state) w.step(frame);
  // Counts one item per node per frame, so the rates at 1000 and 10000 nodes can be compared
  // directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweensMovingNodes)->Arg(1000)->Arg(10000);

// The same moves, eased and written by a bare system.
struct HandMoves final : System {
  struct Move {
    Node* node;
    Vec3 from, to;
    float seconds;
    double elapsed = 0;
  };
  std::vector<Move> moves;
  void on_frame(World& w, float dt) override {
    for (auto& m : moves) {
      m.elapsed += dt;
      // The whole plays done give the direction, the remainder the place in the play; odd plays
      // run backwards. With seconds = 1 and elapsed = 1.25, play is 1 and local is 0.25, turned
      // into 0.75.
      double play = std::floor(m.elapsed / m.seconds);
      float local = static_cast<float>(m.elapsed / m.seconds - play);
      if (static_cast<int64_t>(play) % 2 == 1) local = 1 - local;
      m.node->set_position(m.from + (m.to - m.from) * ease(Ease::in_out_sine, local));
    }
  }
};

void BM_HandWrittenMovingNodes(benchmark::State& state) {
  World w;
  auto& hand = w.install<HandMoves>(std::make_unique<HandMoves>());
  for (int i = 0; i < state.range(0); ++i) {
    Node& n = w.create("N");
    // Same target and durations as the tweens above, so both benchmarks do the same moves. The
    // bare node pointer holds because nothing destroys a node during the run.
    hand.moves.push_back({&n, n.position(), {1, 2, 3}, 1.0f + (i % 7) * 0.1f});
  }
  for (auto _ : state) w.step(frame);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HandWrittenMovingNodes)->Arg(1000)->Arg(10000);

void BM_AnimatorsPosingNodes(benchmark::State& state) {
  World w;
  for (int i = 0; i < state.range(0); ++i) {
    Node& n = w.create("N");
    // Nothing sets Go, so the animators stay in Idle: each frame poses the node and tests one
    // transition that fails.
    n.add<Animator>(Animator::Def{
        .states = {{.name = "Idle",
                    .length = 1,
                    .loop = true,
                    .apply = [](Node& node, float t) { node.set_local_scale(Vec3(1 + 0.1f * t)); }},
                   {.name = "Act", .length = 0.5f}},
        .transitions = {{.from = "Idle", .to = "Act", .conditions = {{.parameter = "Go"}}},
                        {.from = "Act", .to = "Idle", .exit_time = 1.0f}}});
  }
  for (auto _ : state) w.step(frame);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorsPosingNodes)->Arg(1000)->Arg(10000);

void BM_EmitterWithLivingParticles(benchmark::State& state) {
  World w;
  Node& n = w.create("Fx");
  const float lifetime = 2;
  // For 1000 the rate is 1000 / 2 = 500 a second, and with a fixed life of 2 s the count levels
  // off near 1000. The cap is twice that, so it does not hold back emission.
  n.add<ParticleEmitter>(
      ParticleEmitter::Def{.rate = static_cast<float>(state.range(0)) / lifetime,
                           .lifetime = {lifetime, lifetime},
                           .speed = {1, 3},
                           .gravity = {0, -9.8f, 0},
                           .size_over_life = {{0, 1}, {1, 0}},
                           .color_over_life = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}},
                           .max_particles = static_cast<int>(state.range(0)) * 2});
  // 150 frames are 2.5 s, longer than the 2 s lifetime, so births and deaths balance before the
  // timing starts.
  for (int i = 0; i < 150; ++i) w.step(frame);  // fill up to the steady state
  for (auto _ : state) w.step(frame);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EmitterWithLivingParticles)->Arg(1000)->Arg(10000);

}  // namespace
