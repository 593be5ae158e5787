// The jump duel's controller and shop. `Global` sits on "Main Camera" of
// every jump-duel scene beside the bridge: in "JYMainMenu" it offers the two
// modes, in the mode menus it steps the stage and the characters, runs the
// shop (characters paid from the duel's own coins "CoinNumber", or unlocked
// by a video) and starts a match; on a stage it starts the next round. Its
// static `GameStart` says whether a round may still be played.
//
// Stored selections outside their range read as 1 wherever they pick a
// picture or a character (the stored value is left as it is); a stored stage
// outside 1 to 3 makes the start button do nothing. All waits are real time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/core/world.h"

namespace eng {
class Text;
}  // namespace eng

namespace jump {

inline constexpr const char* JYMainMenu = "JYMainMenu";
inline constexpr const char* OnePlayerModeMenu = "1PlayerModeMenu";
inline constexpr const char* TwoPlayerModeMenu = "2PlayerModeMenu";

/// The component T on the scene's "Main Camera", where the duel's
/// controllers sit; null when there is none.
template <class T>
T* on_camera(eng::World& w) {
  eng::Node* cam = w.find("Main Camera");
  return cam ? cam->get<T>() : nullptr;
}

/// Shows or hides the node `n` names; nothing when it is gone.
inline void show(const eng::Ref<eng::Node>& n, bool on) {
  if (eng::Node* p = n.get()) p->set_active(on);
}

/// The stage scenes of stage set `current_scene` (1 to 3); empty for any other.
std::vector<const char*> stage_scenes(int32_t current_scene);

/// `Global`'s static field; it survives scene loads.
struct GlobalStatics {
  /// A round may be played: set when a jump-duel scene starts, cleared when
  /// a round is decided.
  bool GameStart = false;
};

/// What a scene gives `Global`; each scene fills only what it has.
struct GlobalScene {
  eng::Ref<eng::Node> GetReward, GmCourse;
  int32_t OurSceneNumber = 1;
  int32_t OurPlayerNumber = 1;
  /// Stage pictures, index = stage − 1; character portraits, index = character − 1.
  std::vector<eng::SpriteRef> OurScene, OurChar;
  /// Nodes whose ImageView shows the stage and the two portraits.
  eng::Ref<eng::Node> SceneImage, PlayerOneImage, PlayerTwoImage;
  /// Its first child carries the PriceHandler and the price text.
  eng::Ref<eng::Node> BuyAndPriceButton;
  eng::Ref<eng::Node> CantBuy, CantPlay;
  eng::Ref<eng::Node> PadLock, PadLockP2;
  /// Carries the CoinNumber display.
  eng::Ref<eng::Node> CoinNumber;
  /// The stage set's name under its picture, index = stage − 1.
  std::vector<std::string> SceneTitles;
  eng::Ref<eng::Text> SceneTitle;
};

class Global final : public eng::Component, public GlobalScene {
 public:
  using Def = GlobalScene;
  explicit Global(Def d) : GlobalScene(std::move(d)) {}

  static GlobalStatics& statics(eng::World& w);
  /// The controller on "Main Camera", or null.
  static Global* find(eng::World& w);

  // Button operations.
  void MainMenuButton();
  void OnePlayerMode();
  void TwoPlayerMode();
  void NextScene();
  void PreviousScene();
  void NextPlayerOneChar();
  void PreviousPlayerOneChar();
  void NextPlayerTwoChar();
  void PreviousPlayerTwoChar();
  /// Buys player one's character: with videos on offer it asks for one and
  /// unlocks at once; otherwise it pays the price from "CoinNumber", or
  /// shows the toast "金币不足" and the refusal flash when too few.
  void Buy();
  /// In a mode menu, refuses while a shown lock holds a character (or asks
  /// for the unlock video); then loads a random stage of the selected set.
  void StartGameButton();
  /// Asks the host for a video with argument `num` and records no reason,
  /// so its answer grants nothing.
  void ToCallVideo(int num);
  /// Writes player one's character price, (n − 1) × 100, into the buy button.
  void SetPrices();

  /// The selections as looked up ("CurrentScene", "CurrentPlayerOne",
  /// "CurrentPlayerTwo"); out of range reads as 1.
  int selected_scene() const;
  int selected_player_one() const;
  int selected_player_two() const;
  /// "Char"+n holds 1.
  bool owned(int n) const;
  /// Shows the stored balance again on the scene's coin display.
  void refresh_coins();

  void on_start() override;

 private:
  void menu_set_up(int mode);
  void step_scene(int to);
  void show_scene(int n);
  void step_character(bool player_two, int to);
  void show_picture(const eng::Ref<eng::Node>& target, const std::vector<eng::SpriteRef>& pictures,
                    int n);
  bool in_mode_menu() const;
  bool in_one_player_menu() const;
};

/// The buy button's price.
class PriceHandler final : public eng::Component {
 public:
  int32_t CurrentCharPrice = 200;
};

/// The "too few coins" flash: the image's colour goes to `cb` and back.
class CantBuyBehaviour final : public eng::Component {
 public:
  static constexpr float flash_seconds = 0.5f;
  static constexpr float back_seconds = 2;
  eng::Color cb{0.95f, 0.25f, 0.2f, 1};
  eng::Color storedColor;
  void CantBuy();

 private:
  bool flashing_ = false;  // from a refusal until its colour is back
};

/// The "locked character" flash: the image shows at 0.4 opacity and fades out.
class CantPlayBehav final : public eng::Component {
 public:
  static constexpr float in_seconds = 0.5f;
  static constexpr float out_seconds = 1;
  static constexpr float shown_opacity = 0.4f;
  void cantplay();
};

/// Shows "CoinNumber" in the Text on its node when its scene starts and on
/// RefreshMoney.
class CoinNumber final : public eng::Component {
 public:
  void RefreshMoney();
  void on_start() override;
};

/// A count that runs up to "CoinNumber" once started: each frame `Number`
/// moves 7 % of the way towards "CoinNumber" + 1 and its integer part shows.
class IncreaseToCoinNumber final : public eng::Component {
 public:
  static constexpr float factor = 0.07f;
  float Number = 0;  ///< the value on display (the scene starts it at the balance)
  bool icrease = false;
  void StartIncreasing();
  void on_frame(float dt) override;
};

}  // namespace jump
