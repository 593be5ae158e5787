// The play of a knockout round: leaders (the player and the bots), the
// followers that make up their crowds, eliminations, growth and the camera.
//
// A leader is a small tree: the root (tagged "Player" with a dynamic Body,
// or "AI" with a kinematic Body and a NavAgent) carrying `ControlScript`;
// child 0 "Body", the trigger child (a sphere trigger with `KillEvent`)
// whose child "Skin" is the leader's renderer: its colour is the leader's
// texture, the one its followers wear; then "NameHolder" (`FSNamePostion`)
// and "OnActorArrow" (the box the name holder takes its height from).
//
// A follower (tagged "MiniBot") is a root with a renderer, a box trigger and
// `FollowTheCollidedPlayer`. Free, it hops where it stands; a leader's
// trigger child touching it takes it into that leader's crowd, where it
// trails the leader at its place of the leader's `PlayerOffsetList`.
//
// A leader whose trigger child is entered by the trigger child of a leader
// with a strictly smaller crowd eliminates it (each side judges its own
// trigger). A leader is out at its first elimination and takes part in
// nothing after it, however many triggers touched it in that step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/joystick.h"
#include "games/arena/follow_camera.h"
#include "games/arena/wander.h"

namespace eng {
class Body;
class Collider;
class NavAgent;
class Node;
class ShapeView;
}  // namespace eng

namespace knockout {

/// Crowd sizes at which a leader grows.
bool growth_size(int32_t crowd);
/// A join into a crowd larger than this takes an overflow place and vanishes.
inline constexpr int32_t crowd_cap = 201;
/// Overflow places are drawn from these positions of the offset list.
inline constexpr int overflow_first = 4, overflow_last = 24;
/// Followers rest at this world height and hop up to `hop_height`.
inline constexpr float rest_height = -3.72f;
inline constexpr float hop_height = -2.0f;

/// Makes the elimination burst at a place, turned as given.
using EffectTemplate = std::function<void(eng::World&, eng::Vec3 position, eng::Quat rotation)>;

/// On every leader: the crowd size and, on the player, steering by joystick
/// (the on-screen one, or keys and gamepad standing in for it).
class ControlScript final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Joystick> joystick;
    /// The place of each follower by join order, (x, z) from the leader.
    std::vector<eng::Vec2> PlayerOffsetList;
    float Speed = 7;  ///< metres per second at full deflection (player only)
  };
  explicit ControlScript(Def d)
      : joystick(d.joystick), PlayerOffsetList(std::move(d.PlayerOffsetList)), Speed(d.Speed) {}

  eng::Ref<eng::Joystick> joystick;
  std::vector<eng::Vec2> PlayerOffsetList;
  int32_t NextSlot = 0;  ///< crowd size, and the index of the next free place
  float Speed;
  eng::Ref<eng::Body> rb;
  /// Eliminated: no later contact counts, for it or against it.
  bool out = false;

  bool is_player() const;
  /// The trigger child (child 0), which grows; null when missing.
  eng::Node* trigger_child() const;
  /// The colour of the leader's renderer: what its followers wear.
  eng::Color texture() const;
  /// Grows `child` to 1.2 times the scale it is heading for, so growths
  /// that come in one step (a takeover past two thresholds) all count; the
  /// player's camera and notice go with it.
  void grow(eng::Node& child);
  /// The next place for a follower joining (`join`) or passed over by an
  /// elimination; a crowd past the cap, or past the end of the list, gets
  /// an overflow place and `overflow` is set. NextSlot grows by 1 either way.
  eng::Vec2 take_place(bool join, bool& overflow);

  void on_start() override;
  void on_physics_step(float step) override;
  void on_frame(float dt) override;

 private:
  eng::Ref<eng::Node> growing_;  // the child last grown
  eng::Vec3 grown_to_{0};        // the scale it is heading for
};

/// A bot's wandering and chasing of free followers it sees.
class FSAiBehaviour final : public eng::Component {
 public:
  struct Def {
    float wanderSpeed = 4;  ///< metres per second
  };
  explicit FSAiBehaviour(Def d) : wanderSpeed(d.wanderSpeed) {}

  /// A wander goal closer than this is reached; slower than `stalled_speed`
  /// the bot gives up what it tracked and picks a new goal.
  static constexpr float wander_reached = 3, stalled_speed = 1;
  float wanderSpeed;
  arena::WanderGoal wander{.reached = wander_reached};
  float& wanderRadius = wander.radius;
  eng::Ref<eng::NavAgent> agent;
  bool tracking = false;
  eng::Vec3 trackedPoint{0};  ///< where the tracked follower stood when seen
  int32_t noted_crowd = 0;    ///< the crowd size last seen

  void on_start() override;
  void on_frame(float dt) override;
  /// A free follower entering any of the bot's triggers is tracked.
  void on_trigger_enter(eng::Node& other) override;
  void on_contact_begin(const eng::Contact& c) override;
};

