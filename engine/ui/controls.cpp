/*
 * Implements the UTF-8 helpers and the behaviour of Button, Toggle and TextInput. Pointer and
 * typing events change a control's state, and prepare() copies that state to the ImageView, Text
 * or placeholder that shows it. Handlers may destroy the control that calls them, so the loops run
 * over a copy of the list and check a weak Ref to the control before each call. Which field has
 * the focus is known to the UiSystem alone, and typed text passes utf8_clean before it is stored.
 */
#include "engine/ui/controls.h"

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {

// ---------------------------------------------------------------- UTF-8

namespace {
// Bytes of the form 10xxxxxx continue a letter: 0xA9 does, 0xC3 starts one.
bool continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}
}  // namespace

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (unsigned char b : s)
    if (!continuation(b)) ++n;
  return n;
}

// Steps back from the last byte to the one that starts its letter: in "aé", three bytes, i goes
// from 2 to 1 and "a" is left. The result points into the caller's text.
std::string_view utf8_drop_last(std::string_view s) {
  if (s.empty()) return s;
  size_t i = s.size() - 1;
  while (i > 0 && continuation(static_cast<unsigned char>(s[i]))) --i;
  return s.substr(0, i);
}

std::string_view utf8_prefix(std::string_view s, size_t letters) {
  size_t i = 0, n = 0;
  while (i < s.size()) {
    if (!continuation(static_cast<unsigned char>(s[i]))) {
      // Stops at the start of the first letter too many, not right after the last counted start
      // byte, so that letter keeps its continuation bytes.
      if (n == letters) break;
      ++n;
    }
    ++i;
  }
  return s.substr(0, i);
}

std::string utf8_clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80           ? 1
                 : (b >> 5) == 0x6  ? 2
                 : (b >> 4) == 0xE  ? 3
                 : (b >> 3) == 0x1E ? 4
                                    : 0;
    // Also catches a sequence cut off by the end of the text, before the loop below could read
    // past it.
    if (len == 0 || i + len > s.size()) {
      ++i;  // a stray byte: dropped
      continue;
    }
    // Keeps the payload bits of the first byte: for two bytes the mask is 0x1F, so C3 A9 gives 3,
    // then (3 << 6) | 0x29 = 0xE9.
    char32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if (!continuation(c)) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. C0 AF decodes to
    // 0x2F, below 0x80, and is refused as overlong.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // Skips one byte, not `len`, so a good letter after a broken start survives: C3 41 keeps the
      // "A".
      ++i;
      continue;
    }
    if (cp >= 0x20 && cp != 0x7F) out.append(s.substr(i, len));  // names hold no control codes
    i += len;
  }
  return out;
}

// ---------------------------------------------------------------- Button

void Button::click() {
  if (live() && def.interactable) clicked();
}

void Button::clicked() {
  // Handlers may clear the list, destroy the button or load a scene.
  auto handlers = on_click;
  // Handlers added during the click wait for the next one, and those removed during it still run,
  // since the loop uses the copy.
  Ref<Component> self(this);
  for (auto& h : handlers) {
    if (!self) break;
    if (h) h();
  }
}

void Button::on_pointer_down(PointerEvent&) {
  pressed_ = true;
}
void Button::on_pointer_up(PointerEvent&) {
  pressed_ = false;
}
void Button::on_pointer_click(PointerEvent&) {
  if (def.interactable) clicked();
}
void Button::on_pointer_enter(PointerEvent&) {
  ++hovered_;
}
void Button::on_pointer_exit(PointerEvent&) {
  // An exit can follow on_disable, which has already set the count to 0; it must not go negative.
  if (hovered_ > 0) --hovered_;
}
void Button::on_disable() {
  pressed_ = false;
  hovered_ = 0;
}

// Disabled wins over pressed, and pressed over hover. A press that has slid off the button no
// longer counts as pressed, as is_pressed() also needs a pointer over it.
void Button::prepare() {
  auto* image = node().get<ImageView>();
  if (!image) return;
  UiSystem* ui = ui_system();
  bool chosen = ui && ui->selected() == &node();
  if (!def.interactable) {
    image->tint = def.disabled;
    image->sprite_override = def.disabled_sprite;
  } else if (is_pressed()) {
    image->tint = def.pressed;
    image->sprite_override = def.pressed_sprite;
  } else {
    image->tint = is_hovered() || chosen ? def.hover : def.normal;
    image->sprite_override = nullptr;
  }
}

