#include "games/slap/corvanta_button.h"

#include "engine/core/object.h"

namespace slap {

void CorvantaButton::press_down() {
  if (!live() || !interactable()) return;
  // A handler may load a scene or destroy this button.
  auto handlers = onDown;
  eng::Ref<eng::Component> self(this);
  for (auto& h : handlers) {
    if (!self) break;
    if (h) h();
  }
}

void CorvantaButton::on_pointer_down(eng::PointerEvent& e) {
  eng::Button::on_pointer_down(e);
  press_down();
}

}  // namespace slap
