#include "app/script_runner.h"

#include <fmt/format.h>
#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace app {

using K = ScriptEvent::Kind;

ScriptRunner::ScriptRunner(eng::World& w, Script script, std::string name)
    : w_(w), script_(std::move(script)), name_(std::move(name)) {
  for (auto& e : script_.events) last_frame_ = std::max({last_frame_, e.frame, e.end_frame});
}

void ScriptRunner::preset_store() {
  auto& store = eng::store(w_);
  for (auto& p : script_.presets) {
    if (p.type == "int")
      store.set_int(p.key, static_cast<int32_t>(std::stol(p.value)));
    else if (p.type == "float")
      store.set_float(p.key, std::stof(p.value));
    else
      store.set_text(p.key, p.value);
  }
  store.flush();
}

bool ScriptRunner::fail(const ScriptEvent& e, const std::string& what) {
  error_ = fmt::format("{}:{}: {}", name_, e.line, what);
  return false;
}

bool ScriptRunner::point_of(const ScriptEvent& e, float& x, float& y) {
  eng::Node* n = w_.find(e.path);
  if (!n) return fail(e, fmt::format("no active node at '{}'", e.path));
  if (auto* rect = n->get<eng::RectLayout>()) {
    eng::Vec2 p = rect->screen_point_from_centre();
    x = p.x;
    y = p.y;
    return true;
  }
  eng::Camera* cam = eng::Camera::main(w_);
  if (!cam) return fail(e, fmt::format("'{}' is no UI node and there is no camera", e.path));
  eng::Vec3 p = cam->world_to_screen(n->position());
  if (p.z <= 0) return fail(e, fmt::format("'{}' is behind the camera", e.path));
  x = p.x;
  y = p.y;
  return true;
}

bool ScriptRunner::act(const ScriptEvent& e, long frame) {
  auto& in = w_.get<eng::Input>();
  float x = 0, y = 0;
  switch (e.kind) {
    case K::tap:
      if (!point_of(e, x, y)) return false;
      in.press_pointer({x, y});
      in.release_pointer({x, y}, 0);
      return true;
    case K::press:
      if (!point_of(e, x, y)) return false;
      in.press_pointer({x, y});
      return true;
    case K::release:
      if (!point_of(e, x, y)) return false;
      in.release_pointer({x, y}, 0);
      return true;
    case K::drag:
      if (!point_of(e, x, y)) return false;
      in.press_pointer({x, y});
      drags_.push_back({&e, x, y});
      return true;
    case K::key: {
      auto k = eng::key_from_name(e.path);
      if (!k) return fail(e, fmt::format("unknown key '{}'", e.path));
      in.key_down(*k);
      in.key_up(*k);
      return true;
    }
    case K::key_down:
    case K::key_up: {
      auto k = eng::key_from_name(e.path);
      if (!k) return fail(e, fmt::format("unknown key '{}'", e.path));
      e.kind == K::key_down ? in.key_down(*k) : in.key_up(*k);
      return true;
    }
    case K::pad_down:
    case K::pad_up: {
      auto b = eng::pad_button_from_name(e.path);
      if (!b) return fail(e, fmt::format("unknown pad button '{}'", e.path));
      e.kind == K::pad_down ? in.pad_down(*b) : in.pad_up(*b);
      return true;
    }
    case K::joystick:
    case K::axis:
      in.set_axis({e.x, e.y});
      return true;
    case K::host:
      // As the host would answer: by name, to the node of the bridge.
      w_.send(std::string(eng::Host::answer_target), e.path, e.text);
      return true;
    case K::load:
      if (!w_.get<eng::Scenes>().load(e.path))
        return fail(e, fmt::format("no scene named '{}'", e.path));
      return true;
    case K::pointer_press:
      in.press_pointer({e.x, e.y}, e.pointer);
      return true;
    case K::pointer_move:
      in.move_pointer({e.x, e.y}, e.pointer);
      return true;
    case K::pointer_release:
      in.release_pointer(e.pointer);
      return true;
    case K::text:
      in.type_text(e.text);
      return true;
    case K::wheel:
      in.scroll_wheel({e.x, e.y});
      return true;
    case K::mouse_left:
      in.mouse_left();
      return true;
    default:
      return true;  // expectations are checked after the frame
  }
  (void)frame;
}

