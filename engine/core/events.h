// Plain event records handed to component hooks by the input and physics
// modules. They live in core so a component can react without including
// those modules.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace eng {

class Node;

/// A contact between two solid colliders, seen from the receiving node.
/// 2D physics fills x and y and leaves z at 0.
struct Contact {
  Node* other = nullptr;  ///< valid during the hook only
  Vec3 point{0};          ///< world position of one contact point
  Vec3 normal{0};         ///< from the other node towards this one
  float impulse = 0;      ///< newton-seconds summed over the step
};

/// A pointer (mouse or touch) event in screen pixels, origin bottom-left.
struct PointerEvent {
  int pointer = 0;   ///< 0 for the mouse, touch ids from 1
  Vec2 position{0};  ///< current position
  Vec2 delta{0};     ///< movement since the last event of this pointer
  Vec2 press_position{0};
  float press_time = 0;  ///< real seconds the pointer has been down
  bool used = false;     ///< a hook may set it to stop the event going further
};

}  // namespace eng
