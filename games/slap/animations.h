// The animator states of the slap duel's screen, as procedural poses: each
// state moves, turns or scales its node (and, for the panels that change
// role, switches which of two children shows) over its length in game
// seconds. The lengths agree with the match's timing: a strike reaches the
// other hand at 0.2 s, a side change's panels turn in 0.6 s, the curtain
// closes well inside its 1.5 s.
#pragma once

#include <string>

#include "engine/anim/animator.h"
#include "engine/core/math.h"

namespace slap {

/// Where a node rests: the pose every state starts from and returns to.
struct Rest {
  eng::Vec2 at{0};
  float degrees = 0;
  float scale = 1;
};

/// A hand's "AnimationHolder": "PlayerIdle", "PlayerAttack", "PlayerRetreat",
/// "PlayerRetreatToIdle", "PlayerHit", "PlayerTrapped". Forward is +x.
eng::Animator::Def hand_animator();
/// "HandsHolder": "ChangeSides" (1.1 s) and "HandsShakeAnimation".
eng::Animator::Def hands_holder_animator();
/// A panel that changes role: "AttackToDefence" hides `attack_child` and
/// shows `defence_child` half-way through a flip; "DefenceToAttack" the other way.
eng::Animator::Def panel_animator(Rest rest, std::string attack_child, std::string defence_child);
/// A chicken icon: "IsChicken" pops it in, "ChickenReset" takes it away.
eng::Animator::Def chicken_animator();
/// The chain over a hand: "Player1Chained", "Player2Chained",
/// "Player1Unchained", "Player2Unchained", at the two hands' places.
eng::Animator::Def chains_animator(eng::Vec2 player1_at, eng::Vec2 player2_at);
/// A shield bubble: "ShieldAppear", "ShieldPop" (it bursts and is gone).
eng::Animator::Def shield_animator();
/// A score's holder: "MinusPoint".
eng::Animator::Def score_animator(Rest rest);
/// The role banners' holder: "Player1Attack", "Player2Attack" move its
/// children "AttackRoleHolder" and "DodgeRoleHolder" to the two sides.
eng::Animator::Def roles_animator(eng::Vec2 player1_at, eng::Vec2 player2_at);
/// The loading curtain: "LoadingArrive" closes it over the screen,
/// "LoadingDepart" opens it; at rest it waits `open_y` above the screen.
eng::Animator::Def curtain_animator(float open_y);
/// A pop-up: "Open", "Close".
eng::Animator::Def popup_animator();
/// A result pop-up's "AnimationHolder": "Player1Win" shows its child
/// "Player1Wins", "Player2Win" its child "Player2Wins".
eng::Animator::Def result_animator(Rest rest);

}  // namespace slap