bool ScriptRunner::before_frame(long frame) {
  auto& in = w_.get<eng::Input>();
  // Spans in progress: drags move on and end, sticks let go after their span.
  for (size_t i = 0; i < drags_.size();) {
    const Drag& d = drags_[i];
    long span = d.event->end_frame - d.event->frame;
    float t = span > 0 ? float(frame - d.event->frame) / float(span) : 1.0f;
    if (t > 1) t = 1;
    in.move_pointer({d.x + d.event->x * t, d.y + d.event->y * t});
    if (frame >= d.event->end_frame) {
      in.release_pointer(0);
      drags_.erase(drags_.begin() + i);
    } else {
      ++i;
    }
  }
  for (auto& e : script_.events) {
    if (e.kind == K::joystick && e.end_frame >= 0 && e.end_frame + 1 == frame) in.set_axis({0, 0});
    if (e.frame != frame) continue;
    if (!act(e, frame)) return false;
    if (e.kind == K::drag && e.end_frame == frame) {
      // A drag within one frame: moves and lifts at once.
      in.move_pointer({drags_.back().x + e.x, drags_.back().y + e.y});
      in.release_pointer(0);
      drags_.pop_back();
    }
  }
  return true;
}

namespace {
std::string shown(const eng::Value& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&v)) return fmt::format("{}", *f);
  return std::get<std::string>(v);
}
}  // namespace

bool ScriptRunner::check(const ScriptEvent& e) {
  ++checked_;
  switch (e.kind) {
    case K::expect_scene: {
      const std::string& now = w_.get<eng::Scenes>().active();
      if (now != e.path)
        return fail(e, fmt::format("expected scene '{}', found '{}'", e.path, now));
      return true;
    }
    case K::expect_stored: {
      auto& store = eng::store(w_);
      auto type = store.type_of(e.path);
      if (!type)
        return fail(e,
                    fmt::format("expected stored {} = {}, but it is not stored", e.path, e.text));
      eng::Value v;
      store.for_each([&](std::string_view k, const eng::Value& val) {
        if (k == e.path) v = val;
      });
      std::string have = shown(v);
      bool same = have == e.text;
      if (!same && std::holds_alternative<float>(v)) {
        char* end = nullptr;
        double want = std::strtod(e.text.c_str(), &end);
        same = end && *end == '\0' && static_cast<float>(want) == std::get<float>(v);
      }
      if (!same)
        return fail(e, fmt::format("expected stored {} = {}, found {}", e.path, e.text, have));
      return true;
    }
    case K::expect_text: {
      eng::Node* n = w_.find(e.path);
      if (!n) return fail(e, fmt::format("no active node at '{}'", e.path));
      auto* t = n->get<eng::Text>();
      if (!t) return fail(e, fmt::format("'{}' shows no text", e.path));
      if (t->text() != e.text)
        return fail(e, fmt::format("expected text of {} to be \"{}\", found \"{}\"", e.path, e.text,
                                   t->text()));
      return true;
    }
    case K::expect_active: {
      // Inactive nodes are not found by path from the world: look them up
      // under their active parent instead.
      eng::Node* n = w_.find(e.path);
      if (!n) {
        size_t cut = e.path.rfind('/');
        eng::Node* parent = cut == std::string::npos ? nullptr : w_.find(e.path.substr(0, cut));
        n = parent ? parent->find(e.path.substr(cut + 1)) : nullptr;
        if (!n && cut == std::string::npos)
          for (auto& r : w_.roots())
            if (r->name() == e.path) n = r.get();
      }
      if (!n) return fail(e, fmt::format("no node at '{}'", e.path));
      if (n->active() != e.flag)
        return fail(e, fmt::format("expected {} to be {}", e.path, e.flag ? "active" : "inactive"));
      return true;
    }
    case K::expect_host: {
      auto& host = w_.get<eng::Host>();
      for (auto& c : host.calls())
        if (c.method == e.path && (!e.flag || (!c.args.empty() && c.args[0] == e.text)))
          return true;
      return fail(e, e.flag ? fmt::format("the host was never asked {}({})", e.path, e.text)
                            : fmt::format("the host was never asked {}", e.path));
    }
    default:
      --checked_;
      return true;
  }
}

