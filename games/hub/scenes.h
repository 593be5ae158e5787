// The hub's scenes: the launcher, and the two hub layouts "GameStart1" and
// "GameStart2". Games register their own; the program registers these.
#pragma once

namespace eng {
class Scenes;
}

namespace hub {

/// Adds "Launcher", "GameStart1" and "GameStart2".
void register_scenes(eng::Scenes& scenes);

}  // namespace hub
