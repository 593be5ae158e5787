// Runs arcade7 with parsed options; returns the process exit code.
#pragma once

#include "app/options.h"

namespace eng {
class World;
}

namespace app {

int run(const Options& options);

/// The folder of arcade7's saved values and settings, under the user's data
/// and config folders.
inline constexpr const char* program_folder = "arcade7";

/// The scene the program starts on.
inline constexpr const char* first_scene = "Launcher";

/// What the program adds once the engine's modules are installed: the
/// desktop host's Chinese texts, and a store page asked to open shows the
/// host's toast with the app's id.
void install_program(eng::World& w);

/// Every game the build holds (app/games.h) plus the test card, the hub's
/// launcher first; without the hub an empty launcher stands in.
void register_games(eng::World& w);

}  // namespace app
