// The snowball arena's run of levels: the menu "EnterName" (`KGetTheName`),
// the level controller `KGlobal` on "GameManager", the counters shown in
// play (`killsDisplaying`), the win and lose panels (`WinGameUI`,
// `LoseGameUI`) and the revive buttons (`revive`).
//
// A run starts on the menu (level 1, no revive in hand), goes through levels
// drawn at random from "XQs1".."XQs7" and ends on the lose panel, which leads
// back to the menu. Revives are earned by rewarded videos (reason 13) on the
// menu and the win panel and carry over from level to level. The counters
// live in `KGlobalStatics`, which survive scene loads; only the menu and
// the start of a level reset them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "games/arena/follow_camera.h"

namespace eng {
class Node;
class Text;
class TextInput;
class World;
}  // namespace eng

namespace hub {
class Service;
}

namespace snowball {

/// Places an effect at a point, turned as given.
using EffectTemplate = std::function<void(eng::World&, eng::Vec3, eng::Quat)>;

/// Level scenes, numbered from 1; the menu draws one of them.
inline constexpr int level_count = 7;
/// "XQs1" .. "XQs7".
std::string level_scene(int n);
/// Draws a level uniformly from 1 to 7 and loads it.
void load_random_level(eng::World& w);

/// Switches `n` on or off; nothing when it is gone.
void show(const eng::Ref<eng::Node>& n, bool on);
/// The bridge on "Main Camera", or null with a warning that `asking` found none.
hub::Service* bridge(eng::World& w, const char* asking);

/// The video reason the revive buttons ask for.
inline constexpr int revive_reason = 13;
/// The player's name when "SixName" is absent.
inline constexpr std::string_view default_name = "帅帅的我";

/// `KGlobal`'s static fields (and the camera's growing targets).
struct KGlobalStatics {
  int32_t KillsNumber = 0;          ///< bots out on this level, whoever pushed them
  int32_t PlayerKillsNumber = 0;    ///< bots the player knocked out on this level
  int32_t NumberOfPlayer = 0;       ///< bots counted when the win check was armed
  std::string ByKillName = "自己";  ///< who knocked the player out
  int32_t addnum = 0;               ///< the player's knock-outs on this level (growth)
  int32_t addnum1 = 0;              ///< every bot's knock-outs together on this level (growth)
  int32_t revivenum = 0;            ///< revive chances in hand
  int32_t levelnum = 1;             ///< the level's number in the run, from 1
  /// `KCameraFollow`'s `newxoffset`, `newyoffset`, `newzoffset`.
  arena::OffsetTargets camera;
};

/// The level controller, on "GameManager" (beside the level's sound source).
class KGlobal final : public eng::Component {
 public:
  /// Real seconds after the level starts before the bots are counted.
  static constexpr double count_delay = 0.5;

  struct Def {
    eng::Ref<eng::Node> WinGameUI;
    std::vector<eng::Ref<eng::Node>> AI;  ///< the level's bots, in scene order
    /// The lose panel: once it shows, the level is over and no win follows.
    eng::Ref<eng::Node> LoseGameUI;
    /// Where a character drops out of the level.
    EffectTemplate knockOffEffect;
  };
  explicit KGlobal(Def d)
      : WinGameUI(d.WinGameUI),
        AI(std::move(d.AI)),
        LoseGameUI(d.LoseGameUI),
        knockOffEffect(std::move(d.knockOffEffect)) {}

  eng::Ref<eng::Node> WinGameUI;
  /// Sorted in place by the bots' knock-outs when the level is cleared.
  std::vector<eng::Ref<eng::Node>> AI;
  eng::Ref<eng::Node> LoseGameUI;
  EffectTemplate knockOffEffect;
  bool Done = true;  ///< the win check must not run

  static KGlobalStatics& statics(eng::World& w);
  /// The controller on "GameManager", or null.
  static KGlobal* find(eng::World& w);
  /// Plays one of the synthesized effect clips on the level's sound source.
  static void sound(eng::World& w, std::string_view clip);
  /// The sound and the effect of a character dropping out at `at`.
  static void knocked_off(eng::World& w, eng::Vec3 at);