/// On each follower: hopping, joining a crowd and trailing its leader.
class FollowTheCollidedPlayer final : public eng::Component {
 public:
  /// Real seconds: the first hop waits 1 to 4 s, then up, down and a rest.
  static constexpr float first_wait_min = 1, first_wait_max = 4;
  static constexpr float up_seconds = 0.15f, down_seconds = 0.2f, rest_seconds = 4;
  /// A follower past the cap goes this many real seconds after joining.
  static constexpr double vanish_seconds = 1;

  eng::Ref<eng::Node> target;  ///< the leader
  bool follow = false;         ///< in a crowd
  eng::Vec2 CurrentOffset{0};  ///< its place, (x, z) from the leader
  eng::Ref<eng::ShapeView> Myrend;
  eng::Ref<eng::Collider> box;

  /// Joins the crowd of `leader`, whose trigger child `touching` touched it.
  void join(eng::Node& leader, eng::Node& touching);
  /// Passed to `winner` when its leader was eliminated; the winner's growth
  /// is the caller's.
  void pass_to(ControlScript& winner);
  /// Leaves its crowd where it stands (its leader, the player, is out).
  void let_go() { follow = false; }
  eng::Color texture() const;

  void on_start() override;
  void on_trigger_enter(eng::Node& other) override;
  void on_physics_step(float step) override;

 private:
  void take(ControlScript& leader, bool joining);
  eng::Routine hop();
};

/// On a leader's trigger child: eliminates a leader with a smaller crowd.
class KillEvent final : public eng::Component {
 public:
  struct Def {
    EffectTemplate particleExplosion;
    eng::Ref<eng::Node> text;    ///< the elimination panel
    eng::Ref<eng::Node> button;  ///< the restart button
  };
  explicit KillEvent(Def d)
      : particleExplosion(std::move(d.particleExplosion)), text(d.text), button(d.button) {}

  EffectTemplate particleExplosion;
  eng::Ref<eng::Node> text;
  eng::Ref<eng::Node> button;

  void on_trigger_enter(eng::Node& other) override;

 private:
  void eliminate_bot(ControlScript& winner, ControlScript& loser, eng::Node& entering);
  void eliminate_player(ControlScript& loser, eng::Node& entering);
  void explode(eng::Vec3 at, eng::Quat turn);
};

/// The round's camera: behind and above the player; its offsets grow
/// towards the targets kept with the round's static state. `SizeUp` is the
/// growth notice.
class LCameraFollow final : public arena::FollowCamera {
 public:
  static constexpr float start_height = 18, start_distance = -25;
  static constexpr float smoothness = 0.05f;
  /// Each growth of the player multiplies the height and distance targets.
  static constexpr float growth_factor = 1.15f;
  struct Def {
    eng::Ref<eng::Node> FollowedObject;
    eng::Ref<eng::Node> SizeUp;
  };
  explicit LCameraFollow(eng::World& w, Def d);

  eng::Ref<eng::Node> SizeUp;

  /// Plays the growth notice: up and in at once, down and out 2 s later.
  void DoSize();
  /// The camera of the round, or null.
  static LCameraFollow* find(eng::World& w);
};

/// Stands under the player: 0.8 s of real time after it wakes it follows
/// the last node tagged "Player", keeping its own height.
class FollowOurPlayer final : public eng::Component {
 public:
  static constexpr double find_seconds = 0.8;
  eng::Ref<eng::Node> followed;
  void on_start() override;
  void on_frame(float dt) override;
};

/// Drag steering on the ground: a touch turns the heading by where the drag
/// goes from where it began, and the node moves forward all the while.
/// Touches that drive `joystick` are the joystick's, not the ground's.
class LPlayerMovement final : public eng::Component {
 public:
  struct Def {
    uint32_t myLayer = 0;  ///< the layers the ground ray hits
    eng::Ref<eng::Joystick> joystick;
    float speed = 5;         ///< metres per second forward
    float ray_length = 500;  ///< metres
  };
  explicit LPlayerMovement(Def d)
      : myLayer(d.myLayer), joystick(d.joystick), speed(d.speed), ray_length(d.ray_length) {}

  uint32_t myLayer;
  eng::Ref<eng::Joystick> joystick;
  float speed;
  float ray_length;

  void on_physics_step(float step) override;

 private:
  std::optional<eng::Vec3> ground_point(eng::Vec2 screen);
  int pointer_ = -1;  // the touch that steers, or -1
  eng::Vec3 start_{0}, last_{0};
  float offset_ = 0;  // degrees
};

/// A leader's crowd size (its NextSlot); 0 when gone or not a leader.
int32_t crowd_size(const eng::Node* leader);
/// Heading in degrees of a direction on the ground (0 along +z, 90 along +x).
float heading_of(eng::Vec3 direction);

}  // namespace knockout
