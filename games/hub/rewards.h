// What a watched rewarded video grants, by reason. Each game registers the
// reasons it asks for when the program starts (its register_game), so a
// grant reaches the game's stored values whichever scene is loaded when
// the host answers; the game's own display step runs only where its
// controller is on screen. The bridge grants a reason only while a request
// for it is pending (see service.h).
#pragma once

#include <cstdint>
#include <functional>

#include "games/hub/service.h"

namespace eng {
class World;
}

namespace hub {

/// Grants a watched video for one reason. `bridge` is the one that asked
/// and sits on "Main Camera" of the scene now loaded.
using VideoGrant = std::function<void(eng::World& w, Bridge& bridge)>;

/// Registers what a watched video grants for `reason` when `kind` of bridge
/// asked for it; a later registration of the same pair replaces it.
void on_video_reward(eng::World& w, BridgeKind kind, int32_t reason, VideoGrant grant);

/// Runs the grant registered for (`kind`, `reason`); false when there is none.
bool grant_video_reward(eng::World& w, BridgeKind kind, int32_t reason, Bridge& bridge);

}  // namespace hub
