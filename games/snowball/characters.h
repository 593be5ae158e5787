// The play of a snowball level: the player (`OurPlayerMovement`), the bots
// (`AIBehaviour`), the snowballs they roll (`SnowBallBehaviour`) and the
// camera (`KCameraFollow`).
//
// A character is a small tree: the root, tagged "Player" or "Target", with a
// dynamic Body and a capsule Collider (a bot also walks by a NavAgent);
// child 0 its name holder, whose node name the name tag keeps equal to the
// character's display name; then its looks; and the ball it rolls, a child
// named "Sphere" tagged "SnowBall". A carried ball has no Body of its own:
// its sphere collider is a trigger that belongs to its owner's body, so it
// never meets its owner and meets every other ball and character. A fired
// ball is a root with a dynamic Body and a solid collider of its own.
//
// A character whose height drops below -4 is out (a bot) or spends a revive
// (the player); whoever hit it last is credited and grows. Hits knock a
// character up and away; it steers again when it lands on an "Arena" surface.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "games/arena/follow_camera.h"
#include "games/arena/wander.h"
#include "games/snowball/k_global.h"

namespace eng {
class Body;
class Joystick;
class NavAgent;
class Node;
class World;
}  // namespace eng

namespace snowball {

/// Makes a new ball as a child of `owner`, at the template's local place.
using BallTemplate = std::function<eng::Node&(eng::Node& owner)>;

/// Below this height a character is out of the level.
inline constexpr float out_height = -4;
/// Seconds a knock-out's growth takes.
inline constexpr float growth_seconds = 0.4f;
/// The growth of the knock-out numbered `count` on this level (from 1):
/// 1.5 for the first three, 1.1 from the fourth on.
float growth_factor(int count);

/// The carried ball of `owner` (its live child "Sphere"), or null.
eng::Node* carried_ball(const eng::Node& owner);

class OurPlayerMovement final : public eng::Component {
 public:
  /// Balls larger than this (local z-scale) are fired when a touch ends.
  static constexpr float fire_size = 0.4f;
  static constexpr float fire_force = 800;
  /// Where a revive puts the player, velocity kept.
  static constexpr eng::Vec3 revive_place{25, 0.55f, 0};
  static constexpr double sizeUp_seconds = 2, sizeUp1_seconds = 5;  // real time
  /// The camera's height and distance grow by this at each knock-out.
  static constexpr float camera_growth = 1.1f;

  struct Def {
    eng::Ref<eng::Node> sizeUp, sizeUp1, lose;
    float Speed = 8;  ///< metres per second at full deflection
    BallTemplate newball;
    /// The player's name tag, hidden once the player is out.
    eng::Ref<eng::Node> nameTag;
    /// The stick that steers the player.
    eng::Ref<eng::Joystick> joystick;
  };
  explicit OurPlayerMovement(Def d)
      : sizeUp(d.sizeUp),
        sizeUp1(d.sizeUp1),
        joystick(d.joystick),
        Speed(d.Speed),
        newball(std::move(d.newball)),
        lose(d.lose),
        nameTag(d.nameTag) {}

  eng::Ref<eng::Node> sizeUp, sizeUp1;
  eng::Ref<eng::Joystick> joystick;
  float Speed;
  eng::Ref<eng::Node> SnowBallChild;  ///< the ball being fired
  BallTemplate newball;
  bool StopMoving = false;  ///< knocked into the air: the joystick is ignored
  eng::Ref<eng::Node> WhoShootedMe;
  eng::Ref<eng::Node> lose;
  eng::Ref<eng::Node> nameTag;
  eng::Ref<eng::Body> rb;

  /// Credits the player with a knock-out: counters, notice, growth, camera.
  void Scale();
  void createnewball();
  void CallshowAd();
  /// A touch ended: fires the carried ball when it is larger than fire_size.
  void fire();
  /// A hit: off its feet until it lands; `by` (when given) is remembered.
  void knocked(eng::Node* by);

  void on_start() override;
  void on_physics_step(float step) override;
  void on_frame(float dt) override;
  void on_contact_begin(const eng::Contact& c) override;

 private:
  void fall_out();
  void show_for(const eng::Ref<eng::Node>& notice, const char* routine, double seconds);
  bool steering_ = false;  // the keyboard or pad moved the stick last frame
};

class AIBehaviour final : public eng::Component {
 public:
  /// Closer than this to its goal, a bot picks another one.
  static constexpr float goal_reached = 3;
  /// Slower than this, a bot picks another goal.
  static constexpr float stalled_speed = 0.5f;
  static constexpr double hold_seconds = 0.2;  // real time

