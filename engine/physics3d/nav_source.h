// Static colliders as navigation input: a scene's walkable mesh built from
// the colliders that never move, instead of (or beside) NavSurface and
// NavObstacle markers. This is the one place where physics3d meets nav; it
// is its own library (eng_physics3d_nav), so neither module needs the other.
#pragma once

#include <cstdint>

#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"

namespace eng {

struct StaticColliderNav {
  /// Colliders on these layers are ground (walkable where flat); colliders
  /// on any other layer are obstacles.
  uint32_t walkable_layers = all_layers;
};

/// Adds every live solid collider that cannot move: those with no Body on
/// their node or above it, and those of fixed Bodies. Triggers stay out.
void add_static_colliders(World& w, NavInput& input, StaticColliderNav options = {});
/// Makes every build from the scene add the static colliders.
void use_static_colliders(Navigation& nav, StaticColliderNav options = {});

}  // namespace eng
