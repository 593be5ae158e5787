// The launcher, the hub and the small components every game's menus use:
// the sound switch, the rewarded-video button, a press-scale effect and the
// ways back to the hub. The scenes themselves are built in scenes.cpp.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class AudioSource;
class ImageView;
class Node;
class Text;
}  // namespace eng

namespace hub {

class Service;

/// The lock over game 5 of the hub scene on screen (`Tarnwickscript.Game5Lock`),
/// kept in world state where the bridge's rating grant finds it.
struct HubLock {
  eng::Ref<eng::Node> Game5Lock;
};

/// The launcher: asks the host for the hub layout, then after 3 s of game
/// time loads "GameStart2" when the stored layout is 2 and "GameStart1"
/// otherwise (a layout the app does not know must not strand the player).
class LoadingUIType final : public eng::Component {
 public:
  static constexpr double wait_seconds = 3;
  eng::Ref<Service> service;
  void on_start() override;
};

/// What the launcher shows while it waits, drawing only: `bar` fills over
/// the wait (game time, as the launcher counts it) and the children of
/// `badges` hop one after another.
class LoadingShow final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::ImageView> bar;
    eng::Ref<eng::Node> badges;
  };
  explicit LoadingShow(Def d) : bar(d.bar), badges(d.badges) {}
  static constexpr float hop_height = 18;  ///< reference pixels
  static constexpr float hop_seconds = 0.9f;

  eng::Ref<eng::ImageView> bar;
  eng::Ref<eng::Node> badges;
  void on_start() override;
  void on_frame(float dt) override;

 private:
  double elapsed_ = 0;
  std::vector<float> rest_;  // each badge's height at rest
};

/// The hub: coin balance, the seven game buttons and the lock over game 5.
class Tarnwickscript final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Text> CoinShowText;
    eng::Ref<eng::Node> Game5Lock;
  };
  explicit Tarnwickscript(Def d) : CoinShowText(d.CoinShowText), Game5Lock(d.Game5Lock) {}

  eng::Ref<Service> service;
  eng::Ref<eng::Text> CoinShowText;
  eng::Ref<eng::Node> Game5Lock;
  int _Coin = 0;  ///< the balance shown when the scene started

  void OnGame1();  ///< jump duel
  void OnGame2();  ///< slap duel (asks the layout first)
  void OnGame3();  ///< tail arena
  void OnGame4();  ///< knockout arena
  void OnGame5();  ///< toy arena, or the rating dialog while the gate holds it
  void OnGame6();  ///< snowball arena
  void OnGame7();  ///< throw arena

  /// True while game 5 waits for a rating.
  bool game5_locked();

  void on_start() override;
  void on_frame(float dt) override;
};

/// The sound switch: `soundOn` shows while sound plays, `soundOff` while it
/// is switched off; `audioSource` is muted with it.
class SoundBtnConsole final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Node> soundOn, soundOff;
    eng::Ref<eng::AudioSource> audioSource;
  };
  explicit SoundBtnConsole(Def d)
      : soundOn(d.soundOn), soundOff(d.soundOff), audioSource(d.audioSource) {}
  eng::Ref<eng::Node> soundOn, soundOff;
  eng::Ref<eng::AudioSource> audioSource;

  void OnBtn();
  void on_start() override;

 private:
  void show(bool off);
};

/// The rewarded-video button: there only while the host offers videos.
class VideoRewardScripts final : public eng::Component {
 public:
  eng::Ref<Service> service;
  void rewardBtnClick();
  void on_start() override;
};

/// Shrinks its control to 0.9 while the pointer is over it.
class ButtonKongzhi final : public eng::Component {
 public:
  void on_pointer_enter(eng::PointerEvent& e) override;
  void on_pointer_exit(eng::PointerEvent& e) override;
};

/// The throw arena's sound object ("AudioManager"): survives scene loads,
/// and a second copy gives way to the live one.
class CAudioManager final : public eng::Component {
 public:
  void on_create() override;
};

/// The knockout arena's back button.
class lxzzBack final : public eng::Component {
 public:
  void Back();
};

/// The throw arena's back button: to its menu, dropping its sound object.
class Back final : public eng::Component {
 public:
  void OnBackBtnClick();
};
/// Back to the throw arena's menu "WXGMainMenu", dropping its sound object
/// "AudioManager" first (what `Back` and the arena's own menu buttons do).
void back_to_throw_menu(eng::World& w);

}  // namespace hub
