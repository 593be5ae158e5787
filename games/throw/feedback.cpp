#include "games/throw/feedback.h"

#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "games/effects/effects.h"

namespace throw_arena {

namespace {

using eng::Color;
using eng::Vec3;

// Particles grow faint as they age.
const std::vector<eng::ColorKey> fade_out = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};

eng::Node& effect(eng::World& w, const char* name, Vec3 at, eng::Node* parent = nullptr) {
  eng::Node& fx = w.create(name, parent);
  if (parent)
    fx.set_local_position(at);
  else
    fx.set_position(at);
  return fx;
}

}  // namespace

void play_sound(eng::World& w, std::string_view clip) {
  eng::Node* audio = w.find("AudioManager");
  if (auto* source = audio ? audio->get<eng::AudioSource>() : nullptr) source->play_one_shot(clip);
}

void grab_stars(eng::World& w, Vec3 at) {
  eng::Node& fx = effect(w, "GrabStars", at);
  fx.add<eng::ParticleEmitter>(eng::ParticleEmitter::Def{.duration = 0.4f,
                                                         .loop = false,
                                                         .rate = 0,
                                                         .bursts = {{.time = 0, .count = 18}},
                                                         .lifetime = {0.35f, 0.6f},
                                                         .speed = {2, 4},
                                                         .size = {0.15f, 0.3f},
                                                         .start_color = {1, 0.9f, 0.3f, 1},
                                                         .color_over_life = fade_out,
                                                         .shape = eng::EmitShape::sphere,
                                                         .radius = 0.3f});
  fx.add<effects::AutoDestroy>();
}

void throw_trail(eng::Node& thrown) {
  eng::Node& fx = effect(thrown.world(), "ThrowTrail", {0, 1, 0}, &thrown);
  fx.add<eng::ParticleEmitter>(eng::ParticleEmitter::Def{.duration = 1,
                                                         .loop = false,
                                                         .rate = 40,
                                                         .lifetime = {0.3f, 0.5f},
                                                         .speed = {0.2f, 0.6f},
                                                         .size = {0.35f, 0.6f},
                                                         .start_color = {1, 1, 1, 0.8f},
                                                         .size_over_life = {{0, 1}, {1, 0.3f}},
                                                         .color_over_life = fade_out,
                                                         .shape = eng::EmitShape::sphere,
                                                         .radius = 0.3f});
  fx.add<effects::AutoDestroy>();
}

void splash(eng::World& w, Vec3 at) {
  eng::Node& fx = effect(w, "Splash", at);
  fx.add<eng::ParticleEmitter>(eng::ParticleEmitter::Def{.duration = 0.5f,
                                                         .loop = false,
                                                         .rate = 0,
                                                         .bursts = {{.time = 0, .count = 40}},
                                                         .lifetime = {0.5f, 0.9f},
                                                         .speed = {4, 8},
                                                         .size = {0.2f, 0.45f},
                                                         .start_color = {0.8f, 0.93f, 1, 1},
                                                         .gravity = {0, -12, 0},
                                                         .color_over_life = fade_out,
                                                         .cone_angle = 35,
                                                         .radius = 0.6f});
  fx.add<effects::AutoDestroy>();
}

void confetti(eng::World& w, Vec3 at) {
  eng::Node& fx = effect(w, "Confetti", at);
  fx.set_euler({180, 0, 0});  // the cone opens downwards
  fx.add<eng::ParticleEmitter>(
      eng::ParticleEmitter::Def{.rate = 30,
                                .lifetime = {2.5f, 3.5f},
                                .speed = {1, 3},
                                .size = {0.15f, 0.3f},
                                .start_color = {1, 0.8f, 0.3f, 1},
                                .color_over_life = {{0, {1, 0.5f, 0.6f, 1}},
                                                    {0.5f, {0.5f, 0.8f, 1, 1}},
                                                    {1, {1, 1, 0.5f, 0}}},
                                .cone_angle = 50,
                                .radius = 6,
                                .max_particles = 200});
}

}  // namespace throw_arena
