// ParticleEmitter: sparks, puffs and explosions as a simple particle model.
// The emitter sends particles out at a rate and in bursts during a cycle,
// moves them, ages them and lets them die; the renderer draws what is in
// particles() (plain structs, read-only) on the layer and with the blending
// the definition asks for. No drawing happens here.
//
//   auto& fx = node.add<ParticleEmitter>(ParticleEmitter::Def{
//       .duration = 0.5f, .loop = false, .rate = 0,
//       .bursts = {{.time = 0, .count = 40}},
//       .lifetime = {0.4f, 0.8f}, .speed = {3, 6},
//       .color_over_life = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}}});
//   ...
//   if (!fx.is_alive()) node.destroy();  // done: nothing emitting, nothing left
//
// It runs in its own on_frame (game time, or real time by flag), so it holds
// still while its node is inactive. Each frame the living particles age,
// the ones past their lifetime die, the rest move; then new ones are
// emitted, starting to move in the next frame. Draws come from a generator
// of the emitter's own, seeded from the world's Random when the emitter is
// made, so a run repeats from the world's seed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/sprite.h"

namespace eng {

struct Particle {
  Vec3 position{0};    ///< in the emitter's space (ParticleEmitter::Def::space)
  Vec3 velocity{0};    ///< units per second, same space
  float size = 0;      ///< current size in world units
  Color color{};       ///< current colour
  float age = 0;       ///< seconds lived
  float lifetime = 1;  ///< seconds it lives in all
  float start_size = 0;
  Color start_color{};
};

/// Whether a particle shows at all: it has some colour and some size.
inline bool shows(const Particle& p) {
  return p.color.a > 0 && p.size > 0;
}

/// A value drawn uniformly from [min, max] for each particle.
struct FloatRange {
  float min = 1;
  float max = 1;
};

struct ParticleBurst {
  float time = 0;  ///< seconds into the cycle, in [0, duration)
  int count = 10;
};

/// A key of a curve over a particle's life; t runs 0 (born) to 1 (dies).
/// Values between keys are linear; before the first and after the last
/// they hold.
struct CurveKey {
  float t = 0;
  float value = 1;
};
struct ColorKey {
  float t = 0;
  Color color{};
};

enum class ParticleSpace {
  world,  ///< particles stay where they were sent when the node moves
  local,  ///< particles move with the node
};

enum class EmitShape {
  cone,    ///< around the node's up axis, from a disc of `radius`
  sphere,  ///< every direction, from a ball of `radius`
};

/// Where the renderer draws an emitter's particles.
enum class ParticleLayer {
  /// Among the 3D shapes, seen by every camera, each particle a square facing it.
  world,
  /// Over the 3D world and under the UI: the emitter's world space is the
  /// screen, in pixels from the bottom-left, and sizes are pixels. A UI item
  /// of kind `particles` (engine/render/draw2d.h) draws it at that item's
  /// place among the UI instead, through the item's own placement.
  screen,
  /// Not by the renderer: a component of the node's own draws them.
  own,
};

enum class ParticleBlend {
  alpha,     ///< covers what lies behind by the particle's alpha: smoke, dust
  additive,  ///< adds its light to what lies behind: sparks, glows
};

class ParticleEmitter final : public Component {
 public:
  struct Def {
    /// Seconds of one emission cycle (at least 1 ms).
    float duration = 5;
    bool loop = true;
    /// Emitting from the moment it is made; otherwise from play().
    bool play_on_start = true;
    /// Particles per second while emitting.
    float rate = 10;
    std::vector<ParticleBurst> bursts = {};
    FloatRange lifetime{1, 1};    ///< seconds
    FloatRange speed{1, 1};       ///< units per second
    FloatRange size{0.2f, 0.2f};  ///< world units
    Color start_color{};
    /// Acceleration in units per second squared, on the particles' axes.
    Vec3 gravity{0};
    /// Multiplies the start size over life; empty: 1.
    std::vector<CurveKey> size_over_life = {};
    /// Multiplies the start colour over life; empty: white.
    std::vector<ColorKey> color_over_life = {};
    EmitShape shape = EmitShape::cone;
    float cone_angle = 25;     ///< degrees off the up axis
    float radius = 0;          ///< particles start at most this far from the node
    int max_particles = 1000;  ///< emission past this is dropped
    ParticleSpace space = ParticleSpace::world;
    ParticleLayer layer = ParticleLayer::world;
    ParticleBlend blend = ParticleBlend::alpha;
    /// What each particle looks like, stretched over its square: null for a
    /// soft round spot; a circle sprite gives a hard-edged disc, an image
    /// sprite its picture, any other a plain square.
    SpriteRef sprite = nullptr;
    bool real_time = false;
    /// 0: drawn from the world's Random.
    uint32_t seed = 0;
  };

  explicit ParticleEmitter(Def def);

  /// Emitting, or some particle still lives. False once a cycle that does
  /// not loop is over (or stop() was called) and the last particle died; an
  /// emitter that has not emitted yet is alive while it is due to.
  bool is_alive() const { return emitting_ || !particles_.empty(); }
  bool is_emitting() const { return emitting_; }
  /// Starts the cycle again from its beginning.
  void play();
  /// Stops emitting; the living particles live out their lives unless `clear`.
  void stop(bool clear = false);
  /// Sends `count` particles out now, emitting or not.
  void emit(int count);
  void clear() { particles_.clear(); }

  /// Valid until the emitter's next frame.
  const std::vector<Particle>& particles() const { return particles_; }
  size_t particle_count() const { return particles_.size(); }
  /// Where a particle is in the world, whatever the emitter's space.
  Vec3 world_position(const Particle& p) const;
  /// Seconds into the current cycle.
  float cycle_time() const { return cycle_time_; }
  /// The definition; changes apply from the next particle on (a start
  /// colour taken from a sprite, say).
  Def& def() { return def_; }
  const Def& def() const { return def_; }

  void on_create() override;
  void on_frame(float dt) override;

 private:
  void seed_once();
  void advance(float seconds);
  void spawn();

  Def def_;
  Random random_;
  bool seeded_ = false;
  bool emitting_ = false;
  float cycle_time_ = 0;
  float rate_carry_ = 0;  // fraction of a particle owed by the rate
  std::vector<Particle> particles_;
};

/// Linear between keys, holding at the ends; 1 when there are none.
float evaluate(const std::vector<CurveKey>& curve, float t);
/// Linear between keys, holding at the ends; white when there are none.
Color evaluate(const std::vector<ColorKey>& gradient, float t);

}  // namespace eng
