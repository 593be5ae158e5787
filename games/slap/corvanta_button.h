// CorvantaButton: the slap duel's button. Its press-down event `onDown` calls
// the bound operations at the moment of the press, so the hands and the
// power-ups act on touch rather than on release; a click still calls the
// ordinary `on_click` handlers.
#pragma once

#include <functional>
#include <vector>

#include "engine/ui/controls.h"

namespace slap {

class CorvantaButton final : public eng::Button {
 public:
  using eng::Button::Button;

  /// Called on each press-down while the button is live and interactable.
  std::vector<std::function<void()>> onDown;

  /// Presses the button down as a touch would (keys stand in for touches
  /// through this); nothing when it is hidden or not interactable.
  void press_down();

  void on_pointer_down(eng::PointerEvent& e) override;
};

}  // namespace slap
