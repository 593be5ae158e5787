// Menu: the component of every panel and pop-up of the slap duel. Setting
// `IsOpen` plays the panel's opening or closing state ("Open", "Close") on
// the Animator of the same node; showing and hiding the node is left to
// whoever opens it (MenuManager).
#pragma once

#include "engine/core/component.h"

namespace eng {
class World;
}

namespace slap {

class Menu final : public eng::Component {
 public:
  bool IsOpen() const { return open_; }
  /// Plays "Open" or "Close". A menu that is closing still draws until it
  /// is hidden but takes no pointer: the taps go to what it uncovers.
  void set_IsOpen(bool open);

 private:
  bool open_ = false;
};

/// Plays the loading curtain ("LoadingHolder/AnimationHolder") coming down
/// over the screen (`arrive`) or going away, with its sound. Coming down it
/// takes every tap; on its way out it takes none, so the scene it uncovers
/// is played at once.
void play_curtain(eng::World& w, bool arrive);

}  // namespace slap
