// The throw arena's menu "WXGMainMenu": the player's name, the choice of one
// of the six characters (seen as a preview model) and the start of a
// random stage. `PDGetTheName` holds the operations the menu's controls
// call; `PDDisableChar` shows a preview only while it is the chosen one;
// `CurrentLevel` shows the stored level.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Node;
class Text;
class TextInput;
}  // namespace eng

namespace throw_arena {

/// The video the menu offers is asked for with this reason; the bridge
/// grants nothing for it.
inline constexpr int menu_video_reason = 5;

class PDGetTheName final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::TextInput> Ui;  ///< the name field
    int32_t OurCharacterNumber = 6;
    eng::Ref<eng::Text> CharacterName;  ///< the chosen character's name
    eng::Ref<eng::Node> VideoButton;    ///< shown only while videos are on offer
  };
  explicit PDGetTheName(Def d)
      : Ui(d.Ui),
        OurCharacterNumber(d.OurCharacterNumber),
        CharacterName(d.CharacterName),
        VideoButton(d.VideoButton) {}

  eng::Ref<eng::TextInput> Ui;
  int32_t OurCharacterNumber;
  eng::Ref<eng::Text> CharacterName;
  eng::Ref<eng::Node> VideoButton;

  /// Stores `name` as "PDName" (an empty one keeps the stored name, "外星狗"
  /// on a fresh install) and empties the field.
  void GetInput(std::string_view name);
  /// The next character, after the last the first; a stored value outside
  /// 1 .. OurCharacterNumber steps to the first.
  void RightButtonPlus();
  /// The previous character, before the first the last; a stored value
  /// outside the range steps to the last.
  void LeftButtonMinus();
  /// Loads one of the six stages, drawn uniformly.
  void StartButton();
  /// Asks the bridge for a video with reason 5.
  void VideoReward();
  void gotomainmenu();
  /// Leaves the arena for the hub of the stored layout, with its sound
  /// object; a layout other than 1 or 2 stays here.
  void back_to_hub();

  void on_start() override;
  void on_frame(float dt) override;
};

/// On a preview model: its parts show only while the name of the model's
/// parent is "CurrentChar" (1 when absent) in decimal.
class PDDisableChar final : public eng::Component {
 public:
  void on_frame(float dt) override;

 private:
  int shown_ = -1;  // -1: not yet applied
};

/// Shows the stored "OurLevel" (1 when absent).
class CurrentLevel final : public eng::Component {
 public:
  void on_frame(float dt) override;
};

}  // namespace throw_arena
