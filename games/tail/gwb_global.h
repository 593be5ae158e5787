// The tail arena's controller. `GWBGlobal` sits on "Main Camera" of the
// three scenes, beside the bridge: in "MainMenu" it runs the skin choice,
// the skin unlock (100 coins, or a rewarded video of reason 7), the
// player's name and the two start buttons; in "SampleScene" (solo) and
// "TEAM" (two alliances) the free-tail spawner, the 115-second clock, the
// live ranking, the score line and the end of the match, which pays the
// player one coin per tail the player banked.
//
// Skin n is open when n is 1 or "CurrentCharlock"+n holds 1. A stored
// choice ("CurrentCharGWB") outside 1 .. skin count reads as skin 1, the
// stored value left alone.
//
// The clock waits in game time; the spawner in real time, and it runs for
// as long as the scene is loaded, also after the match has ended.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace hub {
class Service;
}

namespace tail {

inline constexpr const char* SampleScene = "SampleScene";
inline constexpr const char* TEAM = "TEAM";

/// Seconds a match lasts on its clock.
inline constexpr int32_t match_seconds = 115;
/// What a locked skin costs, in coins.
inline constexpr int32_t skin_price = 100;
/// The video reason that unlocks the selected skin.
inline constexpr int32_t skin_video_reason = 7;

/// `GWBGlobal`'s static fields; they survive scene loads.
struct GWBGlobalStatics {
  int32_t timer = 5;      ///< seconds left in the match
  bool gameStart = true;  ///< false once the match has ended
  int32_t Alliance = 0;   ///< team: tails banked by the player's alliance
  int32_t Enemy = 0;      ///< team: tails banked by the other alliance
};

/// Makes a free tail at a place, unrotated, with no parent.
using TailTemplate = std::function<eng::Node&(eng::World&, eng::Vec3 at)>;
/// Makes one skin's home space at a place, turned, under `parent` (or none).
using SpaceTemplate =
    std::function<eng::Node&(eng::World&, eng::Vec3 at, eng::Quat turn, eng::Node* parent)>;

/// What a scene gives `GWBGlobal`; each scene fills only what it has.
struct GWBGlobalScene {
  eng::Ref<eng::Node> EndWatch;
  eng::Ref<eng::Text> nameText;
  eng::Ref<eng::Node> GetAward;
  eng::Ref<eng::Text> CoinShowText;
  eng::Ref<eng::Text> LockText;
  eng::Ref<eng::Node> FirstStart, Arrow;
  eng::Ref<eng::Node> Fjoy;
  eng::Ref<eng::Node> ObjHand, ObjText1;
  int32_t OurCharacterNumber = 1;
  eng::Ref<eng::Text> timerText;
  eng::Ref<eng::Text> Score;
  /// Pictures per skin; index = skin number - 1.
  std::vector<eng::SpriteRef> EyeOpened, EyeClosed, EyeHappy, Tail;
  std::vector<SpaceTemplate> Space;
  /// Solo: the highlight of each ranking row (row 1 first), pulsing at the end.
  std::vector<eng::Ref<eng::Node>> RankingText;
  /// Ranking rows 1 to 10 (team: rows 1 and 2). Child 0 holds the row's
  /// text, child 1 the "X" count, child 2 a further element.
  eng::Ref<eng::Node> first, second, third, four, five, six, seven, eight, nine, ten;
  /// The snake roots in the match; sorted in place by the solo ranking.
  /// In "TEAM" entry 0 is the player's.
  std::vector<eng::Ref<eng::Node>> OurPlayers;
  /// The player's snake root, also in OurPlayers.
  eng::Ref<eng::Node> PlayerRoot;
  eng::Ref<eng::Node> mainmenu;
  TailTemplate Childs;
  eng::Ref<eng::Node> playermainmenu;
  /// Free tails at the start of a match, plus one.
  int32_t StartingchildinTeamScene = 1, StartingchildinSoloScene = 1;
  eng::Ref<eng::Node> timeleftText, timeLEFTIMAGE;
  eng::Ref<eng::Text> nameMy;
  eng::Ref<eng::Text> origName;
};

class GWBGlobal final : public eng::Component, public GWBGlobalScene {
 public:
  using Def = GWBGlobalScene;
  explicit GWBGlobal(Def d) : GWBGlobalScene(std::move(d)) {}

