/*
 * Builds the "Level" scene in code and registers the scenes and video rewards with the world.
 * build_level() makes the camera with the match's manager, the objects shared between scenes and
 * then the canvas, whose children go from back to front because later ones lie on top. Small
 * helpers each build one piece, and on_match() ties buttons to whichever manager is running when
 * they are pressed. Once all nodes exist, build_level() finds some of them by path and hands them
 * to the manager, so node names and paths have to change together.
 */
#include "games/slap/scenes.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/scene/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/rewards.h"
#include "games/hub/service.h"
#include "games/slap/animations.h"
#include "games/slap/corvanta_button.h"
#include "games/slap/effects.h"
#include "games/slap/gameplay_manager.h"
#include "games/slap/global_variables.h"
#include "games/slap/hand.h"
#include "games/slap/level_keys.h"
#include "games/slap/menu.h"
#include "games/slap/menu_manager.h"
#include "games/slap/power_up_counter.h"
#include "games/slap/sound_manager.h"
#include "games/slap/widgets.h"

namespace slap {

namespace {

using eng::Color;
using eng::Node;
using eng::SpriteShape;
using eng::Vec2;

// ---- tuning: every number of the scene "Level" ----------------------------------

// The screen is laid out for 1280 × 720 reference pixels, player 1 on the left.
constexpr Vec2 reference{1280, 720};
constexpr Vec2 hand_holder_size{420, 220};
constexpr Vec2 player1_at{-300, -10};  // the hands point at each other across the middle
constexpr Vec2 player2_at{300, -10};
// The chain's places lie 100 pixels further out than the hands, 400 against 300 from the middle,
// at the same height.
constexpr Vec2 chain_player1_at{-400, -10};
constexpr Vec2 chain_player2_at{400, -10};
// From here to the power-up panels the places come in pairs with the same y and opposite x. Moving
// one player's piece without the other's breaks the mirrored layout.
constexpr Vec2 banner_player1_at{-300, 185};
constexpr Vec2 banner_player2_at{300, 185};
constexpr Vec2 score_player1_at{-545, 290};
constexpr Vec2 score_player2_at{545, 290};
constexpr Vec2 timer_panel_player1_at{-300, -168};
constexpr Vec2 timer_panel_player2_at{300, -168};
constexpr Vec2 power_ups_player1_at{-300, -262};
constexpr Vec2 power_ups_player2_at{300, -262};
constexpr float power_up_spacing = 140;
constexpr Vec2 power_up_size{104, 104};
constexpr Vec2 result_at{0, 85};  // the winner's line, above the pop-up's buttons

// Refill times of the power-ups, seconds of game time in their role.
constexpr float double_slap_refill = 12;
constexpr float trap_refill = 15;
constexpr float minus_point_refill = 10;
constexpr float shield_refill = 12;

// Colours.
constexpr Color table{0.47f, 0.3f, 0.19f, 1};
constexpr Color table_stripe{0.52f, 0.34f, 0.22f, 1};
constexpr Color mat{0.2f, 0.46f, 0.34f, 1};
constexpr Color white{1, 1, 1, 1};
constexpr Color ink{0.12f, 0.1f, 0.1f, 1};
constexpr Color attack_red{0.86f, 0.22f, 0.2f, 1};
constexpr Color defence_blue{0.2f, 0.5f, 0.9f, 1};
constexpr Color gold{1, 0.8f, 0.2f, 1};
constexpr Color dim{0, 0, 0, 0.55f};
constexpr Color panel_colour{0.98f, 0.95f, 0.88f, 1};
constexpr Color bar_back{0.1f, 0.1f, 0.12f, 0.7f};
constexpr Color bar_fill{1, 0.78f, 0.15f, 1};
constexpr Color refill_shine{1, 1, 1, 0.55f};
constexpr Color invisible{1, 1, 1, 0};

// `name` becomes the name of the holder node, and build_level() spells the same name in its paths
// to the badges. `refill` goes to the counter as its powerUpTime.
struct PowerUpLook {
  const char* name;
  int32_t type;
  const char* label;
  const char* glyph;
  Color colour;
  float refill;
};
// The order matters: build_power_ups() numbers the badges by index, 1 and 2 for the attack and 3
// and 4 for the defence, and build_level() looks each badge up under its power-up. Swapping two
// rows would break those paths.
constexpr PowerUpLook attack_power_ups[] = {
    {"DoubleSlap", DoubleSlapType, "双倍", "×2", {0.95f, 0.55f, 0.1f, 1}, double_slap_refill},
    {"Trap", TrapType, "手铐", "锁", {0.45f, 0.45f, 0.5f, 1}, trap_refill}};
constexpr PowerUpLook defence_power_ups[] = {
    {"MinusOnePoint", MinusOnePointType, "扣分", "-1", {0.8f, 0.2f, 0.3f, 1}, minus_point_refill},
    {"Shield", ShieldType, "护盾", "盾", {0.2f, 0.6f, 0.95f, 1}, shield_refill}};

// The sound player's sources: field, clip, pitch, volume, loop.
struct SoundDef {
  // A pointer to a member says which field of SoundManager receives the source, so a new sound
  // needs only a field there and a row here. The values are given by position: a row that sets
  // `loop` has to give pitch and volume too.
  SoundManager::Source SoundManager::*field;
  const char* name;
  const char* clip;
  float pitch = 1;
  float volume = 1;
  bool loop = false;
};
const SoundDef sounds[] = {
    {&SoundManager::buttonClick, "ButtonClick", "click"},
    {&SoundManager::menuMusic, "MenuMusic", "tune_slap", 1, 0.5f, true},
    {&SoundManager::gameplayMusic, "GameplayMusic", "tune_slap", 1.12f, 0.45f, true},
    {&SoundManager::showPopup, "ShowPopup", "whoosh", 1.2f, 0.8f},
    {&SoundManager::hidePopup, "HidePopup", "whoosh", 0.9f, 0.7f},
    {&SoundManager::handSelected, "HandSelected", "coin", 1.3f},
    {&SoundManager::loadingArrive, "LoadingArrive", "whoosh", 0.7f},
    {&SoundManager::loadingDepart, "LoadingDepart", "whoosh", 0.8f},
    {&SoundManager::changeSides, "ChangeSides", "whoosh", 1},
    {&SoundManager::dodge, "Dodge", "whoosh", 1.6f, 0.8f},
    {&SoundManager::slap, "Slap", "slap"},
    {&SoundManager::slapDouble, "SlapDouble", "slap", 0.8f},
    {&SoundManager::doubleSlapActivate, "DoubleSlapActivate", "coin", 1.5f},
    {&SoundManager::minusPoint, "MinusPoint", "hit", 1.3f},
    {&SoundManager::shieldActivate, "ShieldActivate", "coin", 0.8f},
    {&SoundManager::shieldPop, "ShieldPop", "hit", 0.7f},
    {&SoundManager::trapActivate, "TrapActivate", "hit", 0.6f},
    {&SoundManager::chickeeen, "Chickeeen", "click", 1.8f},
    {&SoundManager::winnerSound, "WinnerSound", "win"},
    {&SoundManager::loserSound, "LoserSound", "lose"},
};

// ---- pieces ------------------------------------------------------------------

eng::ParticleEmitter& sparks(Node& n, eng::ParticleEmitter::Def def) {
  n.add<ParticleView>();
  // Overrides whatever layer the caller put in the definition.
  def.layer = eng::ParticleLayer::own;  // the ParticleView draws them among the UI
  return n.add<eng::ParticleEmitter>(std::move(def));
}

void build_hand_holder(Node& parent, const char* name, Vec2 at, bool second) {
  Node& holder = ui::box(parent, name, at, hand_holder_size);
  // Both hands are built from the same local coordinates, and half a turn makes player 2's point
  // to the left. The burst at local x 200 thus lies at -300 + 200 = -100 for player 1 and at 300 -
  // 200 = 100 for player 2.
  if (second) holder.set_local_euler({0, 0, 180});
  Node& moves = ui::box(holder, "AnimationHolder", {0, 0}, hand_holder_size);
  moves.add<eng::Animator>(hand_animator());
  // A golden glow around the hand while a double slap is armed.
  Node& glow = ui::box(moves, "DoublePointsParticle", {-20, 0}, {10, 10});
  sparks(glow, {.duration = 1,
                .loop = true,
                .play_on_start = false,
                .rate = 70,
                .lifetime = {0.5f, 0.9f},
                .speed = {20, 70},
                .size = {16, 30},
                .start_color = {1, 0.9f, 0.35f, 1},
                .color_over_life = {{0, {1, 1, 1, 1}}, {0.6f, {1, 1, 1, 0.8f}}, {1, {1, 1, 1, 0}}},
                .shape = eng::EmitShape::sphere,
                .radius = 150,
                .space = eng::ParticleSpace::local});
  glow.set_active(false);
  // Stars where the slap lands: one burst here, a second of white below it.
  // Placed where the hands meet at each slap: drawing only.
  Node& hit = ui::box(holder, "HitParticle", {200, 0}, {10, 10});
  hit.set_decor(true);
  // With a rate of 0 nothing flows out steadily: each play gives just the burst of 24 at time 0.
  sparks(hit, {.duration = 0.5f,
               .loop = false,
               .play_on_start = false,
               .rate = 0,
               .bursts = {{.time = 0, .count = 24}},
               .lifetime = {0.25f, 0.5f},
               .speed = {250, 520},
               .size = {14, 26},
               .start_color = {1, 0.85f, 0.3f, 1},
               .color_over_life = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}},
               .shape = eng::EmitShape::sphere,
               .space = eng::ParticleSpace::local});
  // A child of HitParticle, so placing the burst for a slap places the flash with it.
  Node& flash = ui::box(hit, "Flash", {0, 0}, {10, 10});
  sparks(flash, {.duration = 0.3f,
                 .loop = false,
                 .play_on_start = false,
                 .rate = 0,
                 .bursts = {{.time = 0, .count = 10}},
                 .lifetime = {0.15f, 0.3f},
                 .speed = {80, 200},
                 .size = {30, 50},
                 .start_color = white,
                 .color_over_life = {{0, {1, 1, 1, 0.8f}}, {1, {1, 1, 1, 0}}},
                 .shape = eng::EmitShape::sphere,
                 .space = eng::ParticleSpace::local});
}

