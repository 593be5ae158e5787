// The play of a toy-arena level: the player's toy and the bots, the rings of
// captured toys that circle them, the toys themselves and the follow camera.
//
// A contestant is a small tree: the root (the player's tagged "Player" with
// `PlayerControl` and a dynamic Body; a bot's tagged "Target" with
// `MNAiControl`, a NavAgent and a kinematic Body), child 0 the ring (a sphere
// trigger with `ChildBehaviour` or `ChildBehaviourAi`; its children are the
// captured toys), child 1 the name holder (`hub::NamePosition`). A toy is
// tagged "Toy" with a sphere collider, a Body and `RotateAroundParent`; its
// child 0 is the picture. A loose toy has no parent; a captured one is a
// child of a ring, its collider off and its body kinematic.
//
// Every physics step each ring judges each collider inside its trigger:
// a loose toy is captured; a captured toy is ignored; anything else sheds a
// toy while the ring holds any, and otherwise knocks this ring's contestant
// out when it is a rival's ring holding more toys. A contestant is out at
// its first knock-out and takes part in nothing after it.
#pragma once

#include <functional>
#include <optional>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/ui/joystick.h"
#include "games/arena/follow_camera.h"
#include "games/arena/wander.h"
#include "games/toy/looks.h"

namespace eng {
class Body;
class Collider;
class NavAgent;
class Node;
class ParticleEmitter;
class ShapeView;
}  // namespace eng

namespace toy {

class MNGlobal;

/// The first pointer (the mouse, or the first touch) went down or up this frame.
struct FirstPointer {
  bool pressed = false;
  bool released = false;
};
FirstPointer first_pointer(eng::World& w);

/// The level's joystick: floating, and any drag past background width / 2000
/// pixels reads as full deflection in its direction.
class MNFloatingJoystick final : public eng::Joystick {
 public:
  /// `handle_limit`: how far the handle shows from the centre, in multiples
  /// of that tiny radius.
  explicit MNFloatingJoystick(float handle_limit = 1000);
};

/// Makes the knock-out burst at a place, turned as given.
using EffectTemplate = std::function<void(eng::World&, eng::Vec3 position, eng::Quat rotation)>;

class PlayerControl final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Joystick> joystick;
    float Speed = 10;         ///< metres per second at full deflection
    float RotationSpeed = 2;  ///< the ring's turn, degrees per frame
  };
  explicit PlayerControl(Def d)
      : joystick(d.joystick), Speed(d.Speed), RotationSpeed(d.RotationSpeed) {}

  eng::Ref<eng::Joystick> joystick;
  eng::Ref<eng::Body> rb;
  float Speed;
  float RotationSpeed;

  /// Grows the root by 1.02 over 0.2 s and widens the camera by 1.019.
  void Grow();
  /// The inverse steps: 0.98039216 and 0.98135424.
  void Small();

  void on_start() override;
  void on_physics_step(float step) override;
};

class MNAiControl final : public eng::Component {
 public:
  struct Def {
    float wanderSpeed = 20;   ///< metres per second
    float RotationSpeed = 2;  ///< the ring's turn, degrees per frame
    float wanderRadius = 20;  ///< metres
  };
  explicit MNAiControl(Def d)
      : wanderSpeed(d.wanderSpeed),
        RotationSpeed(d.RotationSpeed),
        wander({.radius = d.wanderRadius, .reached = wander_reached}) {}

  /// A wander goal closer than this is reached.
  static constexpr float wander_reached = 3;
  float wanderSpeed;
  float RotationSpeed;
  arena::WanderGoal wander;
  float& wanderRadius = wander.radius;
  eng::Vec3& wanderPoint = wander.point;
  eng::Ref<eng::NavAgent> agent;
  bool tracking = false;
  eng::Vec3 trackedPoint{0};  ///< where a toy was seen

  void Grow();
  void Small();
  /// A mesh point near a random place within `wanderRadius`, at the bot's
  /// own height; none when the mesh has no point that close.
  std::optional<eng::Vec3> RandomWanderPoint();

  void on_start() override;
  void on_frame(float dt) override;
  /// A toy entering one of the bot's triggers is tracked.
  void on_trigger_enter(eng::Node& other) override;
  void on_contact_begin(const eng::Contact& c) override;

 private:
  void new_wander_point();
};

