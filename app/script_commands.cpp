// The commands of the script language, one entry each (script.h).
#include <fmt/format.h>
#include <cmath>
#include <limits>

#include "app/script.h"
#include "app/script_runner.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"

namespace app {

namespace {

using A = ArgKind;
using IK = eng::InputEvent::Kind;
using Step = CommandStep;

// ---- header lines ----------------------------------------------------------

// The world runs on float seconds: a shorter frame than this would round
// away whole frames of time.
constexpr double shortest_step = 0.0001;

// An empty string accepts the line; anything else is the message it is refused with. A NaN is
// refused too, since it fails both comparisons.
std::string step_in_range(const ScriptEvent& e) {
  double s = e.number(0);
  return s >= shortest_step && s <= 1 ? "" : "expected: step SECONDS (0.0001 <= s <= 1)";
}

// preset_store() later converts the same text without looking at the result, so what passes here
// must convert there. A type other than int or float passes untouched.
std::string value_of_type(const ScriptEvent& e) {
  const std::string& type = e.word(1);
  const std::string& value = e.word(2);
  if (type == "int") {
    int64_t v;
    // Read in 64 bits first, so that 2147483648 arrives whole and is refused by the range test
    // instead of wrapping. v has no value until to_whole succeeds, so that call has to come first.
    if (!to_whole(value, v) || v < INT32_MIN || v > INT32_MAX)
      return "'" + value + "' is not a 32-bit integer";
  } else if (type == "float") {
    double v;
    if (!to_float(value, v)) return "'" + value + "' is not a number";
    // Stored values are floats: say so rather than store infinity or 0.
    if (std::abs(v) > std::numeric_limits<float>::max())
      return "'" + value + "' is beyond the range of a float";
    // The range test above has to come first, as the cast is undefined beyond a float's range.
    // 1e-300 is not 0 as a double but becomes 0 as a float; a written 0 passes because v != 0 is
    // false.
    if (v != 0 && static_cast<float>(v) == 0)
      return "'" + value + "' is too close to 0 for a float (it would be stored as 0)";
  }
  return "";
}

// ---- pointer and keys --------------------------------------------------------

bool tap(ScriptRunner& r, const ScriptEvent& e, Step&) {
  float x, y;
  // point_of has already set the error when it returns false. The node is looked up once, so press
  // and release land on the same point in the same frame.
  if (!r.point_of(e, e.word(0), x, y)) return false;
  r.input().press_pointer({x, y});
  r.input().release_pointer({x, y}, 0);
  return true;
}

// Leaves the pointer down until another line lifts it; a release line names its own node, which
// may be a different one.
bool press(ScriptRunner& r, const ScriptEvent& e, Step&) {
  float x, y;
  if (!r.point_of(e, e.word(0), x, y)) return false;
  r.input().press_pointer({x, y});
  return true;
}

bool release(ScriptRunner& r, const ScriptEvent& e, Step&) {
  float x, y;
  if (!r.point_of(e, e.word(0), x, y)) return false;
  r.input().release_pointer({x, y}, 0);
  return true;
}

// Pressed at the node's centre in the first frame, moved evenly to the
// delta by the last, lifted in the last.
bool drag(ScriptRunner& r, const ScriptEvent& e, Step& s) {
  auto& in = r.input();
  // The runner calls a span once more in the frame after its last, when the pointer is already up.
  if (s.frame > e.end_frame) return true;
  if (s.frame == e.frame) {
    // The start point goes into the step, which the runner keeps for the whole span, so later
    // frames measure from where the press landed even if the node has moved since.
    if (!r.point_of(e, e.word(0), s.x, s.y)) return false;
    in.press_pointer({s.x, s.y});
  }
  long span = e.end_frame - e.frame;
  // For a drag from frame 3 to frame 9 with DX 200, span is 6 and frame 6 gives t = 3 / 6 = 0.5, a
  // move of 100. A span within one frame gets t = 1: the whole delta at once, and no division by
  // 0.
  float t = span > 0 ? float(s.frame - e.frame) / float(span) : 1.0f;
  float dx = static_cast<float>(e.number(1)), dy = static_cast<float>(e.number(2));
  if (s.frame > e.frame || span == 0) in.move_pointer({s.x + dx * t, s.y + dy * t});
  // Has to follow the move, or the pointer would be lifted short of the end point.
  if (s.frame == e.end_frame) in.release_pointer(0);
  return true;
}

bool key(ScriptRunner& r, const ScriptEvent& e, Step&) {
  eng::Key k = *eng::key_from_name(e.word(0));
  r.input().key_down(k);
  r.input().key_up(k);
  return true;
}

// Set in the first frame; a span lets go in the frame after its last,
// unless the next joystick line takes the stick over there.
bool joystick(ScriptRunner& r, const ScriptEvent& e, Step& s) {
  // The axis is set once and holds through the frames between. For a span over frames 29 to 59,
  // the extra call in frame 60 centres the stick, unless handed_over says that another line has it
  // by then. An at line gets no extra call, so its value stays until something else changes it.
  if (s.frame == e.frame)
    r.input().set_axis({static_cast<float>(e.number(0)), static_cast<float>(e.number(1))});
  else if (s.frame == e.end_frame + 1 && !e.handed_over)
    r.input().set_axis({0, 0});
  return true;
}

bool raw_input(ScriptRunner& r, const ScriptEvent& e, Step&) {
  r.input().feed_event(input_event(e));
  return true;
}

// ---- the host and scenes -----------------------------------------------------

bool host_answer(ScriptRunner& r, const ScriptEvent& e, Step&) {
  // As the host would answer: by name, to the node of the bridge.
  r.world().send(std::string(eng::Host::answer_target), e.word(0), e.word(1));
  return true;
}

bool load(ScriptRunner& r, const ScriptEvent& e, Step&) {
  if (!r.world().get<eng::Scenes>().load(e.word(0)))
    return r.fail(e, fmt::format("no scene named '{}'", e.word(0)));
  return true;
}

// ---- expectations ------------------------------------------------------------

bool expect_scene(ScriptRunner& r, const ScriptEvent& e, Step&) {
  const std::string& now = r.world().get<eng::Scenes>().active();
  if (now != e.word(0))
    return r.fail(e, fmt::format("expected scene '{}', found '{}'", e.word(0), now));
  return true;
}

bool expect_stored(ScriptRunner& r, const ScriptEvent& e, Step&) {
  const std::string& key = e.word(0);
  const std::string& want = e.word(1);
  auto& store = eng::store(r.world());
  // Asked first so that a missing key gets its own message and v below is not compared while still
  // at its default.
  if (!store.type_of(key))
    return r.fail(e, fmt::format("expected stored {} = {}, but it is not stored", key, want));
  eng::Value v;
  store.for_each([&](std::string_view k, const eng::Value& val) {
    if (k == key) v = val;
  });
  std::string have = stored_text(v);
  // Comparing text settles ints and texts: a stored int 7 does not match 07. Floats get a second
  // try by value, so a stored 0.1 also matches 0.10.
  bool same = have == want;
  if (!same && std::holds_alternative<float>(v)) {
    char* end = nullptr;
    double d = std::strtod(want.c_str(), &end);
    // Beyond a float's range no stored float can equal it (and the
    // conversion would be undefined).
    same = end && *end == '\0' && std::abs(d) <= std::numeric_limits<float>::max() &&
           static_cast<float>(d) == std::get<float>(v);
  }
  if (!same) return r.fail(e, fmt::format("expected stored {} = {}, found {}", key, want, have));
  return true;
}

bool expect_text(ScriptRunner& r, const ScriptEvent& e, Step&) {
  const std::string& path = e.word(0);
  eng::Node* n = r.world().find(path);
  if (!n) return r.fail(e, fmt::format("no active node at '{}'", path));
  auto* t = n->get<eng::Text>();
  if (!t) return r.fail(e, fmt::format("'{}' shows no text", path));
  if (t->text() != e.word(1))
    return r.fail(e, fmt::format("expected text of {} to be \"{}\", found \"{}\"", path, e.word(1),
                                 t->text()));
  return true;
}

bool expect_active(ScriptRunner& r, const ScriptEvent& e, Step&) {
  // Inactive nodes are not found by path from the world: look them up
  // under their active parent instead.
  const std::string& path = e.word(0);
  eng::World& w = r.world();
  eng::Node* n = w.find(path);
  if (!n) {
    size_t cut = path.rfind('/');
    // For Canvas/Lock, cut is 6, the parent is Canvas and the child Lock. Only the last part of
    // the path may be inactive, since the parent goes through the same search from the world.
    eng::Node* parent = cut == std::string::npos ? nullptr : w.find(path.substr(0, cut));
    n = parent ? parent->find(path.substr(cut + 1)) : nullptr;
    // A path without a slash has no parent to ask, so the roots are compared by name. The loop
    // does not stop at a match: of several roots with one name, the last is taken.
    if (!n && cut == std::string::npos)
      for (auto& root : w.roots())
        if (root->name() == path) n = root.get();
  }
  if (!n) return r.fail(e, fmt::format("no node at '{}'", path));
  if (n->active() != e.truth(1))
    return r.fail(e, fmt::format("expected {} to be {}", path, e.truth(1) ? "active" : "inactive"));
  return true;
}

// Calls are not used up, so one call can satisfy several lines. With ARG, only the call's first
// argument is compared, and a call without arguments does not match; without ARG, the method name
// is enough.
bool expect_host(ScriptRunner& r, const ScriptEvent& e, Step&) {
  const std::string& method = e.word(0);
  bool with_arg = e.has(1);
  for (auto& c : r.world().get<eng::Host>().calls())
    if (c.method == method && (!with_arg || (!c.args.empty() && c.args[0] == e.word(1))))
      return true;
  return r.fail(e, with_arg ? fmt::format("the host was never asked {}({})", method, e.word(1))
                            : fmt::format("the host was never asked {}", method));
}

// A raw input command: its words make the event it feeds as it stands.
ScriptCommand raw(std::string_view name, std::vector<ArgSpec> args, IK kind) {
  return {
      .name = name, .timing = Timing::at, .args = std::move(args), .input = kind, .run = raw_input};
}

const ArgSpec path{A::word, "PATH"};
const ArgSpec x{A::number, "X"}, y{A::number, "Y"};
const ArgSpec id{A::whole, "ID"};
// The final true marks an argument that may be left out, as for ARG of expect host.
const ArgSpec pad{A::whole, "PAD", "the pad (0 the first)", true};

}  // namespace

// The table is built on the first call and lives until the program ends, so the span and the
// command pointers held by events stay valid. A new entry also needs a sample line in
// script_test.cpp, where a test fails for a command that no line uses.
std::span<const ScriptCommand> script_commands() {
  static const std::vector<ScriptCommand> table = {
      // The header: before the first timed line.
      {.name = "seed",
       .timing = Timing::header,
       .args = {{A::count, "NUMBER"}},
       .apply = [](Script& s, const ScriptEvent& e) { s.seed = e.count(0); }},
      {.name = "step",
       .timing = Timing::header,
       .args = {{A::number, "SECONDS"}},
       .validate = step_in_range,
       .apply = [](Script& s, const ScriptEvent& e) { s.step = e.number(0); }},
      {.name = "setting",
       .timing = Timing::header,
       .args = {{A::word, "KEY"}, {A::word, "VALUE"}},
       .apply = [](Script& s,
                   const ScriptEvent& e) { s.settings.emplace_back(e.word(0), e.word(1)); }},
      {.name = "set",
       .timing = Timing::header,
       .args = {{A::word, "KEY"}, {A::choice, "int|float|text", "the type"}, {A::word, "VALUE"}},
       .validate = value_of_type,
       .apply =
           [](Script& s, const ScriptEvent& e) {
             s.presets.push_back({e.word(0), e.word(1), e.word(2)});
           }},
      // What a player does, by node.
      {.name = "tap", .timing = Timing::at, .args = {path}, .run = tap},
      {.name = "press", .timing = Timing::at, .args = {path}, .run = press},
      {.name = "release", .timing = Timing::at, .args = {path}, .run = release},
      {.name = "drag",
       .timing = Timing::span,
       .args = {path, {A::number, "DX"}, {A::number, "DY"}},
       .run = drag},
      {.name = "key", .timing = Timing::at, .args = {{A::key, "NAME"}}, .run = key},
      {.name = "joystick",
       .timing = Timing::at_or_span,
       .args = {{A::stick, "X"}, {A::stick, "Y"}},
       .holds = "the stick",
       .run = joystick},
      {.name = "host",
       .timing = Timing::at,
       .args = {{A::word, "METHOD"}, {A::word, "TEXT"}},
       .run = host_answer},
      {.name = "load", .timing = Timing::at, .args = {{A::word, "SCENE"}}, .run = load},
      // What the player would see.
      {.name = "expect scene",
       .timing = Timing::check,
       .args = {{A::word, "NAME"}},
       .run = expect_scene},
      {.name = "expect stored",
       .timing = Timing::check,
       .args = {{A::word, "KEY"}, {A::word, "VALUE"}},
       .run = expect_stored},
      {.name = "expect text",
       .timing = Timing::check,
       .args = {path, {A::word, "\"TEXT\""}},
       .run = expect_text},
      {.name = "expect active",
       .timing = Timing::check,
       .args = {path, {A::truth, "true|false"}},
       .run = expect_active},
      {.name = "expect host",
       .timing = Timing::check,
       .args = {{A::word, "METHOD"}, {A::word, "ARG", nullptr, true}},
       .run = expect_host},
      // Raw input, as recordings write it.
      raw("pointer press", {id, x, y}, IK::press),
      raw("pointer move", {id, x, y}, IK::move),
      raw("pointer release", {id}, IK::release),
      raw("key down", {{A::key, "NAME"}}, IK::key_down),
      raw("key up", {{A::key, "NAME"}}, IK::key_up),
      raw("pad down", {{A::button, "BUTTON"}, pad}, IK::pad_down),
      raw("pad up", {{A::button, "BUTTON"}, pad}, IK::pad_up),
      raw("axis", {x, y}, IK::axis),
      raw("text", {{A::word, "TEXT"}}, IK::text),
      raw("wheel", {x, y}, IK::wheel),
      raw("mouse-left", {}, IK::mouse_leave),
  };
  return table;
}

}  // namespace app
