// Particle effects of the slap duel's screen. An effect is a node whose
// ParticleEmitter (and its children's) send particles out in the node's own
// frame, in reference pixels; a ParticleView on the same node draws them as
// part of the screen overlay, so they show above the hands they belong to.
#pragma once

#include "engine/core/sprite.h"
#include "engine/ui/ui.h"

namespace eng {
class Node;
}

namespace slap {

/// Starts the emitters of `effect` and of every node below it (null: nothing).
void play_effect(eng::Node* effect);
/// Stops them emitting; what is out fades as it would.
void stop_effect(eng::Node* effect);

/// Draws the particles of the ParticleEmitter on its node.
class ParticleView final : public eng::UiElement {
 public:
  struct Def {
    eng::SpriteRef sprite;  ///< null: round particles
  };
  ParticleView() = default;
  explicit ParticleView(Def d) : def(std::move(d)) {}
  Def def;

 protected:
  void draw(DrawContext& dc) override;
};

}  // namespace slap
