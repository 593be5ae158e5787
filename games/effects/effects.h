// Small visual behaviours that scenes of several games attach to buttons,
// texts, sprites and particle effects. None keeps state beyond its own node.
// Timed steps run on real time, so menus shown at time scale 0 still move.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/fx/particle_emitter.h"
#include "engine/render/views.h"

namespace eng {
class Body;
class World;
}  // namespace eng

namespace effects {

/// A pulse that swells the width, then the height, in a 2 s cycle, and
/// reacts to the pointer (over 1.2, pressed 0.8, released 1.2, gone 1).
/// Each step scales by `scaleSpeed1` of the current size once per frame, so
/// the swell follows the frame rate; the clamps hold it to 1..1.15.
class ButtonEffect final : public eng::Component {
 public:
  float timer1 = 0;  ///< real seconds into the cycle
  float scaleSpeed1 = 0.005f;

  /// The one started last in this world (null once it is gone).
  static ButtonEffect* Instance(eng::World& w);

  void on_start() override;
  void on_frame(float dt) override;
  void on_pointer_enter(eng::PointerEvent& e) override;
  void on_pointer_exit(eng::PointerEvent& e) override;
  void on_pointer_down(eng::PointerEvent& e) override;
  void on_pointer_up(eng::PointerEvent& e) override;
};

/// The quads of a text as a triangle list: four corners per letter and six
/// list entries per letter (corners 0 1 2, 2 3 0).
struct TextMesh {
  std::vector<eng::Vec3> positions;
  std::vector<int> indices;
  /// The mesh of `letters` unit quads laid side by side.
  static TextMesh quads(int letters);
};

/// Extra room between the letters of the Text on its node: the k-th letter
/// (from 0) moves right by k × `_textSpacing` reference pixels.
class TextSpacing final : public eng::Component {
 public:
  float _textSpacing = 1;

  /// Moves the letters of `mesh` apart; leaves a mesh of one letter (fewer
  /// than 7 indices) or of no vertices as it is.
  void ModifyMesh(TextMesh& mesh) const;

  /// Runs before the overlay draws: hands the moves to the Text.
  void on_after_frame() override;
  void on_disable() override;
};

/// Fades the node's sprite out on the first tap and then removes the node's
/// parent (or the node itself when it has no parent) a second later.
class destroyAfterTime : public eng::Component {
 public:
  static constexpr float fade_seconds = 1;
  bool Done = false;  ///< the fade has started
  void on_frame(float dt) override;
};
/// The same behaviour under the name the snowball arena's scenes use.
class sixdestroyAfterTime final : public destroyAfterTime {};

/// Removes the node once its particle effect is over (nothing emitting,
/// nothing left alive).
class AutoDestroy final : public eng::Component {
 public:
  eng::Ref<eng::ParticleEmitter> ps;
  void on_start() override;
  void on_frame(float dt) override;
};

/// Starts the node's particles in the colour of the sprite on its parent.
class ParticleSystemColor final : public eng::Component {
 public:
  void on_start() override;
};

/// Glides along the ground plane in the node's facing direction at
/// `MovingSpeed` units per second; vertical speed held at 0.
class CharacterBehaviour final : public eng::Component {
 public:
  explicit CharacterBehaviour(float moving_speed = 0) : MovingSpeed(moving_speed) {}
  eng::Ref<eng::Body> rb;
  float MovingSpeed = 0;
  void on_start() override;
  void on_physics_step(float step) override;
};

/// The flash of a burst: a shape at the burst's centre that grows and fades
/// out; a fully transparent colour makes a burst without one.
struct Flash {
  eng::Shape shape = eng::Shape::sphere;
  eng::Vec3 size{1};
  eng::Color color{1, 1, 1, 1};
  eng::Vec3 grow_to{1};  ///< local scale it grows to
  float seconds = 0.3f;
};

/// Sparks for a burst: `count` sent out at once in every direction over a
/// cycle of `duration` seconds that does not loop, each living `lifetime`
/// seconds at `speed` metres per second, `size` metres across, starting in
/// `color` and fading out.
eng::ParticleEmitter::Def sparks(int count, float duration, eng::FloatRange lifetime,
                                 eng::FloatRange speed, eng::FloatRange size, eng::Color color);

/// A one-shot burst: a root named `name` at `at`, turned by `turn`, sending
/// out `sparks` once (a non-looping emitter) and showing `flash` as its
/// child "Flash" (none when it is transparent); the flash runs on real time
/// when the sparks do. The root
/// removes itself once its sparks are over (AutoDestroy).
eng::Node& burst(eng::World& w, std::string name, eng::Vec3 at, eng::Quat turn,
                 eng::ParticleEmitter::Def sparks, const Flash& flash);

/// Plays `clip` once at `volume` on the AudioSource of the node at `node`;
/// nothing when the node or its source is missing.
void play_one_shot(eng::World& w, std::string_view node, std::string_view clip, float volume = 1);

}  // namespace effects
