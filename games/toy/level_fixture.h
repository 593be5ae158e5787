// A toy-arena level headless, for tests and benchmarks: "MNSampleScene"
// built from a LevelSetup in the harness (the menu and the hub registered
// too, so the level's ways out lead somewhere), with helpers that reach its
// contestants and move them about as a test needs.
#pragma once

#include <string>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/physics3d/physics3d.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/testing/harness.h"
#include "games/hub/scenes.h"
#include "games/toy/contestants.h"
#include "games/toy/mn_global.h"
#include "games/toy/scenes.h"

namespace toy::test {

/// One physics step per frame, so a test can count steps in frames.
inline eng::Harness::Options one_step_frames(uint64_t seed = 1) {
  return eng::Harness::Options{.seed = seed, .frame = 0.02f};
}

struct Level {
  eng::Harness h;

  explicit Level(LevelSetup setup = {}, eng::Harness::Options options = {})
      : h(std::move(options)) {
    hub::register_game(h.world());
    register_game(h.world());
    use(std::move(setup));
    h.load(MNSampleScene);
    h.frame();  // the scene starts in its first frame
  }

  /// Later loads of the level build it from `setup`.
  void use(LevelSetup setup) {
    h.scenes().add(MNSampleScene, [setup](eng::World& w) { build_level(w, setup); });
  }

  eng::World& w() { return h.world(); }
  eng::Store& store() { return eng::store(w()); }
  MNGlobal& global() { return *MNGlobal::find(w()); }
  MNGlobalStatics& statics() { return MNGlobal::statics(w()); }
  bool running() { return statics().gameStart; }

  /// The player's root (found even once it is switched off).
  eng::Node& player() { return *root("Player"); }
  /// Bot n, counted from 1.
  eng::Node& bot(int n) { return *root("Bot" + std::to_string(n)); }
  eng::Node* root(const std::string& name) {
    for (auto& r : w().roots())
      if (r->name() == name) return r.get();
    return nullptr;
  }
  RingBehaviour& ring(eng::Node& contestant) { return *contestant.child(0)->get<RingBehaviour>(); }
  int toys(eng::Node& contestant) { return toy_count(&contestant); }

  /// Puts a contestant at (x, z) on the floor; its body follows at the next step.
  void place(eng::Node& contestant, float x, float z) { contestant.set_position({x, 0, z}); }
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
