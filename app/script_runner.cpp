/*
 * Plays a parsed script into a world, and writes a live run back out as one. The constructor
 * splits the timed lines into actions and checks, sorted by frame. A caller writes the presets,
 * then for each frame calls before_frame, runs the world and calls after_frame, and ends with
 * finish for the checks without a time; a false return leaves its reason in error(). The Recorder
 * goes the other way: header first, then input as it is observed, then the state reached, written
 * as expectations.
 */
#include "app/script_runner.h"

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/ui/ui.h"

namespace app {

const char* stored_type(const eng::Value& v) {
  return std::holds_alternative<int32_t>(v) ? "int"
         : std::holds_alternative<float>(v) ? "float"
                                            : "text";
}

// A value that is neither int nor float must be a string, or std::get throws.
std::string stored_text(const eng::Value& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&v)) return fmt::format("{}", *f);
  return std::get<std::string>(v);
}

ScriptRunner::ScriptRunner(eng::World& w, Script script, std::string name)
    : w_(w), script_(std::move(script)), name_(std::move(name)) {
  for (auto& e : script_.events) {
    last_frame_ = std::max({last_frame_, e.frame, e.end_frame});
    // The lists point into script_.events, so that vector must not change after this loop. Lines
    // with a negative frame have no time and are left to finish().
    if (e.frame >= 0) (e.command->timing == Timing::check ? checks_ : acts_).push_back(&e);
  }
  auto by_frame = [](const ScriptEvent* a, const ScriptEvent* b) { return a->frame < b->frame; };
  std::stable_sort(acts_.begin(), acts_.end(), by_frame);
  std::stable_sort(checks_.begin(), checks_.end(), by_frame);
}

eng::Input& ScriptRunner::input() {
  return w_.get<eng::Input>();
}

void ScriptRunner::preset_store() {
  // The parser has checked that each value fits its type, read as it is here.
  auto& store = eng::store(w_);
  for (auto& p : script_.presets) {
    if (p.type == "int") {
      int32_t v = 0;
      to_whole(p.value, v);
      store.set_int(p.key, v);
    } else if (p.type == "float") {
      double v = 0;
      to_float(p.value, v);
      store.set_float(p.key, static_cast<float>(v));
    } else {
      store.set_text(p.key, p.value);
    }
  }
  store.flush();
}

bool ScriptRunner::fail(const ScriptEvent& e, const std::string& what) {
  error_ = fmt::format("{}:{}: {}", name_, e.line, what);
  return false;
}

// x and y are written only on success. A node with a RectLayout needs no camera, so taps on UI
// nodes also work in a scene that has none.
bool ScriptRunner::point_of(const ScriptEvent& e, const std::string& path, float& x, float& y) {
  eng::Node* n = w_.find(path);
  if (!n) return fail(e, fmt::format("no active node at '{}'", path));
  if (auto* rect = n->get<eng::RectLayout>()) {
    eng::Vec2 p = rect->screen_point_from_centre();
    x = p.x;
    y = p.y;
    return true;
  }
  eng::Camera* cam = eng::Camera::main(w_);
  if (!cam) return fail(e, fmt::format("'{}' is no UI node and there is no camera", path));
  eng::Vec3 p = cam->world_to_screen(n->position());
  if (p.z <= 0) return fail(e, fmt::format("'{}' is behind the camera", path));
  x = p.x;
  y = p.y;
  return true;
}

bool ScriptRunner::run(const ScriptEvent& e, long frame, CommandStep& step) {
  // Counted before it runs, so a check that fails is counted too.
  if (e.command->timing == Timing::check) ++checked_;
  step.frame = frame;
  return e.command->run(*this, e, step);
}