/// What both rings share: the layouts, capture, shedding and the contact rules.
class RingBehaviour : public eng::Component {
 public:
  struct Def {
    float radius = 4;  ///< ring radius and trigger radius, node units
    EffectTemplate PsKill;
    eng::Ref<eng::Node> UiKill;  ///< bot rings: the knock-out banner
  };
  explicit RingBehaviour(Def d) : radius(d.radius), PsKill(std::move(d.PsKill)), UiKill(d.UiKill) {}

  static constexpr float growth_step = 0.05f;  ///< radius added per toy
  static constexpr float tween_seconds = 0.2f;

  float radius;
  float rotationSpeed = 0;  ///< degrees per frame, from the root at start
  EffectTemplate PsKill;
  eng::SpriteRef MySp;  ///< the picture every toy of this ring wears
  eng::Ref<eng::Node> UiKill;

  /// Takes a loose toy into the ring.
  void capture(eng::Node& toy);
  /// Lets the last toy go, flung away.
  void shed();
  /// Knocked out (the contestant is switched off).
  bool out() const { return out_; }
  /// Settles the contacts the rings met in the step that just ended, in an
  /// order that does not depend on the contestants'. The level's controller
  /// calls it after every physics step: it outlives every contestant.
  static void settle_contacts(eng::World& w);

  void on_start() override;
  void on_frame(float dt) override;
  void on_trigger_enter(eng::Node& other) override { touch(other); }
  void on_trigger_stay(eng::Node& other) override { touch(other); }
  void on_trigger_exit(eng::Node& other) override;

 protected:
  enum class Layout { tweened, instant, set };
  void lay_out(Layout how, float r, eng::Vec3 picture_euler = eng::Vec3(0));
  eng::Node& root() const;
  MNGlobal* controller() const;
  void burst();
  void mark_out() { out_ = true; }
  virtual eng::SpriteRef choose_sprite() = 0;
  virtual void ring_started() {}
  virtual void root_grow() = 0;
  virtual void root_small() = 0;
  virtual void on_loose_toy() {}
  /// This ring is empty and `other`, a rival's ring under `rival_root`, holds more.
  virtual void beaten_by(eng::Node& rival_root) = 0;
  float root_rotation_speed() const;

 private:
  void touch(eng::Node& other);
  void set_trigger_radius();
  bool out_ = false;
};

/// The player's ring. It also follows the first pointer: wide (R = radius)
/// while the screen is touched, half as wide once released.
class ChildBehaviour final : public RingBehaviour {
 public:
  using RingBehaviour::RingBehaviour;
  void ButtonDown();
  void ButtonUp();
  void on_frame(float dt) override;

 protected:
  eng::SpriteRef choose_sprite() override;
  void root_grow() override;
  void root_small() override;
  void on_loose_toy() override;
  void beaten_by(eng::Node& rival_root) override;

 private:
  eng::ParticleEmitter* effect() const;
};

/// A bot's ring.
class ChildBehaviourAi final : public RingBehaviour {
 public:
  using RingBehaviour::RingBehaviour;

 protected:
  eng::SpriteRef choose_sprite() override;
  void ring_started() override;
  void root_grow() override;
  void root_small() override;
  void beaten_by(eng::Node& rival_root) override;
};

/// On each toy: faces its ring for 0.3 s after a layout, and the fling.
class RotateAroundParent final : public eng::Component {
 public:
  static constexpr double look_seconds = 0.3;  ///< real time
  bool lookat = false;
  eng::Ref<eng::Body> rb;

  void look();
  /// Flings the toy to one of four sides for 0.4 to 0.6 s of real time;
  /// then it stops and can be captured again.
  void Force();

  void on_start() override;
  void on_frame(float dt) override;
};

/// The level camera: above the player at a fixed height, blending towards
/// it every physics step; its orthographic size blends towards `CameraSize`.
class MNCameraFollow final : public arena::FollowCamera {
 public:
  static constexpr float height = 16.42f;
  struct Def {
    eng::Ref<eng::Node> FollowedObject;
    float FollowSmoothness = 0.1f;  ///< weight of each step's blend, 0..1
    float CameraSize = 10;          ///< orthographic half height, metres
  };
  explicit MNCameraFollow(Def d)
      : arena::FollowCamera({.FollowedObject = d.FollowedObject,
                             .offset = {0, height, 0},
                             .smoothness = d.FollowSmoothness}),
        CameraSize(d.CameraSize) {}

  float& FollowSmoothness = Smoothness;
  float CameraSize;

  /// The follow camera of the level, or null.
  static MNCameraFollow* find(eng::World& w);

 protected:
  void after_follow(float step) override;
};

}  // namespace toy
