/*
 * Draws the desktop host's adverts, dialogs and toasts as UI nodes over the running game. Every
 * dialog takes one path: open builds a modal panel with its buttons and keeps the callback, and
 * finish takes the panel down and gives that callback its answer, whether a button, the countdown
 * or a newer dialog ended it. One modal is open at a time, while a toast sits beside it on the
 * same canvas with its own timer. on_frame runs both timers.
 */
#include "engine/runtime/desktop_overlay.h"

#include <fmt/format.h>
#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/build.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace eng {

namespace {
// Layout in the canvas' reference pixels (1280 × 720).
constexpr Vec2 panel_size{680, 380};
constexpr Vec2 button_size{220, 72};
constexpr float button_gap = 40;
constexpr Color shade{0, 0, 0, 0.72f};
constexpr Color panel_colour{0.98f, 0.96f, 0.9f, 1};
constexpr Color title_colour{0.2f, 0.16f, 0.1f, 1};
constexpr Color yes_colour{0.96f, 0.55f, 0.2f, 1};
constexpr Color no_colour{0.75f, 0.75f, 0.75f, 1};
constexpr int overlay_sort_order = 100000;  // above every game canvas

Text& label(Node& parent, const char* name, std::string text, float size, Color colour, Vec2 at,
            Vec2 box) {
  return ui::label(parent, name, {.at = at, .size = box}, std::move(text),
                   {.size = size, .color = colour, .wrap = true});
}
}  // namespace

DesktopOverlay::~DesktopOverlay() {
  // The host was handed a pointer to this overlay and must not keep it; host_ is null when the
  // overlay was made without install.
  if (host_) host_->set_overlay(nullptr);
}

DesktopOverlay& DesktopOverlay::install(World& w, DesktopHost& host) {
  auto& o = w.install(std::make_unique<DesktopOverlay>(w));
  o.host_ = &host;
  host.set_overlay(&o);
  return o;
}

Node& DesktopOverlay::root() {
  // Built on first use, and again if the canvas has been destroyed, since the reference then reads
  // as null.
  if (Node* r = root_.get()) return *r;
  Node& r = ui::canvas(world_, {1280, 720}, overlay_sort_order);
  r.set_name("HostOverlay");
  world_.keep_alive(r);
  root_ = &r;
  return r;
}

void DesktopOverlay::open(Showing kind, const std::string& title, std::string body,
                          std::initializer_list<Button> buttons, double countdown,
                          std::function<void(bool)> done) {
  // A new dialog replaces one still open, which counts as closed early.
  if (showing_ != Showing::none) finish(false);
  bool advert = kind == Showing::video || kind == Showing::interstitial;
  // The negated test also catches a NaN length, which would otherwise leave a countdown that never
  // runs out.
  if (advert && !(countdown > 0)) {
    // An advert of no length is over before it shows: watched to the end.
    if (done) done(true);
    return;
  }
  Node& r = root();
  Node& modal = ui::fill(r, "Modal");
  ui::image(modal, shade, SpriteShape::rect, true);  // catches every pointer under it
  Node& panel = ui::shape(modal, "Panel", {0, 0}, panel_size, panel_colour, SpriteShape::rect);
  label(panel, "Title", title, 40, title_colour, {0, 120}, {600, 60});
  label(panel, "Body", std::move(body), 28, title_colour, {0, 20}, {600, 110});
  // Centres the row on the panel: two buttons take 220 + 40 + 220 = 480, so their centres lie at
  // -130 and 130, and a single one sits at 0.
  float width = buttons.size() * button_size.x + (buttons.size() - 1) * button_gap;
  float x = -width / 2 + button_size.x / 2;
  for (const Button& b : buttons) {
    auto& button = ui::button(panel, b.name, {.at = {x, -120}, .size = button_size}, b.label,
                              {.face = b.answer ? yes_colour : no_colour,
                               .ink = title_colour,
                               .text_size = 30,
                               .bold = false,
                               .shape = SpriteShape::rect});
    // The overlay is a system and outlives every dialog it opens.
    bool answer = b.answer;
    // Captures the copied answer, because b refers into a list that is gone once the show call
    // returns.
    button.on_click.push_back([this, answer] { finish(answer); });
    x += button_size.x + button_gap;
  }
  modal_ = &modal;
  showing_ = kind;
  done_ = std::move(done);
  countdown_ = countdown;
  // Needs modal_ and countdown_ set first. For dialogs without a countdown the format is empty and
  // the body passed in stays.
  refresh_countdown();
}

