// What a grab, a throw, a fall and a knock-off look and sound like: sounds
// from the synthesized clips, played through the arena's sound object
// "AudioManager" (silent without one), and short flashes of shapes that
// swell, fade and remove themselves, in real time.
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
/// A flash and a ring round a character just grabbed.
void grab_stars(eng::World& w, eng::Vec3 at);
/// Puffs left where `thrown` flies, for the first second of its flight.
void throw_trail(eng::Node& thrown);
/// A splash on the water where a character drops out of the stage.
void splash(eng::World& w, eng::Vec3 at);
/// Confetti falling for ever round `at`, from 5 m above it to 11 m below.
void confetti(eng::World& w, eng::Vec3 at);

}  // namespace throw_arena
