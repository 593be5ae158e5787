// World: everything of one running app. It owns the node tree, the clock,
// the random generator, the log, the routine scheduler, the installed
// systems (store, host, physics, input, renderer, scenes...) and the per-game
// state objects. There are no globals: tests make as many worlds as they like.
//
// One frame (step):
//   1. clock advances (real delta capped, game delta = real × scale)
//   2. systems on_frame_begin (input)
//   3. messages sent by name are delivered (host answers)
//   4. on_start of components created since the last frame
//   5. physics steps from the accumulator (at most max_steps_per_frame):
//      components on_physics_step, systems on_physics_step, physics waits
//   6. components on_frame; 7. routines; 8. systems on_frame
//   9. components on_after_frame; systems on_after_frame
//  10. a requested scene load happens; systems on_frame_end (store commit)
// Destroyed nodes and components go at the end of each of 5 to 9.
#pragma once

#include <cassert>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/scheduler.h"
#include "engine/core/system.h"
#include "engine/core/time.h"

namespace eng {

class World {
 public:
  explicit World(uint64_t seed = 1);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  Log& log() { return log_; }
  Scheduler& scheduler() { return scheduler_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // World-space pointer picking: physics modules register a function that
  // returns the node under a screen point (ray cast), nearest first.
  struct PickHit {
    Node* node = nullptr;
    float distance = 0;
  };
  using Picker = std::function<PickHit(Vec2 screen_point)>;
  void add_picker(Picker p) { pickers_.push_back(std::move(p)); }
  /// The nearest node any picker finds under the point, or null.
  Node* pick(Vec2 screen_point) const;

  // Nodes.
  /// A new active node at the end of `parent`'s children (or a new root).
  Node& create(std::string name, Node* parent = nullptr);
  /// An active node by path from a root ("Canvas/Panel/Text"); the first
  /// segment may also name any active node of the tree (searched in order).
  Node* find(std::string_view path) const;
  Node* find_with_tag(std::string_view tag) const;
  std::vector<Node*> find_all_with_tag(std::string_view tag) const;
  const std::vector<std::unique_ptr<Node>>& roots() const { return roots_; }
  /// Marks a root node (or the root of its tree) to survive scene loads.
  void keep_alive(Node& node);
  /// While set, create() without a parent puts new nodes under `staging`
  /// instead of the root (background scene loads build there). Null ends it.
  void set_staging(Node* staging) { staging_ = staging; }
  Node* staging() const { return staging_.get(); }
  /// Destroys every root node that is not keep-alive (now, not deferred).
  void clear_scene();
  size_t node_count() const { return node_count_; }

  // Messages by name, delivered in step 3 of the next frame to every live
  // component of the first active node with that name.
  void send(std::string node_name, std::string method, std::string arg = {});

  // Systems: installed once, found by type.
  template <class T>
  T& install(std::unique_ptr<T> system) {
    T& ref = *system;
    systems_by_type_[typeid(T)] = system.get();
    systems_.push_back(std::move(system));
    return ref;
  }
  /// Installs `system` findable both as T and as its interface Base.
  template <class Base, class T>
  T& install_as(std::unique_ptr<T> system) {
    T& ref = install(std::move(system));
    systems_by_type_[typeid(Base)] = &ref;
    return ref;
  }
  template <class T>
  T* find_system() const {
    auto it = systems_by_type_.find(typeid(T));
    return it == systems_by_type_.end() ? nullptr : static_cast<T*>(it->second);
  }
  template <class T>
  T& get() const {
    T* s = find_system<T>();
    assert(s && "system not installed in this world; install it first (engine/testing does)");
    return *s;
  }

  /// Per-game state that survives scene loads (made on first use).
  template <class T>
  T& state() {
    auto& slot = states_[typeid(T)];
    if (!slot) slot = std::make_unique<StateHolder<T>>();
    return static_cast<StateHolder<T>*>(slot.get())->value;
  }
  template <class T>
  void reset_state() {
    states_.erase(typeid(T));
  }

  // The loop.
  /// Runs one frame of `real_dt` real seconds.
  void step(float real_dt);
  /// The app goes to the background or comes back: on_pause everywhere.
  void set_paused(bool paused);
  bool paused() const { return paused_; }
  /// True while step() runs.
  bool in_step() const { return in_step_; }
  void request_quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }
  /// Runs the systems' on_quit and destroys every node. Idempotent.
  void shutdown();
  /// Calls `fn` at step 10 of this frame, before on_frame_end (scene loads).
  void at_frame_end(std::function<void()> fn) { frame_end_calls_.push_back(std::move(fn)); }
  /// Destroys what was marked for destruction (the world calls this itself).
  void flush_destroyed();

  // Called by Node and Component.
  void register_object(Object& o);
  void unregister_object(Object& o);
  Object* resolve(uint32_t slot, uint32_t generation) const {
    return slot < slots_.size() && slots_[slot].generation == generation ? slots_[slot].object
                                                                         : nullptr;
  }
  void queue_destroy(Node& n) { destroy_nodes_.emplace_back(&n); }
  void queue_destroy(Component& c) { destroy_components_.emplace_back(&c); }
  void component_added(Component& c);
  void component_removed(Component& c);
  void queue_start(Component& c) { start_queue_.emplace_back(&c); }
  void node_counted(int delta) { node_count_ += delta; }
  template <class Fn>
  void for_each_system(Fn&& fn) {
    for (auto& s : systems_) fn(*s);
  }
  /// Live components in creation order (nulls where some were destroyed).
  const std::vector<Component*>& components() const { return components_; }

 private:
  struct StateBase {
    virtual ~StateBase() = default;
  };
  template <class T>
  struct StateHolder : StateBase {
    T value{};
  };
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 0;
  };
  struct Message {
    std::string node, method, arg;
  };

  void run_starts();
  void deliver_messages();
  void destroy_node_now(Node& n);
  static void run_destroy_hooks(Node& n);
  void compact_components();

  Time time_;
  Screen screen_;
  std::vector<Picker> pickers_;
  Random random_;
  Log log_;
  Scheduler scheduler_;
  std::vector<std::unique_ptr<Node>> roots_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_slots_;
  uint32_t next_generation_ = 1;
  std::vector<Component*> components_;
  bool components_have_holes_ = false;
  // Weak: a queued object may be gone by the time the queue is read.
  std::vector<Ref<Component>> start_queue_;
  std::vector<Ref<Node>> destroy_nodes_;
  std::vector<Ref<Component>> destroy_components_;
  std::deque<Message> messages_;
  std::vector<std::function<void()>> frame_end_calls_;
  std::vector<std::unique_ptr<System>> systems_;
  std::unordered_map<std::type_index, System*> systems_by_type_;
  std::unordered_map<std::type_index, std::unique_ptr<StateBase>> states_;
  size_t node_count_ = 0;
  bool paused_ = false;
  bool quit_requested_ = false;
  bool shut_down_ = false;
  bool in_step_ = false;
  int destroying_depth_ = 0;  // > 0 while nodes are destroyed at once
  Ref<Node> staging_;
};

}  // namespace eng
