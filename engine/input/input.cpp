/*
 * Turns input calls into queued InputEvents and, once per frame, plays that queue into the state
 * the query methods read. The feeding methods only append to pending_, so nothing they report is
 * visible until on_frame_begin clears the previous frame's edges, deltas and action lists and
 * passes each queued event through apply. Held keys, held buttons, the stick and the composition
 * carry over between frames, while pressed and released flags last one frame. Forced releases,
 * such as those on pause, go through the same queue. The second half maps keys and pad buttons to
 * names and back.
 */
#include "engine/input/input.h"
#include <cctype>
#include <iterator>

#include <algorithm>

#include "engine/core/world.h"

namespace eng {

namespace {
constexpr size_t key_count = static_cast<size_t>(Key::count);

// Shortens v to max_len but keeps its direction; shorter vectors pass unchanged. A zero vector
// never reaches the division, because its length is not above a max_len of zero or more.
Vec2 clamp_length(Vec2 v, float max_len) {
  float len = glm::length(v);
  return len > max_len ? v * (max_len / len) : v;
}
}  // namespace

void Input::press_pointer(Vec2 position, int pointer) {
  pending_.push_back({.kind = InputEvent::Kind::press, .pointer = pointer, .value = position});
}
void Input::move_pointer(Vec2 position, int pointer) {
  pending_.push_back({.kind = InputEvent::Kind::move, .pointer = pointer, .value = position});
}
void Input::release_pointer(int pointer) {
  pending_.push_back({.kind = InputEvent::Kind::release, .pointer = pointer});
}
void Input::mouse_left() {
  pending_.push_back({.kind = InputEvent::Kind::mouse_leave});
}
void Input::key_down(Key k) {
  pending_.push_back({.kind = InputEvent::Kind::key_down, .code = static_cast<uint32_t>(k)});
}
void Input::key_up(Key k) {
  pending_.push_back({.kind = InputEvent::Kind::key_up, .code = static_cast<uint32_t>(k)});
}
void Input::key_repeat(Key k) {
  pending_.push_back({.kind = InputEvent::Kind::key_repeat, .code = static_cast<uint32_t>(k)});
}
void Input::pad_down(PadButton b, int pad) {
  pending_.push_back(
      {.kind = InputEvent::Kind::pad_down, .pointer = pad, .code = static_cast<uint32_t>(b)});
}
void Input::pad_up(PadButton b, int pad) {
  pending_.push_back(
      {.kind = InputEvent::Kind::pad_up, .pointer = pad, .code = static_cast<uint32_t>(b)});
}
void Input::set_axis(Vec2 left_stick) {
  pending_.push_back({.kind = InputEvent::Kind::axis, .value = left_stick});
}
void Input::type_text(std::string_view utf8) {
  pending_.push_back({.kind = InputEvent::Kind::text, .text = std::string(utf8)});
}
void Input::set_composition(std::string_view utf8) {
  pending_.push_back({.kind = InputEvent::Kind::composition, .text = std::string(utf8)});
}
void Input::scroll_wheel(Vec2 notches) {
  pending_.push_back({.kind = InputEvent::Kind::wheel, .value = notches});
}

// A lifted touch has down and present both false, so the released test is what keeps its last
// position readable during the frame of its release. The result points into pointers_ and must not
// be kept past the frame, since applying events can grow or shrink that vector.
const PointerState* Input::pointer(int id) const {
  for (auto& p : pointers_)
    if (p.id == id && (p.down || p.present || p.released)) return &p;
  return nullptr;
}

// Finds the slot for id or adds one. A slot added for an event that is then ignored has every flag
// false, so pointer() hides it, and a touch slot of that kind is erased at the next frame. The
// reference holds only until pointers_ changes size.
PointerState& Input::pointer_slot(int id) {
  for (auto& p : pointers_)
    if (p.id == id) return p;
  pointers_.push_back({.id = id});
  return pointers_.back();
}

// Opposite directions cancel, because each side adds or subtracts 1 on its own. W and D give (1,
// 1), normalized to about (0.71, 0.71); a stick at (1, 0) makes that (1.71, 0.71), length 1.85,
// which is cut back to about (0.92, 0.38).
Vec2 Input::move_axis() const {
  Vec2 keys{0};
  if (key_held(Key::a) || key_held(Key::left) || pad_held(PadButton::dpad_left)) keys.x -= 1;
  if (key_held(Key::d) || key_held(Key::right) || pad_held(PadButton::dpad_right)) keys.x += 1;
  if (key_held(Key::s) || key_held(Key::down) || pad_held(PadButton::dpad_down)) keys.y -= 1;
  if (key_held(Key::w) || key_held(Key::up) || pad_held(PadButton::dpad_up)) keys.y += 1;
  // Diagonals read as full deflection in their direction, as a stick would.
  if (keys.x != 0 && keys.y != 0) keys = glm::normalize(keys);
  return clamp_length(keys + stick_, 1.0f);
}

bool Input::tap_pressed() const {
  return key_pressed(Key::space) || key_pressed(Key::enter) || pad_pressed(PadButton::a);
}
bool Input::tap_held() const {
  return key_held(Key::space) || key_held(Key::enter) || pad_held(PadButton::a);
}
bool Input::tap_released() const {
  return key_released(Key::space) || key_released(Key::enter) || pad_released(PadButton::a);
}
// A press and release applied in the same frame leave both edges set and the held state clear, so
// such a quick tap shows here and in screen_released() but not in screen_held().
bool Input::screen_pressed() const {
  for (auto& p : pointers_)
    if (p.pressed) return true;
  return tap_pressed();
}
bool Input::screen_held() const {
  for (auto& p : pointers_)
    if (p.down) return true;
  return tap_held();
}
bool Input::screen_released() const {
  for (auto& p : pointers_)
    if (p.released) return true;
  return tap_released();
}
bool Input::back_pressed() const {
  return key_pressed(Key::escape) || pad_pressed(PadButton::back);
}

// Only records the wish; sync_text_input() later carries it to SDL, so this can be called every
// frame at little cost.
void Input::request_text_input(bool on, Vec2 area_min, Vec2 area_size) {
  text_input_on_ = on;
  text_area_min_ = area_min;
  text_area_size_ = area_size;
}

// Applies one event to the current state. Edges are set only when the held state really changes,
// so a repeated down or an unmatched up adds no press or release. now is the frame's real time,
// shared by all events of the batch.
void Input::apply(const InputEvent& p, double now) {
  using K = InputEvent::Kind;
  switch (p.kind) {
    case K::press: {
      PointerState& s = pointer_slot(p.pointer);
      if (s.down) break;  // a second press without a release changes nothing
      // Movement counts only from a known position. The mouse may already be hovering, so a press
      // elsewhere adds to delta; a new touch has no earlier position and starts with none.
      if (s.present) s.delta += p.value - s.position;
      s.position = p.value;
      s.press_position = p.value;
      s.press_real_time = now;
      s.down = s.pressed = s.present = true;
      actions_.push_back({PointerAction::Kind::press, p.pointer, p.value});
      break;
    }
    case K::move: {
      PointerState& s = pointer_slot(p.pointer);
      // A touch exists only while down; a stray move of a lifted finger is dropped.
      if (p.pointer != 0 && !s.down) break;
      if (s.present) s.delta += p.value - s.position;
      s.position = p.value;
      s.present = true;
      actions_.push_back({PointerAction::Kind::move, p.pointer, p.value});
      break;
    }
    case K::release: {
      PointerState& s = pointer_slot(p.pointer);
      if (!s.down) break;
      s.down = false;
      s.released = true;
      // The mouse goes on hovering after its button is lifted; a touch is no longer there.
      if (p.pointer != 0) s.present = false;
      actions_.push_back({PointerAction::Kind::release, p.pointer, s.position});
      break;
    }
    case K::mouse_leave: {
      PointerState& s = pointer_slot(0);
      // A held button is released first, at the last known position, so that whatever follows
      // pointer_actions() gets an end to its press.
      if (s.down) {
        s.down = false;
        s.released = true;
        actions_.push_back({PointerAction::Kind::release, 0, s.position});
      }
      s.present = false;
      break;
    }
    case K::key_down:
    case K::key_repeat: {
      // Bounds the index, as code may come from an event given to feed_event() and not from a Key.
      size_t k = std::min<size_t>(p.code, key_count - 1);
      if (p.kind == K::key_down && !held_[k]) {
        held_[k] = true;
        pressed_[k] = true;
      }
      // Backspace acts on both the first press and its repeats, so holding it keeps deleting.
      // Enter submits only on key_down, so holding it does not submit again and again.
      if (k == static_cast<size_t>(Key::backspace))
        text_actions_.push_back({TextAction::Kind::backspace, {}});
      else if (k == static_cast<size_t>(Key::enter) && p.kind == K::key_down)
        text_actions_.push_back({TextAction::Kind::submit, {}});
      break;
    }
    case K::key_up: {
      size_t k = std::min<size_t>(p.code, key_count - 1);
      if (held_[k]) {
        held_[k] = false;
        released_[k] = true;
      }
      break;
    }
    case K::pad_down:
    case K::pad_up: {
      // A pad past the last we keep counts as the last, so no press is lost.
      const size_t pad = size_t(std::clamp(p.pointer, 0, max_pads - 1));
      // Each pad keeps one bit per button, numbered by the enum: PadButton::y has code 3 and so
      // uses bit 8. The old held bits are tested before they change, which is what makes an edge.
      const uint32_t bit = 1u << p.code;
      uint32_t& held = pad_held_[pad];
      if (p.kind == K::pad_down) {
        if (!(held & bit)) pad_pressed_[pad] |= bit;
        held |= bit;
      } else {
        if (held & bit) pad_released_[pad] |= bit;
        held &= ~bit;
      }
      break;
    }
    case K::axis:
      stick_ = glm::clamp(p.value, Vec2(-1), Vec2(1));
      break;
    case K::text:
      if (!p.text.empty()) text_actions_.push_back({TextAction::Kind::insert, p.text});
      // Committed text replaces what was being composed, so the composition ends here even when
      // the text is empty.
      composition_.clear();
      break;
    case K::composition:
      composition_ = p.text;
      break;
    case K::wheel:
      // Adds up, since several wheel events can arrive within one frame; the axis and composition
      // events replace the old value instead.
      wheel_ += p.value;
      break;
  }
}

void Input::on_frame_begin(World& w) {
  // A second run in the same frame would wipe the edges and actions before others had read them.
  // applied_frame_ starts at the largest uint64_t, so frame 0 is not mistaken for one already
  // done.
  if (applied_frame_ == w.time().frame) return;
  applied_frame_ = w.time().frame;
  // Lifted touches are gone one frame after their release was seen.
  std::erase_if(pointers_, [](const PointerState& s) { return s.id != 0 && !s.down; });
  // Only the per-frame parts are reset; position, down and present stay, so a pointer that does
  // not move remains where it was.
  for (auto& s : pointers_) {
    s.pressed = s.released = false;
    s.delta = Vec2(0);
  }
  actions_.clear();
  std::fill(pressed_.begin(), pressed_.end(), false);
  std::fill(released_.begin(), released_.end(), false);
  pad_pressed_.fill(0);
  pad_released_.fill(0);
  text_actions_.clear();
  wheel_ = Vec2(0);

  std::vector<InputEvent> batch;
  // Taking the queue away first lets the observer feed new events without disturbing this loop;
  // they wait for the next frame.
  batch.swap(pending_);
  const double now = w.time().real_time;
  for (auto& p : batch) {
    // The observer sees every event before it is applied, including those that apply then ignores,
    // so feeding the same sequence again meets the same rules.
    if (observer_) observer_(p);
    apply(p, now);
  }
}

// Queues the releases instead of clearing state directly, so readers get proper release edges and
// the observer sees them. They take effect at the next on_frame_begin. With fingers_ emptied,
// later motion or lift events of those fingers find no pointer and are dropped until a new touch
// begins.
void Input::release_everything() {
  for (auto& s : pointers_)
    if (s.down) pending_.push_back({.kind = InputEvent::Kind::release, .pointer = s.id});
  for (size_t k = 0; k < key_count; ++k)
    if (held_[k]) pending_.push_back({.kind = InputEvent::Kind::key_up, .code = uint32_t(k)});
  for (int pad = 0; pad < max_pads; ++pad) release_pad(pad);
  pending_.push_back({.kind = InputEvent::Kind::axis, .value = Vec2(0)});
  fingers_.clear();
}

void Input::release_pad(int pad) {
  for (int b = 0; b < static_cast<int>(PadButton::count); ++b)
    if (pad_held(static_cast<PadButton>(b), pad)) pad_up(static_cast<PadButton>(b), pad);
}

void Input::on_pause(World& w, bool paused) {
  // Going to the background loses the key-up and touch-up events; without
  // this a held key or finger would stay down after coming back.
  if (paused) release_everything();
}

// Returns the pointer id of an SDL finger, or -1 for an unknown one when create is false. New ids
// start at 1 because 0 is the mouse: with 1 and 3 in use, the next finger gets 2.
int Input::touch_pointer_for(int64_t finger, bool create) {
  for (auto& [f, id] : fingers_)
    if (f == finger) return id;
  if (!create) return -1;
  int id = 1;
  while (std::any_of(fingers_.begin(), fingers_.end(), [&](auto& e) { return e.second == id; }))
    ++id;
  fingers_.emplace_back(finger, id);
  return id;
}

}  // namespace eng

