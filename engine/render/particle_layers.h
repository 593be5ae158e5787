// Which emitters a frame draws, and where: what both renderers agree on, so
// the headless one counts what a window would draw. Internal to engine/render.
#pragma once

#include <vector>

#include "engine/fx/particle_emitter.h"
#include "engine/render/draw2d.h"

namespace eng {

struct ParticleLayers {
  /// World-layer emitters with particles out.
  std::vector<const ParticleEmitter*> world;
  /// Screen-layer emitters with particles out that no UI item places.
  std::vector<const ParticleEmitter*> screen;

  void clear() {
    world.clear();
    screen.clear();
  }
  /// Files a live emitter under its layer; one drawn by its own node is left out.
  void add(const ParticleEmitter& e);
  /// Takes out the screen emitters that items of `list` draw in their place.
  void place(const DrawList2D& list);
  /// The emitter a particles item draws, or null.
  static const ParticleEmitter* of(const DrawItem2D& item);
};

}  // namespace eng
