// The toy arena's controller and banners. `MNGlobal` sits on "Main Camera"
// of both scenes, beside the bridge: in "MNMainMenu" it runs the toy choice,
// the unlock panel and the player's name; in "MNSampleScene" the 90-second
// clock, the live top-five ranking and the end of the level. Knock-outs made
// by the player add up in "MyKilled" over all levels and unlock further toys
// (toy n is open when n is 1 or "UnLock"+(n-1) holds 1).
//
// Clock and ranking run in game time; the knock-out banner's pause is real time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace toy {

/// Bots in a level: the knock-out counter reads this minus the bots in play.
inline constexpr int bots_per_level = 9;

/// `MNGlobal`'s static fields; they survive scene loads.
struct MNGlobalStatics {
  bool gameStart = true;  ///< the level is running (no result yet)
  int32_t timer = 5;      ///< seconds left on the level clock
};

/// What a scene gives `MNGlobal`; each scene fills only what it has.
struct MNGlobalScene {
  // Menu.
  eng::Ref<eng::Node> lockImage, newImage;
  eng::Ref<eng::Node> GetVideotoReward;
  eng::Ref<eng::Text> CurrentNum, CurrentRequire;
  /// The toy preview: child 0 of each of its children shows the selected toy.
  eng::Ref<eng::Node> PLayerMainMenu;
  // Both.
  /// Knock-outs needed to unlock each toy; index = toy number - 1.
  std::vector<int32_t> CurrentReNum;
  eng::Ref<eng::Text> currentName;
  int32_t OurCharacterNumber = 1;
  /// The picture of each toy; index = toy number - 1.
  std::vector<eng::SpriteRef> OurCharacterSprites;
  // Level.
  eng::Ref<eng::Text> CurrentLevel, timerText;
  eng::Ref<eng::Text> allKilled, myKilled;
  /// Ranking rows 1 to 5, each a node with a Text on it or below it.
  eng::Ref<eng::Node> first, second, third, fourth, Fifth;
  /// The contestants' roots (player and bots); sorted in place by the ranking.
  std::vector<eng::Ref<eng::Node>> OurPlayers;
  /// Result banners, each with a MessageBehaviour.
  eng::Ref<eng::Node> YouWon, YouLose;
  eng::Ref<eng::Node> TapToContinue, GetVideo;
};

class MNGlobal final : public eng::Component, public MNGlobalScene {
 public:
  using Def = MNGlobalScene;
  explicit MNGlobal(Def d) : MNGlobalScene(std::move(d)) {}

  static MNGlobalStatics& statics(eng::World& w);
  /// The controller on "Main Camera", or null.
  static MNGlobal* find(eng::World& w);

  /// Bots still in play; each bot's ring adds 1 when it starts.
  int32_t NumberOfPlayers = 0;
  /// Bots the player knocked out in this level.
  int32_t NumberOfMykilled = 0;
  /// From the level's start until the end-of-level advert was asked for.
  bool isOneGame = false;

  // Menu buttons.
  /// Starts a level with the selected toy when it is open; otherwise offers
  /// the unlock video (reason 99) or shows the toast "该玩具未解锁".
  void startgame();
  void RightButtonPlus();
  void LeftButtonMinus();
  /// Redraws the unlock panel for the selected toy and unlocks it when the
  /// knock-outs made reach what it needs.
  void DDD();
  /// The grant of a watched unlock video: the next toy in order, skipping
  /// toys already open and, where the controller is on screen, never past
  /// the last toy, so a video is never spent on nothing.
  static void UnlockByVideo(eng::World& w);
  /// The random-nickname button: stores a drawn nickname under "MNName".
  void GetInput();

  // Level operations.
  void TapToContinueF();
  void GameWin();
  void GameOver();
  /// Asks for the end-of-level advert, at most once per level.
  void CallShowAds();
  void RankRefresh();
  /// Starts the level clock `StartTimer`.
  void starttimer();
  /// Orders two contestants by their toy counts: -1, 0 or 1.
  static int killedcomparaison(eng::Node* a, eng::Node* b);

  /// The selected toy ("CurrentChar"); a stored value outside 1 ..
  /// OurCharacterNumber reads as 1 (the stored value is left alone).
  int selected_toy() const;
  /// Toy n is open: n is 1 or "UnLock"+(n-1) holds 1.
  bool unlocked(int n) const;

  void on_start() override;
  void on_frame(float dt) override;

 private:
  void step_toy(int c);
  void show_preview();
  void end_level(bool won);
  eng::Routine StartTimer();
};

/// A contestant's toy count: the children of its ring (child 0); 0 when gone.
int toy_count(const eng::Node* root);
/// A contestant's display name (`NamePosition.name` of child 1); "" when none.
std::string display_name(const eng::Node* root);

/// A result banner: fades its picture to half opacity and grows child 0 in.
class MessageBehaviour final : public eng::Component {
 public:
  static constexpr float fade_seconds = 0.6f;
  static constexpr float grow_seconds = 0.5f;
  void trig();
};

/// The knock-out banner: shows `namekilled` in child 0's child 0 for 2 s of
/// real time. A knock-out while it shows restarts it with the new name.
class PlayerKilledMessage final : public eng::Component {
 public:
  static constexpr float fade_seconds = 0.5f;
  static constexpr double hold_seconds = 2;
  std::string namekilled;
  void trig();
};

/// The menu's ring of toy pictures: spins by `rotationSpeed` degrees a frame
/// and opens to the full `radius` while the first pointer is down.
class MainMenuChar final : public eng::Component {
 public:
  float radius = 4;
  float rotationSpeed = 0;

  void on_start() override;
  void on_frame(float dt) override;

 private:
  void lay_out(float r, eng::Vec3 picture_euler);
};

}  // namespace toy
