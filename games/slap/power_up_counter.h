// PowerUpCounter: the refill behind one power-up button, on the node
// "AnimationHolder/ButtonHolder/ButtonFillImage" under the power-up's holder
// (eight in a scene: four per hand). Every counter starts ready. Once used,
// its power-up refills over `powerUpTime` seconds of game time, counting
// only while its owner is in the power-up's role (attacker for DoubleSlap
// and Trap, defender for MinusOnePoint and Shield) and the match may be
// paused; side changes and pauses hold the refill where it is.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace slap {

class PlayerControls;

enum PowerUpType : int32_t {
  DoubleSlapType = 0,
  TrapType = 1,
  MinusOnePointType = 2,
  ShieldType = 3
};

class PowerUpCounter final : public eng::Component {
 public:
  struct Def {
    float powerUpTime = 10;  ///< seconds of game time a refill takes
    int32_t powerUpType = DoubleSlapType;
    int32_t playerIndex = 1;  ///< 1 or 2
  };
  explicit PowerUpCounter(Def def)
      : powerUpTime(def.powerUpTime), powerUpType(def.powerUpType), playerIndex(def.playerIndex) {}

  float powerUpTime = 10;
  /// Refill seconds left at `powerUpStartFillTime`.
  double powerUpRemainingTime = 0;
  /// Seconds of game time when the refill last started or resumed.
  double powerUpStartFillTime = 0;
  bool powerUpReady = true;
  int32_t powerUpType = DoubleSlapType;
  eng::Ref<PlayerControls> player;
  int32_t playerIndex = 1;

  /// Starts a refill from empty.
  void ResetPowerUp();
  /// Holds a running refill (the time since it last resumed is used up).
  void SetPowerUpOnPaused();
  /// Lets a held refill run again from now.
  void SetPowerUpAfterPause();

  /// True for DoubleSlap and Trap, which refill while their owner attacks.
  bool attack_power_up() const { return powerUpType == DoubleSlapType || powerUpType == TrapType; }

  void on_start() override;
  void on_frame(float dt) override;

 private:
  void resolve_owner();
  bool owner_resolved_ = false;
};

}  // namespace slap
