/*
 * Files emitters that have particles out into world and screen lists as plain pointers, then drops
 * from the screen list those a draw item shows itself.
 */
#include "engine/render/particle_layers.h"

#include <algorithm>

namespace eng {

void ParticleLayers::add(const ParticleEmitter& e) {
  if (e.particle_count() == 0) return;
  switch (e.def().layer) {
    case ParticleLayer::world:
      world.push_back(&e);
      break;
    case ParticleLayer::screen:
      screen.push_back(&e);
      break;
    case ParticleLayer::own:
      break;
  }
}

// Call after every add: it erases only what `screen` already holds.
void ParticleLayers::place(const DrawList2D& list) {
  if (screen.empty()) return;
  for (const DrawItem2D& item : list.items)
    if (const ParticleEmitter* e = of(item)) std::erase(screen, e);
}

const ParticleEmitter* ParticleLayers::of(const DrawItem2D& item) {
  if (item.kind != DrawItem2D::Kind::particles) return nullptr;
  return dynamic_cast<const ParticleEmitter*>(item.emitter.get());
}

}  // namespace eng
