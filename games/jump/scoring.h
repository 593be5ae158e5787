// Rounds and scoring. Each stage scene is one round: it ends the moment a
// fighter's head touches the ground ("ForeGround"), the other fighter
// scores, time slows down, and 2 s of real time later a random stage of the
// selected set loads for the next round. The scores live in the stored
// values "PlayerOneScore" and "PlayerTwoScore" (a mode menu resets them), so
// the stars on screen show the rounds won across the loads; the first to
// exactly five wins the match, and a human win against the AI pays 100 of
// the duel's coins.
//
// The slow motion shortens the physics step with the time scale; the next
// scene's bridge puts both back to normal when it starts.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "games/jump/feedback.h"

namespace eng {
class Node;
}

namespace jump {

inline constexpr int32_t winning_score = 5;
inline constexpr int32_t match_coins = 100;

struct ScoringScene {
  eng::Ref<eng::Node> GetReward, ButtonPlayerTwo;
  /// Five stars each, in order; each node has an ImageView and a StarsBehaviour.
  std::vector<eng::Ref<eng::Node>> ScoreStarsPlayerOne, ScoreStarsPlayerTwo;
  /// The lit star of player one and of player two.
  eng::SpriteRef BlueStars, RedStars;
  eng::Ref<eng::Node> P1Won, P2Won;
  eng::Ref<eng::Node> ContinueButton;
  /// Its first child carries the IncreaseToCoinNumber count.
  eng::Ref<eng::Node> CoinSystemOnParty;
};

/// On the stage's "Main Camera"; its first child is the celebration shown
/// when a human wins the match.
class ScoringSystem final : public eng::Component, public ScoringScene {
 public:
  static constexpr double new_party_wait = 2;  ///< real seconds
  static constexpr float zoom_size = 3;        ///< the camera closes in on the end of a round

  using Def = ScoringScene;
  explicit ScoringSystem(Def d) : ScoringScene(std::move(d)) {}

  /// Player one has won the match in this scene.
  bool OverWin = false;

  static ScoringSystem* find(eng::World& w);

  void PlayerOneWinRound();
  void PlayerTwoWinRound();
  void GameEnd();
  /// Starts `NewParty`: the zoom, then the next round's stage.
  void NP();
  void CallShowAds();

  void on_start() override;

 private:
  void win_round(bool player_one);
  eng::Routine NewParty();
};

/// On a fighter's head (two levels below the fighter): its first touch of
/// the ground decides the round, once, while a round may be played.
class GameOverDetect final : public eng::Component {
 public:
  explicit GameOverDetect(EffectTemplate ps = {}) : Ps(std::move(ps)) {}
  EffectTemplate Ps;  ///< made at the touch point, with the head's turn
  bool Done = false;

  void on_contact_begin(const eng::Contact& c) override;
};

/// Slows time at the end of a round, holds it for `SlowmotionTime` seconds
/// of real time, and eases it back; the physics step follows the time scale.
class SlowTimeHandler final : public eng::Component {
 public:
  static constexpr float base_step = 0.02f;
  float MinTimeScaleToReach = 0.2f;
  float NormalTime = 1;
  float SlowmotionTime = 1;
  bool SlowMotion = false;
  bool done = false;

  static SlowTimeHandler* find(eng::World& w);
  void on_frame(float dt) override;

 private:
  eng::Routine BackToNormalTime();
};

/// A score star: it swells to 2.8 while it lights up, then settles.
class StarsBehaviour final : public eng::Component {
 public:
  static constexpr float grow_to = 2.8f;
  static constexpr float grow_seconds = 0.3f;
  static constexpr float tint_seconds = 0.2f;
  static constexpr double hold_seconds = 0.3;
  void GrowTrig();
};

/// The match-won celebration: asks the host for an interstitial when it
/// first shows.
class Win final : public eng::Component {
 public:
  void on_create() override;
};

/// Confetti falling in front of the camera while its node shows.
class Confetti final : public eng::Component {
 public:
  void on_start() override;
};

}  // namespace jump
