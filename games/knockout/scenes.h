// The knockout arena's scenes, built in code: the round "LXZZ" (a tiled
// stage with walls and a navigation mesh, the player and nine bots with
// name tags, hundreds of free followers, the spawn points of the extra
// bots, the follow camera and the overlay "Canvas1" with the start screen,
// clock, board, counter, growth notice and result panels), and the name
// screen "GiveYourNameScreen". Every tuning number lives in scenes.cpp.
//
// The round installs 3D physics and navigation into a world that lacks them.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace eng {
class World;
}

namespace knockout {

inline constexpr const char* GiveYourNameScreen = "GiveYourNameScreen";
/// The height of the stage's top, where leaders stand: followers rest on it.
inline constexpr float stage_top = -4.22f;

/// What a round holds. The scene uses the defaults; tests and benchmarks
/// build smaller or larger rounds with the same parts.
struct RoundSetup {
  int bots = 9;
  /// Free followers scattered over the stage, clear of the leaders.
  int followers = 900;
  /// Free followers at exactly these places (x and z), besides the scattered ones.
  std::vector<eng::Vec2> follower_places = {};
  /// Followers standing on each leader's spot at the start, so they join
  /// its crowd at the first physics step; entry 0 is the player's and
  /// missing entries take `start_crowd`.
  std::vector<int> crowds = {};
  int start_crowd = 0;
  /// Where the leaders start, on the ground (x and z; the player's first);
  /// missing entries are spread round the stage.
  std::vector<eng::Vec2> spawns = {};
  /// Without a mesh the bots stand where they are.
  bool navmesh = true;
};

/// Adds "LXZZ" and "GiveYourNameScreen" to the world's scenes, and the
/// extra-bot video (reason 9) to the bridge.
void register_game(eng::World& w);

void build_round(eng::World& w, const RoundSetup& setup = {});
void build_name_screen(eng::World& w);

}  // namespace knockout
