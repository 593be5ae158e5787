// What the player hears and sees when something happens: short sounds from
// the synthesized clips, played through the audio source on "Main Camera"
// (muted with all sound), and small effects made of world sprites that
// animate once and remove themselves.
#pragma once

#include <functional>
#include <string_view>

#include "engine/core/math.h"

namespace eng {
class World;
}

namespace jump {

/// Plays `clip` once through the camera's source; nothing without one.
void sound(eng::World& w, std::string_view clip, float volume = 1);

/// An effect made at a world point with a turn (`GameOverDetect.Ps`).
using EffectTemplate = std::function<void(eng::World& w, eng::Vec3 at, eng::Quat turn)>;

/// A puff of dust where a foot pushes off the ground (real time).
void dust_puff(eng::World& w, eng::Vec3 at, eng::Color color);
/// Stars and a ring bursting out where a head hits the ground; it runs on
/// game time, so the slow motion that follows stretches it.
EffectTemplate head_hit_burst();

}  // namespace jump
