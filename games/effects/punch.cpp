/*
 * Adds hit and win feedback over a running game: a shaking picture, a held picture, a popping text
 * and flying coins. Shakes go to one Shaker per world, which turns its fading strength into a
 * pixel offset for the UI overlay and a matching shift of the main camera. Pops and coins are
 * short-lived decor nodes moved by real-time tweens, and the tweens' completion callbacks take
 * them away. Those callbacks hold eng::Ref, since a node may be gone before its tween ends.
 */
#include "games/effects/punch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/component.h"
#include "engine/core/draw_hold.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/build.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace effects {

namespace {

using eng::Vec2;
using eng::Vec3;

// Shake: two incommensurate wobbles, so it never settles into a beat.
constexpr float shake_hz_x = 31, shake_hz_y = 23;
// The camera's shake is as many world units as `pixels` covers this far in
// front of it: about where the arenas' players stand.
constexpr float shake_depth = 20;

constexpr float pop_seconds = 0.9f;
constexpr float pop_rise = 70;
constexpr float coin_size = 34;
// A flight lasts coin_seconds plus one stagger for each coin after the first: 8 coins take 0.55 +
// 7 × 0.07 = 1.04 s.
constexpr float coin_seconds = 0.55f;
constexpr float coin_stagger = 0.07f;
constexpr eng::Color coin_gold{1, 0.82f, 0.2f, 1};
constexpr eng::Color coin_rim{0.85f, 0.55f, 0.1f, 1};

// The shaker lives on a keep-alive decor node of its own.
class Shaker final : public eng::Component {
 public:
  // Strength at the start, length and age of the current shake. At rest `elapsed` is not below
  // `seconds`, which also holds for the initial zeros.
  float pixels = 0, seconds = 0, elapsed = 0;
  bool shaking() const { return elapsed < seconds; }

  // Keeps the running shake if it still has more left than the new one brings. With 20 px over 0.3
  // s, 10 px are left after 0.15 s: a new 8 px is dropped, a new 12 px restarts the clock with its
  // own length.
  void start(float p, float s) {
    const float left = shaking() ? pixels * (1 - elapsed / seconds) : 0;
    if (p < left) return;
    pixels = p;
    seconds = s;
    elapsed = 0;
  }

  void on_frame(float) override {
    if (!shaking()) return;
    elapsed += float(world().time().unscaled_delta);
    Vec2 offset(0);
    // Checked again because the step above may have ended the shake; the offset then stays 0, and
    // applying it puts the picture back at rest.
    if (shaking()) {
      // The fade is squared, so the swing drops fast at first: halfway through, a quarter of
      // `pixels` remains.
      const float fade = 1 - elapsed / seconds;
      const float t = elapsed * 2 * std::numbers::pi_v<float>;
      offset = Vec2(std::sin(t * shake_hz_x), std::cos(t * shake_hz_y)) * (pixels * fade * fade);
    }
    apply(offset);
  }

  // The offset is stored in the UI system and the camera, not here, so it has to be cleared or the
  // picture would stay displaced.
  void on_destroy() override { apply(Vec2(0)); }

 private:
  void apply(Vec2 px) {
    eng::World& w = world();
    if (auto* ui = w.find_system<eng::UiSystem>()) ui->set_draw_offset(px);
    eng::Camera* cam = eng::Camera::main(w);
    if (!cam) return;
    // Cleared before the early return, so a zero offset leaves the camera unshaken.
    cam->shake = Vec3(0);
    if (px == Vec2(0)) return;
    // What moves the picture by `px`: the camera moves the other way.
    const Vec2 c(w.screen().width / 2.0f, w.screen().height / 2.0f);
    const Vec3 a = cam->screen_to_world({c.x, c.y, shake_depth});
    const Vec3 b = cam->screen_to_world({c.x - px.x, c.y - px.y, shake_depth});
    // `b - a` is a shift in world axes; the inverse rotation turns it into the camera's own axes.
    cam->shake = glm::inverse(cam->node().rotation()) * (b - a);
  }
};

// Kept in the world's state, so each world has its own shaker. Once that shaker is gone the Ref is
// null and the next shake makes a new one.
struct ShakerSlot {
  eng::Ref<Shaker> live;
};

Shaker& shaker(eng::World& w) {
  if (Shaker* s = w.state<ShakerSlot>().live.get()) return *s;
  eng::Node& n = w.create("Punch");
  n.set_decor(true);
  w.keep_alive(n);
  Shaker& s = n.add<Shaker>();
  w.state<ShakerSlot>().live = &s;
  return s;
}

eng::TweenOptions real(eng::Ease ease, float delay = 0) {
  return {.ease = ease, .delay = delay, .real_time = true};
}

}  // namespace

