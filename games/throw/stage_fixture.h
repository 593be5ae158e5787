// A throw-arena stage headless, for tests and benchmarks: a stage built from
// a StageSetup on the shared arena fixture, with the look-ups and moves its
// tests need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/testing/harness.h"
#include "games/arena/arena_fixture.h"
#include "games/throw/characters.h"
#include "games/throw/pd_global.h"
#include "games/throw/scenes.h"

namespace throw_arena::test {

using arena::test::one_step_frames;

/// The scene name the fixture builds its stage under.
inline constexpr const char* TestStage = "s1";

struct Stage : arena::test::ArenaFixture {
  /// Builds the stage of `setup` with character `character` chosen ("CurrentChar").
  explicit Stage(StageSetup setup = {}, eng::Harness::Options options = {}, int character = 1)
      : ArenaFixture(register_game, std::move(options)) {
    store().set_int("CurrentChar", character);
    use(std::move(setup));
    open(TestStage);
  }

  /// Later loads of the test stage build it from `setup`.
  void use(StageSetup setup) {
    scenes().add(TestStage, [setup](eng::World& w) { build_stage(w, setup); });
  }

  /// The first node named `name` anywhere in the tree, switched off or
  /// carried by someone; null when none.
  eng::Node* anywhere(std::string_view name) {
    for (auto& r : w().roots())
      if (eng::Node* n = search(*r, name)) return n;
    return nullptr;
  }
  /// The player's root (found even once it is switched off or carried), or null.
  eng::Node* player_node() { return anywhere("Player"); }
  PDPlayerMovement& player() { return *player_node()->get<PDPlayerMovement>(); }
  /// Opponent n, counted from 1 (found wherever it is).
  eng::Node& enemy_node(int n) { return *anywhere("Enemy" + std::to_string(n)); }
  EnemyBehaviour& enemy(int n) { return *enemy_node(n).get<EnemyBehaviour>(); }
  WCameraFollow& camera() { return *WCameraFollow::find(w()); }
  int32_t kills() { return PDGlobal::statics(w()).KillsNumber; }

  static eng::Node* search(eng::Node& n, std::string_view name) {
    if (n.destroying()) return nullptr;
    if (n.name() == name) return &n;
    for (size_t i = 0; i < n.child_count(); ++i)
      if (eng::Node* found = search(*n.child(i), name)) return found;
    return nullptr;
  }
  /// Reseeds the world's generator so that its next integer draw from lo
  /// to hi (both included) is `value`: the roll of a contact that begins in
  /// the next physics step, before anything else draws.
  void next_roll(int value, int lo = 1, int hi = 3) {
    for (uint64_t seed = 1;; ++seed) {
      eng::Random r(seed);
      if (r.range(lo, hi + 1) == value) {
        w().random().reseed(seed);
        return;
      }
    }
  }
  /// Puts `a` just beside `b` on its -x side, their boxes touching, on b's level.
  void touch(eng::Node& a, eng::Node& b) {
    const eng::Vec3 at = b.position();
    a.set_position({at.x - 0.7f, at.y, at.z});
  }
  /// Turns the player to face +x (it throws that way), as steering would.
  void face(eng::Node& n, float yaw_degrees) { n.set_euler({0, yaw_degrees, 0}); }
};

}  // namespace throw_arena::test
