#include "games/slap/menu.h"

#include "engine/anim/animator.h"
#include "engine/core/node.h"

namespace slap {

void Menu::set_IsOpen(bool open) {
  open_ = open;
  if (auto* a = node().get<eng::Animator>()) a->play(open ? "Open" : "Close");
}

}  // namespace slap
