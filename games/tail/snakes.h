// The snakes of a tail-arena match: the player's and the bots'.
//
// A snake is a small tree. The root (the player's tagged "Player" with
// `PlayerController`, a bot's tagged "Ai" with `AiControl`) never moves;
// child 0 is the head (a rigid body, `TailCollecting` or `TailCollectingAi`,
// a bot's navigation agent, and the sensor, a trigger child on its own
// layer); the head's child 0 is the head picture with `HeadBehaviour` (the
// banked count), whose child 0 is the name tag (`GWBNamePosition`) and
// child 1 the bank sparkle. The root's child 1 is the home space in solo
// and a fixed empty child in a team match; from child 2 on come the tails
// it carries, in the order taken. A tail is tagged "Tail" with a box
// collider and its picture as child 0; a free tail has no parent.
//
// The chain (`BodyParts`, the head first, then the tails) follows the head
// every physics step: each element moves along the spherical blend of its
// position vector towards the one in front of it, at the head's height,
// by min(speed × step × gap / minDistance, 0.5) of the way.
//
// A head takes a free tail it touches and snatches tails out of rivals'
// chains (in a team match only from the other alliance); driving onto its
// own home space (team: its alliance's base) banks the chain: the tails
// fly in, vanish after 0.5 s of real time and count for the snake, and the
// space grows by 0.02 in scale per tail. Contacts are ignored while a bank runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "games/arena/wander.h"

namespace eng {
class Body;
class Joystick;
class NavAgent;
class Node;
class SpriteView;
}  // namespace eng

namespace tail {

/// Collision layers of the arena, set only while a match lives (the physics
/// is shared with the other games). Heads bump only into walls; sensors
/// meet only tails and spaces.
namespace layers {
inline constexpr int wall = 17;
inline constexpr int head = 18;
inline constexpr int sensor = 19;
inline constexpr int tail = 20;
inline constexpr int space = 21;
}  // namespace layers

/// Makes the burst where a tail is taken, at a place, turned.
using EffectTemplate = std::function<void(eng::World&, eng::Vec3 at, eng::Quat turn)>;

/// A match is on: the scene in force is "SampleScene" or "TEAM".
bool play_scene(eng::World& w);
/// The match in force is "TEAM" (else the solo rules apply).
bool team_match(eng::World& w);

/// On the head picture: how many tails the snake has banked.
class HeadBehaviour final : public eng::Component {
 public:
  int32_t MyTailSaved = 0;
};

/// On a team base: 1 for the player's alliance, 0 for the other.
class SpaceType final : public eng::Component {
 public:
  int32_t type = 0;
};

/// What both snake roots share: the chain and its follow step.
class SnakeBody : public eng::Component {
 public:
  /// The head first, then the carried tails in order.
  std::vector<eng::Ref<eng::Node>> BodyParts;
  float minDistance = 0.25f;
  float speed = 1;
  // Working values of the last chain step.
  float dis = 0;
  eng::Ref<eng::Node> CurBodyPart, PrevBodyPart;

  void AddBodyPart(eng::Node& newpart);
  /// Drops `part`, searching from element 1 (the head stays); false when absent.
  bool remove_part(const eng::Node& part);

 protected:
  /// The chain step of one physics step of `step` seconds.
  void chain_step(float step);
};

class PlayerController final : public SnakeBody {
 public:
  struct Def {
    eng::Ref<eng::Joystick> joystick;
    float SpeedOfBigCube = 8;  ///< head speed at full deflection, m/s
    float IdleFollowSpeed = 1;
    float MoveFollowSpeed = 1;
  };
  explicit PlayerController(Def d)
      : joystick(d.joystick),
        SpeedOfBigCube(d.SpeedOfBigCube),
        IdleFollowSpeed(d.IdleFollowSpeed),
        MoveFollowSpeed(d.MoveFollowSpeed) {}

  static constexpr float speed_after_bank = 8;
  static constexpr float speed_per_tail = 0.15f;
  static constexpr double sparkle_seconds = 3;  ///< real time

  eng::Ref<eng::Joystick> joystick;
  eng::Ref<eng::Body> rb;
  float SpeedOfBigCube;
  /// Team: the alliance's base, where the player banks.
  eng::Ref<eng::Node> TeamBase;
  /// Chain speed while the screen is not / is touched.
  float IdleFollowSpeed, MoveFollowSpeed;

  /// Plays the bank sparkle (child 1 of the head picture) for 3 s of real time.
  void startParticleForAmoment();

  void on_start() override;
  /// Steering (also after the match has ended) and the chain step.
  void on_physics_step(float step) override;

 private:
  bool touched_ = false;
};

class AiControl final : public SnakeBody {
 public:
  struct Def {
    float wanderSpeed = 20;   ///< the agent's speed in every state, m/s
    float wanderRadius = 30;  ///< metres around the root
  };
  explicit AiControl(Def d)
      : wanderSpeed(d.wanderSpeed), wander({.radius = d.wanderRadius, .reached = wander_reached}) {}

  static constexpr float wander_reached = 3;  ///< metres
  static constexpr float stalled_speed = 1;   ///< m/s
  static constexpr float sight = 20;          ///< metres around the head it searches
  static constexpr float base_reached = 2;    ///< team: metres from the base that count as home
  static constexpr int chases_before_home = 3;

  bool BackToBase = false;
  float wanderSpeed;
  arena::WanderGoal wander;
  float& wanderRadius = wander.radius;
  eng::Vec3& wanderPoint = wander.point;
  eng::Ref<eng::NavAgent> agent;
  eng::Ref<eng::Body> rb;
  bool tracking = false;
  int32_t nailPurchased = 0;  ///< targets chosen since the last visit home
  eng::Ref<eng::Node> Target;
  eng::Ref<eng::Node> TeamBase;

