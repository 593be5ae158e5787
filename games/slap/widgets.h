// The slap duel builds its screens with the engine's UI builders; the few
// widgets its scenes share are built here once.
#pragma once

#include "engine/core/math.h"
#include "engine/ui/build.h"

namespace eng {
class Node;
}

namespace slap {
namespace ui = eng::ui;

/// The coin balance: a dark pill with a coin and the text tagged "Coin"
/// (which the menus refresh), centred `at` from `anchor` of `parent`. A
/// balance too long for the pill is drawn smaller.
eng::Node& coin_holder(eng::Node& parent, eng::Vec2 anchor, eng::Vec2 at, eng::Vec2 size);

/// The loading curtain "LoadingHolder/AnimationHolder" over `canvas`, whose
/// layout is `reference` pixels, resting out of sight above it.
void build_curtain(eng::Node& canvas, eng::Vec2 reference);

}  // namespace slap
