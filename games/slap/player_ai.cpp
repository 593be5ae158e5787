/*
 * Chooses when the computer's hand moves and leaves the move itself to the hand on the same node.
 * Attack runs as one named routine that reads the time left, waits and then calls MakeMove;
 * Retreat answers at once from a random draw. Both go by the difficulty drawn in on_create.
 */
#include "games/slap/player_ai.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/state_fields.h"
#include "engine/core/world.h"
#include "engine/ui/graphics.h"
#include "games/slap/gameplay_manager.h"
#include "games/slap/player_controls.h"

namespace slap {

namespace {

struct Difficulty {
  float relaxed_above;  // seconds left above which the wait is drawn from [min_wait, max_wait]
  float min_wait, max_wait;
  int32_t escape_limit;  // more pull-backs than this: the next strike is let through
};
constexpr Difficulty difficulties[] = {
    {.relaxed_above = 2, .min_wait = 1, .max_wait = 2, .escape_limit = 1},
    {.relaxed_above = 3, .min_wait = 1, .max_wait = 3, .escape_limit = 2},
    {.relaxed_above = 3, .min_wait = 1, .max_wait = 4, .escape_limit = 3},
};

const Difficulty& difficulty_of(int32_t d) {
  return difficulties[std::clamp(d, 0, 2)];
}

}  // namespace

PlayerControls* PlayerAI::hand() const {
  return node().get<PlayerControls>();
}

void PlayerAI::on_create() {
  difficulty = world().random().range(0, 3);  // 0, 1 or 2
  escapes = 0;
}

void PlayerAI::state_fields(eng::StateFields& out) const {
  out.add("difficulty", difficulty);
}

void PlayerAI::Attack() {
  stop_routine("Attack");
  start_routine("Attack", attack_routine());
}

eng::Routine PlayerAI::attack_routine() {
  PlayerControls* h = hand();
  if (!h) co_return;
  // The bar as it stands now, before any refill of this turn.
  const float fill = h->timerProgressBar ? h->timerProgressBar->fill_amount() : 1.0f;
  const float left = std::max(0.0f, fill * GameplayManager::attackTimer(world()));
  const Difficulty& d = difficulty_of(difficulty);
  eng::Random& random = world().random();
  // With 2.5 s left at difficulty 1, 2.5 is not above 3, so the wait is drawn from 0 to 2.5 and
  // stays within the bar.
  wait_ = left > d.relaxed_above ? random.range(d.min_wait, d.max_wait) : random.range(0.0f, left);
  wait_ = std::max(wait_, 0.0f);
  co_await eng::wait_game(wait_);
  // Looked up again, since the hand may have gone during the wait.
  if (PlayerControls* now = hand()) now->MakeMove();
}

void PlayerAI::Retreat() {
  if (escapes > difficulty_of(difficulty).escape_limit) {
    escapes = 0;  // a forced stand
    return;
  }
  eng::Random& random = world().random();
  bool pull_back;
  if (difficulty >= 2) {
    int draw = random.range(0, 8);  // 0 to 7
    // True for 0 and for 3 to 7: six draws of eight.
    pull_back = draw == 0 || draw >= 3;
  } else {
    pull_back = random.range(0, 3) == 0;  // 0, 1 or 2
  }
  if (!pull_back) return;
  // Counted even if the hand then refuses the move; strikes let through by the draw do not reset
  // it.
  ++escapes;
  if (PlayerControls* h = hand()) h->MakeMove();
}

}  // namespace slap
