// The throw arena's scenes, built in code: the menu "WXGMainMenu", the six
// stages "s1" .. "s6" (platforms over water, each of its own shape, with a
// navigation mesh, the player's character, nine opponents with name tags,
// the follow camera and the overlay) and the podium "Paudium". Every tuning
// number lives in scenes.cpp.
//
// The stages install 3D physics and navigation into a world that lacks them.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class World;
}

namespace throw_arena {

/// What a stage holds. The scenes use the defaults of their layout; tests
/// and benchmarks build smaller stages with the same parts.
struct StageSetup {
  /// Which platform, 1 .. 6 (the stage "s" + layout).
  int layout = 1;
  /// Opponents; -1: as many as the layout has places for.
  int opponents = -1;
  /// Where the opponents start; missing entries take the layout's places.
  std::vector<eng::Vec3> spawns = {};
  /// The character templates' own placement; none: the layout's.
  std::optional<eng::Vec3> player_spawn = {};
  /// Without a mesh the opponents stand where they are.
  bool navmesh = true;
};

/// Adds the menu, the six stages and the podium to the world's scenes, and
/// the menu's video reason to the bridge.
void register_game(eng::World& w);

void build_main_menu(eng::World& w);
void build_stage(eng::World& w, const StageSetup& setup);
void build_podium(eng::World& w);

}  // namespace throw_arena
