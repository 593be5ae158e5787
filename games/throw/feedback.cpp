/*
 * Plays the arena's sounds and spawns its short visual effects. Grabs, splashes and trail puffs
 * all go through `flash`, which pairs sparks with a swelling shape and hands them to the shared
 * burst code. The trail and the confetti need time to unfold, so each is a component on a node
 * created for it: the trail removes its node when done, while the confetti keeps recycling a fixed
 * set of pieces.
 */
#include "games/throw/feedback.h"

#include <array>

#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/render/views.h"
#include "games/effects/effects.h"
#include "games/throw/characters.h"

namespace throw_arena {

namespace {

using eng::Color;
using eng::Node;
using eng::Vec3;

// Every effect here is a burst of the shared kind: a few sparks and a shape
// that swells and fades, on real time, gone when it is over.
eng::Node& flash(eng::World& w, const char* name, Vec3 at, int sparks, Color color,
                 const effects::Flash& shape) {
  // Spark lifetimes spread 20% either side of the shape's: a 0.5 s shape gets sparks living 0.4 to
  // 0.6 s, so they don't all vanish at once.
  eng::ParticleEmitter::Def def =
      effects::sparks(sparks, shape.seconds, {shape.seconds * 0.8f, shape.seconds * 1.2f}, {2, 5},
                      {0.12f, 0.25f}, color);
  def.real_time = true;
  return effects::burst(w, name, at, glm::identity<eng::Quat>(), std::move(def), shape);
}

// Puffs left where a thrown character flies, for its first second.
class ThrowTrail final : public eng::Component {
 public:
  // Holds a reference because the thrown character may be removed while the trail is still
  // running.
  explicit ThrowTrail(eng::Ref<Node> thrown) : thrown_(thrown) {}
  static constexpr double every = 0.07, lasts = 1;  // real seconds

  void on_start() override {
    start_routine("puffs", [](ThrowTrail& self) -> eng::Routine {
      // Steps run from 0 to 0.98 s, which makes at most 15 puffs.
      for (double t = 0; t < lasts; t += every) {
        Node* n = self.thrown_.get();
        // Falling out deactivates a character, so the trail ends there instead of puffing on at
        // the spot where it vanished.
        if (!n || !n->active()) break;
        flash(
            self.world(), "Puff", n->position() + Vec3(0, 1, 0), 2, {1, 1, 1, 0.8f},
            {.size = Vec3(0.5f), .color = {1, 1, 1, 0.7f}, .grow_to = Vec3(2.2f), .seconds = 0.5f});
        co_await eng::wait_real(every);
      }
      // Destroys only the trail's own node, whether the loop ran out or broke off. It has to stay
      // the last step, as `self` goes with the node.
      self.node().destroy();
    }(*this));
  }

 private:
  eng::Ref<Node> thrown_;
};

// Paper squares fluttering down over the podium.
class Confetti final : public eng::Component {
 public:
  static constexpr int count = 60;
  // Heights and widths are relative to the confetti node. At 1.6 m/s a piece needs 10 s for the 16
  // m from top to bottom.
  static constexpr float top = 5, bottom = -11, half_width = 9;
  static constexpr float fall_speed = 1.6f;  // metres per second
  static constexpr std::array<Color, 4> colors = {
      {{1, 0.35f, 0.45f, 1}, {0.3f, 0.6f, 1, 1}, {1, 0.85f, 0.2f, 1}, {0.4f, 0.9f, 0.5f, 1}}};

  void on_start() override {
    for (int i = 0; i < count; ++i) {
      // Pieces are children of this node, and `on_frame` moves every child, so anything else
      // attached here would fall and tumble too.
      Node& piece = world().create("Piece" + std::to_string(i + 1), &node());
      piece.add<eng::ShapeView>(eng::ShapeView::Def{.shape = eng::Shape::box,
                                                    .size = {0.3f, 0.3f, 0.03f},
                                                    .color = colors[size_t(i) % colors.size()],
                                                    .unlit = true});
      // Starting heights cover the whole range, so the shower is already under way at the first
      // frame instead of dropping as one sheet.
      place(piece, world().random().range(bottom, top));
    }
  }
  void on_frame(float dt) override {
    for (size_t i = 0; i < node().child_count(); ++i) {
      Node& piece = *node().child(i);
      Vec3 p = piece.local_position();
      p.y -= fall_speed * dt;
      piece.set_local_position(p);
      piece.set_local_euler(piece.local_euler() + Vec3(90 * dt, 140 * dt, 0));
      // A piece that has passed the bottom returns to the top at a new random x and z, so the
      // count stays at 60 and nothing is created after the start.
      if (p.y < bottom) place(piece, top);
    }
  }

 private:
  void place(Node& piece, float y) {
    eng::Random& r = world().random();
    piece.set_local_position({r.range(-half_width, half_width), y, r.range(-2.0f, 2.0f)});
  }
};

}  // namespace

void play_sound(eng::World& w, std::string_view clip) {
  effects::play_one_shot(w, "AudioManager", clip);
}

void grab_stars(eng::World& w, Vec3 at) {
  flash(w, "GrabFlash", at, 16, {1, 0.9f, 0.3f, 1},
        {.size = Vec3(0.5f),
         .color = {1, 0.92f, 0.35f, 0.85f},
         .grow_to = Vec3(2.2f),
         .seconds = 0.35f});
}

// The trail gets a separate node because it destroys its node at the end; placed on the character,
// it would take the character with it.
void throw_trail(eng::Node& thrown) {
  eng::Node& trail = thrown.world().create("ThrowTrail");
  trail.add<ThrowTrail>(&thrown);
}

void splash(eng::World& w, Vec3 at) {
  // Uses the water's height, not the character's: a fall is noticed below -4, under the surface,
  // whereas the rings belong at -3.6 + 0.05 = -3.55. The small lift keeps the flat ring from
  // coinciding with the water.
  const Vec3 surface{at.x, Character::water_level + 0.05f, at.z};
  flash(w, "SplashRing", surface, 24, {0.85f, 0.95f, 1, 1},
        {.shape = eng::Shape::cylinder,
         .size = {1, 0.05f, 1},
         .color = {0.9f, 0.97f, 1, 0.9f},
         .grow_to = {6, 0.05f, 6},
         .seconds = 0.7f});
  flash(w, "SplashColumn", surface, 6, {0.85f, 0.95f, 1, 1},
        {.shape = eng::Shape::capsule,
         .size = {0.8f, 1.2f, 0.8f},
         .color = {0.85f, 0.95f, 1, 0.85f},
         .grow_to = {1.3f, 3.1f, 1.3f},
         .seconds = 0.5f});
}

// Has no end of its own: the pieces go on falling for as long as the created node exists.
void confetti(eng::World& w, Vec3 at) {
  Node& fx = w.create("Confetti");
  fx.set_position(at);
  fx.add<Confetti>();
}

}  // namespace throw_arena
