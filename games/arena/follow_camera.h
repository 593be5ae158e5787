// The arena follow camera: every physics step it moves a fixed fraction of
// the way towards the followed node plus its offsets, at the offsets'
// height (absolute, not above the followed node). Where a game lets the
// player grow, the offsets themselves grow towards targets that live with
// the game's other static state, so a growth raised anywhere reaches the
// camera of the scene on screen.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class Node;
}

namespace arena {

/// The offsets a follow camera grows towards (`newxoffset`, `newyoffset`,
/// `newzoffset`); a game keeps one with its static state.
struct OffsetTargets {
  float newxoffset = 0, newyoffset = 0, newzoffset = 0;
  /// Raises the height and distance targets by `factor` (a player's growth).
  void grow(float factor) {
    newyoffset *= factor;
    newzoffset *= factor;
  }
};

class FollowCamera : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Node> FollowedObject;
    eng::Vec3 offset{0};       ///< x and z from the followed node; y is the height
    float smoothness = 0.05f;  ///< fraction of the way moved each physics step, 0..1
    /// The targets the offsets grow towards; null: the offsets stay put.
    OffsetTargets* targets = nullptr;
    /// Blend weight per second of the offsets towards their targets.
    float target_rate = 10;
  };
  explicit FollowCamera(Def d);

  eng::Ref<eng::Node> FollowedObject;
  float Xoffset, Yoffset, Zoffset;
  float Smoothness;

  /// Asks for 60 frames a second; the targets take the current offsets.
  void on_start() override;
  void on_physics_step(float step) override;

 protected:
  /// Whether this step follows (a game may follow only while play runs).
  virtual bool following() const { return true; }
  /// What a game does after each step's move (a zoom, say).
  virtual void after_follow(float step) {}

 private:
  OffsetTargets* targets_;
  float target_rate_;
};

}  // namespace arena
