// The hands of the slap duel, drawn as procedural shapes: a sleeve and cuff,
// a palm, four fingers with nails and a thumb, in the colours of a skin.
// A hand points along its node's +x. Below it sit "AnimationHolder/HandInjury"
// (a bruise whose opacity the match raises) and "ShieldHolder" (hidden; its
// first child is the shield bubble with its own animator).
#pragma once

#include <vector>

#include "games/slap/global_variables.h"

namespace eng {
class Node;
}

namespace slap {

/// Builds a copy of the hand template `skin` as the last child of `parent`.
eng::Node& build_hand_shape(eng::Node& parent, const HandSkin& skin);

/// The hand templates of the duel, in carousel order.
std::vector<HandSkin> default_hands();
/// The indices of the hands locked on a fresh install.
std::vector<int32_t> default_locked_hands();

}  // namespace slap
