/*
 * Holds small effects that games attach to nodes or call directly: pulsing buttons, spaced
 * letters, a fade on the first press, self-removing particles and one-shot sounds. The components
 * work on their own node, and mostly look up a sibling component and do nothing when it is absent.
 * The burst function ties several together: it creates a node with an emitter and an AutoDestroy,
 * which removes the node when the particles end.
 */
#include "games/effects/effects.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/input/input.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"

namespace effects {

namespace {
constexpr float pulse_peak = 1.15f;
constexpr float hover_scale = 1.2f;
constexpr float pressed_scale = 0.8f;

// Kept in the world's state and not in a static, so that each world has its own latest button.
struct LastButtonEffect {
  eng::Ref<ButtonEffect> instance;
};
}  // namespace

// ---- ButtonEffect ------------------------------------------------------------

ButtonEffect* ButtonEffect::Instance(eng::World& w) {
  return w.state<LastButtonEffect>().instance.get();
}

void ButtonEffect::on_start() {
  // The button started last takes over from any earlier one.
  world().state<LastButtonEffect>().instance = this;
}

void ButtonEffect::on_frame(float) {
  // Unscaled time keeps the pulse running while game time is slowed or stopped.
  timer1 += time().unscaled_delta;
  const float t = timer1;
  eng::Vec3 s = node().local_scale();
  // The cycle has four half-second phases: x grows, x shrinks, y grows, y shrinks. Growth
  // compounds by a factor of 1 + scaleSpeed1 per frame until it passes 1.15. Each clamp rewrites
  // all three axes, which also clears a hover scale: with a positive scaleSpeed1, 1.2 met in the
  // first phase becomes (1.15, 1, 1).
  if (t > 0 && t <= 0.5f) {
    s.x += s.x * scaleSpeed1;
    if (s.x > pulse_peak) s = {pulse_peak, 1, 1};
  } else if (t > 0.5f && t <= 1.0f) {
    s.x -= s.x * scaleSpeed1;
    if (s.x < 1) s = {1, 1, 1};
  } else if (t > 1.0f && t <= 1.5f) {
    s.y += s.y * scaleSpeed1;
    if (s.y > pulse_peak) s = {1, pulse_peak, 1};
  } else if (t > 1.5f && t <= 2.0f) {
    s.y -= s.y * scaleSpeed1;
    if (s.y < 1) s = {1, 1, 1};
  } else {
    // Past two seconds the cycle restarts, and this frame leaves the scale as it was.
    timer1 = 0;
    return;
  }
  node().set_local_scale(s);
}

void ButtonEffect::on_pointer_enter(eng::PointerEvent&) {
  node().set_local_scale(eng::Vec3(hover_scale));
}
void ButtonEffect::on_pointer_exit(eng::PointerEvent&) {
  node().set_local_scale(eng::Vec3(1));
}
void ButtonEffect::on_pointer_down(eng::PointerEvent&) {
  node().set_local_scale(eng::Vec3(pressed_scale));
}
void ButtonEffect::on_pointer_up(eng::PointerEvent&) {
  node().set_local_scale(eng::Vec3(hover_scale));
}

// ---- TextSpacing ---------------------------------------------------------------

TextMesh TextMesh::quads(int letters) {
  TextMesh m;
  for (int k = 0; k < letters; ++k) {
    float x = float(k);
    // The corners run from (x, 0) up, across and down, and the two triangles share corners 0 and
    // 2. Letter 1 therefore owns vertices 4 to 7 and index entries 6 to 11.
    m.positions.insert(m.positions.end(), {{x, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}, {x + 1, 0, 0}});
    int b = k * 4;
    m.indices.insert(m.indices.end(), {b, b + 1, b + 2, b + 2, b + 3, b});
  }
  return m;
}

void TextSpacing::ModifyMesh(TextMesh& mesh) const {
  // One letter has 6 entries, and the first letter never moves, so fewer than 7 leave nothing to
  // do.
  if (!live() || mesh.positions.empty() || mesh.indices.size() < 7) return;
  // The list as triangle corners, moved, then written back to the quads:
  // list entries 0, 1, 2 of a letter to its corners 0, 1, 2, entry 4 to 3.
  std::vector<eng::Vec3> list;
  list.reserve(mesh.indices.size());
  for (int i : mesh.indices) list.push_back(mesh.positions[size_t(i)]);
  // Dividing by 6 gives the letter's number, so with a spacing of 3 the entries 12 to 17 of letter
  // 2 all move by 6. Working on a copy per entry keeps the shared corners from being moved twice.
  for (size_t i = 6; i < list.size(); ++i) list[i].x += float(i / 6) * _textSpacing;
  for (size_t i = 0; i < list.size(); ++i) {
    size_t entry = i % 6;
    // Entries 3 and 5 repeat corners 2 and 0, which are already written. Entry 16, for example, is
    // entry 4 of letter 2 and goes to vertex 2 x 4 + 3 = 11.
    if (entry == 3 || entry == 5) continue;
    size_t corner = entry == 4 ? 3 : entry;
    size_t vertex = (i / 6) * 4 + corner;
    if (vertex < mesh.positions.size()) mesh.positions[vertex] = list[i];
  }
}

void TextSpacing::on_after_frame() {
  auto* text = node().get<eng::Text>();
  if (!text) return;
  // One quad per laid-out letter; line feeds make none.
  int letters = 0;
  for (char32_t c : eng::utf8_to_u32(text->text())) letters += c != U'\n';
  TextMesh mesh = TextMesh::quads(letters);
  TextMesh moved = mesh;
  ModifyMesh(moved);
  auto& offsets = text->def.letter_offsets;
  offsets.assign(size_t(letters), eng::Vec2(0));
  for (int k = 0; k < letters; ++k)
    offsets[size_t(k)].x = moved.positions[size_t(k) * 4].x - mesh.positions[size_t(k) * 4].x;
}

void TextSpacing::on_disable() {
  // The offsets are stored in the text itself, so without this the letters would stay spread.
  if (auto* text = node().get<eng::Text>()) text->def.letter_offsets.clear();
}

// ---- destroyAfterTime -----------------------------------------------------------

void destroyAfterTime::on_frame(float) {
  if (Done) return;
  auto* in = world().find_system<eng::Input>();
  if (!in) return;
  const eng::PointerState* mouse = in->pointer(0);
  const eng::PointerState* touch = in->pointer(1);
  if (!(mouse && mouse->pressed) && !(touch && touch->pressed)) return;
  // Set before anything starts, so later presses cannot begin a second fade or removal.
  Done = true;
  eng::TweenOptions real{.ease = eng::Ease::linear, .real_time = true};
  if (auto* sprite = node().get<eng::SpriteView>()) {
    // The fade outlasts this call, so its callbacks hold a Ref and not the local pointer.
    eng::Ref<eng::SpriteView> s = sprite;
    eng::tween::fade(
        *sprite, [s] { return s->def.color; }, [s](eng::Color c) { s->def.color = c; }, 0.0f,
        fade_seconds, real);
  } else if (auto* image = node().get<eng::ImageView>()) {
    eng::Ref<eng::ImageView> s = image;
    eng::tween::fade(
        *image, [s] { return s->def.color; }, [s](eng::Color c) { s->def.color = c; }, 0.0f,
        fade_seconds, real);
  }
  // The component is passed as an argument and not captured, because a coroutine keeps its
  // parameters but not the captures of a temporary lambda. The wait uses real time like the fade,
  // so the two end together even when game time stands still.
  start_routine("remove", [](destroyAfterTime& self) -> eng::Routine {
    co_await eng::wait_real(fade_seconds);
    eng::Node& n = self.node();
    (n.parent() ? *n.parent() : n).destroy();
  }(*this));
}

// ---- particles ---------------------------------------------------------------------

void AutoDestroy::on_start() {
  ps = node().get<eng::ParticleEmitter>();
}

void AutoDestroy::on_frame(float) {
  // Without an emitter the node is never removed here.
  if (ps && !ps->is_alive()) node().destroy();
}

void ParticleSystemColor::on_start() {
  auto* emitter = node().get<eng::ParticleEmitter>();
  eng::Node* parent = node().parent();
  auto* sprite = parent ? parent->get<eng::SpriteView>() : nullptr;
  // The colour is copied once, so later changes to the parent's sprite do not reach the emitter.
  if (emitter && sprite) emitter->def().start_color = sprite->def.color;
}

// ---- CharacterBehaviour -----------------------------------------------------------

void CharacterBehaviour::on_start() {
  rb = node().get<eng::Body>();
}

void CharacterBehaviour::on_physics_step(float) {
  if (!rb) return;
  eng::Vec3 f = node().forward();
  // Vertical speed is overwritten with 0 on each step. The flattened direction is not normalised,
  // so a forward pitched by 60 degrees moves at half of MovingSpeed.
  rb->set_velocity({f.x * MovingSpeed, 0, f.z * MovingSpeed});
}

eng::ParticleEmitter::Def sparks(int count, float duration, eng::FloatRange lifetime,
                                 eng::FloatRange speed, eng::FloatRange size, eng::Color color) {
  // With a rate of 0 and no loop, the single burst at time 0 is the whole emission; the particles
  // then fade by alpha alone.
  return {.duration = duration,
          .loop = false,
          .rate = 0,
          .bursts = {{.time = 0, .count = count}},
          .lifetime = lifetime,
          .speed = speed,
          .size = size,
          .start_color = color,
          .color_over_life = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}},
          .shape = eng::EmitShape::sphere};
}

