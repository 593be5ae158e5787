// A tail-arena match headless, for tests and benchmarks: "SampleScene" or
// "TEAM" built from a MatchSetup on the shared arena fixture, with helpers
// that reach the snakes and move them about as a test needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/testing/harness.h"
#include "games/arena/arena_fixture.h"
#include "games/hub/keys.h"
#include "games/tail/gwb_global.h"
#include "games/tail/scenes.h"
#include "games/tail/snakes.h"

namespace tail::test {

using arena::test::one_step_frames;

/// Far apart, standing still, nothing scattered: nothing happens until a
/// test moves someone. The player is at (-60, -60), bot i further east.
inline MatchSetup quiet(int bots = 2) {
  MatchSetup s{.bots = bots, .free_tails = 0, .navmesh = false};
  s.spawns.push_back({-60, 0, -60});
  for (int i = 1; i <= bots; ++i) s.spawns.push_back({-60 + 25.0f * float(i), 0, 60});
  return s;
}

struct Match : arena::test::ArenaFixture {
  explicit Match(bool team = false, MatchSetup setup = {}, eng::Harness::Options options = {},
                 bool first_game_done = true)
      : ArenaFixture(register_game, std::move(options)) {
    use(std::move(setup));
    // Most tests play past the first game's hints; those that test them say so.
    if (first_game_done) store().set_int(hub::keys::GWBFirstGame, 1);
    open(team ? TEAM : SampleScene);
  }

  /// Later loads of both matches build them from `setup`.
  void use(MatchSetup setup) {
    h.scenes().add(SampleScene, [setup](eng::World& w) { build_match(w, false, setup); });
    h.scenes().add(TEAM, [setup](eng::World& w) { build_match(w, true, setup); });
  }

  GWBGlobal& global() { return *GWBGlobal::find(w()); }
  GWBGlobalStatics& statics() { return GWBGlobal::statics(w()); }
  bool running() { return statics().gameStart; }

  eng::Node& player() { return *root("Player"); }
  eng::Node& snake(std::string_view name) { return *root(name); }
  eng::Node& head(eng::Node& snake) { return *snake.child(0); }
  PlayerController& controller() { return *player().get<PlayerController>(); }
  TailCollecting& collecting() { return *head(player()).get<TailCollecting>(); }
  AiControl& ai(eng::Node& bot) { return *bot.get<AiControl>(); }
  TailCollectingAi& bot_head(eng::Node& bot) { return *head(bot).get<TailCollectingAi>(); }
  SnakeHead& any_head(eng::Node& snake) { return *head(snake).get<SnakeHead>(); }
  SnakeBody& chain(eng::Node& snake) { return *snake.get<SnakeBody>(); }

  /// Tails `snake` carries (its children from index 2 on).
  int carried(eng::Node& snake) { return int(snake.child_count()) - 2; }
  int banked(eng::Node& snake) { return banked_count(&snake); }

  /// Puts the head of `snake` at (x, z), keeping its height.
  void place_head(eng::Node& snake, float x, float z) {
    eng::Node& h = head(snake);
    h.set_position({x, h.position().y, z});
  }
  /// A free tail at (x, z), made as the scene makes them.
  eng::Node& free_tail(float x, float z) { return global().Childs(w(), {x, 0, z}); }
  /// Gives `snake` a tail at (x, z) through its head's own taking.
  eng::Node& give(eng::Node& snake, float x, float z) {
    eng::Node& t = free_tail(x, z);
    any_head(snake).take(t);
    return t;
  }
  /// Stops the chain of `snake` following its head, so its tails stay put.
  void freeze(eng::Node& snake) { chain(snake).speed = 0; }
};

}  // namespace tail::test
