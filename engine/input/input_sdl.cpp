// The SDL side of Input: events converted into the same calls tests make,
// game controllers opened and closed as they come and go, and SDL's text
// input switched on only while a text field wants it.
#include <SDL.h>

#include <algorithm>

#include "engine/core/world.h"
#include "engine/input/input.h"

namespace eng {

// Holds the SDL state behind a pointer, so that input.h needs no SDL header. An index into pads is
// the pad number that pad_down() and pad_up() receive; a null entry is a free slot.
struct Input::Sdl {
  // Pads keep their slot while connected, so players keep their pad; an
  // unplugged pad leaves its slot free for the next one.
  std::vector<SDL_GameController*> pads;
  // Looks up by joystick instance id, which SDL keeps for as long as the device stays connected.
  // Gives -1 when no open pad has that id.
  int slot_of(SDL_JoystickID id) const {
    for (size_t i = 0; i < pads.size(); ++i)
      if (pads[i] && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id)
        return int(i);
    return -1;
  }
  Vec2 raw_stick{0};
  int text_active = -1;  // -1: not known yet (SDL may start with it on)
  ~Sdl() {
    // Only close what SDL still knows about; after SDL_Quit nothing is open.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
      for (auto* p : pads)
        if (p) SDL_GameControllerClose(p);
  }
};

// The three key vectors get one entry per Key here and are never resized, which lets key_edge()
// index them without a check.
Input::Input(World& world)
    : world_(world),
      sdl_(std::make_unique<Sdl>()),
      held_(static_cast<size_t>(Key::count)),
      pressed_(static_cast<size_t>(Key::count)),
      released_(static_cast<size_t>(Key::count)) {}

// Defined here, where Sdl is a complete type, because the unique_ptr must be able to delete it.
Input::~Input() = default;

namespace {

// Letters and digits are mapped by offset, which relies on both SDL's codes and the Key enum
// running without gaps: SDLK_c is 2 past SDLK_a, so it becomes Key::c. Keys with no counterpart
// give Key::unknown.
Key key_from_sdl(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::a) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::num0) + (k - SDLK_0));
  switch (k) {
    case SDLK_LEFT:
      return Key::left;
    case SDLK_RIGHT:
      return Key::right;
    case SDLK_UP:
      return Key::up;
    case SDLK_DOWN:
      return Key::down;
    case SDLK_SPACE:
      return Key::space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::enter;
    case SDLK_ESCAPE:
    // The back button of Android devices arrives as this key, and so reaches back_pressed() as
    // Escape does.
    case SDLK_AC_BACK:
      return Key::escape;
    case SDLK_BACKSPACE:
      return Key::backspace;
    case SDLK_TAB:
      return Key::tab;
    case SDLK_DELETE:
      return Key::delete_key;
    case SDLK_HOME:
      return Key::home;
    case SDLK_END:
      return Key::end;
    case SDLK_LSHIFT:
      return Key::left_shift;
    case SDLK_RSHIFT:
      return Key::right_shift;
    case SDLK_LCTRL:
      return Key::left_ctrl;
    case SDLK_RCTRL:
      return Key::right_ctrl;
    default:
      return Key::unknown;
  }
}

// Returns false for buttons the engine has no name for and leaves out untouched, so the caller
// must not read it then.
bool pad_from_sdl(uint8_t b, PadButton& out) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      out = PadButton::a;
      return true;
    case SDL_CONTROLLER_BUTTON_B:
      out = PadButton::b;
      return true;
    case SDL_CONTROLLER_BUTTON_X:
      out = PadButton::x;
      return true;
    case SDL_CONTROLLER_BUTTON_Y:
      out = PadButton::y;
      return true;
    case SDL_CONTROLLER_BUTTON_BACK:
      out = PadButton::back;
      return true;
    case SDL_CONTROLLER_BUTTON_START:
      out = PadButton::start;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      out = PadButton::dpad_up;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      out = PadButton::dpad_down;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      out = PadButton::dpad_left;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      out = PadButton::dpad_right;
      return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      out = PadButton::left_shoulder;
      return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      out = PadButton::right_shoulder;
      return true;
    default:
      return false;
  }
}

// Pixels per window point: the drawable may be larger than the window on
// high-density screens, and the UI works in drawable pixels.
Vec2 pixels_per_point(uint32_t window_id, const Screen& screen) {
  SDL_Window* win = SDL_GetWindowFromID(window_id);
  int w = 0, h = 0;
  if (win) SDL_GetWindowSize(win, &w, &h);
  // An unknown window leaves both sizes at 0; a scale of 1 avoids dividing by zero.
  if (w <= 0 || h <= 0) return Vec2(1);
  return {float(screen.width) / float(w), float(screen.height) / float(h)};
}

// SDL counts window points down from the top, the engine pixels up from the bottom. With a
// 1280x720 window and a 2560x1440 screen, the point (100, 50) becomes (200, 1440 - 100) = (200,
// 1340).
Vec2 mouse_pixels(int x, int y, uint32_t window_id, const Screen& screen) {
  Vec2 s = pixels_per_point(window_id, screen);
  return {float(x) * s.x, float(screen.height) - float(y) * s.y};
}

// A radial dead zone: sticks rest a little off centre.
Vec2 stick_with_dead_zone(Vec2 raw) {
  constexpr float dead = 0.2f;
  float len = glm::length(raw);
  if (len < dead) return Vec2(0);
  // Rescales the rest of the range so that output starts from 0 at the edge of the zone and does
  // not jump to 0.2. A raw (0.6, 0) gives (0.6 - 0.2) / 0.8 = 0.5. A full corner (1, 1) has length
  // 1.41 and is capped to length 1. The early return also keeps len above zero for the division.
  float scaled = std::min(1.0f, (len - dead) / (1.0f - dead));
  return raw * (scaled / len);
}

}  // namespace

