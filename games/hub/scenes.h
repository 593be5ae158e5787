// The hub's scenes: the launcher, and the two hub layouts "GameStart1" and
// "GameStart2". Every game folder has a register_game of its own; the
// program calls the hub's first.
#pragma once

namespace eng {
class World;
}

namespace hub {

/// Adds "Launcher", "GameStart1" and "GameStart2" to the world's scenes.
void register_game(eng::World& w);

}  // namespace hub
