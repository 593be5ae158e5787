// MenuManager: the menu component of the slap duel's scenes. It switches
// panels, opens and closes pop-ups with their sounds, shows the coin balance
// and, in an AI match of "Level", the level number.
//
// What is here is what the scene "Level" uses: panels, pop-ups, objects,
// the coin text and the level number. The main menu's and the hand
// selection's own steps (music, ratings, the sound switch, the way back to
// the hub) come with those scenes.
//
// A pop-up is hidden 1.2 s after ClosePopUpMenu, unless it is shown again in
// the meantime: showing a menu cancels its pending hide, so a pop-up opened
// again (pause right after continue) stays up until it is closed.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "games/slap/menu.h"

namespace eng {
class Node;
}

namespace slap {

class MenuManager final : public eng::Component {
 public:
  eng::Ref<eng::Node> v1, v2, v3;
  /// Carries the text control of the level number.
  eng::Ref<eng::Node> levelIndex;
  eng::Ref<Menu> currentMenu;
  eng::Ref<Menu> currentPopUpMenu;
  /// The sound switch; its child "SoundOffImage" shows the off state.
  eng::Ref<eng::Node> soundButton;
  bool popupOpened = false;

  /// Closes and hides the current panel, then shows and opens `menu`.
  void ShowMenu(Menu* menu);
  /// Closes and hides `menu` (nothing when absent).
  void CloseMenu(Menu* menu);
  /// Plays `showPopup`; shows and opens `menu` and records it as the pop-up.
  void ShowPopUpMenu(Menu* menu);
  /// Plays `hidePopup`, closes `menu`, and hides it 1.2 s of game time later.
  void ClosePopUpMenu(Menu* menu);
  void EnableObject(eng::Node* obj);
  void DisableObject(eng::Node* obj);

  void on_start() override;
  void on_frame(float dt) override;

 private:
  eng::Routine hide_later(eng::Ref<Menu> menu);
  static std::string hide_routine_name(const Menu& menu);
  void show_coins();
  bool in_level() const;
};

}  // namespace slap