  struct Def {
    float wanderSpeed = 4;
    BallTemplate newball;
    /// True: the bot stands until its first hit; false: it wanders at once.
    bool walk = true;
    eng::Ref<eng::Node> nameTag;  ///< hidden once the bot is out
  };
  explicit AIBehaviour(Def d)
      : wanderSpeed(d.wanderSpeed),
        newball(std::move(d.newball)),
        walk(d.walk),
        nameTag(d.nameTag) {}

  int32_t killnumber = 0;
  float wanderSpeed;
  arena::WanderGoal wander{.reached = goal_reached};
  float& wanderRadius = wander.radius;
  eng::Vec3& wanderPoint = wander.point;
  eng::Ref<eng::NavAgent> agent;
  BallTemplate newball;
  bool isjump = false;  ///< from 0.2 s after a hit until it lands
  bool walk;            ///< knocked out of its wandering
  eng::Ref<eng::Node> WhoShootedMe;
  eng::Ref<eng::Node> nameTag;

  /// Credits this bot with a knock-out's growth.
  void Scale();
  void createnewball();
  /// Sets `isjump` 0.2 s of real time from now.
  void hold();
  /// A hit: the agent lets go until the bot lands; `by` is remembered.
  void knocked(eng::Node* by);

  void on_start() override;
  void on_physics_step(float step) override;
  void on_frame(float dt) override;
  void on_contact_begin(const eng::Contact& c) override { land(c); }
  void on_contact_stay(const eng::Contact& c) override { land(c); }

 private:
  void land(const eng::Contact& c);
  void fall_out();
};

class SnowBallBehaviour final : public eng::Component {
 public:
  static constexpr float grown_scale = 20;  ///< times the starting scale
  static constexpr float grow_seconds = 10;
  static constexpr eng::Vec3 rolled_place{0, 2.35f, 3.46f};  ///< local, in front of the owner
  static constexpr float spin_speed = 100;                   ///< degrees per second about x
  static constexpr double collider_delay = 1;                ///< real seconds
  static constexpr float lost_height = -10;
  /// A ball beats another only when larger than this times the other's size.
  static constexpr float win_ratio = 1.2f;
  static constexpr float push = 1200, loose_push = 200;
  static constexpr eng::Vec3 lift{0, 700, 0};
  /// The owner's speed above which the ball grows: the player's body, a bot's agent.
  static constexpr float player_rolling = 1, bot_rolling = 0.5f;

  struct Def {
    EffectTemplate ExplosionBallOnBall;
    /// What a loose ball weighs and how it rolls.
    float mass = 1;
    float drag = 0.3f;
  };
  explicit SnowBallBehaviour(Def d)
      : ExplosionBallOnBall(std::move(d.ExplosionBallOnBall)), mass_(d.mass), drag_(d.drag) {}

  bool done = false;  ///< has left its owner: no more spin
  EffectTemplate ExplosionBallOnBall;
  bool CollisionDone = false;
  eng::Vec3 ShotAngle{0};  ///< the direction it was fired in
  eng::Ref<eng::Node> Mydad;

  /// The owner while carried (the parent), else null.
  eng::Node* owner() const;
  /// Leaves the owner where it is, at its world size, free to roll with its
  /// collider on, and is sent along `direction` (unit) by `force` for one
  /// physics step.
  void release(eng::Vec3 direction, float force);

  void on_create() override;
  void on_start() override;
  void on_frame(float dt) override;
  void on_contact_begin(const eng::Contact& c) override { touch(*c.other); }
  void on_trigger_enter(eng::Node& other) override { touch(other); }

 private:
  void touch(eng::Node& other);
  void ball_on_ball(eng::Node& other);
  void ball_on_character(eng::Node& other);
  void burst();
  bool owner_rolling() const;
  float mass_, drag_;
};

/// The level camera: 5 % of the way to the player each physics step, at
/// 18 m up and 20 m behind, both growing towards `KGlobalStatics::camera`.
class KCameraFollow final : public arena::FollowCamera {
 public:
  static constexpr float start_Yoffset = 18, start_Zoffset = -20;
  struct Def {
    eng::Ref<eng::Node> FollowedObject;
    float Xoffset = 0;
    float smoothness = 0.05f;
    arena::OffsetTargets* targets = nullptr;  ///< KGlobalStatics::camera of the world
  };
  explicit KCameraFollow(Def d)
      : arena::FollowCamera({.FollowedObject = d.FollowedObject,
                             .offset = {d.Xoffset, start_Yoffset, start_Zoffset},
                             .smoothness = d.smoothness,
                             .targets = d.targets}) {}
};

}  // namespace snowball
