/*
 * Turns key presses into presses on the scene's own controls. Each frame the table of play keys is
 * checked first, then the back key and the two mode keys, which need a running match. Controls are
 * looked up by path at the moment of the press, so no pointer is kept across scene loads.
 */
#include "games/slap/level_keys.h"

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "games/slap/corvanta_button.h"
#include "games/slap/gameplay_manager.h"
#include "games/slap/global_variables.h"

namespace slap {

namespace {

// Acts on the touch going down, for controls of the match itself; click() below does the same for
// plain buttons. A missing node or component makes either one do nothing.
void press(eng::World& w, const char* path) {
  eng::Node* n = w.find(path);
  if (auto* b = n ? n->get<CorvantaButton>() : nullptr) b->press_down();
}

void click(eng::World& w, const char* path) {
  eng::Node* n = w.find(path);
  if (auto* b = n ? n->get<eng::Button>() : nullptr) b->click();
}

struct KeyControl {
  eng::Key key;
  const char* path;
};
constexpr KeyControl taps[] = {
    {eng::Key::a, "ClickableAreaPlayer1"},
    {eng::Key::l, "ClickableAreaPlayer2"},
    {eng::Key::q, "PowerUpsPlayer1Holder/Attack/DoubleSlap/AnimationHolder/ButtonHolder"},
    {eng::Key::w, "PowerUpsPlayer1Holder/Attack/Trap/AnimationHolder/ButtonHolder"},
    {eng::Key::e, "PowerUpsPlayer1Holder/Defence/MinusOnePoint/AnimationHolder/ButtonHolder"},
    {eng::Key::r, "PowerUpsPlayer1Holder/Defence/Shield/AnimationHolder/ButtonHolder"},
    {eng::Key::u, "PowerUpsPlayer2Holder/Attack/DoubleSlap/AnimationHolder/ButtonHolder"},
    {eng::Key::i, "PowerUpsPlayer2Holder/Attack/Trap/AnimationHolder/ButtonHolder"},
    {eng::Key::o, "PowerUpsPlayer2Holder/Defence/MinusOnePoint/AnimationHolder/ButtonHolder"},
    {eng::Key::p, "PowerUpsPlayer2Holder/Defence/Shield/AnimationHolder/ButtonHolder"},
};

}  // namespace

void LevelKeys::on_frame(float) {
  eng::World& w = world();
  auto* in = w.find_system<eng::Input>();
  if (!in) return;
  for (const KeyControl& k : taps)
    if (in->key_pressed(k.key)) press(w, k.path);

  GameplayManager* gm = GameplayManager::gameplayManager(w);
  if (!gm) return;
  // The pause state is read once per press, so one press either pauses or continues. Each mode has
  // its own pop-up, hence the two paths.
  if (in->back_pressed()) {
    if (gm->paused())
      click(w, GlobalVariables::aiMatch(w) ? "PausePopUp/Panel/ContinueButton"
                                           : "PausePopUp2Players/Panel/ContinueButton");
    else
      click(w, "PauseButton");
  }
  for (auto [key, ai] : {std::pair{eng::Key::num1, true}, std::pair{eng::Key::num2, false}})
    if (in->key_pressed(key) && !gm->leaving()) {
      // The mode is set before the restart so the new match starts in it. The leaving() check
      // keeps a late key from switching the mode of a match already on its way out.
      GlobalVariables::aiMatch(w) = ai;
      gm->RestartGame();
    }
}

}  // namespace slap
