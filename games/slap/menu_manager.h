// MenuManager: the menu component of the slap duel's scenes. It switches
// panels, opens and closes pop-ups with their sounds, shows the coin balance
// and, in an AI match of "Level", the level number.
//
// It serves "MainScene" (music, the two play buttons, the rating count, the
// way back to the hub), "HandSelectionScene" (which of the two selection
// panels shows, the two-player panel's advert request) and "Level". The
// sound switch mutes every sound and is stored as "SoundOn".
//
// A pop-up is hidden 1.2 s after ClosePopUpMenu, unless it is shown again in
// the meantime: showing a menu cancels its pending hide, so a pop-up opened
// again (pause right after continue) stays up until it is closed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "games/slap/menu.h"

namespace eng {
class Node;
}

namespace slap {

/// The rating component's static fields, as the main menu leaves them.
struct RateStatics {
  int32_t alreadyRated = 0;
  int32_t appStartedNumber = 0;
};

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
  /// Panels hidden at start; in "HandSelectionScene" the two selection panels.
  std::vector<eng::Ref<eng::Node>> disabledObjects;
  /// The cross-promotion pop-up.
  eng::Ref<eng::Node> crossPromotionInterstitial;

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
  /// Loads at the end of this frame; an empty or unknown name is logged only.
  void LoadScene(std::string_view levelName);
  void LoadSceneAsync(std::string_view levelName);
  void ShowMessage(std::string_view message);
  void ShowStartInterstitial();
  void ShowExitInterstitial();
  void ShowPopUpMessage(std::string_view title, std::string_view message);
  void ShowPopUpMessageTitleText(std::string_view title);
  void ShowPopUpMessageCustomMessageText(std::string_view message);
  void ShowPopUpDialog(std::string_view title, std::string_view message);
  void ShowPopUpDialogTitleText(std::string_view title);
  void ShowPopUpDialogCustomMessageText(std::string_view message);
  void StartLoading();
  void SinglePlayerPlayButtonClicked();
  void TwoPlayersPlayButtonClicked();
  void BackToMainMenu();
  /// Back to the hub: asks the layout, removes the duel's shared state and
  /// loads the stored layout's hub.
  void BackToMainUI();
  void PlayButtonClickSound();
  void ToggleSound();
  /// A rewarded video for 500 coins (reason 21).
  void VideoCoins();
  /// A rewarded video with reason 28, which grants nothing.
  void VideoLock();

  void on_start() override;
  void on_frame(float dt) override;

 private:
  eng::Routine hide_later(eng::Ref<Menu> menu);
  static std::string hide_routine_name(const Menu& menu);
  void show_coins();
  bool in_level() const;
  bool in_scene(std::string_view name) const;
  void show_videos(std::initializer_list<eng::Node*> objects);
  void set_message_texts(std::string_view* title, std::string_view* message);
  void show_sound_off(bool on);
  bool leaving_ = false;  // one scene change per scene: later leave buttons are ignored
};

}  // namespace slap