namespace eng {

namespace {
// Indexed by the value of Key, so the order must follow the enum. The assertion below catches a
// missing or extra name but not two that are swapped.
constexpr const char* key_names[] = {
    "unknown", "a",          "b",           "c",         "d",         "e",    "f",      "g",
    "h",       "i",          "j",           "k",         "l",         "m",    "n",      "o",
    "p",       "q",          "r",           "s",         "t",         "u",    "v",      "w",
    "x",       "y",          "z",           "0",         "1",         "2",    "3",      "4",
    "5",       "6",          "7",           "8",         "9",         "left", "right",  "up",
    "down",    "space",      "enter",       "escape",    "backspace", "tab",  "delete", "home",
    "end",     "left-shift", "right-shift", "left-ctrl", "right-ctrl"};
static_assert(std::size(key_names) == static_cast<size_t>(Key::count));
constexpr const char* pad_names[] = {
    "a",       "b",         "x",         "y",          "back",          "start",
    "dpad-up", "dpad-down", "dpad-left", "dpad-right", "left-shoulder", "right-shoulder"};
static_assert(std::size(pad_names) == static_cast<size_t>(PadButton::count));

// Lowers only a, so b must already be in lower case, as the tables are. The cast matters because
// std::tolower is undefined for negative char values, which UTF-8 bytes can be.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}
}  // namespace

const char* key_name(Key k) {
  size_t i = static_cast<size_t>(k);
  return i < std::size(key_names) ? key_names[i] : "unknown";
}

std::optional<Key> key_from_name(std::string_view name) {
  // Starts at 1 so that the text "unknown" gives no key, just like any name not in the table.
  for (size_t i = 1; i < std::size(key_names); ++i)
    if (same_letters(name, key_names[i])) return static_cast<Key>(i);
  return std::nullopt;
}

const char* pad_button_name(PadButton b) {
  size_t i = static_cast<size_t>(b);
  return i < std::size(pad_names) ? pad_names[i] : "a";
}

std::optional<PadButton> pad_button_from_name(std::string_view name) {
  for (size_t i = 0; i < std::size(pad_names); ++i)
    if (same_letters(name, pad_names[i])) return static_cast<PadButton>(i);
  return std::nullopt;
}

}  // namespace eng