// Draws the chain from plain shapes around the origin of one node, so that the animator moves
// links and lock as a whole. The outer holder is the node the manager is given later, while the
// clips act on the inner one.
void build_chains(Node& canvas) {
  Node& holder = ui::fill(canvas, "ChainsHolder");
  Node& chains = ui::box(holder, "Chains", {0, 0}, {120, 300});
  constexpr Color steel{0.62f, 0.64f, 0.68f, 1};
  constexpr Color steel_dark{0.38f, 0.4f, 0.44f, 1};
  for (int k = 0; k < 6; ++k) {
    // Six links 52 apart run from 130 down to 130 - 5 × 52 = -130, centred on the node. Wide and
    // tall ones take turns so that they read as interlocked, and the darker shape on each stands
    // for its hole.
    float y = 130 - k * 52;
    bool across = k % 2 == 1;
    Node& link = ui::shape(chains, "Link" + std::to_string(k + 1), {0, y},
                           across ? Vec2{26, 58} : Vec2{58, 30}, steel);
    ui::shape(link, "Hole", {0, 0}, across ? Vec2{10, 36} : Vec2{36, 12}, steel_dark);
  }
  // Made after the links, so it covers the middle of the chain.
  Node& lock = ui::shape(chains, "Padlock", {0, -30}, {70, 60}, gold);
  ui::shape(lock, "Shackle", {0, 38}, {44, 30}, steel_dark, SpriteShape::rounded_rect);
  ui::shape(lock, "Keyhole", {0, 0}, {12, 20}, ink, SpriteShape::circle);
  chains.add<eng::Animator>(chains_animator(chain_player1_at, chain_player2_at));
}

