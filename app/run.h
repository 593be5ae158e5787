// Runs arcade7 with parsed options; returns the process exit code.
#pragma once

#include "app/options.h"

namespace eng {
class Scenes;
}

namespace app {

int run(const Options& options);

/// Every scene of every game, registered into `scenes`.
void register_scenes(eng::Scenes& scenes);

/// The scene the program starts on.
inline constexpr const char* first_scene = "Launcher";

}  // namespace app
