// GameplayManager: one match of the slap duel in the scene "Level", on the
// object "Main Camera". It builds the two hands from the chosen templates,
// makes "Player1" the first attacker, runs the side change (1.1 s in which
// nothing can act or pause), pause and continue, the end of the match with
// its pop-up and coins, and the ways out of the scene behind the loading
// curtain. The hands' own moves are PlayerControls.
//
// Rules beyond the plain flow, each closing a way to break a match:
//   - ContinueGame is taken only while paused, once per pause.
//   - Once a scene transition has started, the leave buttons do nothing.
//   - The end of the match closes pausing and power-ups for good.
//   - A ChangeSides asked for while one runs, or after the end, is ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Animator;
class Node;
class World;
}  // namespace eng

namespace slap {

class MenuManager;
class PlayerControls;
class PlayerAI;
class PowerUpCounter;
class Menu;
class GameplayManager;

/// The static fields.
struct GameplayManagerStatics {
  /// Seconds an attacker has to strike; set to 5 at scene start.
  float attackTimer = 5;
  /// The running match.
  eng::Ref<GameplayManager> gameplayManager;
};

class GameplayManager final : public eng::Component {
 public:
  eng::Ref<PlayerControls> player1, player2;
  eng::Ref<eng::Node> player1Holder, player2Holder;
  float transitionSpeed = 0, lerpSpeed = 0;  ///< set in the scene; not read
  eng::Ref<eng::Animator> changeSidesAnimator;
  eng::Ref<MenuManager> menuManager;
  eng::Ref<eng::Node> pausePopup, pausePopup2Players;
  bool canPause = false;
  eng::Ref<eng::Node> gameFinishedPopup, gameFinishedPopupOnePlayer;
  eng::Ref<eng::Node> attackRoleHolder, dodgeRoleHolder;
  std::vector<eng::Ref<PowerUpCounter>> powerUpControlers;
  eng::Ref<eng::Node> chainsHolder;
  eng::Ref<eng::Node> V1, V2, V3, V4, V21, V22, V23, V24;

  static GameplayManagerStatics& statics(eng::World& w);
  static float attackTimer(eng::World& w) { return statics(w).attackTimer; }
  /// The running match, or null.
  static GameplayManager* gameplayManager(eng::World& w);

  /// Starts the side-change routine.
  void ChangeSides();
  /// Ends the match; `playerName` ("Player1" or "Player2") is the winner.
  void GameFinished(std::string_view playerName);
  void PauseGame();
  void ContinueGame();
  void ReturnToMainMenu();
  void RestartGame();
  /// Adds 1 to the stored "LevelIndex" and loads a fresh "Level".
  void NextGame();
  /// Loads `sceneName` in the background behind the loading curtain and
  /// shows it 1.5 s of game time later; false when it was not started.
  bool LoadSceneAsynchronously(const std::string& sceneName);

  // What the match is doing, for the scene's own controls and for tests.
  bool paused() const { return paused_; }
  bool finished() const { return finished_; }
  bool changing_sides() const { return changing_sides_; }
  bool leaving() const { return leaving_; }
  /// The animator of the first child of `chainsHolder`, or null.
  eng::Animator* chain_animator() const;
  PlayerAI* ai() const;
  /// The hand attacking now, or null before the set-up.
  PlayerControls* attacker() const;
  PlayerControls* defender() const;

  void on_start() override;
  void on_frame(float dt) override;

 private:
  eng::Routine change_sides_routine();
  eng::Routine continue_routine();
  eng::Routine transition_routine(std::string sceneName);
  PlayerControls* build_hand(const char* holder_name, int32_t hand_index, bool second);
  /// The four counters of a role pair: the attacker's DoubleSlap and Trap,
  /// the defender's MinusOnePoint and Shield.
  std::vector<PowerUpCounter*> role_pair(const PlayerControls* attacker,
                                         const PlayerControls* defender) const;
  void show_popup(eng::Node* popup);
  void request_interstitial();

  bool paused_ = false;
  bool finished_ = false;
  bool changing_sides_ = false;
  bool leaving_ = false;
  eng::Ref<eng::Node> shown_pause_popup_;
  std::vector<eng::Ref<PowerUpCounter>> paused_counters_;
};

}  // namespace slap
