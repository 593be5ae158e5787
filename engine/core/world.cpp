/*
 * Runs an app's frames and manages the lifetimes of its nodes and components. step calls the
 * phases in a fixed order; messages, starts, destructions and frame-end calls are queued by
 * callbacks and drained at set points. Queued references hold a slot and a generation, so one to
 * an object already destroyed resolves to null. destroying_depth_ is shared by the destruction
 * paths and keeps one from starting inside another.
 */
#include "engine/core/world.h"

#include <algorithm>

namespace eng {

Object* resolve_object(const World* world, uint32_t slot, uint32_t generation) {
  return world->resolve(slot, generation);
}

World::World(uint64_t seed) : random_(seed) {}

World::~World() {
  shutdown();
  // Systems go after the nodes (components may call them in on_destroy),
  // in reverse order of installation.
  while (!systems_.empty()) systems_.pop_back();
  states_.clear();
}

// Generations come from one counter for the whole world. If slot 3 was held with generation 5 and
// is reused with generation 8, a reference to (3, 5) no longer matches and resolves to null.
void World::register_object(Object& o) {
  uint32_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  uint32_t gen = next_generation_++;
  // 0 is the generation of an empty slot, so the counter skips it when it wraps.
  if (next_generation_ == 0) next_generation_ = 1;
  slots_[slot] = {&o, gen};
  o.world_ = this;
  o.slot_ = slot;
  o.generation_ = gen;
}

// The pointer check makes a second call for the same object do nothing. Without it the slot would
// enter the free list twice and be handed to two objects.
void World::unregister_object(Object& o) {
  if (o.slot_ < slots_.size() && slots_[o.slot_].object == &o) {
    slots_[o.slot_] = {};
    free_slots_.push_back(o.slot_);
  }
}

void World::component_added(Component& c) {
  c.index_ = components_.size();
  components_.push_back(&c);
}

// Leaves a null instead of erasing, because step may be walking the list by index and a shift
// would make it skip a component. compact_components closes the holes later.
void World::component_removed(Component& c) {
  unregister_object(c);
  if (c.index_ < components_.size() && components_[c.index_] == &c) {
    components_[c.index_] = nullptr;
    components_have_holes_ = true;
  }
}

Node& World::create(std::string name, Node* parent) {
  // Staging only catches nodes made without a parent; when it is null too, the node becomes a
  // root.
  if (!parent) parent = staging_.get();
  auto owned = std::unique_ptr<Node>(new Node());
  Node& n = *owned;
  register_object(n);
  ++node_count_;
  n.name_ = std::move(name);
  n.parent_ = parent;
  n.active_ = parent ? parent->active_ : true;
  if (parent)
    parent->children_.push_back(std::move(owned));
  else
    roots_.push_back(std::move(owned));
  return n;
}

namespace {
Node* find_in(const Node& n, std::string_view first, std::string_view rest) {
  if (!n.active() || n.destroying()) return nullptr;
  if (n.name() == first) {
    Node* hit = n.find(rest);
    if (hit && hit->active()) return hit;
  }
  for (size_t i = 0; i < n.child_count(); ++i)
    if (Node* hit = find_in(*n.child(i), first, rest)) return hit;
  return nullptr;
}
}  // namespace

Node* World::find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  size_t cut = path.find('/');
  std::string_view first = path.substr(0, cut);
  std::string_view rest = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
  // Roots first, then anywhere in the tree, depth first in child order.
  for (auto& r : roots_)
    if (r->active() && !r->destroying() && r->name() == first) {
      Node* hit = r->find(rest);
      if (hit && hit->active()) return hit;
    }
  for (auto& r : roots_)
    for (size_t i = 0; i < r->child_count(); ++i)
      if (Node* hit = find_in(*r->child(i), first, rest)) return hit;
  return nullptr;
}

Node* World::find_with_tag(std::string_view tag) const {
  for (auto& r : roots_)
    if (Node* n = r->find_with_tag(tag)) return n;
  return nullptr;
}

namespace {
void collect_tag(Node& n, std::string_view tag, std::vector<Node*>& out) {
  if (!n.active() || n.destroying()) return;
  if (n.tag() == tag) out.push_back(&n);
  for (size_t i = 0; i < n.child_count(); ++i) collect_tag(*n.child(i), tag, out);
}
}  // namespace

std::vector<Node*> World::find_all_with_tag(std::string_view tag) const {
  std::vector<Node*> out;
  for (auto& r : roots_) collect_tag(*r, tag, out);
  return out;
}

