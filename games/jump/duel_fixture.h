// The jump duel headless, for tests and benchmarks: the shared fixture with
// the hub and the duel registered, the stages built from a StageSetup, and
// the look-ups of the fighters, their heads and the stored match.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/testing/harness.h"
#include "games/arena/arena_fixture.h"
#include "games/hub/keys.h"
#include "games/jump/fighters.h"
#include "games/jump/global.h"
#include "games/jump/scenes.h"
#include "games/jump/scoring.h"

namespace jump::test {

struct Duel : arena::test::ArenaFixture {
  explicit Duel(StageSetup setup = {}, eng::Harness::Options options = {})
      : ArenaFixture(register_game, std::move(options)) {
    use(setup);
  }

  /// Later loads of every stage build it from `setup`.
  void use(StageSetup setup) {
    for (const std::string& name : stage_names())
      scenes().add(name, [name, setup](eng::World& w) { build_stage(w, name, setup); });
  }

  /// Opens stage `name` with "mode" stored as `mode`.
  void open_stage(std::string_view name, int mode = 1) {
    store().set_int(hub::keys::mode, mode);
    open(name);
  }

  Global& global() { return *Global::find(w()); }
  ScoringSystem& scoring() { return *ScoringSystem::find(w()); }
  SlowTimeHandler& slow() { return *SlowTimeHandler::find(w()); }
  /// A round may still be played.
  bool round_on() { return Global::statics(w()).GameStart; }

  eng::Node& fighter(bool one) { return *root(one ? "FighterOne" : "FighterTwo"); }
  FighterController& controller(bool one) { return *controller_of(fighter(one)); }
  eng::Node& head(bool one) { return *fighter(one).child(0)->find("Head"); }
  /// Child 0, 1 or 2 of a fighter: body, upper leg, lower leg.
  eng::Node& part(bool one, size_t i) { return *fighter(one).child(i); }

  int score(bool one) {
    return store().get_int(one ? hub::keys::PlayerOneScore : hub::keys::PlayerTwoScore);
  }
  /// Runs until the scene changes, at most `seconds`; false when it did not.
  bool run_to_next_scene(double seconds) {
    const size_t loads = scenes().history().size();
    return h.run_until([&] { return scenes().history().size() > loads; }, seconds);
  }
};

}  // namespace jump::test
