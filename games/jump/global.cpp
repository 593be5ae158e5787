/*
 * Runs the duel's menus, character shop and match start, along with the coin displays and the two
 * refusal flashes. The store is the shared state: a step button writes the selection there first,
 * and pictures, locks, prices and purchases are then worked out from it. When a scene starts, the
 * active scene's name decides which menu is set up; starting a match turns the stored stage set
 * into one randomly drawn stage. Refusals hand over to a flash component, which pairs a tween with
 * a routine waiting in real time.
 */
#include "games/jump/global.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/host/protocol.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/service.h"
#include "games/jump/feedback.h"
#include "games/jump/scenes.h"

namespace jump {

namespace {

using eng::Node;
namespace keys = hub::keys;

constexpr int32_t price_step = 100;  // character n costs (n − 1) × 100
constexpr int unlock_video = 3;      // the bridge grants nothing for it: the duel unlocks at once

// A reference that names no node counts as not shown, so a menu without a second padlock is not
// held back by it in StartGameButton.
bool shown(const eng::Ref<Node>& n) {
  Node* p = n.get();
  return p && p->active();
}

// The node's own Text wins over one further down. Null in gives null out, so callers need just one
// test on the result.
eng::Text* text_of(Node* n) {
  if (!n) return nullptr;
  if (auto* t = n->get<eng::Text>()) return t;
  return n->get_in_children<eng::Text>(true);
}

// The static string gives the returned reference something that outlives the call when there is no
// Scenes system.
const std::string& active_scene(eng::World& w) {
  static const std::string none;
  auto* scenes = w.find_system<eng::Scenes>();
  return scenes ? scenes->active() : none;
}

// `v` when it lies in 1 .. count, else 1.
int in_range(int32_t v, int32_t count) {
  return v >= 1 && v <= count ? v : 1;
}
// One step on in 1 .. count, past the last back to 1; one step back, below
// 1 round to the last.
int next(int v, int count) {
  // The equality test relies on v being at most count, which the selected_ getters ensure for a
  // count of 1 or more. With count 3, 2 goes to 3 and 3 to 1.
  return v == count ? 1 : v + 1;
}
int previous(int v, int count) {
  return v < 2 ? count : v - 1;
}

// A missing bridge is logged and returned as null; callers skip their bridge call and carry on
// with the rest of the operation.
hub::Service* bridge(Node& camera) {
  hub::Service* s = camera.get<hub::Service>();
  if (!s) camera.world().log().warn("jump duel: no bridge on '{}'", camera.name());
  return s;
}

}  // namespace

std::vector<const char*> stage_scenes(int32_t current_scene) {
  std::vector<const char*> out;
  // Layout sets count from 0 and the stored selection from 1, so selection 1 collects the stages
  // of set 0. A selection without a matching set gives an empty list, which StartGameButton checks
  // for.
  for (const StageLayout& l : stage_layouts())
    if (l.set + 1 == current_scene) out.push_back(l.name);
  return out;
}

// ---- Global ---------------------------------------------------------------------

GlobalStatics& Global::statics(eng::World& w) {
  return w.state<GlobalStatics>();
}

Global* Global::find(eng::World& w) {
  return on_camera<Global>(w);
}

// With three stages, a stored 7 reads as 1, and NextScene then stores 2, which brings the
// selection back into range.
int Global::selected_scene() const {
  return in_range(eng::store(world()).get_int(keys::CurrentScene, 1), OurSceneNumber);
}
int Global::selected_player_one() const {
  return in_range(eng::store(world()).get_int(keys::CurrentPlayerOne, 1), OurPlayerNumber);
}
int Global::selected_player_two() const {
  return in_range(eng::store(world()).get_int(keys::CurrentPlayerTwo, 1), OurPlayerNumber);
}
bool Global::owned(int n) const {
  return eng::store(world()).get_int(keys::CharN(n)) == 1;
}

bool Global::in_one_player_menu() const {
  return active_scene(world()) == OnePlayerModeMenu;
}
bool Global::in_mode_menu() const {
  const std::string& s = active_scene(world());
  return s == OnePlayerModeMenu || s == TwoPlayerModeMenu;
}

void Global::on_start() {
  eng::World& w = world();
  eng::Store& store = eng::store(w);
  hub::GlobalValue g(w);
  const std::string& scene = active_scene(w);
  if (scene == JYMainMenu) show(GetReward, g.VideoAppear() == 1);
  // Character 1 belongs to everyone. It is also what an out-of-range selection falls back to, so
  // that fallback is a character the player can start with.
  store.set_int(keys::CharN(1), 1);
  statics(w).GameStart = true;
  // StartGameButton adds one to this count for each match started from a mode menu, so the node is
  // turned on at counts up to 2 and left alone from 3 on.
  if (store.get_int(keys::GameCourse) <= 2 && GmCourse) show(GmCourse, true);
  if (hub::JYGameBGM* music = hub::JYGameBGM::live(w)) music->Music();
  // None of the three menu names holds a capital S, so this passes them by. A true AllSoundPlay
  // gives volume 0, a false one full volume.
  if (scene.find('S') != std::string::npos)
    if (auto* source = node().get<eng::AudioSource>())
      source->set_volume(g.AllSoundPlay() ? 0.0f : 1.0f);

  if (scene == OnePlayerModeMenu) {
    menu_set_up(1);
    SetPrices();
    const bool locked = !owned(selected_player_one());
    show(PadLock, locked);
    // The buy button offers exactly the characters not owned yet, as
    // stepping to a character does; an owned one is never paid for twice.
    show(BuyAndPriceButton, locked);
  } else if (scene == TwoPlayerModeMenu) {
    menu_set_up(2);
    show_picture(PlayerTwoImage, OurChar, selected_player_two());
    if (!owned(selected_player_one()))
      show(PadLock, true);
    else if (!owned(selected_player_two()))
      show(PadLockP2, true);
  }
}

// Scores are cleared here and not in StartGameButton, so they carry over from round to round until
// a mode menu is opened again.
void Global::menu_set_up(int mode) {
  eng::Store& store = eng::store(world());
  show(GetReward, hub::GlobalValue(world()).VideoAppear() == 1);
  store.set_int(keys::mode, mode);
  store.set_int(keys::PlayerOneScore, 0);
  store.set_int(keys::PlayerTwoScore, 0);
  show_scene(selected_scene());
  show_picture(PlayerOneImage, OurChar, selected_player_one());
}

void Global::show_picture(const eng::Ref<Node>& target, const std::vector<eng::SpriteRef>& pictures,
                          int n) {
  Node* t = target.get();
  auto* image = t ? t->get<eng::ImageView>() : nullptr;
  // n counts from 1. Testing n < 1 first keeps a zero or negative value from turning into a huge
  // size_t; any n without a picture leaves the current one in place.
  if (!image || n < 1 || size_t(n) > pictures.size()) return;
  image->def.sprite = pictures[size_t(n - 1)];
}

// ---- menus ------------------------------------------------------------------------

void Global::MainMenuButton() {
  world().get<eng::Scenes>().load(JYMainMenu);
}
void Global::OnePlayerMode() {
  world().get<eng::Scenes>().load(OnePlayerModeMenu);
}
void Global::TwoPlayerMode() {
  world().get<eng::Scenes>().load(TwoPlayerModeMenu);
}

void Global::NextScene() {
  step_scene(next(selected_scene(), OurSceneNumber));
  sound(world(), "click");
}
void Global::PreviousScene() {
  step_scene(previous(selected_scene(), OurSceneNumber));
  sound(world(), "click");
}

// Plays no sound itself; the two buttons do. show_scene is also used by menu_set_up, where opening
// the menu should stay silent.
void Global::step_scene(int to) {
  eng::store(world()).set_int(keys::CurrentScene, to);
  show_scene(to);
}

void Global::show_scene(int n) {
  show_picture(SceneImage, OurScene, n);
  if (eng::Text* title = SceneTitle.get(); title && n >= 1 && size_t(n) <= SceneTitles.size())
    title->set_text(SceneTitles[size_t(n - 1)]);
}

void Global::NextPlayerOneChar() {
  step_character(false, next(selected_player_one(), OurPlayerNumber));
}
void Global::PreviousPlayerOneChar() {
  step_character(false, previous(selected_player_one(), OurPlayerNumber));
}
void Global::NextPlayerTwoChar() {
  step_character(true, next(selected_player_two(), OurPlayerNumber));
}
void Global::PreviousPlayerTwoChar() {
  step_character(true, previous(selected_player_two(), OurPlayerNumber));
}

void Global::step_character(bool player_two, int to) {
  // The selection must be stored before SetPrices runs, because that reads it back from the store;
  // the other way round, the button would carry the previous character's price. A locked character
  // may be selected too: its lock stops the match, not the stepping.
  eng::store(world()).set_int(player_two ? keys::CurrentPlayerTwo : keys::CurrentPlayerOne, to);
  show_picture(player_two ? PlayerTwoImage : PlayerOneImage, OurChar, to);
  const bool locked = !owned(to);
  show(player_two ? PadLockP2 : PadLock, locked);
  if (in_one_player_menu()) {
    show(BuyAndPriceButton, locked);
    if (locked) SetPrices();
  }
  sound(world(), "click");
}

void Global::SetPrices() {
  Node* button = BuyAndPriceButton.get();
  Node* price = button ? button->child(0) : nullptr;
  if (!price) return;
  // Character 4 costs (4 − 1) × 100 = 300. The handler's number is what Buy charges and the text
  // is what the player sees, so both are set from the same value.
  const int32_t cost = (selected_player_one() - 1) * price_step;
  if (auto* handler = price->get<PriceHandler>()) handler->CurrentCharPrice = cost;
  if (eng::Text* t = text_of(price)) t->set_text(std::to_string(cost));
}

void Global::refresh_coins() {
  Node* n = CoinNumber.get();
  // The qualified name is needed because, inside Global, plain CoinNumber is the scene's node
  // reference and hides the component type.
  if (auto* display = n ? n->get<jump::CoinNumber>() : nullptr) display->RefreshMoney();
}

// ---- shop -------------------------------------------------------------------------

void Global::Buy() {
  eng::World& w = world();
  eng::Store& store = eng::store(w);
  const int n = selected_player_one();
  // While videos are on offer, this path comes before any look at price or balance, so no coins
  // are taken.
  if (hub::GlobalValue(w).VideoAppear() == 1) {
    if (hub::Service* s = bridge(node())) s->CallVideo(unlock_video);
    store.set_int(keys::CharN(n), 1);
    show(PadLock, false);
    sound(w, "coin");
    return;
  }
  if (owned(n)) {
    w.log().debug("jump duel: character {} is owned already; nothing to pay", n);
    return;
  }
  Node* button = BuyAndPriceButton.get();
  Node* price_node = button ? button->child(0) : nullptr;
  auto* handler = price_node ? price_node->get<PriceHandler>() : nullptr;
  // Without a handler, the price falls back to PriceHandler's default of 200.
  const int32_t price = handler ? handler->CurrentCharPrice : PriceHandler{}.CurrentCharPrice;
  const int32_t coins = store.get_int(keys::CoinNumber);
  // An exact balance is enough: 300 coins buy a character at 300 and leave 0.
  if (coins < price) {
    if (hub::Service* s = bridge(node())) s->CallShowToast("金币不足");
    Node* flash = CantBuy.get();
    if (auto* refusal = flash ? flash->get<CantBuyBehaviour>() : nullptr) refusal->CantBuy();
    sound(w, "hit");
    return;
  }
  store.set_int(keys::CharN(n), 1);
  show(PadLock, false);
  show(BuyAndPriceButton, false);
  // The new balance has to be in the store before refresh_coins, which shows what it reads from
  // there.
  store.set_int(keys::CoinNumber, coins - price);
  refresh_coins();
  sound(w, "coin");
}

void Global::StartGameButton() {
  eng::World& w = world();
  eng::Store& store = eng::store(w);
  // On a stage this block is skipped: the next round neither looks at locks nor raises the
  // GameCourse count.
  if (in_mode_menu()) {
    if (shown(PadLock) || shown(PadLockP2)) {
      if (hub::GlobalValue(w).VideoAppear() == 1) {
        if (hub::Service* s = bridge(node())) s->CallVideo(unlock_video);
        store.set_int(keys::CharN(selected_player_one()), 1);
        show(PadLock, false);
      } else {
        Node* flash = CantPlay.get();
        if (auto* refusal = flash ? flash->get<CantPlayBehav>() : nullptr) refusal->cantplay();
        sound(w, "hit");
      }
      // Both branches end here, so after an unlock it takes another press to start the match.
      return;
    }
    store.set_int(keys::GameCourse, store.get_int(keys::GameCourse) + 1);
  }
  const std::vector<const char*> stages = stage_scenes(store.get_int(keys::CurrentScene, 1));
  if (stages.empty()) {
    w.log().debug("jump duel: stage set {} does not exist; nothing loaded",
                  store.get_int(keys::CurrentScene, 1));
    return;
  }
  // The list is not empty at this point, so the draw has at least one index to pick. The stage
  // just played can come up again.
  w.get<eng::Scenes>().load(stages[size_t(w.random().range(0, int(stages.size())))]);
}

void Global::ToCallVideo(int num) {
  eng::host(world()).call(eng::host_method::show_Inter_Video_Ad, num);
}

// ---- refusal flashes ----------------------------------------------------------------

void CantBuyBehaviour::CantBuy() {
  auto* image = node().get<eng::ImageView>();
  if (!image) return;
  // A second refusal during the flash keeps the colour from before the
  // first, so the image never stays tinted.
  if (!flashing_) storedColor = image->color();
  flashing_ = true;
  // Both the old tweens and the old routine must go before a new flash. Otherwise, with a second
  // press at 0.3 s, the first routine would start the way back at 0.5 s, just 0.2 s into the new
  // flash.
  eng::kill_tweens(node());
  stop_routine("CantBuy");
  eng::Ref<eng::ImageView> img = image;
  auto get = [img] { return img->color(); };
  auto set = [img](eng::Color c) { img->set_color(c); };
  const eng::TweenOptions real{.ease = eng::Ease::linear, .real_time = true};
  eng::tween::color(*image, get, set, cb, flash_seconds, real);
  // What the routine needs is passed as parameters, not captured: a coroutine keeps its parameters
  // in its own frame, while captures would die with this temporary lambda at the first wait.
  start_routine("CantBuy",
                [](CantBuyBehaviour& self, decltype(get) get, decltype(set) set) -> eng::Routine {
                  co_await eng::wait_real(flash_seconds);
                  // Looked up again because the image may have been removed during the wait.
                  if (auto* image = self.node().get<eng::ImageView>())
                    eng::tween::color(*image, get, set, self.storedColor, back_seconds,
                                      {.ease = eng::Ease::linear,
                                       .real_time = true,
                                       .on_complete = [ref = eng::Ref<CantBuyBehaviour>(&self)] {
                                         // Clearing the flag at the end of the way back, 2.5 s
                                         // after the refusal, lets the next refusal store the
                                         // colour afresh.
                                         if (CantBuyBehaviour* b = ref.get()) b->flashing_ = false;
                                       }});
                }(*this, get, set));
}

// Unlike CantBuy, this needs no remembered state: the fade ends at the fixed opacity 0, so a
// repeated press can restart it from wherever it stands.
void CantPlayBehav::cantplay() {
  auto* image = node().get<eng::ImageView>();
  if (!image) return;
  eng::kill_tweens(node());
  stop_routine("cantplay");
  // The image and the words on it fade together.
  auto fade_all = [](Node& n, float alpha, float seconds) {
    const eng::TweenOptions real{.ease = eng::Ease::linear, .real_time = true};
    if (auto* image = n.get<eng::ImageView>()) {
      eng::Ref<eng::ImageView> img = image;
      eng::tween::fade(
          *image, [img] { return img->color(); }, [img](eng::Color c) { img->set_color(c); }, alpha,
          seconds, real);
    }
    for (size_t i = 0; i < n.child_count(); ++i)
      if (auto* text = text_of(n.child(i))) {
        eng::Ref<eng::Text> t = text;
        // The words go to full opacity while the image stops at its 0.4, so they stay readable; on
        // the way out both go to 0.
        eng::tween::fade(
            *text, [t] { return t->color(); }, [t](eng::Color c) { t->set_color(c); },
            alpha > 0 ? 1.0f : 0.0f, seconds, real);
      }
  };
  fade_all(node(), shown_opacity, in_seconds);
  // The wait matches the fade-in, so the fade-out starts as that ends and the whole flash lasts
  // 1.5 s.
  start_routine("cantplay", [](CantPlayBehav& self, decltype(fade_all) fade_all) -> eng::Routine {
    co_await eng::wait_real(in_seconds);
    fade_all(self.node(), 0, out_seconds);
  }(*this, fade_all));
}

// ---- coin displays --------------------------------------------------------------------

void CoinNumber::RefreshMoney() {
  if (eng::Text* t = text_of(&node()))
    t->set_text(std::to_string(eng::store(world()).get_int(keys::CoinNumber)));
}

void CoinNumber::on_start() {
  RefreshMoney();
}

void IncreaseToCoinNumber::StartIncreasing() {
  icrease = true;
}

void IncreaseToCoinNumber::on_frame(float) {
  if (!icrease) return;
  // The extra 1 is there for the floor below: nearing 100 from underneath would leave 99 on
  // display, while nearing 101 shows 100. From 0 with 100 coins, the first frame gives 7.07 and
  // shows 7. The balance is read every frame, so a change during the run moves the goal.
  const float target = float(eng::store(world()).get_int(keys::CoinNumber)) + 1;
  Number = eng::lerp(Number, target, factor);
  if (eng::Text* t = text_of(&node())) t->set_text(std::to_string(int64_t(std::floor(Number))));
}

}  // namespace jump
