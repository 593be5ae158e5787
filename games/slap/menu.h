// Menu: the component of every panel and pop-up of the slap duel. Setting
// `IsOpen` plays the panel's opening or closing state ("Open", "Close") on
// the Animator of the same node; showing and hiding the node is left to
// whoever opens it (MenuManager).
#pragma once

#include "engine/core/component.h"

namespace slap {

class Menu final : public eng::Component {
 public:
  bool IsOpen() const { return open_; }
  void set_IsOpen(bool open);

 private:
  bool open_ = false;
};

}  // namespace slap