Node* World::pick(Vec2 screen_point) const {
  PickHit best;
  for (auto& p : pickers_) {
    PickHit h = p(screen_point);
    // Strictly less, so of two hits at the same distance the picker added first wins.
    if (h.node && (!best.node || h.distance < best.distance)) best = h;
  }
  return best.node;
}

void World::keep_alive(Node& node) {
  Node* staging = staging_.get();
  // The climb stops below the staging node, so marking a node of a scene being built there does
  // not mark the staging node itself.
  Node* root = &node;
  while (root->parent() && root->parent() != staging) root = root->parent();
  root->keep_alive_ = true;
}

void World::send(std::string node_name, std::string method, std::string arg) {
  messages_.push_back({std::move(node_name), std::move(method), std::move(arg)});
}

void World::deliver_messages() {
  // Only what was queued before this frame; answers sent while delivering
  // wait for the next one.
  size_t n = messages_.size();
  for (size_t i = 0; i < n && !messages_.empty(); ++i) {
    Message m = std::move(messages_.front());
    messages_.pop_front();
    // The name is looked up now and not in send, so a message can reach a node created after it
    // was sent.
    Node* target = find(m.node);
    bool handled = false;
    if (target) {
      for (size_t k = 0; k < target->components_.size(); ++k) {
        Component& c = *target->components_[k];
        if (c.live() && c.on_message(m.method, m.arg)) handled = true;
      }
    }
    if (!handled) log_.debug("message {}.{}(\"{}\") found no receiver", m.node, m.method, m.arg);
  }
}

void World::run_starts() {
  // A start may create components; they start in this same pass.
  std::vector<Ref<Component>> queue;
  while (!start_queue_.empty()) {
    queue.swap(start_queue_);
    // After the swap this holds the previous round's entries; left in place they would keep the
    // loop going forever.
    start_queue_.clear();
    for (auto& ref : queue) {
      Component* c = ref.get();
      // Drops components that are gone, already started or not live. The flag is set before the
      // call, so one queued twice starts once.
      if (!c || c->started_ || !c->live()) continue;
      c->started_ = true;
      c->on_start();
    }
  }
}

// Takes components first, then nodes, and repeats until both queues are empty, since hooks may
// queue more. Swapping the queues into locals keeps such additions from disturbing the loops.
void World::flush_destroyed() {
  // Inside a destroy hook: the flush already running takes what is queued.
  if (destroying_depth_ > 0) return;
  ++destroying_depth_;
  while (!destroy_nodes_.empty() || !destroy_components_.empty()) {
    std::vector<Ref<Node>> nodes;
    nodes.swap(destroy_nodes_);
    std::vector<Ref<Component>> comps;
    comps.swap(destroy_components_);
    for (auto& ref : comps) {
      Component* c = ref.get();
      if (!c) continue;
      if (c->live_) {
        c->live_ = false;
        c->on_disable();
      }
      c->stop_all_routines();
      c->on_destroy();
      Node& owner = c->node();
      auto& list = owner.components_;
      // Looked up after the hooks, which may have changed the list. component_removed needs the
      // component alive, so it comes before the erase.
      auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
      if (it != list.end()) {
        component_removed(*c);
        list.erase(it);
      }
    }
    for (auto& ref : nodes)
      if (Node* n = ref.get()) destroy_node_now(*n);
  }
  --destroying_depth_;
}

// All components are disabled and their routines stopped before the first on_destroy runs, so that
// hook finds its siblings still in memory but no longer live. A node's hooks run before those of
// its children.
void World::run_destroy_hooks(Node& n) {
  // Hooks cannot free `n` (immediate destruction does not nest, see
  // destroying_depth_), but they may add components and children to it.
  for (size_t i = 0; i < n.components().size(); ++i) {
    Component& c = *n.components()[i];
    c.destroying_ = true;
    if (c.live_) {
      c.live_ = false;
      c.on_disable();
    }
    c.stop_all_routines();
  }
  for (size_t i = 0; i < n.components().size(); ++i) n.components()[i]->on_destroy();
  for (size_t i = 0; i < n.child_count(); ++i) {
    Node& child = *n.child(i);
    child.destroying_ = true;
    run_destroy_hooks(child);
  }
}

void World::destroy_node_now(Node& n) {
  Ref<Node> self(&n);
  n.destroying_ = true;
  run_destroy_hooks(n);
  if (!self) return;  // a hook destroyed it already
  auto& list = n.parent_ ? n.parent_->children_ : roots_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &n; });
  if (it != list.end()) list.erase(it);  // ~Node unregisters the subtree
}