void build_roles(Node& canvas) {
  Node& roles = ui::fill(canvas, "RolesHolder");
  Node& attack = ui::shape(roles, "AttackRoleHolder", banner_player1_at, {230, 62}, attack_red);
  ui::text(ui::fill(attack, "Text"), "进攻", 36, white, true);
  Node& dodge = ui::shape(roles, "DodgeRoleHolder", banner_player2_at, {230, 62}, defence_blue);
  ui::text(ui::fill(dodge, "Text"), "防守", 36, white, true);
  // Sits on the parent and knows both places, so a single animator can move the two banners
  // together. They start with the attack on player 1's side, who attacks first.
  roles.add<eng::Animator>(roles_animator(banner_player1_at, banner_player2_at));
}

// The names are put together from `player`, as "ScoreHolderPlayer1" with "Player1Score" inside it,
// so the same helper serves both sides and the score text can be found by name.
void build_score(Node& canvas, const std::string& player, Vec2 at, const std::string& label) {
  Node& holder = ui::box(canvas, "ScoreHolder" + player, at, {150, 110});
  ui::image(holder, {0, 0, 0, 0.35f}, SpriteShape::rounded_rect);
  ui::text(ui::box(holder, player + "Label", {0, 36}, {150, 30}), label, 24, white);
  ui::text(ui::box(holder, player + "Score", {0, -12}, {150, 70}), "0", 58, white, true);
  // Gets the very place the holder was built at, since it animates that same node; the two have to
  // stay equal. The timer and power-up panels and the result line follow the same rule.
  holder.add<eng::Animator>(score_animator({.at = at}));
}

