/*
 * Runs one hand's side of the duel as timed routines that meet through flags on both hands. A
 * strike and a pull-back each set `madeMove` on their own hand, wait 0.2 s, then read the other
 * hand's flag to tell a hit, a dodge or a chicken. A landed strike starts the slap sequence, which
 * scores, reopens both hands and refills the attacker's bar; a missed one passes the attack on
 * through GameplayManager. `canAttackOrDefend` gates both moves, and on_start must have linked the
 * hands first. Double slap, trap and shield set flags that the routines act on later.
 */
#include "games/slap/player_controls.h"

#include <fmt/format.h>

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/build.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/effects/punch.h"
#include "games/hub/keys.h"
#include "games/slap/corvanta_button.h"
#include "games/slap/effects.h"
#include "games/slap/gameplay_manager.h"
#include "games/slap/global_variables.h"
#include "games/slap/player_ai.h"
#include "games/slap/power_up_counter.h"
#include "games/slap/sound_manager.h"

namespace slap {

namespace {

// The exchange of one strike, in seconds of game time.
constexpr double pull_back_window = 0.2;  // strike start to the moment it lands or misses
// How a landed slap looks (drawing only): where between the two hands the
// burst goes (0 the striker's, 1 the slapped one's), the shake, the hold of
// the picture, and how far the slapped hand is knocked back for how long.
constexpr float burst_between = 0.62f;
constexpr float hit_shake_pixels = 14, hit_shake_seconds = 0.3f;
constexpr float hit_stop_seconds = 0.07f;
constexpr float recoil_pixels = 46, recoil_seconds = 0.12f;
constexpr eng::Color pop_colour{1, 0.86f, 0.25f, 1};
// Equal to slap_impact plus slap_recover (0.2 + 0.55), so after a landed slap the strike routine
// and the slap sequence wake at the same moment.
constexpr double strike_follow = 0.75;  // landing check to the miss's side change
constexpr double slap_impact = 0.2;     // landed slap to the hit pose
constexpr double slap_recover = 0.55;   // hit pose to hands ready again
constexpr double dodge_recover = 0.75;  // a dodge's landing check to hands ready again
constexpr double chicken_wait = 0.2;    // no strike came: until the chicken is counted
constexpr int32_t chickens_to_chain = 3;
constexpr int32_t mmp_bonus = 20;
const eng::Color spent_colour{1, 1, 1, 0.6f};

eng::Animator* animator_of(eng::Node* n) {
  return n ? n->get<eng::Animator>() : nullptr;
}

// The injury shows how often the defender has been slapped, by the score
// that did it; low scores leave it as it was.
float injury_opacity(int32_t score, float current) {
  // The score is the striker's, while the picture is on the other hand: 3 gives 0.25, 5 gives 0.5,
  // 8 and up full opacity.
  if (score >= 8) return 1;
  if (score >= 6) return 0.75f;
  if (score >= 4) return 0.5f;
  if (score >= 2) return 0.25f;
  return current;
}

}  // namespace

PlayerControlsStatics& PlayerControls::statics(eng::World& w) {
  return w.state<PlayerControlsStatics>();
}

bool PlayerControls::ai_match() const {
  return GlobalVariables::aiMatch(world());
}

// Non-null only when the other hand carries a PlayerAI, which on_start adds in an AI match.
PlayerAI* PlayerControls::opponent_ai() const {
  PlayerControls* e = enemy.get();
  return e ? e->node().get<PlayerAI>() : nullptr;
}

void PlayerControls::play(const char* state) {
  if (eng::Animator* a = playerControlesAnimator.get()) a->play(state);
}

void PlayerControls::show_score() {
  if (eng::Text* t = playerScoreText.get()) t->set_text(std::to_string(playerScore));
}

eng::Animator* PlayerControls::chicken(int number) const {
  if (number < 1 || number > 3) return nullptr;
  return chickenAnimators[static_cast<size_t>(number - 1)].get();
}

void PlayerControls::reset_chickens() {
  for (auto& c : chickenAnimators)
    if (eng::Animator* a = c.get()) a->play("ChickenReset");
  chickenCounter = 0;
}

eng::Node* PlayerControls::power_up_holder(int32_t type) const {
  switch (type) {
    case DoubleSlapType:
      return doubleSlapHolder.get();
    case TrapType:
      return trapHolder.get();
    case MinusOnePointType:
      return minusOnePointHolder.get();
    case ShieldType:
      return shieldHolder.get();
    default:
      return nullptr;
  }
}

void PlayerControls::stop_double_slap_effect() {
  stop_effect(node().parent() ? node().parent()->find("DoublePointsParticle") : nullptr);
}

// ---- start-up -----------------------------------------------------------------

void PlayerControls::on_start() {
  eng::World& w = world();
  playerControlesAnimator = animator_of(node().parent());
  statics(w).instance = this;

  wasHit = madeMove = nextHitDoubleSlap = trapped = false;
  playerScore = 0;
  show_score();
  chickenCounter = 0;
  doubleSlap = trap = minusOnePoint = true;

  shieldSceneObject = node().find("ShieldHolder");
  eng::Node* holder = node().parent() ? node().parent()->parent() : nullptr;
  // The name comes from the node two levels up. It decides the enemy, the tap area and the chain
  // animations, and anything other than "Player1" is treated as the second player.
  playerName = holder ? holder->name() : std::string();

  auto bind = [&](const char* path, void (PlayerControls::*op)()) {
    eng::Node* n = w.find(path);
    if (auto* b = n ? n->get<CorvantaButton>() : nullptr)
      b->onDown.push_back(eng::ui::bound(*this, op));
  };
  auto hand_at = [&](const char* path) -> PlayerControls* {
    eng::Node* n = w.find(path);
    return n ? n->get<PlayerControls>() : nullptr;
  };
  if (playerName == "Player1") {
    enemy = hand_at("Player2/AnimationHolder/Hand");
    bind("ClickableAreaPlayer1", &PlayerControls::MakeMove);
  } else {
    enemy = hand_at("Player1/AnimationHolder/Hand");
    if (ai_match()) {
      // The computer's hand gets the AI in place of a tap binding, so its moves come from PlayerAI
      // alone.
      node().add<PlayerAI>();
      DisablePowerUpsForAI();
    } else {
      bind("ClickableAreaPlayer2", &PlayerControls::MakeMove);
    }
  }

  const std::pair<int32_t, void (PlayerControls::*)()> ops[] = {
      {DoubleSlapType, &PlayerControls::DoubleSlap},
      {TrapType, &PlayerControls::Trap},
      {MinusOnePointType, &PlayerControls::MinusOnePoint},
      {ShieldType, &PlayerControls::Shield}};
  for (auto [type, op] : ops) {
    eng::Node* h = power_up_holder(type);
    eng::Node* button = h ? h->find("AnimationHolder/ButtonHolder") : nullptr;
    if (auto* b = button ? button->get<CorvantaButton>() : nullptr)
      b->onDown.push_back(eng::ui::bound(*this, op));
  }

  // The bar has to be found before the ResetTimer below, which fills it only if it is set.
  if (eng::Node* timer = timerHolder.get())
    if (eng::Node* bar = timer->find("BarImage")) timerProgressBar = bar->get<eng::ImageView>();

  if (isAttacking) {
    set_sortingOrder(2);
    ResetTimer();
  } else {
    set_sortingOrder(0);
  }
}

// ---- moves ----------------------------------------------------------------------

void PlayerControls::MakeMove() {
  // An attacker leaves in this branch whether or not it may strike, so the chained animation
  // further down is for a defender only.
  if (isAttacking) {
    if (canAttackOrDefend && !madeMove) {
      play("PlayerAttack");
      start_routine("Strike", strike_routine());
    }
    return;
  }
  if (canAttackOrDefend && !madeMove) {
    play("PlayerRetreat");
    start_routine("PullBack", pull_back_routine());
  }
  if (trapped) play("PlayerTrapped");
}

eng::Routine PlayerControls::strike_routine() {
  // Both flags change before the wait, so a second tap during the strike does nothing.
  madeMove = true;
  canAttackOrDefend = false;
  // The computer decides in this very frame, so its pull-back falls inside the window.
  if (PlayerAI* brain = opponent_ai()) brain->Retreat();
  co_await eng::wait_game(pull_back_window);

  bool landed = false;
  if (PlayerControls* e = enemy.get()) {
    // The defender's window shuts here: one who has not moved by now can no longer pull back, and
    // one whose `madeMove` is already set escapes.
    e->canAttackOrDefend = false;
    if (!e->madeMove) {
      // Set on the striker, not on the slapped hand: it means that this hand's strike landed, and
      // pull_back_routine reads it in that sense.
      wasHit = true;
      landed = true;
      PlayerHit();
    } else if (nextHitDoubleSlap) {
      // A dodged strike uses up the armed double slap too.
      nextHitDoubleSlap = false;
      stop_double_slap_effect();
    }
  }
  co_await eng::wait_game(strike_follow);

  // Decided by this strike's own outcome, not by `wasHit`, which the
  // landed-slap sequence clears at this same moment: a landed slap must
  // never hand the attack over, whichever of the two resumes first.
  if (isAttacking && !landed && !wasHit)
    if (GameplayManager* gm = GameplayManager::gameplayManager(world())) gm->ChangeSides();
}

void PlayerControls::PlayerHit() {
  start_routine("PlayerHit", player_hit_routine());
}

void PlayerControls::show_hit(PlayerControls& slapped, int points) {
  eng::World& w = world();
  eng::Node* holder = node().parent() ? node().parent()->parent() : nullptr;
  if (eng::Node* burst = holder ? holder->find("HitParticle") : nullptr) {
    // With the striker at x = 0 and the slapped hand at x = 100, the burst sits at 62, nearer the
    // slapped hand.
    burst->set_position(eng::lerp(node().position(), slapped.node().position(), burst_between));
    play_effect(burst);
  }
  effects::hit_stop(w, hit_stop_seconds);
  effects::shake(w, hit_shake_pixels, hit_shake_seconds);
  eng::Node* canvas = w.find("Canvas");
  eng::Text* score = playerScoreText.get();
  if (canvas && score)
    effects::score_pop(*canvas, effects::offset_in(*canvas, score->node()) + eng::Vec2(0, -100),
                       fmt::format("+{}", points), pop_colour);
  // The slapped hand is knocked back, away from the striker, and swings home.
  auto* kick = slapped.node().get<eng::DrawShift>();
  if (!kick) kick = &slapped.node().add<eng::DrawShift>();
  const float away = slapped.node().position().x >= node().position().x ? 1.0f : -1.0f;
  eng::Ref<eng::DrawShift> ref = kick;
  // Two yoyo loops take the shift out to 46 pixels and back to 0, or to -46 and back when the
  // slapped hand is left of the striker, so no offset remains. The callback holds a Ref because
  // the component may go before the tween ends.
  eng::tween::tween_float(*kick, 0, away * recoil_pixels, recoil_seconds,
                          [ref](float x) {
                            if (eng::DrawShift* k = ref.get()) k->shift = {x, 0};
                          },
                          {.ease = eng::Ease::out_quad,
                           .loops = 2,
                           .loop_mode = eng::LoopMode::yoyo,
                           .real_time = true});
}

eng::Routine PlayerControls::player_hit_routine() {
  eng::World& w = world();
  eng::Ref<PlayerControls> e = enemy;
  if (!e) co_return;
  GameplayManager* gm = GameplayManager::gameplayManager(w);

  // A shield takes the whole slap: no points and no show_hit. The striker still loses an armed
  // double slap, but keeps the attack, because the strike counts as landed.
  if (e->shieldActive) {
    play_sound(w, &SoundManager::shieldPop);
    e->shieldActive = false;
    if (eng::Node* shield = e->shieldSceneObject.get())
      if (eng::Animator* a = animator_of(shield->child(0))) a->play("ShieldPop");
    if (nextHitDoubleSlap) {
      nextHitDoubleSlap = false;
      stop_double_slap_effect();
    }
  } else {
    int points = 1;
    if (nextHitDoubleSlap) {
      play_sound(w, &SoundManager::slapDouble);
      nextHitDoubleSlap = false;
      stop_double_slap_effect();
      points = 2;
    } else {
      play_sound(w, &SoundManager::slap);
    }
    playerScore += points;
    show_score();
    if (gm)
      if (eng::Animator* a = gm->changeSidesAnimator.get()) a->play("HandsShakeAnimation");
    show_hit(*e, points);
  }
  // Looked up while the striker's score is 1 to 3 and kept once found.
  if (!e->injuryImage && playerScore >= 1 && playerScore <= 3)
    if (eng::Node* n = e->node().find("AnimationHolder/HandInjury"))
      e->injuryImage = n->get<eng::ImageView>();
  if (eng::ImageView* injury = e->injuryImage.get()) {
    eng::Color c = injury->color();
    c.a = injury_opacity(playerScore, c.a);
    injury->set_color(c);
  }
  co_await eng::wait_game(slap_impact);

  play("PlayerHit");
  co_await eng::wait_game(slap_recover);

  // The enemy may have gone during the waits, hence the Ref and this second check.
  if (!e) co_return;
  // At least 10 rather than exactly 10, since a double slap can take 9 to 11. Both hands are left
  // closed and the reset steps below are skipped.
  if (playerScore >= 10) {
    canAttackOrDefend = false;
    e->canAttackOrDefend = false;
    SetMMPoints(mmp_bonus);
    SetMMPoints(-mmp_bonus);
    if (gm) gm->GameFinished(playerName);
    co_return;
  }
  if (e->chickenCounter > 0) e->reset_chickens();
  if (e->trapped) {
    if (gm)
      if (eng::Animator* chains = gm->chain_animator())
        chains->play(playerName == "Player1" ? "Player2Unchained" : "Player1Unchained");
    // Has to come before the allow_to_act calls below, which would otherwise keep the released
    // hand closed.
    e->trapped = false;
  }
  allow_to_act();
  e->allow_to_act();
  wasHit = false;
  // The striker attacks again, so `madeMove` must be cleared on both hands, or MakeMove would
  // ignore their next taps.
  madeMove = false;
  e->madeMove = false;
  // The computer reads its bar before the refill: its next wait is drawn
  // from the time that was left when it struck.
  if (PlayerAI* brain = node().get<PlayerAI>()) brain->Attack();
  ResetTimer();
}

eng::Routine PlayerControls::pull_back_routine() {
  eng::World& w = world();
  madeMove = true;
  canAttackOrDefend = false;
  play_sound(w, &SoundManager::dodge);
  co_await eng::wait_game(pull_back_window);

  eng::Ref<PlayerControls> a = enemy;
  if (!a) co_return;
  // Shuts the attacker out before the outcome is decided, so that no strike can begin while the
  // chicken is being counted.
  a->canAttackOrDefend = false;
  // Example: with a strike at 0 and a pull-back at 0.1 s, the strike sees the dodge at 0.2 and
  // changes sides at 0.95, while this routine checks at 0.3 and reopens the hands at 1.05.
  if (a->madeMove && !a->wasHit) {
    // Dodged: the strike routine hands the attack over meanwhile.
    co_await eng::wait_game(dodge_recover);
    if (a) a->allow_to_act();
    allow_to_act();
    madeMove = false;
    co_return;
  }
  if (a->madeMove) co_return;  // slapped: the landed-slap sequence restores both hands

  co_await eng::wait_game(chicken_wait);
  if (!a) co_return;
  chickenCounter += 1;
  if (eng::Animator* icon = chicken(chickenCounter)) icon->play("IsChicken");
  play("PlayerRetreatToIdle");
  a->allow_to_act();
  play_sound(w, &SoundManager::chickeeen);
  if (chickenCounter < chickens_to_chain) {
    allow_to_act();  // a hand chained by a Trap meanwhile stays chained
  } else {
    // Both flags are needed: the first closes the hand now, the second makes later allow_to_act
    // calls leave it closed.
    canAttackOrDefend = false;
    trapped = true;
    if (GameplayManager* gm = GameplayManager::gameplayManager(w))
      if (eng::Animator* chains = gm->chain_animator())
        chains->play(playerName == "Player1" ? "Player1Chained" : "Player2Chained");
  }
  madeMove = false;
  if (PlayerAI* brain = a->node().get<PlayerAI>()) {
    // The computer's wait may have ended while its hand was closed, and that move was dropped;
    // without a new decision it might not strike again this turn.
    brain->stop_all_routines();
    brain->Attack();
  }
}

void PlayerControls::SetMMPoints(int32_t amount) {
  GlobalVariablesStatics& gv = GlobalVariables::statics(world());
  // The total in memory and the stored one change together; a negative amount lowers them.
  gv.matchMakingPoints += amount;
  eng::store(world()).set_int(hub::keys::MMP, gv.matchMakingPoints);
}

// ---- attack timer -------------------------------------------------------------------

void PlayerControls::ResetTimer() {
  timerStartTime = world().time().game_time;
  timerRemainigTime = GameplayManager::attackTimer(world());
  if (eng::ImageView* bar = timerProgressBar.get()) bar->set_fill_amount(1);
}

void PlayerControls::SetTimerOnPaused() {
  // Pairs with SetTimerAfterPause. Started at 10 with 5 s left and paused at 12, 3 s remain;
  // resumed at 20, the time runs out at 23. A second call without a resume between would subtract
  // the same stretch again.
  if (isAttacking) timerRemainigTime -= world().time().game_time - timerStartTime;
}

void PlayerControls::SetTimerAfterPause() {
  if (isAttacking) timerStartTime = world().time().game_time;
}

void PlayerControls::on_frame(float) {
  // While the hand is closed the bar stands still and the turn cannot run out here, but the clock
  // goes on: when the attacker is reopened after a chicken, the bar drops at once by the time that
  // passed.
  if (!isAttacking || !canAttackOrDefend) return;
  GameplayManager* gm = GameplayManager::gameplayManager(world());
  if (!gm) return;
  // With a full time of 5 s started at 10, the fill at 12 is 3 / 5 = 0.6; at 15 it reaches 0 and
  // the sides change.
  const double left = timerStartTime + timerRemainigTime - world().time().game_time;
  const double fill = left / GameplayManager::attackTimer(world());
  if (eng::ImageView* bar = timerProgressBar.get()) bar->set_fill_amount(static_cast<float>(fill));
  if (fill <= 0) gm->ChangeSides();
}

// ---- power-ups -------------------------------------------------------------------------

namespace {
bool match_open(eng::World& w) {
  GameplayManager* gm = GameplayManager::gameplayManager(w);
  // The four power-ups test this first, so a press while `canPause` is off has no effect and
  // starts no refill.
  return gm && gm->canPause;
}
}  // namespace

// The power-up methods do not check the refill themselves; a second use is held back by switching
// the button off here, and PowerUpCounter switches it on again.
void PlayerControls::spend(int32_t type) {
  eng::Node* holder = power_up_holder(type);
  eng::Node* button = holder ? holder->find("AnimationHolder/ButtonHolder") : nullptr;
  if (!button) return;
  if (auto* b = button->get<CorvantaButton>()) b->set_interactable(false);
  if (auto* image = button->get<eng::ImageView>()) image->set_color(spent_colour);
  if (eng::Node* fill = button->find("ButtonFillImage"))
    if (auto* counter = fill->get<PowerUpCounter>()) counter->ResetPowerUp();
}

void PlayerControls::DoubleSlap() {
  // There is no test of `canAttackOrDefend`, so a double slap armed during the 0.2 s before a
  // strike lands still counts for that strike.
  if (!match_open(world()) || !isAttacking) return;
  play_sound(world(), &SoundManager::doubleSlapActivate);
  nextHitDoubleSlap = true;
  doubleSlap = false;
  if (eng::Node* fx = node().parent() ? node().parent()->find("DoublePointsParticle") : nullptr) {
    // PowerUpCounter hides this node when a refill ends, so it has to be shown again before the
    // effect plays.
    fx->set_active(true);
    play_effect(fx);
  }
  spend(DoubleSlapType);
}

void PlayerControls::Trap() {
  PlayerControls* e = enemy.get();
  // Unlike the double slap, this needs a hand that may act, so it is refused during one's own
  // strike. An enemy already chained also refuses it, and the power-up is not spent.
  if (!match_open(world()) || !isAttacking || !canAttackOrDefend || !e || e->trapped) return;
  play_sound(world(), &SoundManager::trapActivate);
  e->canAttackOrDefend = false;
  e->trapped = true;
  if (GameplayManager* gm = GameplayManager::gameplayManager(world()))
    if (eng::Animator* chains = gm->chain_animator())
      chains->play(playerName == "Player1" ? "Player2Chained" : "Player1Chained");
  spend(TrapType);
}

// Works in either role. The other hand's score has no lower limit here, so 0 becomes -1.
void PlayerControls::MinusOnePoint() {
  PlayerControls* e = enemy.get();
  if (!match_open(world()) || !e) return;
  play_sound(world(), &SoundManager::minusPoint);
  e->playerScore -= 1;
  e->show_score();
  if (eng::Text* t = e->playerScoreText.get())
    if (eng::Animator* a = animator_of(t->node().parent())) a->play("MinusPoint");
  spend(MinusOnePointType);
}

// Works in either role; the flag stays set until player_hit_routine clears it on the next landed
// slap.
void PlayerControls::Shield() {
  if (!match_open(world())) return;
  play_sound(world(), &SoundManager::shieldActivate);
  shieldActive = true;
  if (eng::Node* shield = shieldSceneObject.get()) {
    shield->set_active(true);
    if (eng::Animator* a = animator_of(shield->child(0))) a->play("ShieldAppear");
  }
  spend(ShieldType);
}

// Unlike spend, this starts no refill. A counter switches its button on only at the end of a
// refill, so these buttons stay off.
void PlayerControls::DisablePowerUpsForAI() {
  for (int32_t type : {DoubleSlapType, TrapType, MinusOnePointType, ShieldType}) {
    eng::Node* holder = power_up_holder(type);
    eng::Node* button = holder ? holder->find("AnimationHolder/ButtonHolder") : nullptr;
    if (!button) continue;
    if (auto* b = button->get<CorvantaButton>()) b->set_interactable(false);
    if (auto* image = button->get<eng::ImageView>()) image->set_color(spent_colour);
  }
}

}  // namespace slap