// ---------------------------------------------------------------- Toggle

void Toggle::set_on(bool on, bool notify) {
  // Returning when nothing changes also lets two toggles set each other from on_changed without
  // looping for ever.
  if (state_ == on) return;
  state_ = on;
  show_check();
  if (!notify) return;
  auto handlers = on_changed;
  Ref<Component> self(this);
  for (auto& h : handlers) {
    if (!self) break;
    // Passes the parameter, so later handlers still get this value if an earlier one has flipped
    // the toggle again.
    if (h) h(on);
  }
}

void Toggle::set_check(Node* check) {
  check_ = check;
  show_check();
}

void Toggle::show_check() {
  if (Node* c = check_.get()) c->set_active(state_);
}

void Toggle::on_start() {
  show_check();
}

void Toggle::clicked() {
  Ref<Component> self(this);
  set_on(!state_);
  // on_changed handlers run before the on_click ones and may have destroyed the toggle.
  if (self) Button::clicked();
}

// ---------------------------------------------------------------- TextInput

void TextInput::set_text(std::string_view utf8) {
  // Cleaned before cutting, so removed bytes do not use up the limit.
  std::string clean = utf8_clean(utf8);
  value_ = max_length ? std::string(utf8_prefix(clean, max_length)) : clean;
}

bool TextInput::focused() const {
  auto* ui = world().find_system<UiSystem>();
  return ui && ui->focused_text() == this;
}

void TextInput::focus() {
  if (!live() || !interactable) return;
  if (auto* ui = world().find_system<UiSystem>()) ui->focus_text(this);
}

void TextInput::blur() {
  if (focused()) world().get<UiSystem>().focus_text(nullptr);
}

void TextInput::on_pointer_click(PointerEvent&) {
  focus();
}

void TextInput::on_start() {
  prepare();
}

void TextInput::on_disable() {
  blur();
}

void TextInput::changed() {
  auto handlers = on_changed;
  Ref<Component> self(this);
  for (auto& h : handlers) {
    if (!self) break;
    // Passes the value itself, so a handler sees what an earlier one put there with set_text.
    if (h) h(value_);
  }
}

void TextInput::apply(const std::vector<TextAction>& actions, const std::string& composition) {
  Ref<Component> self(this);
  for (const TextAction& a : actions) {
    // A handler may have destroyed the field or moved the focus; the rest of the frame's typing is
    // then dropped.
    if (!self || !focused()) return;
    switch (a.kind) {
      case TextAction::Kind::insert: {
        std::string add = utf8_clean(a.text);
        if (max_length) {
          size_t have = utf8_length(value_);
          // With a limit of 8 and 6 letters present, 5 typed letters are cut to 2. The comparison
          // comes first because the unsigned subtraction would wrap if the value were already
          // longer than the limit.
          add =
              have >= max_length ? std::string() : std::string(utf8_prefix(add, max_length - have));
        }
        if (add.empty()) break;
        value_ += add;
        changed();
        break;
      }
      case TextAction::Kind::backspace:
        // While the IME composes, its own text takes the backspace.
        if (!composition_.empty() || value_.empty()) break;
        value_.resize(utf8_drop_last(value_).size());
        changed();
        break;
      case TextAction::Kind::submit: {
        if (!composition_.empty()) break;  // Enter commits the composition instead
        auto handlers = on_submit;
        std::string value = value_;
        // The focus goes before the handlers run, so one of them can give it back with focus().
        // They get a copy of the value, as they may change the field or destroy it.
        blur();
        for (auto& h : handlers) {
          if (!self) break;
          if (h) h(value);
        }
        break;
      }
    }
  }
  // Stored after the loop, so backspace and submit above are judged by the composition of the
  // previous call.
  if (self && focused()) composition_ = utf8_clean(composition);
}

void TextInput::prepare() {
  bool focus = focused();
  if (!focus) composition_.clear();
  // Falls back to this node when no text view was given or it has been destroyed.
  Node* view = text_view_ ? text_view_.get() : &node();
  if (auto* t = view ? view->get<Text>() : nullptr) {
    // The caret shows at the end, where typing goes.
    t->set_text(focus ? value_ + composition_ + "|" : value_);
  }
  if (Node* p = placeholder_.get()) p->set_active(value_.empty() && !focus);
}

}  // namespace eng
