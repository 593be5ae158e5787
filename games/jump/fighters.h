// The fighters of a stage. A fighter is a root node whose name holds "One"
// (player one, on the right, pushing left) or "Two" (player two, on the
// left, pushing right), with the children: 0 the body (its head, the part
// that loses the round, one level below), 1 the upper leg and 2 the lower
// leg, each a 2D body, the legs hinged with motors and limits.
//
// A press of a fighter's button kicks both leg hinges into a fixed pose for
// 0.3 s of real time and, when the lower leg stands on ground ("ForeGround"),
// pushes the fighter up and sideways. In the one-player mode an AI presses
// player two's button after a random delay each time it lands. The camera
// follows the middle of the fight smoothly.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/physics2d/physics2d.h"

namespace eng {
class Node;
}

namespace jump {

/// The tag of the ground: a lower leg on it may push off, a head on it
/// loses the round.
inline constexpr const char* ground_tag = "ForeGround";
/// The contact is with the ground.
bool on_ground(const eng::Contact& c);
/// Which player the fighter `fighter` is, by its name: "One" in it for
/// player one, "Two" for player two.
bool player_one(const eng::Node& fighter);
bool player_two(const eng::Node& fighter);

/// The fighter sprites per character (index = character − 1), on the
/// stage's "Main Camera".
class CharacaterSelection final : public eng::Component {
 public:
  std::vector<eng::SpriteRef> UpBody, UpLeg, DownLeg;
  /// The headband the character wears ("Body/Head/Band"), when the list has one.
  std::vector<eng::SpriteRef> HeadBand;
  static CharacaterSelection* find(eng::World& w);
};

/// Dresses its fighter when the stage starts: player one in character
/// "CurrentPlayerOne"; player two in "CurrentPlayerTwo" in the two-player
/// mode, in one of the first nine characters drawn at random against the AI.
class ChangeCharacter final : public eng::Component {
 public:
  void on_start() override;
};

/// What both players' controllers share; the two differ only in the
/// mirrored kick pose and push.
class FighterController : public eng::Component {
 public:
  static constexpr float kick_speed = -100;  ///< degrees/s, both players
  static constexpr float fold_speed = -5;
  static constexpr double kick_seconds = 0.3;

  struct Def {
    /// The lower leg's collider, added from its sprite when the stage
    /// starts; the outline is the sprite's, the material this one's.
    eng::Shape2D::Def leg_collider;
  };
  explicit FighterController(Def d) : def_(std::move(d)) {}

  eng::Ref<eng::Hinge2D> UpperLegJoint, LowerLegJoint;
  /// The lower leg touches the ground.
  bool InContact = false;

  /// The fighter's button: nothing once the round is decided; otherwise a
  /// kick (a press during a kick starts a second one beside it).
  void Push();

  void on_start() override;

 protected:
  struct Pose {
    float upper, lower;  ///< hinge angles, degrees
    eng::Vec2 force;     ///< newtons, once, on the lower leg
  };
  virtual Pose kick_pose() const = 0;

 private:
  Def def_;
};

/// Player one: kicks to −40° and 120°, pushes (−600, 2000).
class JYPlayerController final : public FighterController {
 public:
  using FighterController::FighterController;

 protected:
  Pose kick_pose() const override { return {-40, 120, {-600, 2000}}; }
};

/// Player two: the mirror, +40° and −120°, pushes (600, 2000).
class PlayerTwoController final : public FighterController {
 public:
  using FighterController::FighterController;

 protected:
  Pose kick_pose() const override { return {40, -120, {600, 2000}}; }
};

/// The controller of the fighter `node` belongs to (it or an ancestor is
/// the fighter): player one's when the fighter's name holds "One", else
/// player two's when it holds "Two"; null otherwise.
FighterController* controller_of(const eng::Node& node);

/// Tells the fighter's controller whether its lower leg stands on the ground.
class GroundContact : public eng::Component {
 public:
  void on_contact_begin(const eng::Contact& c) override;
  void on_contact_stay(const eng::Contact& c) override;
  void on_contact_end(const eng::Contact& c) override;

 protected:
  virtual void landed() {}
};

/// The contact tracker on a human's lower leg; against the AI it hands
/// player two's leg to an AiController when the stage starts.
class CreatePollygonCollider final : public GroundContact {
 public:
  void on_start() override;
};

/// The AI: every landing starts a press after a random 0 to 1.2 s of real time.
class AiController final : public GroundContact {
 public:
  static constexpr float max_delay = 1.2f;
  void JumpRandomly();

 protected:
  void landed() override { JumpRandomly(); }
};

/// The stage camera: follows `FollowedObject` each physics step by a share
/// of the way, and eases its zoom towards `CameraSize`. `CameraSize` is the
/// half height on the reference screen shape; a narrower screen sees more
/// height, so the stage keeps its width.
class CameraFollow final : public eng::Component {
 public:
  static constexpr float reference_aspect = 16.0f / 9.0f;
  eng::Ref<eng::Node> FollowedObject;
  float Xoffset = 0, Yoffset = 0;
  float FollowSmoothness = 0.1f;
  float CameraSize = 5;

  static CameraFollow* find(eng::World& w);
  void on_start() override;
  void on_physics_step(float step) override;
};

/// Keeps its node at the middle of the two fighters' bodies, for the camera.
class FightCentre final : public eng::Component {
 public:
  std::vector<eng::Ref<eng::Node>> bodies;
  void on_start() override;
  void on_physics_step(float step) override;

 private:
  void follow();
};

/// A fighter's on-screen button: a press (not a release) pushes.
class JumpPad final : public eng::Component {
 public:
  eng::Ref<FighterController> fighter;
  /// Presses as a touch would; nothing while the pad is hidden.
  void press();
  void on_pointer_down(eng::PointerEvent& e) override;
};

/// The keyboard and the gamepad as the two buttons: each key presses the
/// pad it stands for, so a hidden pad ignores it as it would a touch.
/// Player two (left): A, left shift, the first pad's left shoulder, any
/// button of a second pad. Player one (right): L, right shift, the first
/// pad's right shoulder and A; against the AI also Space and Enter.
class FighterKeys final : public eng::Component {
 public:
  eng::Ref<JumpPad> player_one, player_two;
  void on_frame(float dt) override;
};

}  // namespace jump