// Translates one SDL event into calls that only queue, so state changes at the next frame. The
// exceptions are the finger table, the open pads and the raw stick, which are updated at once
// because later events in the same batch depend on them.
void Input::feed(const SDL_Event& e) {
  const Screen& screen = world_.screen();
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches arrive as touch events; SDL's mouse copies of them would press twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      if (e.type == SDL_MOUSEBUTTONDOWN)
        press_pointer(mouse_pixels(e.button.x, e.button.y, e.button.windowID, screen), 0);
      else
        release_pointer(mouse_pixels(e.button.x, e.button.y, e.button.windowID, screen), 0);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      move_pointer(mouse_pixels(e.motion.x, e.motion.y, e.motion.windowID, screen), 0);
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // With flipped ("natural") scrolling SDL reports the opposite signs; this restores one
      // meaning for +y.
      float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      scroll_wheel(Vec2(e.wheel.preciseX, e.wheel.preciseY) * flip);
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouse_left();
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse's own copy
      // Finger positions are fractions of the window with y downwards, so no point scale is
      // needed: (0.25, 0.1) on a 1280x720 screen is (320, 648).
      Vec2 pos{e.tfinger.x * float(screen.width), (1.0f - e.tfinger.y) * float(screen.height)};
      // Only a finger going down may claim an id. Motion or lift of a finger that is not in the
      // table, for example after a pause cleared it, yields -1 and is skipped.
      int id = touch_pointer_for(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      if (e.type == SDL_FINGERDOWN) {
        press_pointer(pos, id);
      } else if (e.type == SDL_FINGERMOTION) {
        move_pointer(pos, id);
      } else {
        release_pointer(pos, id);
        // The id is free for the next finger at once, although the release is still queued. That
        // works because events are applied in order, so the release comes before any new press
        // with the same id.
        std::erase_if(fingers_, [&](auto& f) { return f.first == e.tfinger.fingerId; });
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      Key k = key_from_sdl(e.key.keysym.sym);
      if (k == Key::unknown) break;
      if (e.type == SDL_KEYUP)
        key_up(k);
      else if (e.key.repeat)
        key_repeat(k);
      else
        key_down(k);
      break;
    }
    case SDL_TEXTINPUT:
      type_text(e.text.text);
      break;
    case SDL_TEXTEDITING:
      set_composition(e.edit.text);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // For this event which is a device index, as opening needs; in the removal and button events
      // it is an instance id, as slot_of() needs.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
        auto free = std::find(sdl_->pads.begin(), sdl_->pads.end(), nullptr);
        if (free != sdl_->pads.end())
          *free = pad;
        else
          sdl_->pads.push_back(pad);
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      const int slot = sdl_->slot_of(e.cdevice.which);
      if (slot >= 0) {
        SDL_GameControllerClose(sdl_->pads[size_t(slot)]);
        sdl_->pads[size_t(slot)] = nullptr;
        // Queues a pad_up for each button still held, since an unplugged pad sends none itself.
        release_pad(slot);
        // An unplugged pad must not leave the player walking.
        sdl_->raw_stick = Vec2(0);
        set_axis(Vec2(0));
      }
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      // The raw value runs from -32768 to 32767, so the lowest would come out slightly below -1
      // without the max.
      float v = std::max(-1.0f, float(e.caxis.value) / 32767.0f);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
        sdl_->raw_stick.x = v;
      else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        sdl_->raw_stick.y = -v;  // SDL's y grows downwards
      else
        break;
      // SDL sends each axis in its own event, but the dead zone depends on the length of both
      // together, so the last raw value of each is kept and the pair is converted anew.
      set_axis(stick_with_dead_zone(sdl_->raw_stick));
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      PadButton b;
      if (!pad_from_sdl(e.cbutton.button, b)) break;
      // Buttons of a pad without a slot count for pad 0.
      const int pad = std::max(0, sdl_->slot_of(e.cbutton.which));
      if (e.type == SDL_CONTROLLERBUTTONDOWN)
        pad_down(b, pad);
      else
        pad_up(b, pad);
      break;
    }
    default:
      break;
  }
}

void Input::sync_text_input() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  int want = text_input_on_ ? 1 : 0;
  // Calls SDL only on a change. The initial -1 equals neither 0 nor 1, so the first call always
  // sets SDL to a known state.
  if (sdl_->text_active != want) {
    if (want)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
    sdl_->text_active = want;
  }
  // The rectangle is sent on every call while text is wanted, so the IME's candidate list can
  // follow a field that moves.
  if (want) {
    // SDL wants window points, top-left origin.
    SDL_Window* win = SDL_GetKeyboardFocus();
    Vec2 scale = win ? pixels_per_point(SDL_GetWindowID(win), world_.screen()) : Vec2(1);
    const float h = float(world_.screen().height);
    // The area's top edge is min.y + size.y from the bottom, hence the subtraction of both. With h
    // = 1440, min.y = 200, size.y = 80 and a scale of 2, the top is (1440 - 200 - 80) / 2 = 580
    // points down.
    SDL_Rect r{int(text_area_min_.x / scale.x),
               int((h - text_area_min_.y - text_area_size_.y) / scale.y),
               int(text_area_size_.x / scale.x), int(text_area_size_.y / scale.y)};
    SDL_SetTextInputRect(&r);
  }
}

}  // namespace eng
