// A knockout round headless, for tests and benchmarks: "LXZZ" built from a
// RoundSetup on the shared arena fixture, with helpers that reach its
// leaders and followers, start the round and move leaders about.
#pragma once

#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "games/arena/arena_fixture.h"
#include "games/hub/scene_names.h"
#include "games/knockout/crowd.h"
#include "games/knockout/round.h"
#include "games/knockout/scenes.h"

namespace knockout::test {

using arena::test::one_step_frames;

/// The player and `crowds.size() - 1` bots standing still in the corners
/// (no navigation mesh), each with its starting crowd, no free followers.
inline RoundSetup quiet(std::vector<int> crowds) {
  const int bots = int(crowds.size()) - 1;
  return RoundSetup{.bots = bots,
                    .followers = 0,
                    .crowds = std::move(crowds),
                    .spawns = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}},
                    .navmesh = false};
}

struct Round : arena::test::ArenaFixture {
  explicit Round(RoundSetup setup = {}, eng::Harness::Options options = {})
      : ArenaFixture(register_game, std::move(options)) {
    use(std::move(setup));
    open(hub::scene::LXZZ);
  }

  /// Later loads of the round build it from `setup`.
  void use(RoundSetup setup) {
    h.scenes().add(hub::scene::LXZZ, [setup](eng::World& w) { build_round(w, setup); });
  }

  FSGlobal& global() { return *FSGlobal::find(w()); }
  FSStatics& state() { return statics(w()); }
  bool playing() { return state().gamestart; }

  /// The tap on the start button.
  bool start() { return h.tap("Canvas1/StartScreen/StartButton"); }
  /// Taps, then waits out the first tick of the clock: eliminations count from here.
  void start_and_arm() {
    start();
    h.run_for(1.05);
  }

  /// The player's root (found even once it is switched off).
  eng::Node& player() { return *root("Player"); }
  /// Bot n, counted from 1; null once it is eliminated.
  eng::Node* bot(int n) { return root("Bot" + std::to_string(n)); }
  ControlScript& leader(eng::Node& n) { return *n.get<ControlScript>(); }
  int crowd(eng::Node& n) { return leader(n).NextSlot; }
  eng::Node& trigger(eng::Node& n) { return *n.child(0); }

  /// Puts a leader on the stage at (x, z).
  void put(eng::Node& n, float x, float z) { place(n, x, z, stage_top); }
  /// Puts `a` at (x, z) and `b` beside it: their trigger children overlap
  /// while their bodies stay apart.
  void meet(eng::Node& a, eng::Node& b, float x = 0, float z = 0) {
    put(a, x, z);
    put(b, x + 2, z);
  }

  std::vector<FollowTheCollidedPlayer*> followers() {
    std::vector<FollowTheCollidedPlayer*> out;
    for (eng::Node* r : roots_tagged("MiniBot"))
      if (auto* f = r->get<FollowTheCollidedPlayer>()) out.push_back(f);
    return out;
  }
  /// Followers in `leader`'s crowd: following it and wearing its colour.
  int following(eng::Node& leader_root) {
    int n = 0;
    const eng::Color c = leader(leader_root).texture();
    for (auto* f : followers())
      n += f->follow && f->target.get() == &leader_root && f->texture() == c;
    return n;
  }
};

}  // namespace knockout::test
