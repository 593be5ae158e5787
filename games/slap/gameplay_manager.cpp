/*
 * Runs one match between two hands: builds them at scene start, swaps the roles, pauses and
 * continues, shows the result and leaves for another scene behind a curtain. on_start() wires the
 * nodes that the later methods use, and the roles are then worked out from each hand's isAttacking
 * whenever they are needed. Side changes, continuing and leaving are routines that span many
 * frames, so flags set before they start turn away repeated calls. canPause is off while sides
 * change, while a pause lasts and once the match is over.
 */
#include "games/slap/gameplay_manager.h"

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "games/effects/punch.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/service.h"
#include "games/slap/effects.h"
#include "games/slap/global_variables.h"
#include "games/slap/hand.h"
#include "games/slap/menu.h"
#include "games/slap/menu_manager.h"
#include "games/slap/player_ai.h"
#include "games/slap/player_controls.h"
#include "games/slap/power_up_counter.h"
#include "games/slap/sound_manager.h"

namespace slap {

namespace {

// The match's own timings, in seconds of game time.
constexpr float attack_seconds = 5;
constexpr double side_change_first = 0.6;   // roles still old: banners and panels turn
constexpr double side_change_second = 0.5;  // hands at rest before the roles swap
constexpr double continue_delay = 0.7;      // pop-up closing before the hands may act
constexpr double curtain_seconds = 1.5;     // loading curtain closing before the switch
constexpr int32_t win_coins = 100;
constexpr int win_coin_flight = 10;  // coins drawn flying to the counter on a win
constexpr const char* level_scene = "Level";
constexpr const char* main_scene = "MainScene";

eng::Animator* animator_of(eng::Node* n) {
  return n ? n->get<eng::Animator>() : nullptr;
}

void play_on(eng::Node* n, const char* state) {
  if (eng::Animator* a = animator_of(n)) a->play(state);
}

// Gathers the counters of a tree in node order. An inactive node hides everything below it, so the
// result depends on which panels are switched on at the moment of the call.
void collect_counters(eng::Node& n, std::vector<eng::Ref<PowerUpCounter>>& out) {
  if (!n.active()) return;
  for (auto* c : n.get_all<PowerUpCounter>()) out.emplace_back(c);
  for (size_t i = 0; i < n.child_count(); ++i) collect_counters(*n.child(i), out);
}

}  // namespace

GameplayManagerStatics& GameplayManager::statics(eng::World& w) {
  return w.state<GameplayManagerStatics>();
}

GameplayManager* GameplayManager::gameplayManager(eng::World& w) {
  return statics(w).gameplayManager.get();
}

// The animator sits on the holder's first child, not on the holder itself.
eng::Animator* GameplayManager::chain_animator() const {
  eng::Node* holder = chainsHolder.get();
  return holder ? animator_of(holder->child(0)) : nullptr;
}

PlayerAI* GameplayManager::ai() const {
  PlayerControls* p2 = player2.get();
  return p2 ? p2->node().get<PlayerAI>() : nullptr;
}

PlayerControls* GameplayManager::attacker() const {
  for (PlayerControls* p : {player1.get(), player2.get()})
    if (p && p->isAttacking) return p;
  return nullptr;
}

// The attacker's own enemy comes first; if it has none, the other player is taken. With no
// attacker at all the answer is player 1, or player 2 when player 1 is gone.
PlayerControls* GameplayManager::defender() const {
  PlayerControls* a = attacker();
  PlayerControls* d = a ? a->enemy.get() : nullptr;
  return d ? d : (a == player1.get() ? player2.get() : player1.get());
}

// The counters that matter for a given pair of roles: attack power-ups of the attacker and defence
// power-ups of the defender. Counters without a player are skipped first, so a null role matches
// nothing.
std::vector<PowerUpCounter*> GameplayManager::role_pair(const PlayerControls* attacker,
                                                        const PlayerControls* defender) const {
  std::vector<PowerUpCounter*> out;
  for (auto& ref : powerUpControlers) {
    PowerUpCounter* c = ref.get();
    if (!c || !c->player) continue;
    const PlayerControls* owner = c->player.get();
    if ((owner == attacker && c->attack_power_up()) || (owner == defender && !c->attack_power_up()))
      out.push_back(c);
  }
  return out;
}

// ---- scene start --------------------------------------------------------------

PlayerControls* GameplayManager::build_hand(const char* holder_name, int32_t hand_index,
                                            bool second) {
  eng::World& w = world();
  eng::Node* holder = w.find(holder_name);
  eng::Node* animation_holder = holder ? holder->find("AnimationHolder") : nullptr;
  // The caller gets null and leaves that player out of the set-up.
  if (!animation_holder) return nullptr;

  GlobalVariables* gv = GlobalVariables::globalVariables(w);
  HandSkin skin = gv ? gv->hand(hand_index) : HandSkin{};
  eng::Node& hand = build_hand_shape(*animation_holder, skin);
  // on_start() finds the hands again by this name, under "Player1/AnimationHolder/Hand" and its
  // twin for player 2.
  hand.set_name("Hand");
  hand.set_sibling_index(0);  // under its effects, which are drawn after it
  hand.set_local_scale(eng::Vec3(1));
  hand.set_local_position(eng::Vec3(0));
  if (second) hand.set_local_rotation(glm::identity<eng::Quat>());

  auto& pc = hand.add<PlayerControls>();
  const std::string player = second ? "Player2" : "Player1";
  if (eng::Node* score = w.find(player + "Score")) pc.playerScoreText = score->get<eng::Text>();
  const std::string panel = "TimeAndChickenHolder" + player;
  // For k = 0, 1, 2 player 1 gets icons 1, 2, 3 and player 2 gets 3, 2, 1.
  for (int k = 0; k < 3; ++k) {
    int icon = second ? 3 - k : k + 1;  // player 2's chickens count from the other end
    std::string path =
        panel + "/ChickenPlayerHolder/Chicken" + std::to_string(icon) + "/AnimationHolder";
    pc.chickenAnimators[k] = animator_of(w.find(path));
  }
  const std::string powers = "PowerUps" + player + "Holder";
  pc.doubleSlapHolder = w.find(powers + "/Attack/DoubleSlap");
  pc.trapHolder = w.find(powers + "/Attack/Trap");
  pc.minusOnePointHolder = w.find(powers + "/Defence/MinusOnePoint");
  pc.shieldHolder = w.find(powers + "/Defence/Shield");
  // The panels are reached through one of their members: the parent of DoubleSlap is the attack
  // panel, the parent of Shield the defence panel.
  if (eng::Node* n = pc.doubleSlapHolder.get()) pc.attackPowerUps = n->parent();
  if (eng::Node* n = pc.shieldHolder.get()) pc.defencePowerUps = n->parent();
  pc.timerHolder = w.find(panel + "/TimeHolder");
  pc.chickenHolder = w.find(panel + "/ChickenPlayerHolder");
  return &pc;
}

void GameplayManager::on_start() {
  eng::World& w = world();
  GlobalVariablesStatics& gv = GlobalVariables::statics(w);
  // transition_routine() sets this flag in the scene being left; here the curtain opens again, and
  // clearing the flag makes it do so once.
  if (gv.playLoadingDepart) {
    play_curtain(w, false);
    gv.playLoadingDepart = false;
  }
  statics(w).attackTimer = attack_seconds;

  player1Holder = w.find("Player1");
  player2Holder = w.find("Player2");
  // This must come before the panels are switched off below. collect_counters() skips inactive
  // nodes, so player 1's defence and player 2's attack counters would be missing after the first
  // side change.
  powerUpControlers.clear();
  for (auto& root : w.roots())
    if (!root->keep_alive()) collect_counters(*root, powerUpControlers);

  PlayerControls* p1 = build_hand("Player1", gv.player1HandIndex, false);
  PlayerControls* p2 = build_hand("Player2", gv.player2HandIndex, true);
  if (p1 && p2) {
    p1->canAttackOrDefend = true;
    p2->canAttackOrDefend = true;
    // Player 1 always opens the match as the attacker.
    p1->isAttacking = true;
    p2->isAttacking = false;
  }

  auto hand_at = [&](const char* path) -> PlayerControls* {
    eng::Node* n = w.find(path);
    return n ? n->get<PlayerControls>() : nullptr;
  };
  player1 = hand_at("Player1/AnimationHolder/Hand");
  player2 = hand_at("Player2/AnimationHolder/Hand");
  changeSidesAnimator = animator_of(w.find("HandsHolder"));
  canPause = true;

  // Each side shows only what its role uses: the attacker has attack power-ups and a timer, the
  // defender defence power-ups and chickens. The attacker's timer is set going with the same call
  // that resumes it after a pause.
  if (p1) {
    if (eng::Node* n = p1->defencePowerUps.get()) n->set_active(false);
    if (eng::Node* n = p1->chickenHolder.get()) n->set_active(false);
    p1->SetTimerAfterPause();
  }
  if (p2) {
    if (eng::Node* n = p2->attackPowerUps.get()) n->set_active(false);
    if (eng::Node* n = p2->timerHolder.get()) n->set_active(false);
  }
  // Swapped here once, so GameFinished() can show gameFinishedPopup without asking which kind of
  // match it was.
  if (GlobalVariables::aiMatch(w)) gameFinishedPopup = gameFinishedPopupOnePlayer;
  // Set last, so whoever reaches the match through gameplayManager() from here on finds it wired.
  statics(w).gameplayManager = this;
}

void GameplayManager::on_frame(float) {
  int32_t videos = hub::GlobalValue(world()).VideoAppear();
  // Runs every frame, but only the values 0 and 1 change anything: both hide the nodes listed
  // below, and 0 also enables the buttons on the parents of the first four.
  if (videos != 0 && videos != 1) return;
  for (auto* badge :
       {V1.get(), V2.get(), V3.get(), V4.get(), V21.get(), V22.get(), V23.get(), V24.get()})
    if (badge && badge->active_self()) badge->set_active(false);
  if (videos == 0)
    for (auto* badge : {V1.get(), V2.get(), V3.get(), V4.get()})
      if (badge && badge->parent())
        if (auto* b = badge->parent()->get<eng::Button>()) b->set_enabled(true);
}

// ---- side change ----------------------------------------------------------------

void GameplayManager::ChangeSides() {
  if (changing_sides_ || finished_ || !player1 || !player2) return;
  // Set before the routine starts, so a second call during the 1.1 s of the change is refused.
  changing_sides_ = true;
  start_routine("ChangeSides", change_sides_routine());
}

eng::Routine GameplayManager::change_sides_routine() {
  eng::World& w = world();
  eng::Ref<PlayerControls> p1 = player1, p2 = player2;
  // The roles are noted once, before isAttacking flips. Everything below means these two hands,
  // whatever attacker() would answer later.
  eng::Ref<PlayerControls> old_attacker = attacker();
  eng::Ref<PlayerControls> old_defender = old_attacker ? old_attacker->enemy : nullptr;
  if (!old_attacker || !old_defender) {
    // Without two roles nothing has been touched yet; clearing the flag lets a later call try
    // again.
    changing_sides_ = false;
    co_return;
  }

  canPause = false;
  p1->canAttackOrDefend = false;
  p2->canAttackOrDefend = false;
  // The computer's and the hands' running routines are stopped so that no strike begun under the
  // old roles carries on into the change.
  for (PlayerControls* p : {p1.get(), p2.get()})
    if (auto* brain = p->node().get<PlayerAI>()) brain->stop_all_routines();
  p1->stop_all_routines();
  p2->stop_all_routines();
  play_sound(w, &SoundManager::changeSides);
  // Read now because the end of this routine clears both chickenCounter and trapped. At most one
  // player is unchained, and player 1 is looked at first.
  if (eng::Animator* chains = chain_animator()) {
    if (p1->chickenCounter == 3 || p1->trapped)
      chains->play("Player1Unchained");
    else if (p2->chickenCounter == 3 || p2->trapped)
      chains->play("Player2Unchained");
  }
  if (eng::Animator* a = changeSidesAnimator.get()) a->play("ChangeSides");
  // The animator that turns a panel sits on the panel's parent.
  auto turn_panels = [](PlayerControls& p, const char* state) {
    if (eng::Node* g = p.attackPowerUps.get()) play_on(g->parent(), state);
    if (eng::Node* c = p.chickenHolder.get()) play_on(c->parent(), state);
  };
  turn_panels(*old_attacker, "AttackToDefence");
  // The banner below names the coming attacker: if player 1 attacked until now, it plays
  // "Player2Attack".
  turn_panels(*old_defender, "DefenceToAttack");
  if (eng::Node* banner = attackRoleHolder.get())
    play_on(banner->parent(), old_attacker.get() == p1.get() ? "Player2Attack" : "Player1Attack");
  // Only the counters of the old roles are halted here; after the swap the same call with the
  // roles exchanged resumes the other set.
  for (PowerUpCounter* c : role_pair(old_attacker.get(), old_defender.get()))
    c->SetPowerUpOnPaused();
  // A double slap not used in this turn is lost, together with its particles.
  if (old_attacker->nextHitDoubleSlap) {
    old_attacker->nextHitDoubleSlap = false;
    if (eng::Node* hand_parent = old_attacker->node().parent())
      stop_effect(hand_parent->find("DoublePointsParticle"));
  }
  // An unused shield goes as well. Its pop is played now and its node is switched off after the
  // first wait, so the pop has 0.6 s to be seen.
  if (old_defender->shieldActive) {
    old_defender->shieldActive = false;
    if (eng::Node* shield = old_defender->shieldSceneObject.get())
      play_on(shield->child(0), "ShieldPop");
  }
  co_await eng::wait_game(side_change_first);

  for (PlayerControls* p : {p1.get(), p2.get()}) {
    if (eng::Animator* a = p->playerControlesAnimator.get()) a->play("PlayerIdle");
    if (eng::Node* shield = p->shieldSceneObject.get()) shield->set_active(false);
  }
  if (auto* bar = old_attacker->timerProgressBar.get()) bar->set_fill_amount(1);
  co_await eng::wait_game(side_change_second);

  // From here to the end there is no further wait, so other code never meets roles that are only
  // half swapped.
  PlayerControls& attacker_now = *old_defender;
  PlayerControls& defender_now = *old_attacker;
  attacker_now.isAttacking = true;
  defender_now.isAttacking = false;
  // Has to precede the loop below, which sets the counter to 0 and would make this test fail.
  if (attacker_now.chickenCounter > 0) attacker_now.reset_chickens();
  // The player's holder is two levels above the hand. As the last sibling it is drawn over the
  // other player's holder.
  eng::Node* holder =
      attacker_now.node().parent() ? attacker_now.node().parent()->parent() : nullptr;
  if (holder && holder->parent()) holder->set_sibling_index(holder->parent()->child_count() - 1);
  if (auto* brain = attacker_now.node().get<PlayerAI>()) brain->Attack();
  for (PowerUpCounter* c : role_pair(&attacker_now, &defender_now)) c->SetPowerUpAfterPause();
  defender_now.set_sortingOrder(0);
  attacker_now.set_sortingOrder(2);
  attacker_now.ResetTimer();
  for (PlayerControls* p : {p1.get(), p2.get()}) {
    p->wasHit = false;
    p->madeMove = false;
    p->trapped = false;
    p->chickenCounter = 0;
    p->canAttackOrDefend = true;
  }
  canPause = true;
  changing_sides_ = false;
}

// ---- pause and continue ---------------------------------------------------------

void GameplayManager::show_popup(eng::Node* popup) {
  MenuManager* mm = menuManager.get();
  if (!mm) return;
  mm->ShowPopUpMenu(popup ? popup->get<Menu>() : nullptr);
}

// Does nothing in a world that has no such bridge.
void GameplayManager::request_interstitial() {
  if (hub::Service_hand* bridge = hub::find_service_hand(world())) bridge->CallShowAds();
}

void GameplayManager::PauseGame() {
  PlayerControls* p1 = player1.get();
  PlayerControls* p2 = player2.get();
  // canPause also refuses a pause during a side change and while a pop-up is still closing.
  if (!canPause || paused_ || finished_ || !p1 || !p2) return;
  // A hand in the middle of a move is let finish first.
  if (p1->madeMove || p2->madeMove) return;
  p1->canAttackOrDefend = false;
  p2->canAttackOrDefend = false;
  const bool ai_match = GlobalVariables::aiMatch(world());
  eng::Node* popup = ai_match ? pausePopup.get() : pausePopup2Players.get();
  show_popup(popup);
  if (!ai_match) request_interstitial();
  canPause = false;
  paused_ = true;
  // Kept so that continuing closes the very pop-up that was opened.
  shown_pause_popup_ = popup;

  PlayerControls* a = attacker();
  // Only counters that are not ready yet are halted, and they are remembered, so continuing
  // resumes exactly these. The old list is dropped first.
  paused_counters_.clear();
  for (PowerUpCounter* c : role_pair(a, a ? a->enemy.get() : nullptr))
    if (!c->powerUpReady) {
      c->SetPowerUpOnPaused();
      paused_counters_.emplace_back(c);
    }
  // The computer must not strike while the pop-up is up.
  if (a && !a->madeMove)
    if (auto* brain = a->node().get<PlayerAI>()) brain->stop_routine("Attack");
  if (a) a->SetTimerOnPaused();
}

void GameplayManager::ContinueGame() {
  // Once per pause: a second press must not run a second continue.
  if (!paused_ || finished_) return;
  paused_ = false;
  start_routine("Continue", continue_routine());
  // The counterpart of PauseGame(), which stopped the computer's "Attack" routine under the same
  // condition.
  PlayerControls* a = attacker();
  if (a && !a->madeMove)
    if (auto* brain = a->node().get<PlayerAI>()) brain->Attack();
}

eng::Routine GameplayManager::continue_routine() {
  if (MenuManager* mm = menuManager.get())
    if (eng::Node* popup = shown_pause_popup_.get()) mm->ClosePopUpMenu(popup->get<Menu>());
  co_await eng::wait_game(continue_delay);
  for (PlayerControls* p : {player1.get(), player2.get()})
    if (p) p->allow_to_act();
  // Pausing is allowed again only after the 0.7 s in which the pop-up closes.
  canPause = true;
  for (auto& ref : paused_counters_)
    if (PowerUpCounter* c = ref.get()) c->SetPowerUpAfterPause();
  // Emptied so that no counter is resumed a second time.
  paused_counters_.clear();
  if (PlayerControls* a = attacker()) a->SetTimerAfterPause();
}

// ---- end of the match -------------------------------------------------------------

void GameplayManager::GameFinished(std::string_view playerName) {
  // The first result stands. finished_ also turns away later side changes, pauses and continues.
  if (finished_) return;
  finished_ = true;
  // Nothing may be used on the result screen: no pause, no power-up.
  canPause = false;
  eng::World& w = world();
  const bool ai_match = GlobalVariables::aiMatch(w);
  // With two people at the screen somebody has won in either case, so the winner's sound is played
  // at once; against the computer it depends on the result below.
  if (!ai_match) {
    request_interstitial();
    play_sound(w, &SoundManager::winnerSound);
  }
  eng::Node* popup = gameFinishedPopup.get();
  show_popup(popup);
  eng::Node* result = popup ? popup->find("AnimationHolder") : nullptr;
  // Any name other than "Player1" counts as a win for player 2.
  if (playerName == "Player1") {
    play_on(result, "Player1Win");
    if (ai_match) play_sound(w, &SoundManager::winnerSound);
    eng::Node* tagged = w.find_with_tag("Coin");
    auto* coin_text = tagged ? tagged->get<eng::Text>() : nullptr;
    // The coins are paid only when a node tagged "Coin" has an enabled text; otherwise the method
    // ends here.
    if (!coin_text || !coin_text->enabled()) return;
    // The whole 100 is added at once; the ten coins that fly are only a picture of it.
    hub::GlobalValue(w).add_Coin(win_coins);
    // The win's coins fly from the result into the counter.
    if (eng::Node* canvas = w.find("Canvas"))
      effects::coin_fly(*canvas, result ? effects::offset_in(*canvas, *result) : eng::Vec2(0),
                        tagged->parent() ? *tagged->parent() : *tagged, win_coin_flight);
    request_interstitial();
  } else {
    play_on(result, "Player2Win");
    if (ai_match) play_sound(w, &SoundManager::loserSound);
    request_interstitial();
  }
}

// ---- leaving the scene -------------------------------------------------------------

void GameplayManager::ReturnToMainMenu() {
  LoadSceneAsynchronously(main_scene);
}

void GameplayManager::RestartGame() {
  LoadSceneAsynchronously(level_scene);
}

void GameplayManager::NextGame() {
  // Both checks come before the store is written, so LevelIndex rises once per departure and only
  // when there is a level to load: a stored 4 becomes 5, a missing value becomes 1.
  if (leaving_) return;
  auto* scenes = world().find_system<eng::Scenes>();
  if (!scenes || !scenes->has(level_scene)) return;
  eng::Store& store = eng::store(world());
  store.set_int(hub::keys::LevelIndex, store.get_int(hub::keys::LevelIndex, 0) + 1);
  LoadSceneAsynchronously(level_scene);
}

// Returns true when the transition has been started, and false when one is already running or the
// scene is unknown.
bool GameplayManager::LoadSceneAsynchronously(const std::string& sceneName) {
  if (leaving_) return false;
  auto* scenes = world().find_system<eng::Scenes>();
  if (!scenes || !scenes->has(sceneName)) {
    // Without the scene the curtain would close over a match that goes on.
    world().log().warn("slap: no scene '{}' to go to; staying", sceneName);
    return false;
  }
  // Stays set while the scene is being left, so further presses start nothing; the routine clears
  // it only if the load cannot begin.
  leaving_ = true;
  start_routine("LoadScene", transition_routine(sceneName));
  return true;
}

// The name is taken by value because the routine outlives the call that started it and needs its
// own copy.
eng::Routine GameplayManager::transition_routine(std::string sceneName) {
  eng::World& w = world();
  std::shared_ptr<eng::SceneLoad> load = w.get<eng::Scenes>().load_in_background(sceneName);
  if (!load) {
    leaving_ = false;
    co_return;
  }
  // The new scene may finish loading early, but is held back until the curtain has had its 1.5 s
  // to close.
  load->allow_activation = false;
  // Kept in the world's state, where on_start() of the next match reads it to open the curtain.
  GlobalVariables::statics(w).playLoadingDepart = true;
  play_curtain(w, true);
  co_await eng::wait_game(curtain_seconds);
  load->allow_activation = true;
}

}  // namespace slap