void World::clear_scene() {
  if (destroying_depth_ > 0) {
    // Asked from a destroy hook: queue the scene for the flush in progress.
    for (auto& r : roots_)
      if (!r->keep_alive_) r->destroy();
    return;
  }
  flush_destroyed();
  ++destroying_depth_;
  std::vector<Ref<Node>> doomed;
  for (auto& r : roots_)
    if (!r->keep_alive_) doomed.emplace_back(r.get());
  for (auto& ref : doomed)
    if (Node* n = ref.get()) destroy_node_now(*n);
  --destroying_depth_;
  flush_destroyed();
}

void World::compact_components() {
  if (!components_have_holes_) return;
  components_.erase(std::remove(components_.begin(), components_.end(), nullptr),
                    components_.end());
  // component_removed finds its entry through index_, so the survivors are renumbered after the
  // shift.
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->index_ = i;
  components_have_holes_ = false;
}

void World::step(float real_dt) {
  if (shut_down_) return;
  in_step_ = true;
  if (real_dt < 0) real_dt = 0;
  if (real_dt > time_.max_delta) real_dt = time_.max_delta;
  time_.unscaled_delta = real_dt;
  time_.delta = real_dt * time_.scale;
  time_.real_time += real_dt;
  time_.game_time += time_.delta;
  ++time_.frame;
  scheduler_.set_clock(time_.game_time, time_.real_time);

  for (auto& s : systems_) s->on_frame_begin(*this);
  deliver_messages();
  run_starts();
  flush_destroyed();

  // Components appended during a phase run from the next phase on.
  time_.accumulator += time_.delta;
  int steps = 0;
  const float step = time_.fixed_step;
  // The remainder carries over: with steps of 0.02, an accumulator of 0.05 gives two steps and
  // keeps 0.01. The small tolerance keeps a rounding error from delaying a step that is due.
  while (step > 0 && time_.accumulator >= step * (1.0 - 1e-6) &&
         steps < time_.max_steps_per_frame) {
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i)
      if (Component* c = components_[i]; c && c->live_ && c->started_) c->on_physics_step(step);
    for (auto& s : systems_) s->on_physics_step(*this, step);
    scheduler_.run_physics_step();
    flush_destroyed();
    time_.accumulator -= step;
    ++time_.physics_steps;
    ++steps;
  }
  // At the limit, a backlog of a step or more is dropped, so slow frames cannot pile up work. With
  // the default settings a frame of 1/3 second runs 8 steps, uses 0.16 and discards the remaining
  // 0.17 or so.
  if (steps == time_.max_steps_per_frame && time_.accumulator >= step) time_.accumulator = 0;
  if (time_.accumulator < 0) time_.accumulator = 0;

  // Components created during the physics steps start here, before their first on_frame. Later
  // ones wait for the next step, as nothing below calls run_starts.
  run_starts();
  {
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i)
      if (Component* c = components_[i]; c && c->live_ && c->started_) c->on_frame(time_.delta);
  }
  flush_destroyed();
  scheduler_.run_frame(time_.game_time, time_.real_time);
  flush_destroyed();
  for (auto& s : systems_) s->on_frame(*this, time_.delta);
  flush_destroyed();
  {
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i)
      if (Component* c = components_[i]; c && c->live_ && c->started_) c->on_after_frame();
  }
  for (auto& s : systems_) s->on_after_frame(*this);
  flush_destroyed();

  {
    // Calls queued while these run belong to the next frame.
    std::vector<std::function<void()>> calls;
    calls.swap(frame_end_calls_);
    for (auto& fn : calls) fn();
  }
  flush_destroyed();
  for (auto& s : systems_) s->on_frame_end(*this);
  compact_components();
  in_step_ = false;
}

void World::set_paused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  size_t n = components_.size();
  // Checks live_ but not started_, so on_pause can come before a component's on_start.
  for (size_t i = 0; i < n; ++i)
    if (Component* c = components_[i]; c && c->live_) c->on_pause(paused);
  for (auto& s : systems_) s->on_pause(*this, paused);
  flush_destroyed();
}

// on_quit comes first, while the nodes still exist. Unlike clear_scene, this takes keep-alive
// roots too.
void World::shutdown() {
  if (shut_down_) return;
  for (auto& s : systems_) s->on_quit(*this);
  flush_destroyed();
  ++destroying_depth_;
  std::vector<Ref<Node>> all;
  for (auto& r : roots_) all.emplace_back(r.get());
  for (auto& ref : all)
    if (Node* n = ref.get()) destroy_node_now(*n);
  --destroying_depth_;
  flush_destroyed();
  roots_.clear();
  shut_down_ = true;
}

}  // namespace eng
