// What the bridge grants into games it cannot include. A game folder never
// includes another, so each game's controller implements the matching
// interface below (found on "Main Camera", beside the bridge), and the static
// fields the bridge writes live in these world state objects, which the games
// use as their own. A grant whose target is missing writes its stored values
// and skips the rest.
#pragma once

#include "engine/core/node.h"

namespace hub {

/// The lock over game 5 of the hub scene on screen (`Tarnwickscript.Game5Lock`).
struct HubLock {
  eng::Ref<eng::Node> Game5Lock;
};

}  // namespace hub
