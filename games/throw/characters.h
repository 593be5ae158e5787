// The characters of a throw-arena stage: the player (`PDPlayerMovement`) and
// the opponents (`EnemyBehaviour`). Any character grabs another by walking
// into it, carries it overhead and throws it; one thrown below the fall
// height is out, and whoever threw it grows.
//
// A character is a root node tagged "Player" or "Target" with a dynamic
// Body, a box Collider and these children: "Chr_v001", the model with its
// Animator (driven by the integer "CurrentStat") and its Avatar; and
// "NameHandler", where its name tag looks (an opponent's carries
// `hub::GetThisName`, the player's is tagged "OurPlayerNameHandler"). An
// opponent also has a NavAgent on its root and the trigger "Sight" that
// notices others.
//
// A carried character is a child of its carrier, kinematic, its collider
// off. A throw makes it dynamic again, pushes it once along the thrower's
// forward and up, and lets it go where it is; it is in flight until it
// touches a surface tagged "Arena". Carrying and being carried exclude each
// other. Every timed step waits in real time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "games/arena/wander.h"

namespace eng {
class Animator;
class Body;
class Collider;
class Joystick;
class NavAgent;
class Node;
}  // namespace eng

namespace throw_arena {

/// What both kinds of character share.
class Character : public eng::Component {
 public:
  /// Below this height a character is out: just under the water's surface.
  static constexpr float fall_height = -4;
  static constexpr float water_level = -3.6f;
  /// Where a carried character sits on its carrier, carrier units.
  static constexpr eng::Vec3 overhead{0.015f, 2.2f, 0};
  static constexpr float lift_seconds = 0.8f;
  static constexpr float turn_seconds = 0.5f;
  /// The throw: forces applied once, newtons.
  static constexpr float throw_forward = 250;
  static constexpr float throw_up = 350;
  /// A knock-off grows the thrower by this, over growth_seconds.
  static constexpr float growth = 1.1f;
  static constexpr float growth_seconds = 0.4f;

  eng::Ref<eng::Animator> MyAnim;
  /// Moves by itself; false while carried or in flight.
  bool Walk = true;
  /// From a grab until 1.2 s after the throw.
  bool HaveSomethingInTheHand = false;
  /// The one carried, and after the throw the one last thrown.
  eng::Ref<eng::Node> CollectedSceneObject;
  /// Walk style 1, 2 or 3, drawn anew every 3 to 6 s.
  int32_t randomWalking = 1;

  /// The lifted routine: state 8, then 9 a second later.
  void PickedUpAnimationTrigger();
  /// Credit for a knock-off: grows by `growth`.
  virtual void Scale();

  /// Shows `stat` (a CurrentStat value) on the model.
  void set_stat(int stat);
  /// The state the model was last told to show (0 before any).
  int stat() const;
  /// The avatar name of the model ("" when it has none).
  std::string avatar() const;
  /// Free to grab or be grabbed as a carrier: not carried, not in flight.
  virtual bool free() const = 0;

  void on_start() override;
  /// Walk, HaveSomethingInTheHand, CurrentStat and whom it carries.
  void state_fields(eng::StateFields& out) const override;

 protected:
  eng::Body* body() const;
  eng::Collider* box() const;
  /// Takes `other` overhead: it is grabbed, this one carries it.
  void grab(Character& other);
  /// What being grabbed by `carrier` does to this one.
  virtual void be_grabbed(Character& carrier);
  /// Runs right after a grab (the carry routine).
  virtual void on_grabbed_one() = 0;
  /// Stops the carried one's tweens, shows the throw and throws it.
  void throw_load();
  /// The stand-or-walk state for moving at `speed` m/s.
  void show_free_stat(float speed);
  /// Throws `thrown`; the hands are free 1.2 s later.
  eng::Routine throw_routine(eng::Ref<eng::Node> thrown);
};

/// The player: steered by the joystick (or the keyboard and gamepad through
/// it); a touch that ends while carrying throws (a key or pad button stands
/// for the touch).
class PDPlayerMovement final : public Character {
 public:
  struct Def {
    eng::Ref<eng::Joystick> joystick;
    float Speed = 6;  ///< metres per second at full deflection
  };
  explicit PDPlayerMovement(Def d) : joystick(d.joystick), Speed(d.Speed) {}

  eng::Ref<eng::Joystick> joystick;
  float Speed;
  /// The grab roll, 1 to 3, drawn on every contact: 2 or more grabs.
  int32_t vulnerbale = 1;
  /// The interstitial after the fall has been asked for.
  bool isShowAds = false;
  eng::Ref<eng::Body> rb;

  /// Asks the host for an interstitial advert.
  void CallShowAds();
  /// Grows, raises the camera's targets and shows the growth notice.
  void Scale() override;
  bool free() const override { return Walk; }

  /// The player of the stage on screen, or null (also once it has fallen).
  static PDPlayerMovement* find(eng::World& w);

  void on_start() override;
  void on_frame(float dt) override;
  void on_physics_step(float step) override;
  void on_contact_begin(const eng::Contact& c) override;

 protected:
  void on_grabbed_one() override;

 private:
  void fall();
};

/// An opponent: wanders over the stage's navigation mesh, chases whoever
/// comes into its sight for a while, grabs what it walks into and throws
/// it after a few seconds of carrying.
class EnemyBehaviour final : public Character {
 public:
  struct Def {
    float wanderSpeed = 4;  ///< metres per second
  };
  explicit EnemyBehaviour(Def d) : wanderSpeed(d.wanderSpeed) {}

  /// A wander goal closer than this is reached.
  static constexpr float wander_reached = 3;
  /// Slower than this (m/s) while wandering, a new goal is chosen.
  static constexpr float stalled_speed = 0.5f;
  static constexpr float carry_min_seconds = 3, carry_max_seconds = 6;
  static constexpr float aware_min_seconds = 4, aware_max_seconds = 8;

  float wanderSpeed;
  arena::WanderGoal wander{.reached = wander_reached};
  float& wanderRadius = wander.radius;
  eng::Ref<eng::NavAgent> agent;
  /// Carried or in flight; the next touch of the stage ends it.
  bool isjump = false;
  /// Carried (and in flight, until it lands).
  bool IsInHand = false;
  /// The character that last grabbed it.
  eng::Ref<eng::Node> WhoShootedMe;
  /// Chasing `followThisSceneObject`.
  bool isAware = false;
  eng::Ref<eng::Node> followThisSceneObject;

  bool free() const override { return !IsInHand; }

  void on_start() override;
  void on_frame(float dt) override;
  /// While the agent moves it, the body keeps no speed of its own.
  void on_physics_step(float step) override;
  void on_contact_begin(const eng::Contact& c) override;
  void on_trigger_enter(eng::Node& other) override;
  /// Adds isjump, IsInHand and isAware.
  void state_fields(eng::StateFields& out) const override;

 protected:
  void be_grabbed(Character& carrier) override;
  void on_grabbed_one() override;

 private:
  void behave();
  void land();
  void fall();
  /// The name its tag gave it ("" without a holder).
  std::string name() const;
  eng::Routine carry_routine();
};

}  // namespace throw_arena