  static GWBGlobalStatics& statics(eng::World& w);
  /// The controller on "Main Camera", or null.
  static GWBGlobal* find(eng::World& w);

  int32_t _Coin = 0;         ///< the coin balance this component last wrote
  int32_t CurrentScore = 0;  ///< tails the player banked in this match

  // Menu buttons.
  /// Starts the solo match with an open skin; otherwise asks for the unlock
  /// video when videos are on offer, else shows the toast "该皮肤未解锁".
  void startgame();
  /// Starts the team match with an open skin; otherwise shows the toast
  /// first and then, when videos are on offer, asks for the video.
  void startgameTeam();
  /// Buys the selected skin for 100 coins; short of them, asks for the
  /// video when videos are on offer, else shows the toast "金币不足".
  void UnLockSkin();
  void RightButtonPlus();
  void LeftButtonMinus();
  /// The end panel's way back to the menu.
  void manimen();
  /// The random-nickname button: stores a drawn nickname under "GWBName".
  void GetInput();
  /// Hides the price over the selected skin (it was just unlocked).
  void hide_LockText();

  // For the snakes.
  /// Writes "当前分数 : " and `CurrentScore`, and stores it as "MyLastScore".
  void ScoreUpdate();
  void CallShowAds();
  /// A walkable point near a random place within `rad` of the world's
  /// origin; none when the arena has no walkable point that close.
  std::optional<eng::Vec3> GetRandomPoint(float rad);
  /// Orders two snake roots by their banked counts, a missing one first: -1, 0 or 1.
  static int killedcomparaison(const eng::Node* a, const eng::Node* b);
  static int killedcomparaisonT(const eng::Node* a, const eng::Node* b);
  void RankRefresh();
  void RankRefreshT();
  void gameend();
  /// Start the solo clock `StartTimer` and the team clock `StartTimerTeam`.
  void starttimer();
  void starttimert();

  /// Rows 1 to 10 (null where the scene has none).
  std::array<eng::Node*, 10> rows() const;

  /// The selected skin ("CurrentCharGWB"), 1 .. skin count.
  static int selected_skin(eng::World& w);
  /// Skin n is 1 or bought.
  static bool unlocked(eng::World& w, int n);
  /// The grant of a watched skin video: the selected skin, unless it is
  /// open already, and its price hidden where the menu is on screen.
  static void UnlockByVideo(eng::World& w);

  void on_start() override;
  void on_frame(float dt) override;

 private:
  /// Loads `scene` with an open skin; with a locked one asks for the toast
  /// (always when `toast_first`, else only without videos) and the video.
  void start_match(const char* scene, bool toast_first);
  void show_lock();
  void step_skin(int n);
  void pay(int32_t coins);
  /// The bridge beside this component, or null, and then `what` is logged as left undone.
  hub::Service* bridge(std::string_view what);
  void spawn_free_tail(float rad);
  eng::Routine StartTimer(bool team);
  eng::Routine instantiateCHILD();
  int free_tails_made_ = 0;
};

/// The head of a snake (child 0 of its root), or null.
eng::Node* head_of(const eng::Node* root);
/// The head picture (child 0 of the head), or null.
eng::Node* head_picture_of(const eng::Node* root);
/// A snake's banked count (`HeadBehaviour.MyTailSaved`); 0 when it has none.
int banked_count(const eng::Node* root);
/// A snake's display name (`GWBNamePosition.name` of its name tag); "" when none.
std::string display_name(const eng::Node* root);
/// The text on `n`, else the first one among its children (inactive ones
/// too); null when there is none.
eng::Text* text_of(eng::Node* n);

}  // namespace tail