void DesktopOverlay::finish(bool answer) {
  // A second close of the same dialog stops here, so a callback is answered at most once.
  if (showing_ == Showing::none) return;
  showing_ = Showing::none;
  countdown_ = 0;
  if (Node* m = modal_.get()) m->destroy();
  modal_.reset();
  // Take the callback out first: it may open another dialog.
  auto done = std::move(done_);
  // A moved-from std::function has an unspecified value, so it is emptied by hand, and before the
  // call: afterwards it would wipe the callback of a dialog that done had opened.
  done_ = nullptr;
  if (done) done(answer);
}

void DesktopOverlay::refresh_countdown() {
  if (countdown_format_.empty() || !modal_) return;
  if (Node* body = modal_->find("Panel/Body"))
    if (auto* t = body->get<Text>()) {
      std::string text = countdown_format_;
      // Rounds up, so 2.98 shows as 3 and 0.2 as 1; the 1e-9 keeps 2.0000000001 from showing as 3.
      // Only the first {} is replaced, and a text without one is shown unchanged.
      if (size_t at = text.find("{}"); at != std::string::npos)
        text.replace(at, 2, std::to_string(static_cast<int>(std::ceil(countdown_ - 1e-9))));
      t->set_text(std::move(text));
    }
}

void DesktopOverlay::show_rewarded_video(double seconds, std::function<void(bool)> done) {
  countdown_format_ = texts_.video_countdown;
  open(Showing::video, texts_.video_title, "", {{"Close", texts_.close, false}}, seconds,
       std::move(done));
}

void DesktopOverlay::show_interstitial(double seconds) {
  countdown_format_ = texts_.advert_countdown;
  open(Showing::interstitial, texts_.advert_title, "", {{"Close", texts_.close, false}}, seconds,
       nullptr);
}

void DesktopOverlay::show_rating_dialog(std::function<void(bool)> done) {
  // Drops the format a video may have left, or refresh_countdown would write over this dialog's
  // body.
  countdown_format_.clear();
  open(Showing::rating, texts_.rating_title, texts_.rating_body,
       {{"Yes", texts_.rate, true}, {"No", texts_.later, false}}, 0, std::move(done));
}

void DesktopOverlay::show_more_games() {
  countdown_format_.clear();
  open(Showing::more_games, texts_.more_title, texts_.more_body, {{"Close", texts_.back, false}}, 0,
       nullptr);
}

void DesktopOverlay::show_exit_dialog(std::function<void(bool)> done) {
  countdown_format_.clear();
  open(Showing::exit, texts_.exit_title, texts_.exit_body,
       {{"Yes", texts_.quit, true}, {"No", texts_.stay, false}}, 0, std::move(done));
}

void DesktopOverlay::show_toast(std::string text) {
  if (Node* old = toast_.get()) old->destroy();
  Node& r = root();
  Node& t = ui::anchored(r, "Toast", {0.5f, 0}, {0, 90}, {720, 64});
  ui::image(t, {0.1f, 0.1f, 0.1f, 0.85f});
  label(t, "Text", std::move(text), 28, {1, 1, 1, 1}, {0, 0}, {700, 60});
  toast_ = &t;
  toast_left_ = toast_seconds;
}

std::string DesktopOverlay::toast() const {
  Node* t = toast_.get();
  Node* text = t ? t->find("Text") : nullptr;
  auto* label = text ? text->get<Text>() : nullptr;
  return label ? label->text() : std::string();
}

void DesktopOverlay::on_frame(World& w, float) {
  // Real time: adverts and toasts run on while a game has stopped its clock.
  double dt = w.time().unscaled_delta;
  if (toast_left_ > 0) {
    toast_left_ -= dt;
    if (toast_left_ <= 0)
      if (Node* t = toast_.get()) t->destroy();
  }
  if (countdown_ > 0 && (showing_ == Showing::video || showing_ == Showing::interstitial)) {
    countdown_ -= dt;
    if (countdown_ <= 0) {
      finish(true);  // watched to the end
      // The callback may have opened another dialog, which has already written its own body.
      return;
    }
    refresh_countdown();
  }
}

}  // namespace eng
