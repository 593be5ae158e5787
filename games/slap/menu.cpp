/*
 * Switches a node's pointer gate and its Animator state together, so that a closing panel or a
 * departing curtain stops taking taps at once while its animation still plays.
 */
#include "games/slap/menu.h"

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "games/slap/sound_manager.h"

namespace slap {

namespace {
void set_input(eng::Node& n, bool open) {
  // Looks for an existing gate first, so that repeated opening and closing reuses one component.
  auto* gate = n.get<eng::InputGate>();
  if (!gate) gate = &n.add<eng::InputGate>();
  gate->open = open;
}
}  // namespace

void Menu::set_IsOpen(bool open) {
  open_ = open;
  set_input(node(), open);
  if (auto* a = node().get<eng::Animator>()) a->play(open ? "Open" : "Close");
}

void play_curtain(eng::World& w, bool arrive) {
  if (eng::Node* curtain = w.find("LoadingHolder/AnimationHolder")) {
    set_input(*curtain, arrive);
    if (auto* a = curtain->get<eng::Animator>())
      a->play(arrive ? "LoadingArrive" : "LoadingDepart");
  }
  play_sound(w, arrive ? &SoundManager::loadingArrive : &SoundManager::loadingDepart);
}

}  // namespace slap
