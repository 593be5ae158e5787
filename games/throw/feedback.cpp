#include "games/throw/feedback.h"

#include <array>

#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/render/views.h"
#include "engine/tween/tween.h"
#include "games/throw/characters.h"

namespace throw_arena {

namespace {

using eng::Color;
using eng::Node;
using eng::Vec3;

// A shape that swells from `size` by `grow` while it fades out over
// `seconds` of real time, then goes. Every effect here is made of these.
Node& fading(eng::World& w, const char* name, eng::Shape shape, Vec3 at, Vec3 size, Color color,
             Vec3 grow, float seconds) {
  Node& n = w.create(name);
  n.set_position(at);
  n.set_local_scale(size);
  auto& view = n.add<eng::ShapeView>(
      eng::ShapeView::Def{.shape = shape, .size = Vec3(1), .color = color, .unlit = true});
  const eng::TweenOptions real{.real_time = true};
  eng::tween::scale(n, size * grow, seconds, real);
  eng::tween::fade(
      view, [&view] { return view.def.color; }, [&view](Color c) { view.def.color = c; }, 0,
      seconds, {.real_time = true, .on_complete = [ref = eng::Ref<Node>(&n)] {
                  if (Node* done = ref.get()) done->destroy();
                }});
  return n;
}

// Puffs left where a thrown character flies, for its first second.
class ThrowTrail final : public eng::Component {
 public:
  explicit ThrowTrail(eng::Ref<Node> thrown) : thrown_(thrown) {}
  static constexpr double every = 0.07, lasts = 1;  // real seconds

  void on_start() override {
    start_routine("puffs", [](ThrowTrail& self) -> eng::Routine {
      for (double t = 0; t < lasts; t += every) {
        Node* n = self.thrown_.get();
        if (!n || !n->active()) break;
        fading(self.world(), "Puff", eng::Shape::sphere, n->position() + Vec3(0, 1, 0), Vec3(0.5f),
               {1, 1, 1, 0.7f}, Vec3(2.2f), 0.5f);
        co_await eng::wait_real(every);
      }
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
  static constexpr float top = 5, bottom = -11, half_width = 9;
  static constexpr float fall_speed = 1.6f;  // metres per second
  static constexpr std::array<Color, 4> colors = {
      {{1, 0.35f, 0.45f, 1}, {0.3f, 0.6f, 1, 1}, {1, 0.85f, 0.2f, 1}, {0.4f, 0.9f, 0.5f, 1}}};

  void on_start() override {
    for (int i = 0; i < count; ++i) {
      Node& piece = world().create("Piece", &node());
      piece.add<eng::ShapeView>(eng::ShapeView::Def{.shape = eng::Shape::box,
                                                    .size = {0.3f, 0.3f, 0.03f},
                                                    .color = colors[size_t(i) % colors.size()],
                                                    .unlit = true});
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
  eng::Node* audio = w.find("AudioManager");
  if (auto* source = audio ? audio->get<eng::AudioSource>() : nullptr) source->play_one_shot(clip);
}

void grab_stars(eng::World& w, Vec3 at) {
  fading(w, "GrabFlash", eng::Shape::sphere, at, Vec3(0.5f), {1, 0.92f, 0.35f, 0.85f}, Vec3(4.5f),
         0.35f);
  fading(w, "GrabRing", eng::Shape::cylinder, at, {1, 0.04f, 1}, {1, 1, 1, 0.8f}, {3.5f, 1, 3.5f},
         0.4f);
}

void throw_trail(eng::Node& thrown) {
  eng::Node& trail = thrown.world().create("ThrowTrail");
  trail.add<ThrowTrail>(&thrown);
}

void splash(eng::World& w, Vec3 at) {
  const Vec3 surface{at.x, Character::water_level + 0.05f, at.z};
  fading(w, "SplashRing", eng::Shape::cylinder, surface, {1, 0.05f, 1}, {0.9f, 0.97f, 1, 0.9f},
         {6, 1, 6}, 0.7f);
  fading(w, "SplashColumn", eng::Shape::capsule, surface, {0.8f, 1.2f, 0.8f},
         {0.85f, 0.95f, 1, 0.85f}, {1.6f, 2.6f, 1.6f}, 0.5f);
}

void confetti(eng::World& w, Vec3 at) {
  Node& fx = w.create("Confetti");
  fx.set_position(at);
  fx.add<Confetti>();
}

}  // namespace throw_arena
