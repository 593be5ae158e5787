// Frame cost of the engine core: many nodes, many waiting routines, and a
// frame that writes many saved values.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "engine/core/world.h"
#include "engine/store/store_system.h"
#include "engine/testing/harness.h"

// Counts heap allocations, to show that waiting allocates nothing.
static size_t g_allocations = 0;
// Replaces the global operator for the whole program, so allocations inside the engine count too.
// A size of 0 asks for 1 byte, because malloc(0) may return null and that would be taken for
// running out of memory.
void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms must call free, since the memory comes from malloc above; the compiler may
// pick the sized one.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

struct Spin : eng::Component {
  float angle = 0;
  void on_frame(float dt) override { angle += dt; }
};
struct Bob : eng::Component {
  void on_frame(float dt) override {
    auto p = node().local_position();
    p.y += dt * 0.1f;
    node().set_local_position(p);
  }
};

void frame_of_10000_nodes(benchmark::State& state) {
  eng::World w;
  for (int i = 0; i < 10000; ++i) {
    eng::Node& n = w.create("n" + std::to_string(i));
    n.add<Spin>();
    n.add<Bob>();
  }
  // One step before the timed loop keeps first-frame work out of the measurement.
  w.step(1 / 60.f);
  for (auto _ : state) w.step(1 / 60.f);
  state.counters["nodes"] = 10000;
}
BENCHMARK(frame_of_10000_nodes)->Unit(benchmark::kMillisecond);

// Stays suspended throughout: at 1/60 per step, 1e9 of game time would need 6e10 steps.
eng::Routine wait_forever() {
  for (;;) co_await eng::wait_game(1e9);
}
eng::Routine wait_each_frame() {
  for (;;) co_await eng::next_frame();
}

struct Owner : eng::Component {};

void frame_with_10000_waiting_routines(benchmark::State& state) {
  eng::World w;
  for (int i = 0; i < 100; ++i) {
    auto& o = w.create("o").add<Owner>();
    for (int k = 0; k < 100; ++k)
      o.start_routine("r", state.range(0) ? wait_each_frame() : wait_forever());
  }
  // Steps once before the counter is read, so creating the 100 owners and starting 100 routines on
  // each is not charged to the frames.
  w.step(1 / 60.f);
  size_t before = g_allocations;
  for (auto _ : state) w.step(1 / 60.f);
  state.counters["allocs/frame"] =
      benchmark::Counter(double(g_allocations - before) / double(state.iterations()));
  state.SetLabel(state.range(0) ? "every routine resumes each frame" : "timed waits, none due");
}
BENCHMARK(frame_with_10000_waiting_routines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void frame_writing_1000_stored_values(benchmark::State& state) {
  eng::Harness h;
  auto& store = eng::store(h.world());
  int v = 0;
  for (auto _ : state) {
    // Because v keeps rising, a key never gets the value it already holds: k0 is set to 1 in the
    // first frame and 1001 in the second.
    for (int i = 0; i < 1000; ++i) store.set_int("k" + std::to_string(i), ++v);
    h.frame();  // the commit happens at the end of the frame
  }
}
BENCHMARK(frame_writing_1000_stored_values)->Unit(benchmark::kMillisecond);

}  // namespace
