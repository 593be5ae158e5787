// The tail arena's small widgets: the menu's skin preview with its blinking
// eyes and the arrow buttons beside it, the last-score label, the camera
// that follows the player's head, the first-game tap hint and the arena's
// joystick. `GWBGlobal` owns the selected skin they show.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/ui/joystick.h"
#include "games/arena/follow_camera.h"

namespace eng {
class Node;
class Text;
class World;
}  // namespace eng

namespace tail {

/// The eyes' blink of the skins, for ever: `closed` shows the eyes closed
/// for 0.2 s, then `opened` shows them open for 2 to 3 s (real time).
eng::Routine blink(eng::World& w, std::function<void()> closed, std::function<void()> opened);

/// The menu's skin preview, on a node with an ImageView: blinks the eyes of
/// the selected skin.
class SpriteChanger final : public eng::Component {
 public:
  struct Def {
    std::vector<eng::SpriteRef> EyeOpened, EyeClosed;  ///< index = skin number - 1
  };
  explicit SpriteChanger(Def d)
      : EyeOpened(std::move(d.EyeOpened)), EyeClosed(std::move(d.EyeClosed)) {}

  std::vector<eng::SpriteRef> EyeOpened, EyeClosed;

  /// Shows the open eyes of the selected skin at once.
  void CharChanged();
  void on_start() override;

 private:
  void show(const std::vector<eng::SpriteRef>& pictures);
};

/// A menu arrow (an image that takes the pointer): steps the skin on a
/// press, and flashes `Clr` for 0.1 s of real time. It does nothing before
/// the player's first bank in a solo match.
class ArrowButton : public eng::Component {
 public:
  struct Def {
    eng::Color Clr{0.7f, 0.7f, 0.7f, 1};  ///< while pressed
    eng::Color Clrnrml{1, 1, 1, 1};
  };
  explicit ArrowButton(Def d) : Clr(d.Clr), Clrnrml(d.Clrnrml) {}

  static constexpr double flash_seconds = 0.1;
  eng::Color Clr, Clrnrml;

  void on_pointer_down(eng::PointerEvent& e) override;

 protected:
  virtual void step() = 0;
};

class LeftButton final : public ArrowButton {
 public:
  using ArrowButton::ArrowButton;

 protected:
  void step() override;
};

class RightButton final : public ArrowButton {
 public:
  using ArrowButton::ArrowButton;

 protected:
  void step() override;
};

/// The menu's "上局得分 : n", from the stored "MyLastScore", every frame.
class ScoreTexting final : public eng::Component {
 public:
  eng::Ref<eng::Text> txt;
  void on_start() override;
  void on_frame(float dt) override;
};

/// The match camera: above the player's head at `Yoffset`, blending towards
/// it every physics step while the match runs. After the end `GWBGlobal`
/// moves and zooms it.
class GWBCameraFollow final : public arena::FollowCamera {
 public:
  using arena::FollowCamera::FollowCamera;

 protected:
  bool following() const override;
};

/// On the first-game hand: the first tap (a tap key counts) shows the
/// joystick and the next hint, hides the tap text and removes the hand's parent.
class GWBDestroyAfterTime final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Node> Fjoy, ObjText1, ObjImage1;
  };
  explicit GWBDestroyAfterTime(Def d)
      : Fjoy(d.Fjoy), ObjText1(d.ObjText1), ObjImage1(d.ObjImage1) {}
  eng::Ref<eng::Node> Fjoy, ObjText1, ObjImage1;
  void on_frame(float dt) override;
};

/// The arena's joystick: floating while touched, and otherwise resting,
/// visible, at the place it was laid out.
class GWBFloatingJoystick final : public eng::Joystick {
 public:
  GWBFloatingJoystick();

  /// Screen point the input is measured from: the touch's while touched,
  /// the resting place's otherwise.
  eng::Vec2 joystickCenter{0};
  /// The background's resting place (its local position).
  eng::Vec2 Startbgposition{0};

  void on_start() override;
  void on_frame(float dt) override;
};

}  // namespace tail
