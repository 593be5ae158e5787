// What a grab, a throw, a fall and a knock-off look and sound like: sounds
// from the synthesized clips, played through the arena's sound object
// "AudioManager" (silent without one), and short particle effects that
// remove themselves when they are over.
#pragma once

#include <string_view>

#include "engine/core/math.h"

namespace eng {
class Node;
class World;
}  // namespace eng

namespace throw_arena {

/// Plays `clip` once over the arena's music.
void play_sound(eng::World& w, std::string_view clip);
/// A ring of stars round a character just grabbed.
void grab_stars(eng::World& w, eng::Vec3 at);
/// Puffs left behind `thrown` for the first second of its flight.
void throw_trail(eng::Node& thrown);
/// A splash where a character drops out of the stage.
void splash(eng::World& w, eng::Vec3 at);
/// Confetti falling over the podium, for ever.
void confetti(eng::World& w, eng::Vec3 at);

}  // namespace throw_arena
