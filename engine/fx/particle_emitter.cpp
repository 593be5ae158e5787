/*
 * Simulates particles and emits new ones. on_frame picks game or real time for advance, which
 * first ages and moves the living particles, then works out which bursts and how much of the rate
 * fall into the elapsed part of the cycle. Both go through emit, which holds the particle limit,
 * to spawn, which draws the random values.
 */
#include "engine/fx/particle_emitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {

namespace {

// A cycle far shorter than a frame would otherwise wrap without end.
constexpr int max_cycles_per_frame = 64;
// A duration of 0 would let a looping emitter use up no time in advance and spin to the cycle
// limit.
constexpr float min_duration = 1e-3f;

Color multiply(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Linear between neighbouring keys and held flat outside them; the keys must be sorted by t. With
// value 1 at 0 and 3 at 0.5, t = 0.25 gives 2.
template <class Key, class Value, class Get>
Value evaluate_keys(const std::vector<Key>& keys, float t, Value none, Get get) {
  if (keys.empty()) return none;
  if (t <= keys.front().t) return get(keys.front());
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t < keys[i].t) {
      const Key& a = keys[i - 1];
      const Key& b = keys[i];
      float span = b.t - a.t;
      return lerp(get(a), get(b), span > 0 ? (t - a.t) / span : 1.0f);
    }
  }
  return get(keys.back());
}

}  // namespace

float evaluate(const std::vector<CurveKey>& curve, float t) {
  return evaluate_keys(curve, t, 1.0f, [](const CurveKey& k) { return k.value; });
}

Color evaluate(const std::vector<ColorKey>& gradient, float t) {
  return evaluate_keys(gradient, t, Color{}, [](const ColorKey& k) { return k.color; });
}

ParticleEmitter::ParticleEmitter(Def def) : def_(std::move(def)) {
  def_.duration = std::max(def_.duration, min_duration);
  // emit casts this to size_t, where a negative limit would become huge.
  def_.max_particles = std::max(def_.max_particles, 0);
  emitting_ = def_.play_on_start;
}

// Whichever of on_create and emit runs first seeds; later calls do not restart the sequence. Seed
// 0 takes one number from the world's generator.
void ParticleEmitter::seed_once() {
  if (seeded_) return;
  seeded_ = true;
  random_.reseed(def_.seed != 0 ? def_.seed : world().random().next_u32());
}

void ParticleEmitter::on_create() {
  seed_once();
}

void ParticleEmitter::play() {
  emitting_ = true;
  cycle_time_ = 0;
  rate_carry_ = 0;
}

void ParticleEmitter::stop(bool clear_particles) {
  emitting_ = false;
  if (clear_particles) particles_.clear();
}

Vec3 ParticleEmitter::world_position(const Particle& p) const {
  return def_.space == ParticleSpace::local ? node().transform_point(p.position) : p.position;
}

void ParticleEmitter::emit(int count) {
  seed_once();
  const size_t cap = static_cast<size_t>(def_.max_particles);
  for (int i = 0; i < count && particles_.size() < cap; ++i) spawn();
}

void ParticleEmitter::spawn() {
  Vec3 dir, offset;
  if (def_.shape == EmitShape::cone) {
    // Uniform over the cap of directions within the angle.
    float angle = std::clamp(def_.cone_angle, 0.0f, 180.0f);
    // Drawing the cosine evenly, not the angle, avoids crowding at the axis: for 60 degrees c runs
    // from 0.5 to 1.
    float c = random_.range(std::cos(glm::radians(angle)), 1.0f);
    float s = std::sqrt(std::max(0.0f, 1 - c * c));
    float phi = random_.range(0.0f, 2 * std::numbers::pi_v<float>);
    dir = {s * std::cos(phi), c, s * std::sin(phi)};
    Vec2 d = random_.inside_unit_circle() * def_.radius;
    offset = {d.x, 0, d.y};
  } else {
    Vec3 v = random_.inside_unit_sphere();
    float len = glm::length(v);
    dir = len > 1e-6f ? v / len : Vec3(0, 1, 0);
    offset = random_.inside_unit_sphere() * def_.radius;
  }
  Particle p;
  p.lifetime = random_.range(def_.lifetime.min, def_.lifetime.max);
  float speed = random_.range(def_.speed.min, def_.speed.max);
  p.start_size = random_.range(def_.size.min, def_.size.max);
  p.start_color = def_.start_color;
  if (def_.space == ParticleSpace::world) {
    p.position = node().transform_point(offset);
    p.velocity = node().rotation() * dir * speed;
  } else {
    p.position = offset;
    p.velocity = dir * speed;
  }
  p.size = p.start_size * evaluate(def_.size_over_life, 0);
  p.color = multiply(p.start_color, evaluate(def_.color_over_life, 0));
  particles_.push_back(p);
}

void ParticleEmitter::on_frame(float dt) {
  advance(def_.real_time ? time().unscaled_delta : dt);
}

void ParticleEmitter::advance(float d) {
  size_t kept = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.age += d;
    // Also drops a lifetime of 0 before the division below, so life stays under 1.
    if (p.age >= p.lifetime) continue;
    p.velocity += def_.gravity * d;
    p.position += p.velocity * d;
    float life = p.age / p.lifetime;
    p.size = p.start_size * evaluate(def_.size_over_life, life);
    p.color = multiply(p.start_color, evaluate(def_.color_over_life, life));
    particles_[kept++] = p;
  }
  particles_.resize(kept);

  // Emission over [cycle_time_, cycle_time_ + d), wrapping at the cycle's end.
  float left = d;
  for (int cycles = 0; emitting_ && cycles < max_cycles_per_frame;) {
    const float from = cycle_time_;
    const float to = std::min(from + left, def_.duration);
    // Half open, so a burst on a boundary fires once. With a duration of 1, a frame of 0.25 from
    // 0.9 covers 0.9 to 1, wraps, then covers 0 to 0.15.
    for (const auto& b : def_.bursts)
      if (b.time >= from && b.time < to) emit(b.count);
    rate_carry_ += std::max(def_.rate, 0.0f) * (to - from);
    // The fraction carries over: a rate of 30 over slices of 0.05 gives 1.5 each, so one particle
    // and then two.
    float whole = std::floor(rate_carry_);
    rate_carry_ -= whole;
    // Limited before the cast, as converting a float too large for int is undefined.
    emit(static_cast<int>(std::min(whole, static_cast<float>(def_.max_particles))));
    left -= to - from;
    cycle_time_ = to;
    if (cycle_time_ < def_.duration) break;
    if (!def_.loop) {
      emitting_ = false;
      break;
    }
    cycle_time_ = 0;
    ++cycles;
    if (left <= 0) break;
  }
}

}  // namespace eng
