// The knockout round's flow: `FSGlobal` on "Main Camera" of "LXZZ" beside
// the bridge, the start screen, the two-minute clock, the live top-three
// board, the elimination counter, the extra bots of "NumberTime", the result
// panels and the restart button; and the name screen "GiveYourNameScreen".
//
// The round waits for a tap, runs on its clock in game time (it ends one
// second after the clock shows 00 : 00) or until the player is eliminated,
// then freezes at time scale 0 on a result panel; the bridge sets the time
// scale back to 1 when the scene is loaded again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "games/arena/follow_camera.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace knockout {

inline constexpr int32_t round_seconds = 120;
/// Bots the reason-9 video adds per spawn point.
inline constexpr int32_t video_extra_bots = 4;
inline constexpr int32_t video_reason = 9;

/// The round's static fields, each owned by the component named; they
/// survive scene loads.
struct FSStatics {
  bool gamestart = false;         ///< FSGlobal: the round is being played
  int32_t timer = round_seconds;  ///< TimeBehaviour: seconds left
  bool isTime = false;            ///< TimeBehaviour: start the clock
  bool isgameover = false;        ///< Winner: the round has ended
  bool isend = false;             ///< KillEvent: the player was eliminated
  int32_t elimination = 0;        ///< EliminationTextBehaviour: bots eliminated
  arena::OffsetTargets camera;    ///< LCameraFollow: newxoffset, newyoffset, newzoffset
};
FSStatics& statics(eng::World& w);

/// The round controller: the characters and their ordering by crowd size.
class FSGlobal final : public eng::Component {
 public:
  struct Def {
    /// The player and the scene's bots; sorted in place every 61 frames.
    std::vector<eng::Ref<eng::Node>> OurPlayers;
  };
  explicit FSGlobal(Def d) : OurPlayers(std::move(d.OurPlayers)) {}

  std::vector<eng::Ref<eng::Node>> OurPlayers;
  int count = 0;  ///< frames since the last ordering

  /// The controller on "Main Camera", or null.
  static FSGlobal* find(eng::World& w);
  /// Orders two characters by crowd size, a gone one first: -1, 0 or 1.
  static int killedcomparaison(const eng::Node* a, const eng::Node* b);
  /// Sorts OurPlayers ascending, so the largest crowd is last.
  void order();

  /// The round waits for its tap; stores "小天才" under "FSName" when it is empty.
  void on_start() override;
  void on_frame(float dt) override;
};

/// A character's display name (`FSNamePostion.name` of its "Body/NameHolder").
std::string display_name(const eng::Node* character);

/// A board label: while the round is played it shows the entry `place`
/// from the end of OurPlayers as "place - name (crowd)", and keeps its text
/// while that entry is gone.
class BoardLabel : public eng::Component {
 public:
  void on_frame(float dt) override;

 protected:
  virtual int place() const = 0;
};
class FSFirstText final : public BoardLabel {
 protected:
  int place() const override { return 1; }
};
class secondText final : public BoardLabel {
 protected:
  int place() const override { return 2; }
};
class thirdtext final : public BoardLabel {
 protected:
  int place() const override { return 3; }
};

/// The elimination counter: "击 败 : " and the count, from 0 when it starts.
class EliminationTextBehaviour final : public eng::Component {
 public:
  void on_start() override;
  void on_frame(float dt) override;
};

/// The clock. It starts at 120 when it first shows; each second of game
/// time takes one off; one second after 0 the round ends by time.
class TimeBehaviour final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Node> winImage;   ///< "时间到"
    eng::Ref<eng::Node> TheWinner;  ///< the time-out result panel
  };
  explicit TimeBehaviour(Def d) : winImage(d.winImage), TheWinner(d.TheWinner) {}

  eng::Ref<eng::Node> winImage;
  eng::Ref<eng::Node> TheWinner;

  /// "MM : SS" for `seconds`, each at least two digits.
  static std::string label(int32_t seconds);

  void on_start() override;
  void on_frame(float dt) override;

 private:
  eng::Routine tick();
};

/// A result panel. The one with `isW` shows the final ranking (time-out);
/// the other the elimination text (the player was eliminated). Either ends
/// the round once: advert, "NumberTime" back to 0, time scale 0.
class Winner final : public eng::Component {
 public:
  struct Def {
    bool isW = false;
    eng::Ref<eng::Node> rank;                  ///< the ranking rows' holder
    eng::Ref<eng::Node> outtext;               ///< the elimination text
    std::vector<eng::Ref<eng::Text>> paiming;  ///< names, row 0 the largest crowd
    std::vector<eng::Ref<eng::Text>> taotai;   ///< crowd sizes
  };
  explicit Winner(Def d)
      : isW(d.isW),
        rank(d.rank),
        outtext(d.outtext),
        paiming(std::move(d.paiming)),
        taotai(std::move(d.taotai)) {}

  bool isW;
  eng::Ref<eng::Node> rank, outtext;
  std::vector<eng::Ref<eng::Text>> paiming, taotai;
  bool done = false;    ///< this panel has ended the round
  bool filled = false;  ///< the ranking has been written

  void on_start() override;
  void on_frame(float dt) override;

 private:
  void end_round();
  void fill_ranking();
};

/// The start screen: the player's name, and the tap that starts the round.
class TapToStart final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Text> inputname, nameinput;
    eng::Ref<eng::Node> joystick, back, AiManager, logo;
    /// Shown at the tap: the clock, the counter, the board labels.
    std::vector<eng::Ref<eng::Node>> shown;
    /// Hidden at the tap: the start screen, the video button, the name's parent.
    std::vector<eng::Ref<eng::Node>> hidden;
  };
  explicit TapToStart(Def d) : def(std::move(d)) {}
  Def def;

  static constexpr float logo_x = 10, logo_seconds = 1;
  /// Starts the round, once.
  void StartGame();
  bool started() const { return started_; }

  void on_start() override;
  /// Keeps the name label on the stored name; a tap key (Space, Enter, the
  /// pad's A) on the start screen starts the round as a tap does.
  void on_frame(float dt) override;

 private:
  bool started_ = false;
  std::string remembered_;
};

/// Places "NumberTime" copies of the bot template at each spawn object when
/// it starts. Disabled in the scene until the tap enables it.
class AiManager final : public eng::Component {
 public:
  using BotTemplate = std::function<void(eng::World&, eng::Vec3 at)>;
  struct Def {
    std::vector<eng::Ref<eng::Node>> playAiGroup;
    BotTemplate bot;
  };
  explicit AiManager(Def d) : playAiGroup(std::move(d.playAiGroup)), bot(std::move(d.bot)) {}

  std::vector<eng::Ref<eng::Node>> playAiGroup;
  BotTemplate bot;
  int placed = 0;  ///< copies placed

  void on_start() override;
};

/// Beside the video button: the extra bots the stored "NumberTime" will
/// bring at the tap, "额外对手 +N" (hidden when there are none).
class ExtraBotsLabel final : public eng::Component {
 public:
  explicit ExtraBotsLabel(int spawn_points) : spawn_points(spawn_points) {}
  int spawn_points;
  void on_frame(float dt) override;
};

/// The restart button.
class retry final : public eng::Component {
 public:
  void retryy();
};

/// The name screen's buttons.
class FSGetTheName final : public eng::Component {
 public:
  /// Logs the name, stores 1 under "WeHaveTheName" and loads "LXZZ".
  void GetInput(const std::string& name);
  /// Stores a drawn nickname under "FSName".
  void GetInputName();
};

}  // namespace knockout