eng::Node& burst(eng::World& w, std::string name, eng::Vec3 at, eng::Quat turn,
                 eng::ParticleEmitter::Def sparks, const Flash& flash) {
  eng::Node& fx = w.create(std::move(name));
  fx.set_position(at);
  fx.set_rotation(turn);
  // Read before the definition is moved into the emitter, because the flash has to run on the same
  // clock as the sparks.
  const bool real_time = sparks.real_time;
  fx.add<eng::ParticleEmitter>(std::move(sparks));
  fx.add<AutoDestroy>();
  // A flash colour with no alpha asks for sparks only.
  if (flash.color.a <= 0) return fx;
  // As a child of the effect node the flash takes its place and turn.
  eng::Node& shown = w.create("Flash", &fx);
  auto& view = shown.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = flash.shape, .size = flash.size, .color = flash.color, .unlit = true});
  const eng::TweenOptions opts{.real_time = real_time};
  eng::tween::scale(shown, flash.grow_to, flash.seconds, opts);
  eng::tween::fade(
      shown, [&view] { return view.def.color; }, [&view](eng::Color c) { view.def.color = c; }, 0,
      flash.seconds, opts);
  return fx;
}

void play_one_shot(eng::World& w, std::string_view node, std::string_view clip, float volume) {
  eng::Node* n = w.find(node);
  // A missing node or audio source leaves the call silent.
  if (auto* source = n ? n->get<eng::AudioSource>() : nullptr) source->play_one_shot(clip, volume);
}

}  // namespace effects
