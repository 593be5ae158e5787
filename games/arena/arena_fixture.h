// A headless arena for a game's tests and benchmarks: the harness with the
// hub's scenes and the game's own registered (so the ways back lead
// somewhere and the game's video rewards reach the bridge), and the helpers
// every arena test reaches for. Each arena's level fixture derives from it
// (see games/toy/level_fixture.h): it adds the look-ups of its contestants
// and the moves its tests need, and nothing else.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/testing/digest.h"
#include "engine/testing/harness.h"
#include "games/hub/scenes.h"

namespace arena::test {

/// One physics step (0.02 s) per frame, so a test can count steps in frames.
inline eng::Harness::Options one_step_frames(uint64_t seed = 1) {
  return eng::Harness::Options{.seed = seed, .frame = 0.02f};
}

struct ArenaFixture {
  eng::Harness h;

  /// `register_game` is the game's own (e.g. toy::register_game).
  explicit ArenaFixture(void (*register_game)(eng::World&), eng::Harness::Options options = {})
      : h(std::move(options)) {
    hub::register_game(h.world());
    register_game(h.world());
  }

  eng::World& w() { return h.world(); }
  eng::Store& store() { return eng::store(w()); }
  eng::Scenes& scenes() { return h.scenes(); }

  /// Loads `scene` and runs the frame in which it starts.
  void open(std::string_view scene) {
    h.load(scene);
    h.frame();
  }

  /// The root named `name`, found even once it is switched off; null when none.
  eng::Node* root(std::string_view name) {
    for (auto& r : w().roots())
      if (r->name() == name && !r->destroying()) return r.get();
    return nullptr;
  }
  /// Every root tagged `tag`, switched off or not.
  std::vector<eng::Node*> roots_tagged(std::string_view tag) {
    std::vector<eng::Node*> out;
    for (auto& r : w().roots())
      if (r->tag() == tag && !r->destroying()) out.push_back(r.get());
    return out;
  }

  /// Puts `node` at (x, y, z); a body on it follows at the next physics step.
  void place(eng::Node& node, float x, float z, float y = 0) { node.set_position({x, y, z}); }

  /// The digest a golden test pins at the end of its seeded scenario.
  std::string digest() { return eng::world_digest_hex(w()); }
};

/// The benchmark loop of an arena level's frame: each iteration turns the
/// stick round a circle (`turn` radians per second of game time) and runs
/// one frame; a level `over` calls done is replaced, untimed, by
/// `make(seed)` on the next seed. `state` is a benchmark's state; returns
/// the level run last, for the benchmark's counters.
template <class State, class Make, class Over>
auto run_level_frames(State& state, Make make, Over over, double turn) {
  uint64_t seed = 1;
  auto level = make(seed);
  for (auto _ : state) {
    if (over(*level)) {
      state.PauseTiming();
      level = make(++seed);
      state.ResumeTiming();
    }
    const double t = level->w().time().game_time;
    level->h.set_joystick({float(std::cos(t * turn)), float(std::sin(t * turn))});
    level->h.frame();
  }
  return level;
}

}  // namespace arena::test
