/*
 * Runs a node's states by index: names are resolved once in the constructor, and on_frame then
 * advances the clock, poses, announces ends and tests transitions. Both play and a taken
 * transition go through enter, which resets the clock and bumps entries_, the counter by which
 * on_frame notices that a callback changed the state under it. Parameters of every kind share one
 * map of doubles, read by the conditions.
 */
#include "engine/anim/animator.h"

#include <cmath>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {

Animator::Animator(Def def)
    : states_(std::move(def.states)),
      transitions_(std::move(def.transitions)),
      real_time_(def.real_time) {
  set_speed(def.speed);
  for (auto& s : states_) {
    if (s.speed < 0) s.speed = 0;
    if (s.length < 0) s.length = 0;
  }
  // An unknown entry gives -1, which max turns into the first state. With no states current_ stays
  // -1, which the readers and on_frame test for.
  if (!states_.empty()) current_ = def.entry.empty() ? 0 : std::max(0, index_of(def.entry));
  for (auto& t : transitions_) {
    // -1 stands both for "any state" and for an unknown name; usable tells them apart by looking
    // at the name again.
    from_index_.push_back(t.from.empty() ? -1 : index_of(t.from));
    to_index_.push_back(index_of(t.to));
  }
  entry_missing_ = !def.entry.empty() && index_of(def.entry) < 0;
}

void Animator::on_create() {
  // Mistakes in the definition are reported once the world's log is at hand.
  Log& log = world().log();
  if (entry_missing_)
    log.error("animator on '{}': entry state not found; starting in the first", node().name());
  for (size_t i = 0; i < transitions_.size(); ++i)
    if (!usable(i))
      log.error("animator on '{}': transition '{}' -> '{}' names an unknown state; it is ignored",
                node().name(), transitions_[i].from, transitions_[i].to);
}

bool Animator::usable(size_t transition) const {
  return to_index_[transition] >= 0 &&
         (transitions_[transition].from.empty() || from_index_[transition] >= 0);
}

// With duplicate names the first one wins, so a later state of the same name cannot be reached.
int Animator::index_of(std::string_view state) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == state) return static_cast<int>(i);
  return -1;
}

bool Animator::has_state(std::string_view state) const {
  return index_of(state) >= 0;
}

const std::string& Animator::current_state() const {
  // Static, so that a reference can be returned even when there is no state.
  static const std::string none;
  return current_ < 0 ? none : states_[current_].name;
}

float Animator::plays() const {
  if (current_ < 0) return 0;
  const AnimState& s = states_[current_];
  // A state without length counts as one finished play, which also avoids dividing by zero.
  if (s.length <= 0) return 1;
  return static_cast<float>(time_ / s.length);
}

float Animator::normalized_time() const {
  if (current_ < 0) return 0;
  float n = plays();
  return states_[current_].loop ? n : std::min(n, 1.0f);
}

bool Animator::play(std::string_view state) {
  int i = index_of(state);
  if (i < 0) {
    world().log().warn("animator on '{}' has no state '{}'", node().name(), std::string(state));
    return false;
  }
  enter(i);
  return true;
}

void Animator::enter(int state) {
  current_ = state;
  time_ = 0;
  ends_seen_ = 0;
  // Bumped even when the same state is entered again, a change that current_ alone would not show.
  ++entries_;
  entered_frame_ = world().time().frame;
  entered_ = true;
  // The first pose shows from the frame of the change, not one frame later.
  const AnimState& s = states_[state];
  // Posed last, with all the fields already set, so a pose function that itself calls play leaves
  // a consistent state.
  if (s.apply) s.apply(node(), 0);
}

// --- parameters ----------------------------------------------------------

void Animator::set_param(std::string_view name, ParamKind kind, double value) {
  // The first set fixes the kind. A set_bool on a trigger changes only the value, so the parameter
  // is still used up by a transition.
  auto it = params_.find(name);
  if (it == params_.end()) {
    params_.emplace(std::string(name), Param{kind, value});
    return;
  }
  // Triggers and bools share the yes/no reading, so either setter fits both.
  bool yes_no = [](ParamKind k) {
    return k == ParamKind::trigger || k == ParamKind::boolean;
  }(it->second.kind);
  bool fits = it->second.kind == kind ||
              (yes_no && (kind == ParamKind::trigger || kind == ParamKind::boolean));
  if (!fits) {
    world().log().warn("animator on '{}': parameter '{}' is of another kind; set ignored",
                       node().name(), std::string(name));
    return;
  }
  it->second.value = value;
}

