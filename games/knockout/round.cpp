/*
 * Drives a knockout round from the opening tap to the result panel, with its clock, ranking boards
 * and extra bots. The parts talk through the flags in `FSStatics`: `StartGame` raises `isTime`,
 * the clock consumes it to start its countdown, and the countdown's end clears `gamestart`.
 * `Winner` reacts to that or to `isend` and closes the round by setting `isgameover` and stopping
 * game time. Ranking rests on `FSGlobal`, which sorts `OurPlayers` with the largest crowd last, so
 * the boards and the final table read the list from its back.
 */
#include "games/knockout/round.h"

#include <algorithm>
#include <climits>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "games/arena/ranking.h"
#include "games/hub/keys.h"
#include "games/hub/name_tags.h"
#include "games/hub/names.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/knockout/crowd.h"
#include "games/knockout/sound.h"

namespace knockout {

namespace {

using eng::Node;
namespace keys = hub::keys;

constexpr const char* default_name = "小天才";
constexpr const char* out_of_round = "已 淘 汰";
// The ordering runs on the frame the counter would pass this.
constexpr int order_every = 60;
constexpr double tick_seconds = 1;  // game time
// However large a stored "NumberTime" is, a spawn point takes at most this
// many extra bots, so a damaged value cannot stall the round.
constexpr int32_t max_extra_per_spawn = 25;

void show(const eng::Ref<Node>& n, bool on) {
  if (Node* p = n.get()) p->set_active(on);
}

void write(const eng::Ref<eng::Text>& label, std::string text) {
  if (eng::Text* t = label.get()) t->set_text(std::move(text));
}

}  // namespace

// Returns a reference to the shared state, so a flag written by one component is what the others
// read next.
FSStatics& statics(eng::World& w) {
  return w.state<FSStatics>();
}

// Gives an empty string for a null character, a missing holder or a holder without a name, so
// callers can format the result unchecked.
std::string display_name(const Node* character) {
  const Node* holder = character ? character->find("Body/NameHolder") : nullptr;
  auto* name = holder ? holder->get<hub::FSNamePostion>() : nullptr;
  return name ? name->name : std::string();
}

// ---- FSGlobal ---------------------------------------------------------------

FSGlobal* FSGlobal::find(eng::World& w) {
  Node* cam = w.find("Main Camera");
  return cam ? cam->get<FSGlobal>() : nullptr;
}

// Three-way comparison by crowd size in which a gone leader comes before a live one, even one with
// an empty crowd, and two gone leaders are equal.
int FSGlobal::killedcomparaison(const Node* a, const Node* b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  const int32_t ca = crowd_size(a), cb = crowd_size(b);
  return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

// Eliminated leaders stay in the list as null entries and gather at the front, leaving the largest
// crowd at the back.
void FSGlobal::order() {
  // Ordering by killedcomparaison is ordering by crowd size with the gone first.
  arena::sort_by(OurPlayers, [](const Node* n) { return n ? int(crowd_size(n)) : INT_MIN; });
}

void FSGlobal::on_start() {
  // A new scene waits for its tap, however the last one was left.
  statics(world()).gamestart = false;
  statics(world()).isend = false;
  eng::Store& s = eng::store(world());
  if (s.get_text(keys::FSName).empty()) s.set_text(keys::FSName, default_name);
}

void FSGlobal::on_frame(float) {
  // Counting from 0, sixty frames bring `count` to 60 and the next one sorts and starts again.
  // Readers of `OurPlayers` therefore see an order that can be up to 60 frames old.
  if (count + 1 > order_every) {
    count = 0;
    order();
  } else {
    ++count;
  }
}

// ---- board and counter --------------------------------------------------------

void BoardLabel::on_frame(float) {
  if (!statics(world()).gamestart) return;
  FSGlobal* g = FSGlobal::find(world());
  auto* label = node().get<eng::Text>();
  // Places count from 1 at the back of the list: with 8 entries, place 1 is index 7. The size
  // check keeps the unsigned subtraction below from wrapping when there are fewer leaders than
  // places.
  if (!g || !label || g->OurPlayers.size() < size_t(place())) return;
  const Node* entry = g->OurPlayers[g->OurPlayers.size() - size_t(place())].get();
  // A gone leader leaves the label with its previous text until a later sort moves the entry.
  if (!entry) return;
  label->set_text(fmt::format("{} - {} ({})", place(), display_name(entry), crowd_size(entry)));
}

void EliminationTextBehaviour::on_start() {
  statics(world()).elimination = 0;
}

void EliminationTextBehaviour::on_frame(float) {
  if (auto* t = node().get<eng::Text>())
    t->set_text(fmt::format("击 败 : {}", statics(world()).elimination));
}

// ---- clock --------------------------------------------------------------------

std::string TimeBehaviour::label(int32_t seconds) {
  // Minutes and seconds are padded to two digits, so 125 becomes "02 : 05".
  return fmt::format("{:02} : {:02}", seconds / 60, seconds % 60);
}

void TimeBehaviour::on_start() {
  statics(world()).timer = round_seconds;
}

void TimeBehaviour::on_frame(float) {
  FSStatics& s = statics(world());
  if (s.isgameover) return;
  if (s.isTime) {
    // The flag is a one-time request: clearing it here keeps the following frames from starting
    // the routine again.
    s.isTime = false;
    start_routine("tick", tick());
  }
  if (auto* t = node().get<eng::Text>()) t->set_text(label(s.timer));
}

eng::Routine TimeBehaviour::tick() {
  FSStatics& s = statics(world());
  for (;;) {
    // The wait is in game time, so the countdown halts while the time scale is 0. The timer is
    // tested after the wait, so "00 : 00" stands for one more second: from 2, the panels come on
    // the third tick.
    co_await eng::wait_game(tick_seconds);
    if (s.timer > 0) {
      --s.timer;
      continue;
    }
    show(winImage, true);
    show(TheWinner, true);
    world().time().scale = 0;
    s.gamestart = false;
    co_return;
  }
}

// ---- result panels -------------------------------------------------------------

void Winner::on_start() {
  show(rank, isW);
  show(outtext, !isW);
}

void Winner::on_frame(float) {
  const FSStatics& s = statics(world());
  // Both halves are needed: `gamestart` is also false before the opening tap, and the timer is
  // already 0 during the last second of play.
  const bool timed_out = !s.gamestart && s.timer == 0;
  // A panel ends the round once: were the player eliminated in the last
  // second, the time-out would otherwise end it a second time.
  if (done || !(s.isend || timed_out)) return;
  end_round();
}

void Winner::end_round() {
  done = true;
  FSStatics& s = statics(world());
  if (!filled) fill_ranking();
  s.isend = false;
  if (hub::Service* service = hub::find_service(world()))
    service->CallShowAds();
  else
    world().log().warn("Winner: no bridge on the main camera; no end-of-round advert");
  // A finished round uses up the extra bots, so the next one adds none unless the number is stored
  // again.
  eng::store(world()).set_int(keys::NumberTime, 0);
  s.isgameover = true;
  world().time().scale = 0;
  play_sound(world(), isW ? "win" : "lose");
}

void Winner::fill_ranking() {
  if (!isW) return;
  // Set before the lookup, so a missing `FSGlobal` is not tried again.
  filled = true;
  FSGlobal* g = FSGlobal::find(world());
  if (!g) return;
  const auto& players = g->OurPlayers;
  for (size_t j = 0; j < paiming.size() && j < players.size(); ++j) {
    // Row 0 gets the last entry, the largest crowd at the last sort. A gone leader gets the
    // eliminated text and an empty count; rows beyond the number of players keep what they had.
    const Node* entry = players[players.size() - 1 - j].get();
    write(paiming[j], entry ? display_name(entry) : out_of_round);
    if (j < taotai.size()) write(taotai[j], entry ? std::to_string(crowd_size(entry)) : "");
  }
}

// ---- start screen -------------------------------------------------------------

void TapToStart::on_start() {
  const std::string name = eng::store(world()).get_text(keys::FSName, default_name);
  write(def.inputname, name);
  write(def.nameinput, name);
}

void TapToStart::on_frame(float) {
  // Read again on each frame so that a name stored while the start screen is up, such as a random
  // nickname, shows at once.
  write(def.inputname, eng::store(world()).get_text(keys::FSName));
  auto* input = world().find_system<eng::Input>();
  if (!started_ && input && input->tap_pressed()) StartGame();
}

void TapToStart::StartGame() {
  if (started_) return;
  started_ = true;
  FSStatics& s = statics(world());
  // The clock ignores `isTime` while `isgameover` is set, so a flag left over from a finished
  // round has to be cleared for the countdown to begin.
  s.isgameover = false;
  s.isTime = true;
  show(def.joystick, true);
  show(def.back, false);
  if (eng::Text* t = def.inputname.get()) remembered_ = t->text();
  if (Node* spawner = def.AiManager.get())
    if (auto* m = spawner->get<AiManager>()) m->set_enabled(true);
  s.gamestart = true;
  for (auto& n : def.shown) show(n, true);
  if (Node* logo = def.logo.get()) {
    eng::Vec3 to = logo->local_position();
    to.x = logo_x;
    eng::tween::move_local(*logo, to, logo_seconds);
  }
  // Runs after the `shown` list, so a node in both lists ends up hidden.
  for (auto& n : def.hidden) show(n, false);
  eng::Store& store = eng::store(world());
  store.set_text(keys::FSName, remembered_);
  store.set_int(keys::WeHaveTheName, 1);
  play_sound(world(), "whoosh");
}

// ---- extra bots ------------------------------------------------------------------

void AiManager::on_start() {
  int32_t n = eng::store(world()).get_int(keys::NumberTime, 0);
  if (n <= 0 || !bot) return;
  if (n > max_extra_per_spawn) {
    world().log().warn("AiManager: NumberTime {} is more than a spawn point takes; placing {}", n,
                       max_extra_per_spawn);
    n = max_extra_per_spawn;
  }
  for (auto& spawn : playAiGroup) {
    Node* at = spawn.get();
    if (!at) continue;
    // Each live spawn point gets the full number, all at the same position: 3 bots with 2 points
    // makes 6. `placed` runs on across the points.
    for (int32_t i = 0; i < n; ++i, ++placed) bot(world(), at->position());
  }
}

void ExtraBotsLabel::on_frame(float) {
  auto* t = node().get<eng::Text>();
  if (!t) return;
  // Uses the same cap as `AiManager`, so a stored 40 is shown as 25 per spawn point; zero or a
  // negative number leaves the label empty.
  const int32_t n =
      std::clamp(eng::store(world()).get_int(keys::NumberTime, 0), 0, max_extra_per_spawn);
  t->set_text(n > 0 ? fmt::format("额外对手 +{}", n * spawn_points) : std::string());
}

// ---- buttons ---------------------------------------------------------------------

void retry::retryy() {
  world().get<eng::Scenes>().load(hub::scene::LXZZ);
}

void FSGetTheName::GetInput(const std::string& name) {
  world().log().info("knockout name: {}", name);
  eng::store(world()).set_int(keys::WeHaveTheName, 1);
  world().get<eng::Scenes>().load(hub::scene::LXZZ);
}

// Writes to the key that `TapToStart` reads on each frame, so the label there follows without a
// further call.
void FSGetTheName::GetInputName() {
  hub::store_random_nickname(world(), keys::FSName);
}

}  // namespace knockout