void build_chicken(Node& panel_slots, int k, float x) {
  Node& slot = ui::box(panel_slots, "Chicken" + std::to_string(k), {x, 0}, {72, 72});
  ui::image(slot, {0, 0, 0, 0.25f}, SpriteShape::circle);
  // The bird has a node of its own inside the slot, so its animation leaves the dark disc behind
  // it in place and a slot without a bird stays visible.
  Node& bird = ui::box(slot, "AnimationHolder", {0, 0}, {72, 72});
  ui::shape(bird, "Body", {0, -4}, {54, 50}, {1, 0.9f, 0.3f, 1}, SpriteShape::circle);
  ui::shape(bird, "Comb", {-4, 26}, {20, 18}, {0.9f, 0.15f, 0.15f, 1}, SpriteShape::circle);
  ui::shape(bird, "Beak", {28, -2}, {18, 14}, {1, 0.55f, 0.1f, 1}, SpriteShape::triangle, -90);
  ui::shape(bird, "Eye", {10, 6}, {8, 8}, ink, SpriteShape::circle);
  ui::shape(bird, "Wing", {-10, -10}, {26, 18}, {0.95f, 0.78f, 0.2f, 1}, SpriteShape::circle);
  bird.add<eng::Animator>(chicken_animator());
}

void build_timer_panel(Node& canvas, const std::string& player, Vec2 at, bool second) {
  Node& panel = ui::box(canvas, "TimeAndChickenHolder" + player, at, {320, 80});
  Node& timer = ui::box(panel, "TimeHolder", {0, 0}, {320, 44});
  ui::image(timer, bar_back, SpriteShape::rounded_rect);
  // The bar is 14 smaller than its backing both ways, 306 by 30 in 320 by 44, which leaves a rim
  // of 7 pixels.
  Node& bar = ui::box(timer, "BarImage", {0, 0}, {306, 30});
  // Player 2's bar has its fill origin at the opposite end, so the two bars mirror each other
  // about the middle of the screen.
  bar.add<eng::ImageView>(eng::ImageView::Def{.color = bar_fill,
                                              .fill = eng::FillMethod::horizontal,
                                              .fill_amount = 1,
                                              .fill_origin = second ? 1 : 0,
                                              .pointer_target = false});
  Node& chickens = ui::box(panel, "ChickenPlayerHolder", {0, 0}, {320, 80});
  // The three slots lie at x -90, 0 and 90, centred under the same panel as the timer.
  for (int k = 1; k <= 3; ++k) build_chicken(chickens, k, (k - 2) * 90.0f);
  // The timer and the chickens share one place, and the animator is told their names to work on
  // them. Those names have to match the two boxes made above.
  panel.add<eng::Animator>(panel_animator({.at = at}, "TimeHolder", "ChickenPlayerHolder"));
}

