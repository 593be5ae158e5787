/*
 * Connects the menu's and arena's small widgets to the selected skin and match state in
 * `GWBGlobal`, to the stored values and to the player's input. An arrow press goes through `step`
 * to `GWBGlobal`, which changes the selection. The preview reads that selection afresh each time
 * the eyes open or close, so a new skin shows by the next blink even if `CharChanged` is not
 * called. Image, text and node lookups that come back empty are skipped.
 */
#include "games/tail/widgets.h"

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/keys.h"
#include "games/tail/gwb_global.h"

namespace tail {

// ---- skin preview -----------------------------------------------------------------

void SpriteChanger::show(const std::vector<eng::SpriteRef>& pictures) {
  // Skins count from 1 and pictures from 0, so skin 3 takes index 2. A skin of 0 gives -1, which
  // wraps to a huge `size_t` and is turned away by the range check below.
  const size_t i = size_t(GWBGlobal::selected_skin(world()) - 1);
  auto* image = node().get<eng::ImageView>();
  if (!image || i >= pictures.size()) return;
  image->def.sprite = pictures[i];
}

void SpriteChanger::CharChanged() {
  show(EyeOpened);
}

eng::Routine blink(eng::World& w, std::function<void()> closed, std::function<void()> opened) {
  constexpr double closed_seconds = 0.2;
  constexpr float open_min_seconds = 2, open_max_seconds = 3;
  for (;;) {
    closed();
    co_await eng::wait_real(closed_seconds);
    opened();
    co_await eng::wait_real(w.random().range(open_min_seconds, open_max_seconds));
  }
}

void SpriteChanger::on_start() {
  start_routine("blink", blink(
                             world(), [this] { show(EyeClosed); }, [this] { show(EyeOpened); }));
}

// ---- arrows -----------------------------------------------------------------------

void ArrowButton::on_pointer_down(eng::PointerEvent&) {
  // While the stored value is 0 a press neither steps the skin nor flashes.
  if (eng::store(world()).get_int(hub::keys::GWBFirstGame) == 0) return;
  step();
  // A second press within 0.1 s must cancel the earlier flash, or its restore would cut the new
  // one short.
  stop_routine("clignote");
  // The arrow comes in as a parameter because a coroutine keeps its parameters in its own frame,
  // while captures would die with this temporary lambda at the first wait.
  start_routine("clignote", [](ArrowButton& self) -> eng::Routine {
    auto* image = self.node().get<eng::ImageView>();
    if (image) image->set_color(self.Clr);
    co_await eng::wait_real(flash_seconds);
    // Looked up again, since the image may have gone during the wait.
    if (auto* again = self.node().get<eng::ImageView>()) again->set_color(self.Clrnrml);
  }(*this));
}

void LeftButton::step() {
  if (GWBGlobal* g = GWBGlobal::find(world())) g->LeftButtonMinus();
}

void RightButton::step() {
  if (GWBGlobal* g = GWBGlobal::find(world())) g->RightButtonPlus();
}

// ---- last score -------------------------------------------------------------------

void ScoreTexting::on_start() {
  if (!txt) txt = node().get<eng::Text>();
}

void ScoreTexting::on_frame(float) {
  if (eng::Text* t = txt.get())
    t->set_text(fmt::format("上局得分 : {}", eng::store(world()).get_int(hub::keys::MyLastScore)));
}

// ---- camera -----------------------------------------------------------------------

bool GWBCameraFollow::following() const {
  return GWBGlobal::statics(world()).gameStart;
}

// ---- first-game hint --------------------------------------------------------------

void GWBDestroyAfterTime::on_frame(float) {
  auto* input = world().find_system<eng::Input>();
  if (!input || !input->screen_pressed()) return;
  if (eng::Node* joystick = Fjoy.get()) joystick->set_active(true);
  if (eng::Node* text = ObjText1.get()) text->set_active(false);
  if (eng::Node* next = ObjImage1.get()) next->set_active(true);
  // The whole hint goes with its parent; a hand at the root removes just itself.
  eng::Node* gone = node().parent() ? node().parent() : &node();
  gone->destroy();
}

// ---- joystick ---------------------------------------------------------------------

GWBFloatingJoystick::GWBFloatingJoystick()
    : eng::Joystick(
          eng::Joystick::Def{.kind = eng::JoystickKind::floating, .hide_when_idle = false}) {}

void GWBFloatingJoystick::on_start() {
  eng::Joystick::on_start();
  Startbgposition = rest_position();
}

void GWBFloatingJoystick::on_frame(float dt) {
  eng::Joystick::on_frame(dt);
  // A pointer of 0 or more is a touch holding the stick, so the centre follows the floating
  // background.
  if (pointer() >= 0) {
    joystickCenter = centre();
    return;
  }
  eng::Node* bg = background();
  auto* layout = bg ? bg->get<eng::RectLayout>() : nullptr;
  // The resting place as last laid out (none yet on the very first frame).
  if (layout && layout->geometry().valid) joystickCenter = layout->geometry().screen_centre();
}

}  // namespace tail
