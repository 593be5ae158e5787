// UI controls that react to the pointer: Button, Toggle and TextInput. Each
// shows its state through the ImageView on its own node (tint, or a sprite
// per state) and takes down, up, click, enter and exit on that node; a
// drag over a button inside a scroll view scrolls the view and cancels the
// click. Handlers run at the start of a frame, in the order they were added;
// they may destroy the control or load a scene.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/sprite.h"
#include "engine/input/input.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace eng {

class Button : public UiElement {
 public:
  struct Def {
    Color normal{1, 1, 1, 1};
    Color hover{0.95f, 0.95f, 0.95f, 1};  ///< mouse over it, or chosen with the keyboard
    Color pressed{0.78f, 0.78f, 0.78f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    /// Sprites shown instead of the image's own while pressed or disabled.
    SpriteRef pressed_sprite;
    SpriteRef disabled_sprite;
    bool interactable = true;
  };
  Button() = default;
  explicit Button(Def d) : def(std::move(d)) {}
  Def def;

  /// Called on each click while interactable. Games clear and refill it.
  std::vector<std::function<void()>> on_click;

  bool interactable() const { return def.interactable; }
  void set_interactable(bool on) { def.interactable = on; }
  /// Clicks the button as a tap would (nothing when not interactable).
  void click();
  bool is_pressed() const { return pressed_ && hovered_ > 0; }
  bool is_hovered() const { return hovered_ > 0; }

  bool takes(PointerHook h) const override { return h != PointerHook::drag; }
  bool pointer_target() const override { return true; }
  void on_pointer_down(PointerEvent& e) override;
  void on_pointer_up(PointerEvent& e) override;
  void on_pointer_click(PointerEvent& e) override;
  void on_pointer_enter(PointerEvent& e) override;
  void on_pointer_exit(PointerEvent& e) override;
  void on_disable() override;

 protected:
  void prepare() override;
  /// What a click does; a toggle flips instead of only notifying.
  virtual void clicked();

 private:
  bool pressed_ = false;
  int hovered_ = 0;  // pointers over it
};

/// A button that is on or off; `check` (a node, usually a child) shows while on.
class Toggle : public Button {
 public:
  struct Def {
    bool on = false;
    Node* check = nullptr;
  };
  Toggle() = default;
  explicit Toggle(Def d) : state_(d.on), check_(d.check) {}

  /// Called with the new state after each change (by click or set_on).
  std::vector<std::function<void(bool)>> on_changed;

  bool on() const { return state_; }
  /// Sets the state; `notify` false changes it without calling on_changed.
  void set_on(bool on, bool notify = true);
  void set_check(Node* check);

  void on_start() override;

 protected:
  void clicked() override;

 private:
  void show_check();
  bool state_ = false;
  Ref<Node> check_;
};

/// A one-line text field. A click gives it the focus; typing (committed
/// text, IME composition, backspace by letter, Enter to submit) goes to the
/// focused field; a press anywhere else takes the focus away. The value
/// shows in the Text of `text_view` (default: a Text on this node), with
/// the composition after it and a caret while focused; `placeholder` shows
/// while the value is empty and the field is not focused.
class TextInput : public UiElement {
 public:
  struct Def {
    Node* text_view = nullptr;
    Node* placeholder = nullptr;
    /// Most letters (code points) the value may hold; 0: no limit.
    size_t max_length = 0;
    bool interactable = true;
  };
  TextInput() = default;
  explicit TextInput(Def d)
      : max_length(d.max_length),
        interactable(d.interactable),
        text_view_(d.text_view),
        placeholder_(d.placeholder) {}

  size_t max_length = 0;
  bool interactable = true;
  std::vector<std::function<void(const std::string&)>> on_changed;
  /// Called with the value when Enter is pressed in the field.
  std::vector<std::function<void(const std::string&)>> on_submit;

  /// The value, UTF-8.
  const std::string& text() const { return value_; }
  /// Replaces the value (cut to max_length letters); calls no handler.
  void set_text(std::string_view utf8);
  bool focused() const;
  void focus();
  void blur();
  /// The IME text being composed while focused (shown, not yet in the value).
  const std::string& composition() const { return composition_; }

  /// Applies one frame's typing (the UiSystem calls this for the focused field).
  void apply(const std::vector<TextAction>& actions, const std::string& composition);

  bool takes(PointerHook h) const override { return h != PointerHook::drag; }
  bool pointer_target() const override { return true; }
  void on_pointer_click(PointerEvent& e) override;
  void on_start() override;
  void on_disable() override;

 protected:
  void prepare() override;

 private:
  friend class UiSystem;
  void changed();
  Ref<Node> text_view_;
  Ref<Node> placeholder_;
  std::string value_;
  std::string composition_;
};

/// Counts the letters (code points) of UTF-8 text.
size_t utf8_length(std::string_view utf8);
/// `utf8` without its last letter (a whole code point, however many bytes).
std::string_view utf8_drop_last(std::string_view utf8);
/// At most `letters` letters of `utf8`, never cutting one in half.
std::string_view utf8_prefix(std::string_view utf8, size_t letters);
/// Well-formed UTF-8: invalid bytes and control characters removed.
std::string utf8_clean(std::string_view utf8);

}  // namespace eng
