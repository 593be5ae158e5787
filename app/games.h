// The games of this build. The build writes the list from the game folders
// that exist (each declares itself with arcade7_game in its CMakeLists.txt),
// so a new game adds nothing here.
#pragma once

#include <span>

namespace eng {
class World;
}

namespace app {

struct Game {
  const char* folder;                    ///< its folder under games/
  void (*register_game)(eng::World& w);  ///< adds its scenes and rewards
};

/// Every game of the build, the hub first, then by folder name.
std::span<const Game> games();

}  // namespace app