void build_power_up(Node& group, const PowerUpLook& look, float x, int player_index,
                    const std::string& badge) {
  // The nested names below are relied on elsewhere: the counter belongs on
  // AnimationHolder/ButtonHolder/ButtonFillImage, and the badge is looked up under ButtonHolder.
  Node& holder = ui::box(group, look.name, {x, 0}, power_up_size);
  Node& moves = ui::box(holder, "AnimationHolder", {0, 0}, power_up_size);
  ui::shape(moves, "Ring", {0, 0}, power_up_size + eng::Vec2(10), white, SpriteShape::circle);
  // The button's picture carries the power-up's colour; the image's own
  // colour stays white, dimmed while the power-up refills.
  Node& button = ui::box(moves, "ButtonHolder", {0, 0}, power_up_size);
  button.add<eng::ImageView>(eng::ImageView::Def{
      .sprite = std::make_shared<eng::Sprite>(
          eng::Sprite{.name = look.name, .shape = SpriteShape::circle, .color = look.colour}),
      .color = white});
  // White as the disabled tint leaves the picture unchanged, so a button switched off is dimmed
  // once, through the image's own colour, and not a second time by the button.
  button.add<CorvantaButton>(eng::Button::Def{.disabled = white});
  ui::text(ui::fill(button, "Glyph"), look.glyph, 40, white, true);
  Node& refill = ui::box(button, "ButtonFillImage", {0, 0}, power_up_size);
  // Starts empty because each counter starts ready. It covers the whole button but is no pointer
  // target, so taps go through it to the button beneath.
  refill.add<eng::ImageView>(eng::ImageView::Def{.sprite = ui::sprite(SpriteShape::circle),
                                                 .color = refill_shine,
                                                 .fill = eng::FillMethod::radial,
                                                 .fill_amount = 0,
                                                 .fill_origin = 2,
                                                 .pointer_target = false});
  refill.add<PowerUpCounter>(PowerUpCounter::Def{
      .powerUpTime = look.refill, .powerUpType = look.type, .playerIndex = player_index});
  Node& v = ui::shape(button, badge, {38, 38}, {34, 34}, attack_red, SpriteShape::circle);
  ui::text(ui::fill(v, "Text"), "▶", 18, white);
  // Hangs on the outer holder, not on AnimationHolder, so the label keeps still while the button
  // is animated.
  ui::text(ui::box(holder, "Label", {0, -70}, {130, 28}), look.label, 22, white);
}

void build_power_ups(Node& canvas, const std::string& player, Vec2 at, int player_index) {
  Node& panel = ui::box(canvas, "PowerUps" + player + "Holder", at, {320, 140});
  // The digit of the power-up is added to this start: player 1 gets V1 to V4 and player 2 gets V21
  // to V24.
  const std::string badge = player_index == 1 ? "V" : "V2";
  // Both groups lie on the same spot with two power-ups each; the animator at the end gets their
  // names to work on them.
  Node& attack = ui::box(panel, "Attack", {0, 0}, {320, 140});
  Node& defence = ui::box(panel, "Defence", {0, 0}, {320, 140});
  for (int k = 0; k < 2; ++k) {
    // Gives x -70 for k = 0 and 70 for k = 1. The rings are 104 + 10 = 114 wide, so 140 - 114 = 26
    // pixels stay free between them.
    float x = (k - 0.5f) * power_up_spacing;
    build_power_up(attack, attack_power_ups[k], x, player_index, badge + std::to_string(k + 1));
    build_power_up(defence, defence_power_ups[k], x, player_index, badge + std::to_string(k + 3));
  }
  panel.add<eng::Animator>(panel_animator({.at = at}, "Attack", "Defence"));
}

eng::Button& menu_button(Node& panel, const char* name, Vec2 at, const char* label, Color colour,
                         std::function<void()> on_click) {
  auto& b = ui::button(panel, name, {.at = at, .size = {300, 66}}, label,
                       {.face = colour, .text_size = 30});
  b.on_click.push_back(std::move(on_click));
  return b;
}

// Calls an operation of the running match, if there is one.
std::function<void()> on_match(void (GameplayManager::*op)(), eng::World& w) {
  // Looks the manager up at the press instead of keeping a pointer to it, so a press without a
  // running match does nothing. The world is held by reference and has to outlive the button.
  return [&w, op] {
    if (GameplayManager* gm = GameplayManager::gameplayManager(w)) (gm->*op)();
  };
}

