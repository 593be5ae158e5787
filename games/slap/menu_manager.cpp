#include "games/slap/menu_manager.h"

#include <string>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/slap/global_variables.h"
#include "games/slap/sound_manager.h"

namespace slap {

namespace {
constexpr double popup_hide_delay = 1.2;  // seconds of game time after the close starts
constexpr const char* level_scene = "Level";
}  // namespace

bool MenuManager::in_level() const {
  auto* scenes = world().find_system<eng::Scenes>();
  return scenes && scenes->active() == level_scene;
}

void MenuManager::ShowMenu(Menu* menu) {
  if (Menu* current = currentMenu.get()) {
    current->set_IsOpen(false);
    current->node().set_active(false);
  }
  if (!menu) return;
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
  stop_routine(name);
  start_routine(name, hide_later(menu));
}

eng::Routine MenuManager::hide_later(eng::Ref<Menu> menu) {
  play_sound(world(), &SoundManager::hidePopup);
  if (Menu* m = menu.get()) m->set_IsOpen(false);
  co_await eng::wait_game(popup_hide_delay);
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
  eng::Node* tagged = world().find_with_tag("Coin");
  auto* text = tagged ? tagged->get<eng::Text>() : nullptr;
  if (text) text->set_text(std::to_string(hub::GlobalValue(world()).Coin()));
}

void MenuManager::on_start() {
  eng::World& w = world();
  eng::Store& store = eng::store(w);
  if (!store.has(hub::keys::LevelIndex)) store.set_int(hub::keys::LevelIndex, 1);

  if (in_level()) {
    show_coins();
    int32_t videos = hub::GlobalValue(w).VideoAppear();
    for (auto* v : {v1.get(), v2.get(), v3.get()}) {
      if (!v) continue;
      if (videos == 1) v->set_active(true);
      if (videos == 0) v->set_active(false);
    }
    SoundManager* sm = SoundManager::Instance(w);
    if (SoundManager::statics(w).soundOn == 1) {
      if (sm) {
        sm->Play_GameplayMusic();
        if (auto* menu_music = sm->menuMusic.get(); menu_music && menu_music->is_playing())
          sm->Stop_MenuMusic();
      }
    } else if (eng::Node* button = soundButton.get()) {
      if (eng::Node* off = button->find("SoundOffImage")) off->set_active(true);
    }
  }

  if (Menu* m = currentMenu.get()) {
    currentMenu = nullptr;  // ShowMenu would otherwise close the panel it opens
    ShowMenu(m);
  }
}

void MenuManager::on_frame(float) {
  if (!in_level()) return;
  if (popupOpened) show_coins();
  eng::Node* level = levelIndex.get();
  if (!level) return;
  if (GlobalVariables::aiMatch(world())) {
    level->set_active(true);
    if (auto* text = level->get<eng::Text>())
      text->set_text("第 " + std::to_string(eng::store(world()).get_int(hub::keys::LevelIndex, 1)) +
                     " 关");
  } else {
    level->set_active(false);
  }
}

}  // namespace slap