  /// Asks the host for an interstitial.
  void CallshowAd();

  void on_start() override;
  void on_frame(float dt) override;

 private:
  eng::Routine count_bots();
};

/// A bot's knock-outs (`AIBehaviour.killnumber`); 0 when it is gone.
int32_t killnumber_of(const eng::Node* bot);
/// A character's display name: the name of its first child.
std::string display_name(const eng::Node* character);

/// The counters in play: the level label, set when the level starts, and
/// the knock-out, player and revive counts, rewritten every frame.
class killsDisplaying final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Text> levelText, killsText, playerKillsText, reviveText;
  };
  explicit killsDisplaying(Def d)
      : levelText(d.levelText),
        killsText(d.killsText),
        playerKillsText(d.playerKillsText),
        reviveText(d.reviveText) {}
  eng::Ref<eng::Text> levelText, killsText, playerKillsText, reviveText;

  void on_start() override;
  void on_frame(float dt) override;
};

/// One row of the win panel's kill table.
struct KillRow {
  eng::Ref<eng::Text> name, count;
};

/// The win panel: filled each time it is shown. Row 1 is the player, rows
/// 2 to 5 the four bots with the most knock-outs, most first.
class WinGameUI final : public eng::Component {
 public:
  struct Def {
    std::array<KillRow, 5> rows;
    eng::Ref<eng::Node> reviveButton;
    /// The level's controls, switched off while the panel shows.
    eng::Ref<eng::Node> controls;
  };
  explicit WinGameUI(Def d) : rows(d.rows), reviveButton(d.reviveButton), controls(d.controls) {}
  std::array<KillRow, 5> rows;
  eng::Ref<eng::Node> reviveButton;
  eng::Ref<eng::Node> controls;

  /// The continue button: the next level, drawn at random.
  void Back();
  void on_enable() override;
};

/// The lose panel: the knock-outs made, who did it and the place.
class LoseGameUI final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Text> killsText, causeText, placeText;
    eng::Ref<eng::Node> controls;  ///< switched off while the panel shows
  };
  explicit LoseGameUI(Def d)
      : killsText(d.killsText),
        causeText(d.causeText),
        placeText(d.placeText),
        controls(d.controls) {}
  eng::Ref<eng::Text> killsText, causeText, placeText;
  eng::Ref<eng::Node> controls;

  /// Back to the menu.
  void Back();
  void on_enable() override;
};

/// On each revive button: "revive" is stored 0 when the button first shows
/// and 1 when it is pressed, and the pressed button goes.
class revive final : public eng::Component {
 public:
  void OnReviveButton();
  void on_start() override;
};

/// The menu "EnterName": the name, the random nickname, the revive video,
/// the play and back buttons.
class KGetTheName final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::TextInput> nameField;
    eng::Ref<eng::Text> origName;
    eng::Ref<eng::Node> reviveButton;
    /// Shows the revives in hand (empty: none shown).
    eng::Ref<eng::Text> reviveText;
  };
  explicit KGetTheName(Def d)
      : nameField(d.nameField),
        origName(d.origName),
        reviveButton(d.reviveButton),
        reviveText(d.reviveText) {}
  eng::Ref<eng::TextInput> nameField;
  eng::Ref<eng::Text> origName;
  eng::Ref<eng::Node> reviveButton;
  eng::Ref<eng::Text> reviveText;
  /// The bridge on "Main Camera", found when the menu starts.
  eng::Ref<hub::Service> service;

  /// The random-nickname button: a drawn nickname stored under "SixName".
  void GetInput();
  /// The play button: a level drawn at random.
  void PlayB();
  /// The back button: the hub's music goes, then the hub of the stored layout.
  void OnBack();

  void on_start() override;
  void on_frame(float dt) override;
};

}  // namespace snowball