// Makes the frame that the pause and result pop-ups share and returns the outer node; the callers
// find "Panel" in it and add their buttons. The pop-up starts inactive, and filling it goes on
// after that.
Node& build_popup(Node& popups, const char* name, const char* title, Vec2 panel_size) {
  Node& popup = ui::fill(popups, name);
  ui::image(popup, dim, SpriteShape::rect, true);  // the match beneath takes no taps
  Node& panel = ui::box(popup, "Panel", {0, 0}, panel_size);
  ui::image(panel, panel_colour, SpriteShape::rounded_rect, true);
  // Keeps the title's centre 50 below the panel's top edge whatever the height: y is 160 in the
  // panel of 420 and 180 in that of 460.
  ui::text(ui::box(panel, "Title", {0, panel_size.y / 2 - 50}, {panel_size.x, 60}), title, 44, ink,
           true);
  popup.add<eng::Animator>(popup_animator());
  popup.add<Menu>();
  popup.set_active(false);
  return popup;
}

void build_pause_popup(Node& popups, const char* name, eng::World& w) {
  Node& popup = build_popup(popups, name, "暂停", {520, 420});
  // Used without a null check because build_popup() has just made this node; the name has to stay
  // the same in both places.
  Node& panel = *popup.find("Panel");
  menu_button(panel, "ContinueButton", {0, 50}, "继续", {0.25f, 0.7f, 0.35f, 1},
              on_match(&GameplayManager::ContinueGame, w));
  menu_button(panel, "RestartButton", {0, -30}, "重新开始", defence_blue,
              on_match(&GameplayManager::RestartGame, w));
  menu_button(panel, "MainMenuButton", {0, -110}, "主菜单", {0.5f, 0.5f, 0.55f, 1},
              on_match(&GameplayManager::ReturnToMainMenu, w));
}

void build_result_popup(Node& popups, const char* name, bool one_player, eng::World& w) {
  Node& popup = build_popup(popups, name, "比赛结束", {560, 460});
  Node& panel = *popup.find("Panel");
  // Beside the panel rather than in it: the result pops on its own.
  Node& result = ui::box(popup, "AnimationHolder", result_at, {520, 80});
  // Both lines fill the same box and are switched off below, so the one that fits the result can
  // be switched on alone. Against the computer they speak to the player and the losing line is
  // grey; for two players each line has its side's colour.
  ui::text(ui::fill(result, "Player1Wins"), one_player ? "你赢了！" : "玩家1 获胜！", 52,
           attack_red, true);
  ui::text(ui::fill(result, "Player2Wins"), one_player ? "你输了！" : "玩家2 获胜！", 52,
           one_player ? Color{0.4f, 0.4f, 0.45f, 1} : defence_blue, true);
  result.find("Player1Wins")->set_active(false);
  result.find("Player2Wins")->set_active(false);
  result.add<eng::Animator>(result_animator({.at = result_at}));
  // With one player the buttons go at 0, -80 and -160, next game first; with two there is no next
  // game and they go at -20 and -100. Steps of 80 leave 14 pixels between buttons 66 high.
  float y = one_player ? 0 : -20;
  if (one_player) {
    menu_button(panel, "NextButton", {0, y}, "下一关", {0.25f, 0.7f, 0.35f, 1},
                on_match(&GameplayManager::NextGame, w));
    y -= 80;
  }
  menu_button(panel, "RestartButton", {0, y}, one_player ? "重新开始" : "再来一局", defence_blue,
              on_match(&GameplayManager::RestartGame, w));
  menu_button(panel, "MainMenuButton", {0, y - 80}, "主菜单", {0.5f, 0.5f, 0.55f, 1},
              on_match(&GameplayManager::ReturnToMainMenu, w));
}

void build_sound_manager(eng::World& w) {
  Node& root = w.create("SoundManager");
  // Holds the sources until the SoundManager exists, as its fields can be set only after it has
  // been added. The pointers assume that a source keeps its address while more nodes are made.
  std::vector<std::pair<SoundManager::Source SoundManager::*, eng::AudioSource*>> made;
  for (const SoundDef& s : sounds) {
    Node& n = root.add_child(s.name);
    auto& src = n.add<eng::AudioSource>(eng::AudioSource::Def{
        .clip = s.clip, .volume = s.volume, .pitch = s.pitch, .loop = s.loop});
    made.emplace_back(s.field, &src);
  }
  // The sources exist before the player starts, so a muted start mutes them all.
  auto& player = root.add<SoundManager>();
  for (auto& [field, src] : made) player.*field = src;
}

}  // namespace

