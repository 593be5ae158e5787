// LevelKeys: the keyboard as the match's touch screen. A and L press the two
// tap areas; Q W E R and U I O P the power-ups of player 1 and player 2;
// Escape pauses and continues. Each key presses the control it stands for,
// so a hidden or unusable control ignores it as it would a touch.
//
// Until the duel's menus exist, 1 and 2 stand in for the main menu's two
// play buttons: they restart the match against the computer or for two
// players.
#pragma once

#include "engine/core/component.h"

namespace slap {

class LevelKeys final : public eng::Component {
 public:
  void on_frame(float dt) override;
};

}  // namespace slap