bool ScriptRunner::before_frame(long frame) {
  // Spans already under way go on (or end) first, so one that starts in
  // this frame acts after those it takes over from.
  for (size_t i = 0; i < spans_.size();) {
    Running& r = spans_[i];
    if (!run(*r.event, frame, r.step)) return false;
    // A span over frames 3 to 9 starts in the loop below in frame 3, runs here from 4 to 10 and is
    // dropped in 10, after the extra call in which a joystick lets go. On an erase i stays put, as
    // the next span moves into its place.
    if (frame > r.event->end_frame)
      spans_.erase(spans_.begin() + static_cast<long>(i));
    else
      ++i;
  }
  for (; next_act_ < acts_.size() && acts_[next_act_]->frame <= frame; ++next_act_) {
    const ScriptEvent& e = *acts_[next_act_];
    if (e.frame < frame) continue;  // frames are run in order: none is left behind
    CommandStep step;
    if (!run(e, frame, step)) return false;
    // The copy carries what the first call stored, such as a drag's start point. Added after the
    // loop above, the span is not run twice in its first frame.
    if (e.end_frame >= 0) spans_.push_back({&e, step});
  }
  return true;
}

bool ScriptRunner::after_frame(long frame) {
  CommandStep step;
  for (; next_check_ < checks_.size() && checks_[next_check_]->frame <= frame; ++next_check_) {
    const ScriptEvent& e = *checks_[next_check_];
    if (e.frame == frame && !run(e, frame, step)) return false;
  }
  return true;
}

// Runs in file order, with -1 as the frame, and stops at the first failure.
bool ScriptRunner::finish() {
  CommandStep step;
  for (auto& e : script_.events)
    if (e.frame < 0 && !run(e, -1, step)) return false;
  return true;
}

Recorder::Recorder(eng::World& w, FILE* out, std::string name, uint64_t seed, double step,
                   const std::map<std::string, std::string>& settings)
    : w_(w), out_(out), name_(std::move(name)) {
  put("# arcade7 recording: replay with arcade7 --replay FILE\n");
  line(script_event("seed", {seed}));
  line(script_event("step", {step}));
  for (auto& [k, v] : settings) line(script_event("setting", {k, v}));
  eng::store(w_).for_each([&](std::string_view key, const eng::Value& v) {
    line(script_event("set", {std::string(key), std::string(stored_type(v)), stored_text(v)}));
  });
  // Set after the header is written, since set lines must come before the first timed one. The
  // lambda holds this, so the Recorder must not move until finish() takes the observer away. A
  // time().frame of 1 is written as frame 0, a script's first.
  w_.get<eng::Input>().set_observer([this](const eng::InputEvent& e) {
    // Key repeats and the IME's unfinished text have no command: a replay
    // does the same without them.
    if (auto ev = script_event(e, static_cast<long>(w_.time().frame) - 1)) line(*ev);
  });
}

Recorder::~Recorder() {
  finish();
}

void Recorder::line(const ScriptEvent& e) {
  put(write_event(e) + "\n");
}

void Recorder::put(const std::string& text) {
  if (!error_.empty()) return;
  if (std::fputs(text.c_str(), out_) == EOF) {
    error_ = std::strerror(errno);
    w_.log().error("recording {}: {}; the run goes on unrecorded", name_, error_);
  }
}

void Recorder::finish() {
  // Keeps the destructor from writing a second ending after an explicit finish().
  if (finished_) return;
  finished_ = true;
  w_.get<eng::Input>().set_observer(nullptr);
  // Host answers of the overlays come from the pointer events above; the
  // list is kept for the reader.
  for (auto& c : w_.get<eng::Host>().calls()) {
    // Quoted, so a text with a line break cannot end the comment early.
    std::string asked = "# host asked " + quote_word(c.method);
    if (!c.args.empty()) asked.append(1, ' ').append(quote_word(c.args[0]));
    put(fmt::format("{} at frame {}\n", asked, c.frame));
  }
  // Timed at the last frame, so a replay runs exactly as long as the run.
  long last = static_cast<long>(w_.time().frame) - 1;
  put("# the state the run reached, which a replay must reach too\n");
  line(script_event("expect scene", {w_.get<eng::Scenes>().active()}, last));
  eng::store(w_).for_each([&](std::string_view key, const eng::Value& v) {
    line(script_event("expect stored", {std::string(key), stored_text(v)}, last));
  });
  // fputs may only fill a buffer, so a full disk can first show up in this flush. An earlier error
  // is kept, as it is the one that cut the recording short.
  if (error_.empty() && (std::fflush(out_) == EOF || std::ferror(out_)))
    error_ = std::strerror(errno);
}

}  // namespace app