void build_shared_objects(eng::World& w) {
  // Each object is made only if the world has none yet, so calling this again changes nothing and
  // what the existing objects hold is kept.
  if (!GlobalVariables::globalVariables(w)) {
    Node& gv = w.create("GlobalVariables");
    gv.add<GlobalVariables>(GlobalVariables::Def{.hands = default_hands(),
                                                 .lockedHandsIndices = default_locked_hands()});
  }
  if (!SoundManager::statics(w).instance) build_sound_manager(w);
}

void build_level(eng::World& w) {
  Node& camera =
      hub::main_camera(w, {.projection = eng::Camera::Projection::orthographic, .clear = table},
                       hub::BridgeKind::service_hand);
  // Added before the rest of the scene exists; its pointers to pop-ups, banners, chains and badges
  // are filled in at the end of this function.
  auto& gm = camera.add<GameplayManager>();
  build_shared_objects(w);
  // Read only after the shared objects are there. In this function it decides nothing but the two
  // score labels; the pop-ups for both kinds of match are built either way.
  const bool ai_match = GlobalVariables::aiMatch(w);

  Node& canvas = w.create("Canvas");
  canvas.add<eng::Canvas>(eng::Canvas::Def{.reference = reference, .fit = true});
  auto& menus = canvas.add<MenuManager>();
  canvas.add<LevelKeys>();

  Node& back = ui::fill(canvas, "Background");
  ui::image(back, table);
  // Six stripes 120 apart run from y -300 to 300. At 1400 wide they reach 60 pixels past the 1280
  // of the layout on each side.
  for (int k = 0; k < 6; ++k)
    ui::shape(back, "Stripe" + std::to_string(k + 1), {0, -300 + k * 120.0f}, {1400, 40},
              table_stripe, SpriteShape::rect);
  ui::shape(back, "Mat", {0, -10}, {1180, 330}, mat, SpriteShape::rounded_rect);
  ui::shape(back, "MidLine", {0, -10}, {6, 300}, {1, 1, 1, 0.35f}, SpriteShape::rect);

  Node& hands = ui::fill(canvas, "HandsHolder");
  // The attacker's holder is drawn last, on top: player 1 attacks first.
  build_hand_holder(hands, "Player2", player2_at, true);
  build_hand_holder(hands, "Player1", player1_at, false);
  hands.add<eng::Animator>(hands_holder_animator());
  build_chains(canvas);
  build_roles(canvas);

  // The two halves of the screen are the two hands' tap areas.
  for (auto [name, from, to] : {std::tuple{"ClickableAreaPlayer1", 0.0f, 0.5f},
                                std::tuple{"ClickableAreaPlayer2", 0.5f, 1.0f}}) {
    Node& area = canvas.add_child(name);
    // A size of 0 between the anchors means exactly that half of the canvas, whatever its width: 0
    // to 0.5 for player 1 and 0.5 to 1 for player 2.
    area.add<eng::RectLayout>(
        eng::RectLayout::Def{.anchor_min = {from, 0}, .anchor_max = {to, 1}, .size = {0, 0}});
    // Fully transparent, yet a pointer target: the image is what catches the taps. The areas come
    // after the hands, chains and banners and before the power-ups, pause button and pop-ups, so
    // those lie above them and get their own taps.
    ui::image(area, invisible, SpriteShape::rect, true);
    area.add<CorvantaButton>();
  }

  build_score(canvas, "Player1", score_player1_at, ai_match ? "你" : "玩家1");
  build_score(canvas, "Player2", score_player2_at, ai_match ? "电脑" : "玩家2");
  build_timer_panel(canvas, "Player1", timer_panel_player1_at, false);
  build_timer_panel(canvas, "Player2", timer_panel_player2_at, true);
  build_power_ups(canvas, "Player1", power_ups_player1_at, 1);
  build_power_ups(canvas, "Player2", power_ups_player2_at, 2);

  Node& level = ui::anchored(canvas, "LevelIndex", {0.5f, 1}, {0, -36}, {300, 50});
  ui::text(level, "", 34, white, true);
  // Built empty and out of sight; the MenuManager receives the node at the end of this function.
  level.set_active(false);
  coin_holder(canvas, {0.5f, 1}, {0, -86}, {200, 44});

  Node& pause = ui::anchored(canvas, "PauseButton", {0.5f, 0}, {0, 56}, {84, 84});
  ui::image(pause, {0, 0, 0, 0.45f}, SpriteShape::circle, true);
  ui::shape(pause, "BarLeft", {-13, 0}, {14, 40}, white, SpriteShape::rect);
  ui::shape(pause, "BarRight", {13, 0}, {14, 40}, white, SpriteShape::rect);
  pause.add<eng::Button>().on_click.push_back(on_match(&GameplayManager::PauseGame, w));

  // Made after the match's own pieces so that an open pop-up covers them, and before the curtain,
  // which has to cover the pop-ups too.
  Node& popups = ui::fill(canvas, "PopUps");
  build_pause_popup(popups, "PausePopUp", w);
  build_pause_popup(popups, "PausePopUp2Players", w);
  build_result_popup(popups, "GameFinishedPopUp", false, w);
  build_result_popup(popups, "GameFinishedPopUpOnePlayer", true, w);
  build_curtain(canvas, reference);

  // The look-ups by path have to wait until here, when all the nodes are built. None of the
  // results is checked, so a renamed node would show only when the manager uses its pointer.
  gm.menuManager = &menus;
  gm.pausePopup = popups.find("PausePopUp");
  gm.pausePopup2Players = popups.find("PausePopUp2Players");
  gm.gameFinishedPopup = popups.find("GameFinishedPopUp");
  gm.gameFinishedPopupOnePlayer = popups.find("GameFinishedPopUpOnePlayer");
  gm.attackRoleHolder = canvas.find("RolesHolder/AttackRoleHolder");
  gm.dodgeRoleHolder = canvas.find("RolesHolder/DodgeRoleHolder");
  gm.chainsHolder = canvas.find("ChainsHolder");
  // Puts the full path together: Player2, Attack, Trap and V22 give
  // "PowerUpsPlayer2Holder/Attack/Trap/AnimationHolder/ButtonHolder/V22". Each call has to pair
  // the power-up with the number that build_power_ups() gave it.
  auto badge = [&](const char* player, const char* group, const char* power, const char* name) {
    return canvas.find(std::string("PowerUps") + player + "Holder/" + group + "/" + power +
                       "/AnimationHolder/ButtonHolder/" + name);
  };
  gm.V1 = badge("Player1", "Attack", "DoubleSlap", "V1");
  gm.V2 = badge("Player1", "Attack", "Trap", "V2");
  gm.V3 = badge("Player1", "Defence", "MinusOnePoint", "V3");
  gm.V4 = badge("Player1", "Defence", "Shield", "V4");
  gm.V21 = badge("Player2", "Attack", "DoubleSlap", "V21");
  gm.V22 = badge("Player2", "Attack", "Trap", "V22");
  gm.V23 = badge("Player2", "Defence", "MinusOnePoint", "V23");
  gm.V24 = badge("Player2", "Defence", "Shield", "V24");
  menus.levelIndex = &level;
}

// Only hands over functions: build_level() is registered under its name and each reward gets its
// callback, so no node of the level is made here.
void register_game(eng::World& w) {
  auto& scenes = w.get<eng::Scenes>();
  scenes.add("Level", build_level);
  register_menu_scenes(scenes);
  using hub::BridgeKind;
  // Of the reasons registered here, 24 is the only one that changes anything in the game: it
  // unlocks a hand.
  hub::on_video_reward(w, BridgeKind::service_hand, 24,
                       [](eng::World& w, hub::Bridge&) { GlobalVariables::UnlockHand(w); });
  // The power-up videos grant nothing in the bridge; they only leave a line.
  const std::pair<int32_t, const char*> logged[] = {
      {22, "无反应视频"}, {25, "调用手铐"}, {26, "调用-1-1-1"}, {27, "调用护盾护盾护盾"}};
  // The callback copies the pointer to the text because it runs long after this loop has ended;
  // the texts are string literals and last as long as the program.
  for (const auto& [reason, text] : logged)
    hub::on_video_reward(w, BridgeKind::service_hand, reason,
                         [line = text](eng::World& w, hub::Bridge&) { w.log().debug("{}", line); });
}

}  // namespace slap
