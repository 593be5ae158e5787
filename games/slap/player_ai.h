// PlayerAI: the computer's hand in an AI match, attached to "Player2"'s
// hand. It acts only through PlayerControls::MakeMove, so every rule that
// binds a player's taps binds it too. As attacker it strikes after a random
// wait (game time); as defender it decides, in the frame the player's
// strike begins, whether to pull back. It never uses power-ups.
//
// Difficulty (0, 1 or 2, drawn once per match) sets the waits and how often
// it pulls back: 1 in 3 (0 and 1) or 3 in 4 (2), and after 2, 3 or 4
// pull-backs the next strike is always let through.
#pragma once

#include <cstdint>

#include "engine/core/component.h"

namespace slap {

class PlayerControls;

class PlayerAI final : public eng::Component {
 public:
  int32_t difficulty = 0;
  /// Pull-backs since the last forced stand.
  int32_t escapes = 0;

  /// Cancels a pending attack decision and starts a new one.
  void Attack();
  /// Decides at once whether to pull back from the strike that begins now.
  void Retreat();

  /// The wait of the last attack decision, in seconds (for tests).
  float drawn_wait() const { return wait_; }

  void on_create() override;
  /// Shows the difficulty in state dumps.
  void state_fields(eng::StateFields& out) const override;

 private:
  eng::Routine attack_routine();
  PlayerControls* hand() const;
  float wait_ = 0;
};

}  // namespace slap
