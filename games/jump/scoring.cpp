/*
 * Decides a round when a fighter's head meets the ground and carries the result through to the
 * stars, the stored score and either the next stage or the end screen. GameOverDetect closes play,
 * has ScoringSystem credit the other fighter and sets SlowTimeHandler going. Scores pass from one
 * stage load to the next through the store, so a fresh stage relights its stars from there. Waits
 * and tweens run in real time, because the time scale is being lowered meanwhile.
 */
#include "games/jump/scoring.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/render/views.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/service.h"
#include "games/jump/fighters.h"
#include "games/jump/global.h"

namespace jump {

namespace {

using eng::Node;
namespace keys = hub::keys;

// Adds without wrapping past the 32-bit maximum.
int32_t plus(int32_t v, int32_t more) {
  // The sum is taken in 64 bits, since an int32_t overflow would be undefined before min could
  // clamp it; INT32_MAX plus 1 stays INT32_MAX.
  return int32_t(std::min<int64_t>(int64_t(v) + more, INT32_MAX));
}

// Star `i` (from 0) shows `lit` and swells; a star past the row is skipped,
// so a score beyond five (a damaged store, a stage opened on its own) draws
// only the stars there are.
void light(const std::vector<eng::Ref<Node>>& stars, int32_t i, const eng::SpriteRef& lit) {
  if (i < 0 || size_t(i) >= stars.size()) return;
  Node* star = stars[size_t(i)].get();
  if (!star) return;
  if (auto* image = star->get<eng::ImageView>()) image->def.sprite = lit;
  if (auto* grow = star->get<StarsBehaviour>()) grow->GrowTrig();
}

}  // namespace

// ---- ScoringSystem ------------------------------------------------------------------

ScoringSystem* ScoringSystem::find(eng::World& w) {
  return on_camera<ScoringSystem>(w);
}

// Star i stands for win i + 1, so a stored score of 3 lights stars 0 to 2, swell included. A
// missing score counts as 0, and a missing mode as 1, the match against the AI, where player two's
// button is hidden.
void ScoringSystem::on_start() {
  eng::Store& store = eng::store(world());
  const int32_t one = store.get_int(keys::PlayerOneScore, 0);
  const int32_t two = store.get_int(keys::PlayerTwoScore, 0);
  for (int32_t i = 0; i < one; ++i) light(ScoreStarsPlayerOne, i, BlueStars);
  for (int32_t i = 0; i < two; ++i) light(ScoreStarsPlayerTwo, i, RedStars);
  if (store.get_int(keys::mode, 1) == 1) show(ButtonPlayerTwo, false);
}

void ScoringSystem::PlayerOneWinRound() {
  win_round(true);
}

void ScoringSystem::PlayerTwoWinRound() {
  win_round(false);
}

// With 2 wins stored, a further win stores 3 and lights star 2; with 4 stored it stores 5 and ends
// the match.
void ScoringSystem::win_round(bool player_one) {
  eng::World& w = world();
  eng::Store& store = eng::store(w);
  const auto key = player_one ? keys::PlayerOneScore : keys::PlayerTwoScore;
  // Stored first, then shown: the star lit is the one the new score names.
  const int32_t score = plus(store.get_int(key, 0), 1);
  store.set_int(key, score);
  light(player_one ? ScoreStarsPlayerOne : ScoreStarsPlayerTwo, score - 1,
        player_one ? BlueStars : RedStars);
  sound(w, "coin");
  if (score != winning_score) {
    NP();
    return;
  }
  if (player_one && store.get_int(keys::mode, 1) == 1) {
    store.set_int(keys::CoinNumber, plus(store.get_int(keys::CoinNumber), match_coins));
    show(CoinSystemOnParty, true);
    Node* panel = CoinSystemOnParty.get();
    Node* count = panel ? panel->child(0) : nullptr;
    if (auto* up = count ? count->get<IncreaseToCoinNumber>() : nullptr) up->StartIncreasing();
    if (Global* g = Global::find(w)) g->refresh_coins();
  }
  show(player_one ? P1Won : P2Won, true);
  // Must be set before GameEnd, which reads it to tell a human win from a loss to the AI.
  if (player_one) OverWin = true;
  GameEnd();
}

void ScoringSystem::GameEnd() {
  eng::World& w = world();
  eng::Store& store = eng::store(w);
  const int32_t mode = store.get_int(keys::mode, 1);
  // With two players a human has won either way. Against the AI only OverWin counts, so a loss
  // skips the party and plays "lose".
  const bool celebrate = mode == 2 || (mode == 1 && OverWin);
  if (celebrate)
    if (Node* party = node().child(0)) party->set_active(true);
  CallShowAds();
  show(GetReward, hub::GlobalValue(w).VideoAppear() == 1 && store.get_int(keys::GameCourse) > 2);
  show(ContinueButton, true);
  sound(w, celebrate ? "win" : "lose");
}

void ScoringSystem::NP() {
  start_routine("NewParty", NewParty());
}

eng::Routine ScoringSystem::NewParty() {
  if (CameraFollow* cam = CameraFollow::find(world())) cam->CameraSize = zoom_size;
  // Counted in real seconds, so the slow motion running at the same moment does not stretch the
  // pause.
  co_await eng::wait_real(new_party_wait);
  if (Global* g = Global::find(world()))
    g->StartGameButton();
  else
    world().log().warn("jump duel: no Global on the camera; the next round cannot start");
}

void ScoringSystem::CallShowAds() {
  if (hub::Service* s = node().get<hub::Service>())
    s->CallShowAds();
  else
    world().log().warn("jump duel: no bridge on the camera; no interstitial");
}

// ---- the round's end ------------------------------------------------------------------

void GameOverDetect::on_contact_begin(const eng::Contact& c) {
  if (!on_ground(c)) return;
  eng::World& w = world();
  GlobalStatics& g = Global::statics(w);
  if (!g.GameStart || Done) return;
  const Node* holder = node().parent();
  const Node* fighter = holder ? holder->parent() : nullptr;
  if (!fighter) return;
  const bool one = player_one(*fighter);
  const bool two = !one && player_two(*fighter);
  if (!one && !two) return;
  // Both flags change before anyone scores, so another contact, or the other head landing just
  // after, returns at the test above and cannot give a second point.
  Done = true;
  // Every other press and detector stops here, the other head's included.
  g.GameStart = false;
  if (Ps) Ps(w, c.point, node().rotation());
  sound(w, "hit");
  if (ScoringSystem* s = ScoringSystem::find(w)) {
    if (one)
      s->PlayerTwoWinRound();
    else
      s->PlayerOneWinRound();
  }
  if (SlowTimeHandler* slow = SlowTimeHandler::find(w)) {
    // A leftover true would keep on_frame from starting the timed return, and time would stay
    // slow.
    slow->done = false;
    slow->SlowMotion = true;
  }
}

// ---- slow motion ----------------------------------------------------------------------

SlowTimeHandler* SlowTimeHandler::find(eng::World& w) {
  return on_camera<SlowTimeHandler>(w);
}

// Each frame covers 5 * fixed_step of the way left. With the defaults the first slowed frame gives
// 1 + (0.2 - 1) * 0.1 = 0.92 and a step of 0.0184; as the step shrinks, so does the rate. The lerp
// only creeps towards its target, so a scale below 0.3 counts as arrived. The routine then holds
// for SlowmotionTime and clears SlowMotion, which opens the way back up.
void SlowTimeHandler::on_frame(float) {
  eng::Time& t = world().time();
  if (SlowMotion && t.scale >= MinTimeScaleToReach + 0.1f) {
    t.scale = eng::lerp(t.scale, MinTimeScaleToReach, 5 * t.fixed_step);
    t.fixed_step = t.scale * base_step;
  } else if (t.scale < MinTimeScaleToReach + 0.1f && !done) {
    // Set at once so that the routine starts a single time, although the scale stays below 0.3 for
    // many frames, the first part of the climb back included.
    done = true;
    start_routine("BackToNormalTime", BackToNormalTime());
  }
  if (!SlowMotion && t.scale != NormalTime) {
    t.scale = eng::lerp(t.scale, NormalTime, 5 * t.fixed_step);
    t.fixed_step = t.scale * base_step;
    return;
  }
  if (t.scale == NormalTime && done) done = false;
}

eng::Routine SlowTimeHandler::BackToNormalTime() {
  co_await eng::wait_real(SlowmotionTime);
  SlowMotion = false;
}

// ---- stars and celebration -------------------------------------------------------------

void StarsBehaviour::GrowTrig() {
  Node& star = node();
  // Drops a swell still in progress, so old and new tweens do not pull on the same scale.
  eng::kill_tweens(star);
  const eng::TweenOptions real{.real_time = true};
  eng::tween::scale(star, grow_to, grow_seconds, real);
  if (auto* image = star.get<eng::ImageView>()) {
    eng::Ref<eng::ImageView> img = image;
    eng::tween::color(
        *image, [img] { return img->color(); }, [img](eng::Color c) { img->set_color(c); },
        {1, 1, 1, 1}, tint_seconds, real);
  }
  // An earlier settle still waiting would otherwise shrink the star in the middle of the new
  // swell.
  stop_routine("GrowTrig");
  // The star comes in as a parameter, not a capture: the coroutine frame keeps its parameters,
  // while captures would die with this temporary lambda at the first wait.
  start_routine("GrowTrig", [](StarsBehaviour& self) -> eng::Routine {
    co_await eng::wait_real(hold_seconds);
    eng::tween::scale(self.node(), 1.0f, grow_seconds, {.real_time = true});
  }(*this));
}

void Win::on_create() {
  if (hub::Service* s = hub::find_service(world()))
    s->CallShowAds();
  else
    world().log().warn("jump duel: no bridge for the celebration's interstitial");
}

void Confetti::on_start() {
  constexpr int pieces = 40;
  constexpr std::array<eng::Color, 5> colors = {{{0.95f, 0.3f, 0.3f, 1},
                                                 {0.3f, 0.6f, 0.95f, 1},
                                                 {1, 0.85f, 0.25f, 1},
                                                 {0.4f, 0.85f, 0.45f, 1},
                                                 {0.85f, 0.45f, 0.9f, 1}}};
  static const eng::SpriteRef paper = std::make_shared<eng::Sprite>(
      eng::Sprite{.name = "Confetti", .shape = eng::SpriteShape::rect, .size = {0.22f, 0.34f}});
  eng::Random& r = world().random();
  for (int k = 0; k < pieces; ++k) {
    Node& piece = world().create("Paper" + std::to_string(k + 1), &node());
    const float x = r.range(-9.0f, 9.0f);
    const float y = r.range(0.0f, 12.0f);
    // Start heights run from 7 down to -5, so the air is already full of paper when the party
    // appears.
    piece.set_local_position({x, 7 - y, 5});
    piece.set_local_euler({0, 0, r.range(0.0f, 360.0f)});
    piece.add<eng::SpriteView>(eng::SpriteView::Def{
        .sprite = paper, .color = colors[size_t(k) % colors.size()], .order = 6});
    // The duration does not depend on the start height, so pieces from the top fall faster: 14
    // units from 7, but only 2 from -5. The turn takes 0.7 of it, which keeps spin and fall out of
    // step.
    const float seconds = r.range(2.2f, 3.6f);
    eng::tween::move_local(piece, {x + r.range(-1.0f, 1.0f), -7, 5}, seconds,
                           {.ease = eng::Ease::linear, .loops = -1, .real_time = true});
    eng::tween::rotate_local(
        piece, {0, 0, 360}, seconds * 0.7f,
        {.ease = eng::Ease::linear, .loops = -1, .real_time = true, .relative = true});
  }
}

}  // namespace jump
