// The round's sound effects: one source on the node "Sfx" of the scene lays
// the synthesized clips over each other; it is silent while all sound is
// switched off. A scene without it plays nothing.
#pragma once

#include <string_view>

namespace eng {
class World;
}

namespace knockout {

inline constexpr const char* sfx_node = "Sfx";

/// Plays the effect `clip` ("hit", "coin", "click", "win", "lose", "whoosh")
/// at `volume` (0..1).
void play_sound(eng::World& w, std::string_view clip, float volume = 1);

}  // namespace knockout