double Animator::param(std::string_view name) const {
  auto it = params_.find(name);
  return it == params_.end() ? 0 : it->second.value;
}

void Animator::set_trigger(std::string_view name) {
  set_param(name, ParamKind::trigger, 1);
}
void Animator::reset_trigger(std::string_view name) {
  set_param(name, ParamKind::trigger, 0);
}
void Animator::set_bool(std::string_view name, bool value) {
  set_param(name, ParamKind::boolean, value ? 1 : 0);
}
void Animator::set_int(std::string_view name, int value) {
  set_param(name, ParamKind::integer, value);
}
void Animator::set_float(std::string_view name, float value) {
  set_param(name, ParamKind::number, value);
}
bool Animator::get_bool(std::string_view name) const {
  return param(name) != 0;
}
int Animator::get_int(std::string_view name) const {
  return static_cast<int>(param(name));
}
float Animator::get_float(std::string_view name) const {
  return static_cast<float>(param(name));
}

bool Animator::holds(const AnimCondition& c) const {
  double v = param(c.parameter);
  switch (c.test) {
    case AnimTest::set:
      return v != 0;
    case AnimTest::clear:
      return v == 0;
    case AnimTest::greater:
      return v > c.value;
    case AnimTest::less:
      return v < c.value;
    case AnimTest::equal:
      return v == c.value;
    case AnimTest::not_equal:
      return v != c.value;
  }
  return false;
}

void Animator::on_state_end(std::string state, std::function<void()> fn) {
  // Empty functions are dropped here, so on_frame can call each one unchecked. The state name is
  // not checked; an unknown one just never fires.
  if (fn) end_callbacks_[std::move(state)].push_back(std::move(fn));
}

// --- the frame -----------------------------------------------------------

void Animator::on_frame(float dt) {
  if (current_ < 0) return;
  const Time& t = time();
  const uint64_t entries = entries_;
  // A callback or pose function may play another state, destroy the node
  // or switch this animator off; what is left of the frame is then skipped.
  auto interrupted = [&] { return entries_ != entries || !live() || node().destroying(); };

  const AnimState& s = states_[current_];
  // The clock rests in the frame of entry. The entry state was not entered through enter, so its
  // clock runs from its first frame.
  if (!entered_ || entered_frame_ < t.frame)
    time_ += static_cast<double>(real_time_ ? t.unscaled_delta : dt) * speed_ * s.speed;
  const float n = plays();
  // At n = 1.25 a looping state is posed at 0.25, any other at 1.
  if (s.apply) s.apply(node(), s.loop ? n - std::floor(n) : std::min(n, 1.0f));
  if (interrupted()) return;

  // A loop of 0.25 s after 0.625 s has n = 2.5, so 2 ends. If several pass in one frame, the
  // callbacks still run once.
  const long ends = s.loop ? static_cast<long>(std::floor(n)) : (n >= 1 ? 1 : 0);
  if (ends > ends_seen_) {
    // Stored before the callbacks: one that calls play resets this to 0, and a later write would
    // mark the new state's end as announced.
    ends_seen_ = ends;
    auto it = end_callbacks_.find(s.name);
    if (it != end_callbacks_.end()) {
      // Copied: a callback may register further callbacks.
      auto callbacks = it->second;
      for (auto& fn : callbacks) {
        fn();
        // Only destruction or switching off stops the remaining callbacks; after a play they still
        // run, and the check below ends the frame.
        if (!live() || node().destroying()) return;
      }
    }
    if (interrupted()) return;
  }

  // The first that fits wins, and one frame takes at most one transition.
  for (size_t i = 0; i < transitions_.size(); ++i) {
    const AnimTransition& tr = transitions_[i];
    if (!usable(i)) continue;
    // An any-state transition is skipped when its target is the current state, otherwise it would
    // restart that state every frame its conditions hold.
    if (tr.from.empty() ? to_index_[i] == current_ : from_index_[i] != current_) continue;
    if (tr.exit_time && normalized_time() < *tr.exit_time) continue;
    // Without conditions this stays true, so the transition depends on exit_time alone, or fires
    // at once.
    bool ok = true;
    for (auto& c : tr.conditions) ok = ok && holds(c);
    if (!ok) continue;
    // Cleared before enter, so a trigger set again by the new state's first pose is kept. Bools
    // and numbers keep their values.
    for (auto& c : tr.conditions) {
      auto p = params_.find(c.parameter);
      if (p != params_.end() && p->second.kind == ParamKind::trigger) p->second.value = 0;
    }
    enter(to_index_[i]);
    return;
  }
}

}  // namespace eng
