// A toy-arena level headless, for tests and benchmarks: "MNSampleScene"
// built from a LevelSetup on the shared arena fixture, with helpers that
// reach its contestants and move them about as a test needs.
#pragma once

#include <string>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/physics3d/physics3d.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/testing/harness.h"
#include "games/arena/arena_fixture.h"
#include "games/toy/contestants.h"
#include "games/toy/mn_global.h"
#include "games/toy/scenes.h"

namespace toy::test {

using arena::test::one_step_frames;

struct Level : arena::test::ArenaFixture {
  explicit Level(LevelSetup setup = {}, eng::Harness::Options options = {})
      : ArenaFixture(register_game, std::move(options)) {
    use(std::move(setup));
    open(MNSampleScene);
  }

  /// Later loads of the level build it from `setup`.
  void use(LevelSetup setup) {
    h.scenes().add(MNSampleScene, [setup](eng::World& w) { build_level(w, setup); });
  }

  MNGlobal& global() { return *MNGlobal::find(w()); }
  MNGlobalStatics& statics() { return MNGlobal::statics(w()); }
  bool running() { return statics().gameStart; }

  /// The player's root (found even once it is switched off).
  eng::Node& player() { return *root("Player"); }
  /// Bot n, counted from 1.
  eng::Node& bot(int n) { return *root("Bot" + std::to_string(n)); }
  RingBehaviour& ring(eng::Node& contestant) { return *contestant.child(0)->get<RingBehaviour>(); }
  int toys(eng::Node& contestant) { return toy_count(&contestant); }

  /// The player's ring radius at the start, metres.
  float reach() { return ring(player()).radius; }
  /// Puts `a` at (x, z) and `b` beside it, their rings overlapping while
  /// neither ring reaches the other's body.
  void meet(eng::Node& a, eng::Node& b, float x = 0, float z = 0) {
    place(a, x, z);
    place(b, x + 1.7f * reach(), z);
  }
  /// A solid post (not a toy) at (x, z).
  eng::Node& post(float x, float z);

  /// Every toy of the arena: loose, flying or in a ring.
  int all_toys() {
    int n = 0;
    for (auto& r : w().roots()) {
      if (r->tag() == "Toy") ++n;
      if (r->tag() == "Player" || r->tag() == "Target") n += toy_count(r.get());
    }
    return n;
  }
  int loose_toys() {
    int n = 0;
    for (auto& r : w().roots()) n += r->tag() == "Toy";
    return n;
  }
};

inline eng::Node& Level::post(float x, float z) {
  eng::Node& n = w().create("Post");
  n.set_position({x, 1, z});
  n.add<eng::Collider>(eng::Collider::Def{.size = {1, 2, 1}});
  return n;
}

}  // namespace toy::test
