/*
 * Turns requests on one component into hook calls or queued work: enabling fires hooks at once,
 * while first starts, destruction and routines go to the World and its scheduler.
 */
#include "engine/core/component.h"

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {

const Time& Component::time() const {
  return world().time();
}

bool Component::live() const {
  return enabled_ && node_->active() && !destroying_;
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // On an inactive or dying node just the flag changes and no hook runs.
  if (!node_->active() || destroying_) return;
  // Testing live_ keeps on_enable and on_disable paired, and started_ keeps a component that has
  // already started from being queued again when it is re-enabled.
  if (enabled && !live_) {
    live_ = true;
    on_enable();
    if (!started_) world().queue_start(*this);
  } else if (!enabled && live_) {
    live_ = false;
    on_disable();
  }
}

void Component::destroy() {
  if (destroying_) return;
  destroying_ = true;
  world().queue_destroy(*this);
}

RoutineId Component::start_routine(std::string_view name, Routine routine) {
  if (!node_->active() || destroying_) {
    world().log().warn("routine '{}' not started: node '{}' is inactive or going",
                       std::string(name), node_->name());
    return {};
  }
  return world().scheduler().start(this, name, std::move(routine));
}

void Component::stop_routine(std::string_view name) {
  world().scheduler().stop_named(this, name);
}
void Component::stop_routine(RoutineId id) {
  world().scheduler().stop(id);
}
void Component::stop_all_routines() {
  if (!routine_slots_.empty()) world().scheduler().stop_all(this);
}
bool Component::routine_running(std::string_view name) const {
  return world().scheduler().running(this, name);
}

}  // namespace eng
