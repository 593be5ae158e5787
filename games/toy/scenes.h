// The toy arena's scenes, built in code: the menu "MNMainMenu" (spinning
// ring of toys, toy choice, unlock panel, name, music) and the level
// "MNSampleScene" (floor and walls with a navigation mesh, the player and
// nine bots with name tags, loose toys, the follow camera and the overlay).
// Every tuning number lives in scenes.cpp.
//
// The level installs 3D physics and navigation into a world that lacks them.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace eng {
class Scenes;
class World;
}  // namespace eng

namespace toy {

inline constexpr const char* MNSampleScene = "MNSampleScene";

/// What a level holds. The scene uses the defaults; tests and benchmarks
/// build smaller or larger arenas with the same parts.
struct LevelSetup {
  int bots = 9;
  /// Toys scattered over the floor at random places.
  int loose_toys = 120;
  /// Loose toys at exactly these places, besides the scattered ones.
  std::vector<eng::Vec3> toy_places = {};
  /// Toys in each ring at the start; entry 0 is the player's, missing
  /// entries take `start_toys`.
  std::vector<int> ring_toys = {};
  int start_toys = 3;
  /// Where the contestants start (the player's first); missing entries are
  /// spread round the arena.
  std::vector<eng::Vec3> spawns = {};
  /// Without a mesh the bots stand where they are.
  bool navmesh = true;
};

/// Adds "MNMainMenu" and "MNSampleScene" to the world's scenes, and the
/// toy unlock video to the bridge.
void register_game(eng::World& w);

void build_main_menu(eng::World& w);
void build_level(eng::World& w, const LevelSetup& setup = {});

}  // namespace toy
