// PlayerControls: one hand of a slap-duel match, on the node "Hand" under
// "Player1/AnimationHolder" or "Player2/AnimationHolder". A press on the
// hand's tap area (or the AI) calls MakeMove: a strike when the hand
// attacks, a pull-back when it defends. It times the strike (the defender
// has its first 0.2 s to pull back), the pull-back and the landed slap,
// keeps the score, the chickens (pull-backs with no strike; the third
// chains the hand) and the attack timer, and carries out the four
// power-ups. Every wait is in game time.
//
// A chained hand never gets to act again until it is released (slapped,
// or the sides change): every step that lets hands act leaves it chained.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Animator;
class Node;
class ImageView;
class Text;
class World;
}  // namespace eng

namespace slap {

class PlayerAI;
class PlayerControls;

struct PlayerControlsStatics {
  /// The hand that started last; not read.
  eng::Ref<PlayerControls> instance;
};

class PlayerControls final : public eng::Component {
 public:
  bool isAttacking = false;
  bool canAttackOrDefend = false;
  std::string playerName;
  eng::Ref<PlayerControls> enemy;
  int32_t playerScore = 0;
  eng::Ref<eng::Text> playerScoreText;
  bool wasHit = false;
  bool madeMove = false;
  int32_t chickenCounter = 0;
  std::array<eng::Ref<eng::Animator>, 3> chickenAnimators;
  eng::Ref<eng::Animator> playerControlesAnimator;
  bool doubleSlap = false, trap = false, minusOnePoint = false;  ///< not read
  bool shieldActive = false;
  eng::Ref<eng::Node> shieldSceneObject;
  bool nextHitDoubleSlap = false;
  eng::Ref<eng::Node> doubleSlapHolder, trapHolder, minusOnePointHolder, shieldHolder;
  eng::Ref<eng::Node> attackPowerUps, defencePowerUps;
  eng::Ref<eng::Node> chickenHolder, timerHolder;
  /// Seconds of game time when the attack timer last started or resumed.
  double timerStartTime = 0;
  /// Seconds of attack time left at `timerStartTime`.
  double timerRemainigTime = 0;
  eng::Ref<eng::ImageView> timerProgressBar;
  bool trapped = false;
  eng::Ref<eng::ImageView> injuryImage;

  static PlayerControlsStatics& statics(eng::World& w);

  /// A strike (attacker) or a pull-back (defender), when this hand may act.
  void MakeMove();
  /// The landed-slap sequence (started by the strike routine).
  void PlayerHit();
  /// Adds `amount` to the matchmaking total and stores it under "MMP".
  void SetMMPoints(int32_t amount);
  void DoubleSlap();
  void Trap();
  void MinusOnePoint();
  void Shield();
  void DisablePowerUpsForAI();
  /// Attack time full: start now, `attackTimer` seconds left, bar full.
  void ResetTimer();
  /// Attacker only: the time since the last start is used up.
  void SetTimerOnPaused();
  /// Attacker only: the timer runs again from now.
  void SetTimerAfterPause();

  /// Lets the hand act, unless it is chained.
  void allow_to_act() { canAttackOrDefend = !trapped; }
  /// The drawing order of the hand: 2 attacking, 0 defending.
  int sortingOrder() const { return sorting_order_; }
  void set_sortingOrder(int order) { sorting_order_ = order; }
  /// The animator of chicken `number` (1 to 3), or null.
  eng::Animator* chicken(int number) const;
  /// Plays "ChickenReset" on every chicken and sets the count to 0.
  void reset_chickens();
  /// The power-up holder of a type (0 DoubleSlap .. 3 Shield).
  eng::Node* power_up_holder(int32_t type) const;

  void on_start() override;
  void on_frame(float dt) override;

 private:
  eng::Routine strike_routine();
  eng::Routine pull_back_routine();
  eng::Routine player_hit_routine();
  void play(const char* state);
  void show_score();
  /// How a landed slap of `points` on `slapped` looks: burst, hold, shake,
  /// pop, recoil. Drawing only.
  void show_hit(PlayerControls& slapped, int points);
  void stop_double_slap_effect();
  /// After an accepted power-up: its button unusable and dimmed, its refill started.
  void spend(int32_t type);
  bool ai_match() const;
  PlayerAI* opponent_ai() const;

  int sorting_order_ = 0;
};

}  // namespace slap
