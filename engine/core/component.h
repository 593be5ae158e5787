// Component: behaviour attached to a Node. The World calls its hooks in a
// fixed order each frame (see world.h); within one hook the order is the
// order in which components were created, so runs are deterministic.
//
// Lifecycle: on_create once, when the node is first active; on_enable and
// on_disable each time the component becomes live or stops being live (node
// active in the hierarchy and component enabled); on_start once, before its
// first frame; on_destroy once, at the end of the phase in which the node or
// component was destroyed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/events.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace eng {

class Node;
class StateFields;
struct Time;

class Component : public Object {
 public:
  Node& node() const { return *node_; }
  const Time& time() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  /// Enabled and on a node that is active in the hierarchy.
  bool live() const;
  /// Removes this component from its node at the end of the phase.
  void destroy();
  bool destroying() const { return destroying_; }

  // Routines: coroutines owned by this component (routine.h).
  /// Runs `routine` at once up to its first wait; it lives until it ends, is
  /// stopped, or its node is destroyed or deactivated.
  RoutineId start_routine(std::string_view name, Routine routine);
  RoutineId start_routine(Routine routine) { return start_routine({}, std::move(routine)); }
  /// Stops every routine of this component started under `name`.
  void stop_routine(std::string_view name);
  void stop_routine(RoutineId id);
  void stop_all_routines();
  bool routine_running(std::string_view name) const;

  // Hooks. Override what the component needs.
  virtual void on_create() {}
  virtual void on_enable() {}
  virtual void on_start() {}
  virtual void on_frame(float dt) {}
  virtual void on_physics_step(float step) {}
  virtual void on_after_frame() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}
  /// The app went to the background (true) or came back (false).
  virtual void on_pause(bool paused) {}
  /// A message sent by name (World::send); return true when handled.
  virtual bool on_message(std::string_view method, std::string_view arg) { return false; }

  virtual void on_contact_begin(const Contact& c) {}
  virtual void on_contact_stay(const Contact& c) {}
  virtual void on_contact_end(const Contact& c) {}
  virtual void on_trigger_enter(Node& other) {}
  virtual void on_trigger_stay(Node& other) {}
  virtual void on_trigger_exit(Node& other) {}

  /// Adds what a state dump should show of this component (state_fields.h).
  virtual void state_fields(StateFields& out) const {}

  virtual void on_pointer_down(PointerEvent& e) {}
  virtual void on_pointer_up(PointerEvent& e) {}
  virtual void on_pointer_click(PointerEvent& e) {}
  virtual void on_pointer_enter(PointerEvent& e) {}
  virtual void on_pointer_exit(PointerEvent& e) {}
  virtual void on_drag_begin(PointerEvent& e) {}
  virtual void on_drag(PointerEvent& e) {}
  virtual void on_drag_end(PointerEvent& e) {}

 private:
  friend class World;
  friend class Node;
  friend class Scheduler;
  Node* node_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool live_ = false;  // on_enable has run without a matching on_disable
  bool destroying_ = false;
  size_t index_ = 0;  // place in the world's creation-ordered list
  std::vector<uint32_t> routine_slots_;
};

}  // namespace eng
