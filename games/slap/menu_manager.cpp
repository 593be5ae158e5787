/*
 * Drives panels, pop-ups, scene changes and the sound switch, branching on the name of the active
 * scene. on_start picks the music, the first panel and the rating count; on_frame then refreshes
 * the balance, the video buttons and the level number by polling. Pop-ups close through a routine
 * named per menu, which reopening cancels. Scene changes share the leaving_ latch: the first
 * accepted request wins and later ones are dropped.
 */
#include "games/slap/menu_manager.h"

#include <string>

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/slap/cross_promotion.h"
#include "games/slap/global_variables.h"
#include "games/slap/native_ads.h"
#include "games/slap/promotion_views.h"
#include "games/slap/sound_manager.h"

namespace slap {

namespace {
constexpr double popup_hide_delay = 1.2;  // seconds of game time after the close starts
constexpr const char* splash_scene = "Splash";
constexpr const char* level_scene = "Level";
constexpr const char* main_scene = "MainScene";
constexpr const char* hand_selection_scene = "HandSelectionScene";
constexpr int32_t coins_video_reason = 21;
constexpr int32_t lock_video_reason = 28;
constexpr int32_t rating_count_reset = 6;  // an unrated player's count from here starts again
constexpr const char* message_title_path =
    "PopUps/PopUpMessage/AnimationHolder/Body/HeaderHolder/TextHeader";
constexpr const char* message_text_path =
    "PopUps/PopUpMessage/AnimationHolder/Body/ContentHolder/TextBG/TextMessage";
}  // namespace

// False when the world has no Scenes system, so the branches tied to a scene are skipped rather
// than failing.
bool MenuManager::in_scene(std::string_view name) const {
  auto* scenes = world().find_system<eng::Scenes>();
  return scenes && scenes->active() == name;
}

bool MenuManager::in_level() const {
  return in_scene(level_scene);
}

void MenuManager::ShowMenu(Menu* menu) {
  // The old panel is hidden in the same call, without waiting for its "Close" state. With null the
  // old panel is still closed, and currentMenu keeps pointing at it.
  if (Menu* current = currentMenu.get()) {
    current->set_IsOpen(false);
    current->node().set_active(false);
  }
  if (!menu) return;
  // A hide still waiting from ClosePopUpMenu would otherwise switch this menu off while it is
  // open.
  stop_routine(hide_routine_name(*menu));
  menu->node().set_active(true);
  menu->set_IsOpen(true);
  currentMenu = menu;
}

void MenuManager::CloseMenu(Menu* menu) {
  if (!menu) return;
  menu->set_IsOpen(false);
  menu->node().set_active(false);
}

std::string MenuManager::hide_routine_name(const Menu& menu) {
  // One name per menu object, so its own pending hide can be told apart.
  return "HidePopUp:" + std::to_string(menu.slot()) + ":" + std::to_string(menu.generation());
}

void MenuManager::ShowPopUpMenu(Menu* menu) {
  // The sound comes before the null check, so a missing pop-up is still heard. currentMenu is left
  // alone: the pop-up lies over the panel, which stays open.
  play_sound(world(), &SoundManager::showPopup);
  if (!menu) return;
  stop_routine(hide_routine_name(*menu));
  menu->node().set_active(true);
  menu->set_IsOpen(true);
  currentPopUpMenu = menu;
  popupOpened = true;
}

void MenuManager::ClosePopUpMenu(Menu* menu) {
  if (!menu) return;
  std::string name = hide_routine_name(*menu);
  // Restarts the delay on a repeated close: a second call 0.5 s after the first hides the menu at
  // 1.7 s, not at 1.2 s.
  stop_routine(name);
  start_routine(name, hide_later(menu));
}

// Takes a Ref because the menu may be destroyed during the wait; it is resolved again afterwards
// instead of keeping a pointer across the co_await.
eng::Routine MenuManager::hide_later(eng::Ref<Menu> menu) {
  play_sound(world(), &SoundManager::hidePopup);
  if (Menu* m = menu.get()) m->set_IsOpen(false);
  co_await eng::wait_game(popup_hide_delay);
  // Cleared only after the wait, so on_frame in "Level" goes on refreshing the coins while the
  // pop-up plays its closing.
  popupOpened = false;
  if (Menu* m = menu.get()) m->node().set_active(false);
}

void MenuManager::EnableObject(eng::Node* obj) {
  if (obj && !obj->active_self()) obj->set_active(true);
}

void MenuManager::DisableObject(eng::Node* obj) {
  if (obj && obj->active_self()) obj->set_active(false);
}

void MenuManager::show_coins() {
  // Looked up by tag on each call with no pointer kept, so a scene without a "Coin" node is simply
  // skipped.
  eng::Node* tagged = world().find_with_tag("Coin");
  auto* text = tagged ? tagged->get<eng::Text>() : nullptr;
  if (text) text->set_text(std::to_string(hub::GlobalValue(world()).Coin()));
}

void MenuManager::show_videos(std::initializer_list<eng::Node*> objects) {
  // Only 1 and 0 act; another value leaves the nodes as they were. Null entries are skipped, so
  // callers may pass references that were not set.
  int32_t videos = hub::GlobalValue(world()).VideoAppear();
  for (eng::Node* v : objects) {
    if (!v) continue;
    if (videos == 1) v->set_active(true);
    if (videos == 0) v->set_active(false);
  }
}

void MenuManager::show_sound_off(bool on) {
  if (eng::Node* button = soundButton.get())
    if (eng::Node* off = button->find("SoundOffImage")) off->set_active(on);
}

void MenuManager::on_start() {
  eng::World& w = world();
  eng::Store& store = eng::store(w);
  if (!store.has(hub::keys::LevelIndex)) store.set_int(hub::keys::LevelIndex, 1);
  SoundManager* sm = SoundManager::Instance(w);
  const bool sound_on = SoundManager::statics(w).soundOn == 1;

  if (in_scene(main_scene)) {
    show_coins();
    if (sound_on) {
      if (sm) {
        sm->Play_MenuMusic();
        // Gameplay music may still be running on return from a match; a track that is not playing
        // is left alone.
        if (auto* music = sm->gameplayMusic.get(); music && music->is_playing())
          sm->Stop_GameplayMusic();
      }
    } else {
      show_sound_off(true);
    }
    auto& gv = GlobalVariables::statics(w);
    // A one-shot flag: clearing it keeps the curtain from lifting again on the next visit to the
    // menu.
    if (gv.playLoadingDepart) {
      play_curtain(w, false);
      gv.playLoadingDepart = false;
    }
    // Coming from the splash, the feed's start picture greets the player.
    const auto& history = w.get<eng::Scenes>().history();
    // The last history entry is the current scene, so the one at size() - 2 is where the player
    // came from: with "Splash", "MainScene" that is index 0. The size test goes first because the
    // unsigned subtraction would wrap on a shorter history.
    if (history.size() >= 2 && history[history.size() - 2] == splash_scene &&
        CrossPromotion::statics(w).hasDataInterstitial)
      ShowStartInterstitial();
  }

  if (in_scene(hand_selection_scene) && !disabledObjects.empty()) {
    // The panel is matched by node name, so these strings must stay equal to the names given in
    // build_hand_selection.
    const char* wanted =
        GlobalVariables::aiMatch(w) ? "HandSelectionPanel1Player" : "HandSelectionPanel2Players";
    for (auto& slot : disabledObjects) {
      eng::Node* n = slot.get();
      Menu* panel = n ? n->get<Menu>() : nullptr;
      if (!panel || n->name() != wanted) continue;
      // Swaps the two roles: the list takes the panel that was current, and the wanted one becomes
      // current. From the list (one, two) with the waiting panel current, an AI match gives
      // (waiting, two) and makes one current.
      slot = currentMenu ? &currentMenu->node() : nullptr;
      currentMenu = panel;
      break;
    }
  }

  if (in_level()) {
    show_coins();
    show_videos({v1.get(), v2.get(), v3.get()});
    if (sound_on) {
      if (sm) {
        sm->Play_GameplayMusic();
        if (auto* menu_music = sm->menuMusic.get(); menu_music && menu_music->is_playing())
          sm->Stop_MenuMusic();
      }
    } else {
      show_sound_off(true);
    }
  }

  if (!disabledObjects.empty()) {
    // The listed panels are switched off before ShowMenu switches the current one on. After the
    // swap above, this hides both the waiting panel and the one of the other mode.
    for (auto& d : disabledObjects)
      if (eng::Node* n = d.get()) n->set_active(false);
    ShowMenu(currentMenu.get());
    // Asked for after ShowMenu has activated the panel, and only in the two-player mode.
    if (Menu* m = currentMenu.get(); m && m->node().name() == "HandSelectionPanel2Players")
      if (eng::Node* holder = m->node().find("NativeAdHolder"))
        if (auto* ad = holder->get<FacebookNativeAd>()) ad->LoadAd();
  }

  // Shown a second time on purpose: the panel's opening plays again.
  if (Menu* m = currentMenu.get()) {
    currentMenu = nullptr;  // ShowMenu would otherwise close the panel it opens
    ShowMenu(m);
  }

  if (in_scene(main_scene)) {
    auto& rate = w.state<RateStatics>();
    rate.alreadyRated = store.get_int(hub::keys::alreadyRated, 0);
    if (rate.alreadyRated == 0) {
      rate.appStartedNumber = store.get_int(hub::keys::appStartedNumber, 0);
      // Counts up to 5 are kept; 6 or more restarts at 0 in the statics and in the store, so that
      // the two agree. A player who has rated skips the count.
      if (rate.appStartedNumber >= rating_count_reset) {
        rate.appStartedNumber = 0;
        store.set_int(hub::keys::appStartedNumber, 0);
      }
    }
  }
}

// The balance and the video flag can change without this component being told, for instance when a
// video pays out coins, so they are read again each frame.
void MenuManager::on_frame(float) {
  eng::World& w = world();
  const bool main = in_scene(main_scene);
  const bool selection = in_scene(hand_selection_scene);
  if (selection) show_videos({v1.get()});
  if (main || selection) show_coins();
  // During a match the balance is refreshed only while a pop-up counts as open; otherwise the
  // value shown by on_start stands.
  if (in_level() && popupOpened) show_coins();
  if (main) show_videos({v1.get(), v2.get()});
  eng::Node* level = levelIndex.get();
  // The scenes built in menu_scenes.cpp set no level label, so in them the work ends here.
  if (!level) return;
  if (in_level() && GlobalVariables::aiMatch(w)) {
    level->set_active(true);
    if (auto* text = level->get<eng::Text>())
      text->set_text("第 " + std::to_string(eng::store(w).get_int(hub::keys::LevelIndex, 1)) +
                     " 关");
  } else {
    level->set_active(false);
  }
}

void MenuManager::LoadScene(std::string_view levelName) {
  if (levelName.empty()) {
    world().log().warn("Can't load scene: Level name to set");
    return;
  }
  auto& scenes = world().get<eng::Scenes>();
  // Checked before the latch is touched, so a wrong name costs a log line and leaves the buttons
  // working.
  if (!scenes.has(levelName)) {
    world().log().warn("Can't load scene: no scene named {}", levelName);
    return;
  }
  if (leaving_) return;
  leaving_ = true;
  scenes.load(levelName);
}

void MenuManager::LoadSceneAsync(std::string_view levelName) {
  if (levelName.empty()) {
    world().log().warn("Can't load scene: Level name to set");
    return;
  }
  if (leaving_) return;
  // The name is tested by the call itself, so the latch is set only once it has accepted. After a
  // refusal another scene can still be loaded.
  if (!world().get<eng::Scenes>().load_in_background(levelName)) {
    world().log().warn("Can't load scene: no scene named {}", levelName);
    return;
  }
  leaving_ = true;
}

void MenuManager::ShowMessage(std::string_view message) {
  // Goes to the log and not to the screen. The text is an argument, not the format, so braces in
  // it are printed as they are.
  world().log().info("{}", message);
}

void MenuManager::ShowStartInterstitial() {
  eng::Node* n = crossPromotionInterstitial.get();
  // Shown first: the picture's own start-up (its random pick) runs on its
  // first showing and must not undo what is filled in here.
  ShowPopUpMenu(n ? n->get<Menu>() : nullptr);
  if (auto* link = n ? n->get_in_children<InterstitialLink>(true) : nullptr)
    link->InitializeStartInterstitial();
}

void MenuManager::ShowExitInterstitial() {
  eng::Node* n = crossPromotionInterstitial.get();
  // Shown first: the picture's own start-up (its random pick) runs on its
  // first showing and must not undo what is filled in here.
  ShowPopUpMenu(n ? n->get<Menu>() : nullptr);
  if (auto* link = n ? n->get_in_children<InterstitialLink>(true) : nullptr)
    link->InitializeExitInterstitial();
}

// A null pointer leaves that text as it is, while an empty string clears it; this is why the
// arguments are pointers. Only the texts are written: opening the pop-up is up to the caller.
void MenuManager::set_message_texts(std::string_view* title, std::string_view* message) {
  auto write = [this](const char* path, std::string_view text) {
    if (eng::Node* n = node().find(path))
      if (auto* t = n->get<eng::Text>()) t->set_text(std::string(text));
  };
  if (title) write(message_title_path, *title);
  if (message) write(message_text_path, *message);
}

void MenuManager::ShowPopUpMessage(std::string_view title, std::string_view message) {
  set_message_texts(&title, &message);
}
void MenuManager::ShowPopUpMessageTitleText(std::string_view title) {
  set_message_texts(&title, nullptr);
}
void MenuManager::ShowPopUpMessageCustomMessageText(std::string_view message) {
  set_message_texts(nullptr, &message);
}
// The dialog calls write to the same two controls as the message calls, so the latest call decides
// what is shown.
void MenuManager::ShowPopUpDialog(std::string_view title, std::string_view message) {
  set_message_texts(&title, &message);
}
void MenuManager::ShowPopUpDialogTitleText(std::string_view title) {
  set_message_texts(&title, nullptr);
}
void MenuManager::ShowPopUpDialogCustomMessageText(std::string_view message) {
  set_message_texts(nullptr, &message);
}

void MenuManager::StartLoading() {
  eng::Node* loading = node().find("LoadingMenu");
  if (!loading) return;
  loading->set_active(true);
  if (eng::Node* holder = loading->find("AnimationHolder"))
    if (auto* a = holder->get<eng::Animator>()) a->play("Arriving");
}

void MenuManager::SinglePlayerPlayButtonClicked() {
  // Tested before aiMatch is written: if the other play button is tapped while the scene is
  // already leaving, the mode chosen first must stand.
  if (leaving_) return;
  GlobalVariables::aiMatch(world()) = true;
  LoadScene(hand_selection_scene);
}

void MenuManager::TwoPlayersPlayButtonClicked() {
  if (leaving_) return;
  GlobalVariables::aiMatch(world()) = false;
  LoadScene(hand_selection_scene);
}

void MenuManager::BackToMainMenu() {
  LoadScene(main_scene);
}

void MenuManager::BackToMainUI() {
  // LoadScene has the same test, but the bridge call and the removal of nodes come before it and
  // must not run twice.
  if (leaving_) return;
  eng::World& w = world();
  if (hub::Service_hand* bridge = hub::find_service_hand(w)) bridge->CallUIType();
  for (const char* name : {"GlobalVariables", "SoundManager"})
    if (eng::Node* n = w.find(name)) n->destroy();
  // Read after CallUIType, so a layout stored during that call already counts. 1 picks the first
  // hub scene, every other value the second.
  LoadScene(hub::GlobalValue(w).UITpyeAppear() == 1 ? hub::scene::GameStart1
                                                    : hub::scene::GameStart2);
}

void MenuManager::PlayButtonClickSound() {
  play_sound(world(), &SoundManager::buttonClick);
}

void MenuManager::ToggleSound() {
  eng::World& w = world();
  auto& s = SoundManager::statics(w);
  SoundManager* sm = SoundManager::Instance(w);
  eng::Store& store = eng::store(w);
  // A value other than 1 counts as off. Both paths update the flag, the button's mark and the
  // store, so the three stay in agreement.
  if (s.soundOn == 1) {
    if (sm) sm->MuteAllSounds();
    show_sound_off(true);
    s.soundOn = 0;
    store.set_int(hub::keys::SoundOn, 0);
    return;
  }
  if (sm) sm->UnmuteAllSounds();
  show_sound_off(false);
  s.soundOn = 1;
  if (sm) {
    auto* menu_music = sm->menuMusic.get();
    auto* game_music = sm->gameplayMusic.get();
    // on_start starts no music while the sound is off, so the track of the current scene may have
    // to be started here. In "HandSelectionScene" neither branch applies.
    if (menu_music && !menu_music->is_playing() && in_scene(main_scene))
      sm->Play_MenuMusic();
    else if (game_music && !game_music->is_playing() && in_level())
      sm->Play_GameplayMusic();
  }
  store.set_int(hub::keys::SoundOn, 1);
}

void MenuManager::VideoCoins() {
  // Without a bridge in the world the tap does nothing.
  if (hub::Service_hand* bridge = hub::find_service_hand(world()))
    bridge->CallVideo(coins_video_reason);
}

void MenuManager::VideoLock() {
  if (hub::Service_hand* bridge = hub::find_service_hand(world()))
    bridge->CallVideo(lock_video_reason);
}

}  // namespace slap
