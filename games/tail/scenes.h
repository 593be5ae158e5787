// The tail arena's scenes, built in code: the menu "MainMenu" (skin preview
// with its arrows, price and unlock, name, last score, the two start
// buttons, music), the solo match "SampleScene" (the player and nine bots,
// each for itself) and the team match "TEAM" (the player with four friends
// against five, the first of them the boss who founds their base): a walled
// arena with a navigation mesh, free tails, name tags, the clock and the
// ranking, the follow camera and the end panel. Every tuning number lives
// in scenes.cpp.
//
// The matches install 3D physics and navigation into a world that lacks them.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace eng {
class World;
}

namespace tail {

/// What a match holds. The scenes use the defaults; tests and benchmarks
/// build smaller or larger arenas with the same parts.
struct MatchSetup {
  /// Bots besides the player. In a team match the first half (rounded
  /// down) are the player's friends, the rest the other alliance, whose
  /// first is its boss.
  int bots = 9;
  /// Free tails scattered at the start; -1: the scene's own number.
  int free_tails = -1;
  /// Free tails at exactly these places, besides the scattered ones.
  std::vector<eng::Vec3> tail_places = {};
  /// Where the snakes start (the player's first); missing entries are
  /// spread round the arena.
  std::vector<eng::Vec3> spawns = {};
  /// Without a mesh the bots stand where they are and no tail is scattered.
  bool navmesh = true;
};

/// Adds "MainMenu", "SampleScene" and "TEAM" to the world's scenes, and the
/// skin video to the bridge.
void register_game(eng::World& w);

void build_main_menu(eng::World& w);
void build_match(eng::World& w, bool team, const MatchSetup& setup = {});

}  // namespace tail
