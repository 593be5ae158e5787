/*
 * Plays clips through the camera's audio source and builds short effects from sprites. An effect
 * is a root node with its pieces as children; fly() starts a move, a growth and a fade on a piece,
 * and the fade of the piece marked last destroys the root. The pieces of one effect share one
 * duration, and exactly one of them must be marked last, or the root would stay in the world.
 */
#include "games/jump/feedback.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/render/views.h"
#include "engine/tween/tween.h"
#include "games/jump/global.h"
#include "games/jump/looks.h"

namespace jump {

namespace {

using eng::Color;
using eng::Node;
using eng::Vec3;

eng::SpriteRef round_sprite() {
  static const eng::SpriteRef s = std::make_shared<eng::Sprite>(
      eng::Sprite{.name = "Puff", .shape = eng::SpriteShape::circle, .size = {1, 1}});
  return s;
}

// One piece of an effect: a sprite that flies by `travel`, grows to `grow`
// times its size and fades out over `seconds`; the last piece to finish
// removes the whole effect.
void fly(Node& piece, eng::SpriteView& view, Vec3 travel, float grow, float seconds, bool real,
         bool last) {
  const eng::TweenOptions opts{.ease = eng::Ease::out_quad, .real_time = real};
  eng::tween::move_local(piece, piece.local_position() + travel, seconds, opts);
  eng::tween::scale(piece, piece.local_scale() * grow, seconds, opts);
  eng::Ref<eng::SpriteView> v = &view;
  // A copy, so that only the fade carries the callback and the move and scale tweens do not.
  eng::TweenOptions fade = opts;
  if (last)
    fade.on_complete = [root = eng::Ref<Node>(piece.parent())] {
      // The root may have been destroyed before the fade ends, so the reference is tested first.
      if (Node* n = root.get()) n->destroy();
    };
  eng::tween::fade(
      view, [v] { return v->def.color; }, [v](Color c) { v->def.color = c; }, 0, seconds,
      std::move(fade));
}

// Effects are numbered in the order they are made, so each has a name of
// its own while several play at once.
struct EffectCount {
  int made = 0;
};
// Both kinds draw on one counter kept in the world: a first "Dust1" can be followed by "PsHit2".
Node& effect_root(eng::World& w, const char* kind) {
  return w.create(kind + std::to_string(++w.state<EffectCount>().made));
}

}  // namespace

void sound(eng::World& w, std::string_view clip, float volume) {
  if (auto* source = on_camera<eng::AudioSource>(w)) source->play_one_shot(clip, volume);
}

void dust_puff(eng::World& w, Vec3 at, Color color) {
  constexpr int pieces = 6;
  constexpr float seconds = 0.45f;
  Node& fx = effect_root(w, "Dust");
  fx.set_position({at.x, at.y, -0.2f});
  for (int k = 0; k < pieces; ++k) {
    Node& puff = w.create("Puff" + std::to_string(k + 1), &fx);
    // Pieces go in mirrored pairs, since k / 2 is a whole-number division: k = 4 starts at x =
    // -0.3 and flies 1 to the left, k = 5 does the same to the right.
    const float side = k % 2 ? 1.0f : -1.0f;
    puff.set_local_position({side * 0.15f * float(k / 2), 0.05f, 0});
    puff.set_local_scale(Vec3(0.25f));
    auto& view = puff.add<eng::SpriteView>(
        eng::SpriteView::Def{.sprite = round_sprite(), .color = color, .order = 3});
    fly(puff, view, {side * (0.5f + 0.25f * float(k / 2)), 0.25f, 0}, 2.2f, seconds, true,
        k == pieces - 1);
  }
}

EffectTemplate head_hit_burst() {
  return [](eng::World& w, Vec3 at, eng::Quat turn) {
    constexpr int stars = 8;
    constexpr float seconds = 0.7f;
    Node& fx = effect_root(w, "PsHit");
    fx.set_position({at.x, at.y, -0.3f});
    fx.set_rotation(turn);
    Node& ring = w.create("Ring", &fx);
    ring.set_local_scale(Vec3(0.4f));
    auto& ring_view = ring.add<eng::SpriteView>(
        eng::SpriteView::Def{.sprite = round_sprite(), .color = {1, 1, 1, 0.75f}, .order = 4});
    // The ring grows from 0.4 to 2.8 and is not the last piece; the final star ends the effect.
    fly(ring, ring_view, Vec3(0), 7, seconds, false, false);
    const eng::SpriteRef star = star_sprite({1, 0.86f, 0.25f, 1});
    for (int k = 0; k < stars; ++k) {
      Node& piece = w.create("Star" + std::to_string(k + 1), &fx);
      piece.set_local_scale(Vec3(0.55f));
      auto& view = piece.add<eng::SpriteView>(
          eng::SpriteView::Def{.sprite = star, .color = {1, 1, 1, 1}, .order = 5});
      // Eight stars leave 45 degrees apart. The extra 0.4 lifts the whole circle, so before the
      // turn k = 2 rises by 2.2 while k = 6 sinks by 1.4.
      const float a = 2 * std::numbers::pi_v<float> * float(k) / float(stars);
      fly(piece, view, {std::cos(a) * 1.8f, std::sin(a) * 1.8f + 0.4f, 0}, 0.6f, seconds, false,
          k == stars - 1);
    }
  };
}

}  // namespace jump
