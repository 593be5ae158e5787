// A snowball level headless, for tests and benchmarks: a level scene built
// from a LevelSetup on the shared arena fixture, with helpers that reach its
// characters and their balls and set them up as a test needs.
#pragma once

#include <functional>
#include <string>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "games/arena/arena_fixture.h"
#include "games/snowball/characters.h"
#include "games/snowball/k_global.h"
#include "games/snowball/scenes.h"

namespace snowball::test {

using arena::test::one_step_frames;

struct Level : arena::test::ArenaFixture {
  /// Opens the level of `setup`'s stage, or `first_scene` when one is named.
  explicit Level(LevelSetup setup = {}, eng::Harness::Options options = {},
                 std::string first_scene = {})
      : ArenaFixture(register_game, std::move(options)) {
    if (first_scene.empty()) first_scene = level_scene(setup.stage);
    use(std::move(setup));
    open(first_scene);
  }

  /// Every level scene builds `setup` from now on, each with its own stage.
  void use(LevelSetup setup) {
    for (int n = 1; n <= level_count; ++n) {
      LevelSetup s = setup;
      s.stage = n;
      h.scenes().add(level_scene(n), [s](eng::World& w) { build_level(w, s); });
    }
  }

  KGlobal& global() { return *KGlobal::find(w()); }
  KGlobalStatics& statics() { return KGlobal::statics(w()); }

  /// The player's root (found even once it is switched off).
  eng::Node& player() { return *root("Player"); }
  OurPlayerMovement& mover() { return *player().get<OurPlayerMovement>(); }
  /// Bot n, counted from 1.
  eng::Node& bot(int n) { return *root("Bot" + std::to_string(n)); }
  AIBehaviour& ai(int n) { return *bot(n).get<AIBehaviour>(); }

  /// The ball `owner` carries (null when it has none just now).
  eng::Node* ball(eng::Node& owner) { return carried_ball(owner); }
  SnowBallBehaviour& behaviour(eng::Node& ball) { return *ball.get<SnowBallBehaviour>(); }
  /// Stops `owner`'s ball growing and gives it `scale`, as far in front as
  /// a grown ball rolls (clear of its owner) and on the ground, its collider on.
  eng::Node& set_ball(eng::Node& owner, float scale) {
    eng::Node& b = *ball(owner);
    eng::kill_tweens(b);
    b.set_local_scale(eng::Vec3(scale));
    b.set_local_position({0, scale / 2, SnowBallBehaviour::rolled_place.z});
    b.get<eng::Collider>()->set_enabled(true);
    return b;
  }
  /// The ball's world radius.
  float ball_radius(eng::Node& b) { return b.lossy_scale().x / 2; }

  /// Bots out of play.
  int bots_out() {
    int n = 0;
    for (eng::Node* b : roots_tagged("Target")) n += !b->active_self();
    return n;
  }
  bool win_shown() { return h.find("Canvas/WinGameUI") != nullptr; }
  bool lose_shown() { return h.find("Canvas/LoseGameUI") != nullptr; }

  /// Plays with the stick where `thumb` puts it each frame until a panel
  /// shows or `seconds` have passed, then lets go; true when a panel shows.
  bool play(const std::function<eng::Vec2()>& thumb, double seconds) {
    const bool ended = h.run_until(
        [&] {
          h.set_joystick(thumb());
          return win_shown() || lose_shown();
        },
        seconds);
    h.set_joystick({0, 0});
    return ended;
  }
};

}  // namespace snowball::test
