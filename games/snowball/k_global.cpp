#include "games/snowball/k_global.h"

#include <fmt/format.h>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "games/arena/ranking.h"
#include "games/effects/effects.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/names.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/snowball/characters.h"

namespace snowball {

namespace {

using eng::Node;
namespace keys = hub::keys;

// The placing on the lose panel counts the player among the level's ten bots.
constexpr int32_t contestants = 11;

void write(const eng::Ref<eng::Text>& label, std::string text) {
  if (eng::Text* t = label.get()) t->set_text(std::move(text));
}

bool videos_offered(eng::World& w) {
  return hub::GlobalValue(w).VideoAppear() == 1;
}

}  // namespace

void show(const eng::Ref<Node>& n, bool on) {
  if (Node* p = n.get()) p->set_active(on);
}

hub::Service* bridge(eng::World& w, const char* asking) {
  hub::Service* s = hub::find_service(w);
  if (!s) w.log().warn("{}: no bridge on \"Main Camera\"", asking);
  return s;
}

std::string level_scene(int n) {
  return fmt::format("XQs{}", n);
}

void load_random_level(eng::World& w) {
  w.get<eng::Scenes>().load(level_scene(w.random().range(1, level_count + 1)));
}

int32_t killnumber_of(const Node* bot) {
  auto* ai = bot ? bot->get<AIBehaviour>() : nullptr;
  return ai ? ai->killnumber : 0;
}

std::string display_name(const Node* character) {
  const Node* holder = character ? character->child(0) : nullptr;
  return holder ? holder->name() : std::string();
}

// ---- KGlobal ----------------------------------------------------------------------

KGlobalStatics& KGlobal::statics(eng::World& w) {
  return w.state<KGlobalStatics>();
}

KGlobal* KGlobal::find(eng::World& w) {
  Node* n = w.find("GameManager");
  return n ? n->get<KGlobal>() : nullptr;
}

void KGlobal::sound(eng::World& w, std::string_view clip) {
  effects::play_one_shot(w, "GameManager", clip);
}

void KGlobal::knocked_off(eng::World& w, eng::Vec3 at) {
  sound(w, "slap");
  if (KGlobal* g = find(w); g && g->knockOffEffect) g->knockOffEffect(w, at, eng::Quat(1, 0, 0, 0));
}

void KGlobal::CallshowAd() {
  if (hub::Service* s = bridge(world(), "KGlobal")) s->CallShowAds();
}

void KGlobal::on_start() {
  KGlobalStatics& s = statics(world());
  s.addnum = 0;
  s.addnum1 = 0;
  s.ByKillName = "自己";
  s.KillsNumber = 0;
  s.PlayerKillsNumber = 0;
  s.NumberOfPlayer = 0;
  start_routine("count", count_bots());
}

eng::Routine KGlobal::count_bots() {
  co_await eng::wait_real(count_delay);
  KGlobalStatics& s = statics(world());
  // Bots that fell before the count are among the knock-outs already: the
  // total counts them too, so the level ends when the last bot is out.
  s.NumberOfPlayer += int32_t(world().find_all_with_tag("Target").size()) + s.KillsNumber;
  Done = false;
}

void KGlobal::on_frame(float) {
  const KGlobalStatics& s = statics(world());
  if (Done || s.KillsNumber < s.NumberOfPlayer) return;
  // A player already out has lost the level: the bots that fall after it
  // win nothing for the player.
  if (Node* lost = LoseGameUI.get(); lost && lost->active_self()) return;
  Done = true;
  // Ascending by knock-outs, ties in scene order (the bubble sort of the
  // table swaps only on strictly more).
  arena::sort_by(AI, killnumber_of);
  CallshowAd();
  sound(world(), "win");
  show(WinGameUI, true);
}

// ---- counters -------------------------------------------------------------------

void killsDisplaying::on_start() {
  write(levelText, fmt::format("第 {} 关", KGlobal::statics(world()).levelnum));
}

void killsDisplaying::on_frame(float) {
  const KGlobalStatics& s = KGlobal::statics(world());
  write(killsText, fmt::format("           总淘汰 : {}", s.KillsNumber));
  write(playerKillsText, fmt::format("           已击败 : {}", s.PlayerKillsNumber));
  write(reviveText, fmt::format("             复活机会 : {}", s.revivenum));
}

// ---- win and lose panels ------------------------------------------------------------

void WinGameUI::on_enable() {
  show(controls, false);
  show(reviveButton, videos_offered(world()));
  const std::string name = eng::store(world()).get_text(keys::SixName);
  write(rows[0].name, name.empty() ? std::string(default_name) : name);
  write(rows[0].count, fmt::format("击败:{}", KGlobal::statics(world()).PlayerKillsNumber));
  KGlobal* g = KGlobal::find(world());
  const size_t bots = g ? g->AI.size() : 0;
  // Rows 2 to 5 from the end of the sorted table: the most knock-outs first.
  for (size_t row = 1; row < rows.size(); ++row) {
    const Node* bot = row <= bots ? g->AI[bots - row].get() : nullptr;
    write(rows[row].name, bot ? display_name(bot) : std::string());
    write(rows[row].count, bot ? fmt::format("击败:{}", killnumber_of(bot)) : std::string());
  }
}

void WinGameUI::Back() {
  ++KGlobal::statics(world()).levelnum;
  load_random_level(world());
}

void LoseGameUI::on_enable() {
  show(controls, false);
  const KGlobalStatics& s = KGlobal::statics(world());
  write(killsText, fmt::format("击败：{}", s.PlayerKillsNumber));
  write(causeText, fmt::format("被【{}】击败", s.ByKillName));
  write(placeText, fmt::format("第{}名", contestants - s.KillsNumber));
}

void LoseGameUI::Back() {
  world().get<eng::Scenes>().load(hub::scene::EnterName);
}

// ---- revive buttons -----------------------------------------------------------------

void revive::on_start() {
  eng::store(world()).set_int(keys::revive, 0);
}

void revive::OnReviveButton() {
  eng::store(world()).set_int(keys::revive, 1);
  node().set_active(false);
}

// ---- menu -----------------------------------------------------------------------

void KGetTheName::on_start() {
  service = bridge(world(), "KGetTheName");
  KGlobalStatics& s = KGlobal::statics(world());
  s.revivenum = 0;
  s.levelnum = 1;
  const std::string name = eng::store(world()).get_text(keys::SixName, default_name);
  if (eng::TextInput* field = nameField.get()) field->set_text(name);
  write(origName, name);
  show(reviveButton, videos_offered(world()));
}

void KGetTheName::on_frame(float) {
  // The field shows what is stored, so a drawn nickname appears at once;
  // on a fresh install it is empty and the placeholder shows the default.
  if (eng::TextInput* field = nameField.get())
    field->set_text(eng::store(world()).get_text(keys::SixName));
  write(reviveText, fmt::format("复活机会 : {}", KGlobal::statics(world()).revivenum));
}

void KGetTheName::GetInput() {
  hub::store_random_nickname(world(), keys::SixName);
}

void KGetTheName::PlayB() {
  load_random_level(world());
}

void KGetTheName::OnBack() {
  hub::destroy_music<hub::BGMusic>(world());
  hub::go_to_hub(world());
}

}  // namespace snowball
