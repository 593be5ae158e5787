/*
 * Plays and stops whole trees of particle emitters, and turns one emitter's particles into sprites
 * on the interface's draw list. Starting and stopping share one recursive walk from the given
 * node; drawing keeps no particles of its own and reads the emitter anew each time.
 */
#include "games/slap/effects.h"

#include "engine/core/node.h"
#include "engine/fx/particle_emitter.h"

namespace slap {

namespace {
template <class Fn>
void each_emitter(eng::Node& n, const Fn& fn) {
  for (auto* e : n.get_all<eng::ParticleEmitter>()) fn(*e);
  for (size_t i = 0; i < n.child_count(); ++i) each_emitter(*n.child(i), fn);
}
}  // namespace

void play_effect(eng::Node* effect) {
  if (effect) each_emitter(*effect, [](eng::ParticleEmitter& e) { e.play(); });
}

void stop_effect(eng::Node* effect) {
  if (effect) each_emitter(*effect, [](eng::ParticleEmitter& e) { e.stop(); });
}

void ParticleView::draw(DrawContext& dc) {
  auto* emitter = node().get<eng::ParticleEmitter>();
  if (!emitter || emitter->particle_count() == 0) return;
  static const eng::SpriteRef round = std::make_shared<eng::Sprite>(
      eng::Sprite{.name = "particle", .shape = eng::SpriteShape::circle});
  const eng::UiGeometry& g = dc.geometry;
  const eng::Vec2 centre = g.rect.centre();
  // Sizes follow the canvas scale times the node's own x scale: a particle of size 10 at 2 and 0.5
  // is drawn 10 wide.
  const float scale = g.canvas_scale * g.node_scale().x;
  for (const eng::Particle& p : emitter->particles()) {
    if (!eng::shows(p)) continue;
    eng::Vec2 at = g.screen_point(centre + eng::Vec2(p.position.x, p.position.y));
    float size = p.size * scale;
    eng::DrawItem2D item;
    item.kind = eng::DrawItem2D::Kind::sprite;
    // The shared circle is used when the definition names no sprite.
    item.sprite = def.sprite ? def.sprite : round;
    item.rect = {at.x - size / 2, at.y - size / 2, size, size};
    item.color = p.color;
    item.clipped = dc.clipped;
    item.clip = dc.clip;
    dc.list.items.push_back(std::move(item));
  }
}

}  // namespace slap