bool ScriptRunner::after_frame(long frame) {
  for (auto& e : script_.events)
    if (e.frame == frame && !check(e)) return false;
  return true;
}

bool ScriptRunner::finish() {
  for (auto& e : script_.events)
    if (e.frame < 0 && !check(e)) return false;
  return true;
}

Recorder::Recorder(eng::World& w, FILE* out, uint64_t seed, double step,
                   const std::map<std::string, std::string>& settings)
    : w_(w), out_(out) {
  fmt::print(out_,
             "# arcade7 recording: replay with arcade7 --replay FILE\nseed {}\nstep {:.17g}\n",
             seed, step);
  for (auto& [k, v] : settings) fmt::print(out_, "setting {} {}\n", quote_word(k), quote_word(v));
  eng::store(w_).for_each([&](std::string_view key, const eng::Value& v) {
    const char* type = std::holds_alternative<int32_t>(v) ? "int"
                       : std::holds_alternative<float>(v) ? "float"
                                                          : "text";
    fmt::print(out_, "set {} {} {}\n", quote_word(key), type, quote_word(shown(v)));
  });
  auto& in = w_.get<eng::Input>();
  in.set_observer([this](const eng::InputEvent& e) {
    long f = static_cast<long>(w_.time().frame) - 1;
    using IK = eng::InputEvent::Kind;
    switch (e.kind) {
      case IK::press:
        fmt::print(out_, "at frame {} pointer press {} {:.9g} {:.9g}\n", f, e.pointer, e.value.x,
                   e.value.y);
        break;
      case IK::move:
        fmt::print(out_, "at frame {} pointer move {} {:.9g} {:.9g}\n", f, e.pointer, e.value.x,
                   e.value.y);
        break;
      case IK::release:
        fmt::print(out_, "at frame {} pointer release {}\n", f, e.pointer);
        break;
      case IK::mouse_leave:
        fmt::print(out_, "at frame {} mouse-left\n", f);
        break;
      case IK::key_down:
      case IK::key_up:
        fmt::print(out_, "at frame {} key {} {}\n", f, e.kind == IK::key_down ? "down" : "up",
                   eng::key_name(static_cast<eng::Key>(e.code)));
        break;
      case IK::pad_down:
      case IK::pad_up:
        fmt::print(out_, "at frame {} pad {} {}\n", f, e.kind == IK::pad_down ? "down" : "up",
                   eng::pad_button_name(static_cast<eng::PadButton>(e.code)));
        break;
      case IK::axis:
        fmt::print(out_, "at frame {} axis {:.9g} {:.9g}\n", f, e.value.x, e.value.y);
        break;
      case IK::text:
        fmt::print(out_, "at frame {} text {}\n", f, quote_word(e.text));
        break;
      case IK::wheel:
        fmt::print(out_, "at frame {} wheel {:.9g} {:.9g}\n", f, e.value.x, e.value.y);
        break;
      case IK::key_repeat:   // repeats and the IME's unfinished text change
      case IK::composition:  // nothing a replay could not do without them
        break;
    }
  });
}

Recorder::~Recorder() {
  finish();
}

void Recorder::finish() {
  if (finished_) return;
  finished_ = true;
  w_.get<eng::Input>().set_observer(nullptr);
  // Host answers of the overlays come from the pointer events above; the
  // list is kept for the reader.
  for (auto& c : w_.get<eng::Host>().calls())
    fmt::print(out_, "# host asked {}{} at frame {}\n", c.method,
               c.args.empty() ? "" : " " + c.args[0], c.frame);
  // Timed at the last frame, so a replay runs exactly as long as the run.
  long last = static_cast<long>(w_.time().frame) - 1;
  fmt::print(out_, "# the state the run reached, which a replay must reach too\n");
  fmt::print(out_, "at frame {} expect scene {}\n", last,
             quote_word(w_.get<eng::Scenes>().active()));
  eng::store(w_).for_each([&](std::string_view key, const eng::Value& v) {
    fmt::print(out_, "at frame {} expect stored {} {}\n", last, quote_word(key),
               quote_word(shown(v)));
  });
  std::fflush(out_);
}

}  // namespace app
