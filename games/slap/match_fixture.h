// A headless slap-duel match for tests and benchmarks: the scene "Level"
// loaded the way the duel's menus load it (its shared objects already
// alive, the mode chosen), with helpers that press the same controls a
// player touches.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/node.h"
#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/testing/harness.h"
#include "games/slap/corvanta_button.h"
#include "games/slap/gameplay_manager.h"
#include "games/slap/global_variables.h"
#include "games/slap/player_ai.h"
#include "games/slap/player_controls.h"
#include "games/slap/power_up_counter.h"
#include "games/slap/scenes.h"

namespace slap::test {

struct Match {
  eng::Harness h;

  explicit Match(bool ai_match, uint64_t seed = 1) : h(eng::Harness::Options{.seed = seed}) {
    register_game(h.world());
    // Where "return to the main menu" leads, until the duel's menus exist.
    h.scenes().add("MainScene", [](eng::World& w) { w.create("Main Camera"); });
    build_shared_objects(h.world());
    GlobalVariables::aiMatch(h.world()) = ai_match;
    h.load("Level");
    h.frame();  // the scene's start-up runs in its first frame
  }

  eng::World& w() { return h.world(); }
  GameplayManager& gm() { return *GameplayManager::gameplayManager(w()); }
  PlayerControls& player(int n) { return n == 1 ? *gm().player1 : *gm().player2; }
  PlayerControls& p1() { return player(1); }
  PlayerControls& p2() { return player(2); }

  void run(double seconds) { h.run_for(seconds); }

  CorvantaButton* button(const std::string& path) {
    eng::Node* n = h.find(path);
    return n ? n->get<CorvantaButton>() : nullptr;
  }
  /// A touch on the player's half of the screen, pressed down.
  void tap(int n) {
    if (auto* b = button("ClickableAreaPlayer" + std::to_string(n))) b->press_down();
  }
  /// The path of a power-up's holder: type 0 DoubleSlap .. 3 Shield.
  static std::string power_up(int n, int type) {
    static const char* names[] = {"Attack/DoubleSlap", "Attack/Trap", "Defence/MinusOnePoint",
                                  "Defence/Shield"};
    return "PowerUps" + std::string(n == 1 ? "Player1" : "Player2") + "Holder/" + names[type];
  }
  CorvantaButton* power_button(int n, int type) {
    eng::Node* holder = player(n).power_up_holder(type);
    eng::Node* b = holder ? holder->find("AnimationHolder/ButtonHolder") : nullptr;
    return b ? b->get<CorvantaButton>() : nullptr;
  }
  PowerUpCounter* counter(int n, int type) {
    eng::Node* holder = player(n).power_up_holder(type);
    eng::Node* c = holder ? holder->find("AnimationHolder/ButtonHolder/ButtonFillImage") : nullptr;
    return c ? c->get<PowerUpCounter>() : nullptr;
  }
  /// Presses a power-up's button down, as a touch would.
  void use(int n, int type) {
    if (auto* b = power_button(n, type)) b->press_down();
  }

  /// Lets the computer play player 1 as well, from its first turn on.
  PlayerAI& computer_for_player1() {
    auto& brain = p1().node().add<PlayerAI>();
    brain.Attack();
    return brain;
  }
  int ads() { return h.host().count("show_Inter_Ad"); }
};

}  // namespace slap::test
