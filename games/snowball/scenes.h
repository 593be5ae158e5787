// The snowball arena's scenes, built in code: the menu "EnterName" (name,
// random nickname, revive video, play, back) and the seven levels "XQs1" to
// "XQs7", each a raised stage of its own shape over a drop, with the player
// and ten bots rolling snowballs, their name tags, the counters, the win
// and lose panels and the follow camera. Every tuning number lives in
// scenes.cpp.
//
// A level installs 3D physics and navigation into a world that lacks them.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace eng {
class World;
}  // namespace eng

namespace snowball {

/// What a level holds. The scenes use the defaults with their own stage;
/// tests and benchmarks build other set-ups from the same parts.
struct LevelSetup {
  /// Which of the seven stages, 1 to 7.
  int stage = 1;
  int bots = 10;
  /// Where the characters start, the player's first (feet on the stage at
  /// y = 0); missing entries: the player where a revive puts it, the bots
  /// on a ring round the middle of the stage.
  std::vector<eng::Vec3> spawns = {};
  /// Without a mesh the bots stand where they are.
  bool navmesh = true;
  /// Bots wander from the start (else they stand until their first hit).
  bool bots_wander = true;
};

/// Adds "EnterName" and "XQs1".."XQs7" to the world's scenes, and the revive
/// video (reason 13) to the bridge.
void register_game(eng::World& w);

void build_menu(eng::World& w);
void build_level(eng::World& w, const LevelSetup& setup = {});

}  // namespace snowball