void shake(eng::World& w, float pixels, float seconds) {
  // Returns before the shaker node is created, so an empty request leaves nothing in the world.
  if (pixels <= 0 || seconds <= 0) return;
  shaker(w).start(pixels, seconds);
}

void hit_stop(eng::World& w, float seconds) {
  if (seconds > 0) eng::hold_picture(w, seconds);
}

void score_pop(eng::Node& parent, Vec2 at, std::string text, eng::Color color, float size) {
  eng::Node& pop = eng::ui::box(parent, "ScorePop", {.at = at, .size = {size * 4, size * 1.6f}});
  pop.set_decor(true);
  eng::Text& t = eng::ui::text(pop, std::move(text), {.size = size, .color = color, .bold = true});
  // Starts at a fifth of its size; the out_back ease overshoots full size before settling on it.
  pop.set_local_scale(Vec3(0.2f, 0.2f, 1));
  eng::tween::scale(pop, Vec3(1, 1, 1), 0.25f, real(eng::Ease::out_back));
  eng::tween::move_local(pop, Vec3(at.x, at.y + pop_rise, 0), pop_seconds,
                         real(eng::Ease::out_quad));
  eng::Ref<eng::Node> ref = &pop;
  // The fade waits 0.9 - 0.4 = 0.5 s and so ends together with the rise; its completion removes
  // the whole pop.
  eng::tween::fade(
      t, [&t] { return t.color(); }, [&t](eng::Color c) { t.set_color(c); }, 0, 0.4f,
      {.ease = eng::Ease::in_quad,
       .delay = pop_seconds - 0.4f,
       .real_time = true,
       .on_complete = [ref] {
         if (eng::Node* n = ref.get()) n->destroy();
       }});
}

// Measures from the canvas centre in screen pixels, then divides by the canvas scale: 300 screen
// pixels at scale 2 give 150 reference pixels. The scale is taken from the Canvas first, the
// bounds from the RectLayout first.
Vec2 offset_in(eng::Node& canvas, eng::Node& n) {
  auto* root = canvas.get<eng::RectLayout>();
  auto* layout = n.get<eng::RectLayout>();
  auto* frame = canvas.get<eng::Canvas>();
  if (!layout || !layout->geometry().valid) return Vec2(0);
  const float scale =
      frame ? frame->geometry().canvas_scale : (root ? root->geometry().canvas_scale : 1.0f);
  const eng::Rect screen =
      root ? root->geometry().screen_bounds() : (frame ? frame->geometry().rect : eng::Rect{});
  const Vec2 centre = screen.centre();
  return scale > 0 ? (layout->geometry().screen_centre() - centre) / scale : Vec2(0);
}

void coin_fly(eng::Node& canvas, Vec2 from, eng::Node& counter, int count) {
  // Read once before the flight, so coins do not follow a counter that moves later.
  const Vec2 to = offset_in(canvas, counter);
  eng::Node& flight = eng::ui::fill(canvas, "CoinFlight");
  flight.set_decor(true);
  // The source sits on the flight node and not on a coin, because each coin is switched off as it
  // lands.
  auto& sound = flight.add<eng::AudioSource>();
  eng::Ref<eng::Node> flight_ref = &flight;
  for (int i = 0; i < count; ++i) {
    // A ring of coins round the start, each a little later than the last.
    const float a = float(i) * 2.39996f;  // the golden angle
    // The radius cycles through 18, 24, 30 and 36, so neighbouring coins do not share one circle.
    const Vec2 start = from + Vec2(std::cos(a), std::sin(a)) * (18.0f + 6.0f * float(i % 4));
    eng::Node& coin = eng::ui::shape(flight, "Coin" + std::to_string(i), start,
                                     {coin_size, coin_size}, coin_rim, eng::SpriteShape::circle);
    eng::ui::shape(coin, "Face", {0, 0}, {coin_size * 0.72f, coin_size * 0.72f}, coin_gold,
                   eng::SpriteShape::circle);
    const float delay = coin_stagger * float(i);
    const bool last = i == count - 1;
    eng::Ref<eng::Node> coin_ref = &coin;
    eng::Ref<eng::AudioSource> sound_ref = &sound;
    eng::tween::move_local(coin, Vec3(to.x, to.y, 0), coin_seconds,
                           {.ease = eng::Ease::in_quad,
                            .delay = delay,
                            .real_time = true,
                            .on_complete = [coin_ref, sound_ref, flight_ref, last] {
                              if (eng::AudioSource* s = sound_ref.get())
                                s->play_one_shot("coin", 0.6f);
                              if (eng::Node* c = coin_ref.get()) c->set_active(false);
                              // All coins fly equally long and the last starts latest, so the
                              // others have landed when it removes the flight with them.
                              if (last)
                                if (eng::Node* f = flight_ref.get()) f->destroy();
                            }});
  }
}

}  // namespace effects
