/*
 * Times the refill of one power-up button and makes the button usable again at the end.
 * PlayerControls::spend starts a refill through ResetPowerUp; on_frame then draws its progress and
 * finishes it, but only while `canPause` is on and the owner is in the role the power-up belongs
 * to. Start time plus remaining time gives the end, and the two pause methods keep both in step.
 */
#include "games/slap/power_up_counter.h"

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/ui/graphics.h"
#include "games/slap/corvanta_button.h"
#include "games/slap/gameplay_manager.h"
#include "games/slap/global_variables.h"
#include "games/slap/player_controls.h"

namespace slap {

namespace {
const eng::Color ready_colour{1, 1, 1, 1};

eng::ImageView* fill_image(eng::Node& n) {
  return n.get<eng::ImageView>();
}
}  // namespace

void PowerUpCounter::resolve_owner() {
  GameplayManager* gm = GameplayManager::gameplayManager(world());
  // Without a manager the owner stays unresolved, and on_frame tries again.
  if (!gm) return;
  owner_resolved_ = true;
  if (playerIndex == 1) {
    player = gm->player1;
  } else if (playerIndex == 2 && !GlobalVariables::aiMatch(world())) {
    player = gm->player2;  // the computer's counters have no owner and stay ready
  }
}

void PowerUpCounter::on_start() {
  powerUpReady = true;
  resolve_owner();
}

void PowerUpCounter::ResetPowerUp() {
  powerUpRemainingTime = powerUpTime;
  powerUpStartFillTime = world().time().game_time;
  if (auto* image = fill_image(node())) image->set_fill_amount(0);
  powerUpReady = false;
}

void PowerUpCounter::SetPowerUpOnPaused() {
  // A 10 s refill started at 20 and paused at 23 has 7 s left; resumed at 30, it ends at 37.
  if (!powerUpReady) powerUpRemainingTime -= world().time().game_time - powerUpStartFillTime;
}

void PowerUpCounter::SetPowerUpAfterPause() {
  if (!powerUpReady) powerUpStartFillTime = world().time().game_time;
}

void PowerUpCounter::on_frame(float) {
  if (!owner_resolved_) resolve_owner();
  if (powerUpReady) return;
  GameplayManager* gm = GameplayManager::gameplayManager(world());
  PlayerControls* owner = player.get();
  if (!gm || !gm->canPause || !owner) return;
  // This holds back only the drawing and the finish; `end` does not move unless the pause methods
  // are called.
  if (attack_power_up() != owner->isAttacking) return;  // out of its role: held

  const double now = world().time().game_time;
  const double end = powerUpStartFillTime + powerUpRemainingTime;
  eng::ImageView* image = fill_image(node());
  // With 4 s of 10 left the fill is 1 - 0.4 = 0.6; the test on `powerUpTime` avoids a division by
  // zero.
  if (image && powerUpTime > 0)
    image->set_fill_amount(static_cast<float>(1 - (end - now) / powerUpTime));
  if (now <= end) return;

  if (image) image->set_fill_amount(0);
  powerUpReady = true;
  if (eng::Node* button = node().parent()) {
    if (auto* b = button->get<CorvantaButton>()) b->set_interactable(true);
    if (auto* icon = button->get<eng::ImageView>()) icon->set_color(ready_colour);
  }
  if (powerUpType == DoubleSlapType) {
    // The glow goes out of sight; an armed double slap stays armed.
    eng::Node* hand_parent = owner->node().parent();
    if (eng::Node* fx = hand_parent ? hand_parent->find("DoublePointsParticle") : nullptr) {
      if (auto* emitter = fx->get<eng::ParticleEmitter>()) emitter->def().loop = true;
      fx->set_active(false);
    }
  } else if (powerUpType == ShieldType) {
    // Only the picture: the shield itself stays up until it absorbs a slap.
    if (eng::Node* shield = owner->shieldSceneObject.get()) shield->set_active(false);
  }
}

}  // namespace slap