  /// A mesh point near a random place within `wanderRadius` of the root, at
  /// the root's height; none when the mesh has no point that close.
  std::optional<eng::Vec3> RandomWanderPoint();

  void on_start() override;
  /// Wander, chase and homing, while the match runs.
  void on_frame(float dt) override;
  void on_physics_step(float step) override;
  void on_contact_begin(const eng::Contact& c) override;

 private:
  void new_wander_point();
  void search();
  void chase();
  void home();
  std::vector<eng::Node*> seen_;
};

/// What both heads share: the pictures and their routines, facing, taking
/// tails and banking.
class SnakeHead : public eng::Component {
 public:
  static constexpr double happy_seconds = 1.5;  ///< real time, as every wait here
  static constexpr float bank_fly_seconds = 0.4f;
  static constexpr double bank_seconds = 0.5;
  static constexpr float banked_scale = 0.2f;
  static constexpr float space_growth = 0.02f;  ///< scale per banked tail
  static constexpr float space_overshoot = 0.08f;

  eng::SpriteRef MyEyeOpened, MyEyeClosed, MyEyeHappy, MyTail;
  float velocityx = 0, lastPos = 0;
  bool doneRight = false;  ///< the head picture is mirrored (facing left)
  eng::Ref<eng::SpriteView> MyHeadSpriteRendreer;
  bool preventadding = false;  ///< a bank runs: contacts are ignored
  EffectTemplate psCollecting;

  /// Takes the four pictures, shows the open eyes and starts the blink.
  void wear(eng::SpriteRef opened, eng::SpriteRef closed, eng::SpriteRef happy,
            eng::SpriteRef tail);
  /// The blink of widgets.h (restarts a running one).
  void CloseAndOpen();
  /// The happy face for 1.5 s.
  void HappyForAmoment();

  /// Takes tail T, free or out of another chain, into this snake's chain:
  /// it wears this skin's tail, and a free one makes the happy face.
  void take(eng::Node& t);

  void on_create() override;
  /// Facing: the picture's x scale follows the head's way left or right.
  void on_frame(float dt) override;

 protected:
  eng::Node& root() const;
  SnakeBody* chain() const;
  /// What the head does besides, once T is in the chain.
  virtual void took(eng::Node& t, bool was_free) {}
  /// Banks every carried tail on `base` (may be gone: nothing grows then).
  eng::Routine bank(eng::Ref<eng::Node> base);
  /// Hooks of the bank: after the tails fly off (k counted), and once they are gone.
  virtual void bank_began(int k) {}
  virtual void banked(int k) {}
  void show(const eng::SpriteRef& picture);
  /// Wears skin `skin` (0-based) of `GWBGlobal`'s lists; false (logged) when
  /// they have no such skin.
  bool wear_skin(size_t skin);
  /// Solo: makes this snake's home space of skin `skin`, its root's child 1.
  void make_home(int skin);
  /// Team: founds an alliance at the head: its base of skin `skin`, named
  /// `name`, with SpaceType `side`; every bot whose name holds `word` joins
  /// it, wearing this head's pictures. Null when no base could be made.
  eng::Node* found_alliance(int skin, const char* name, std::string_view word, int32_t side);

 private:
  eng::Node* make_space(int skin, eng::Node* parent);
};

/// The player's head.
class TailCollecting final : public SnakeHead {
 public:
  struct Def {
    eng::Ref<eng::Node> Image1, Image2;  ///< first-game hints
    eng::Ref<eng::Node> SizeUp;          ///< the bank flash (an image)
    eng::Ref<eng::Node> Su;              ///< the bank count label
    EffectTemplate psCollecting;
    std::string pick_up_clip = "click";
    std::string snatch_clip = "whoosh";
    std::string bank_clip = "coin";
  };
  explicit TailCollecting(Def d);

  static constexpr float flash_in_seconds = 0.3f, flash_out_seconds = 0.2f;
  static constexpr double message_seconds = 2;

  eng::Ref<eng::Node> Image1, Image2, SizeUp, Su;

  /// The bank message: "+n" shown and the flash faded in, for 2 s.
  void sizeupMsg();
  /// The banks of a solo and a team match (the contact rules start them).
  void killsmallcubeOnSpace();
  void killsmallcubeOnSpaceTeam();

  void on_start() override;
  void on_trigger_enter(eng::Node& other) override;

 protected:
  void took(eng::Node& t, bool was_free) override;
  void bank_began(int k) override;
  void banked(int k) override;

 private:
  void play(const std::string& clip);
  std::string pick_up_clip_, snatch_clip_, bank_clip_;
};

/// A bot's head.
class TailCollectingAi final : public SnakeHead {
 public:
  TailCollectingAi() = default;
  explicit TailCollectingAi(EffectTemplate burst) { psCollecting = std::move(burst); }

  /// Team: 1 for the player's alliance, 0 for the other.
  int32_t enemy = 0;

  /// Starts the blink (the alliance founders call it on their members).
  void triggercloseandopen() { CloseAndOpen(); }

  void on_start() override;
  void on_trigger_enter(eng::Node& other) override;
  void on_trigger_exit(eng::Node& other) override;

  /// The head lies on its own home space (solo).
  bool on_home_space() const { return on_home_; }
  /// Arrived home: the homing ends, and a chain is banked.
  void arrive_home();

 protected:
  void banked(int k) override;

 private:
  bool on_home_ = false;
};

}  // namespace tail
