/*
 * Owns the coroutine frames of started routines and decides when each one runs on. start() puts a
 * routine in a slot and resumes it at once; a wait inside it calls suspend_current(), which files
 * the slot in a heap or list by kind. run_frame() and run_physics_step() take out the entries that
 * are due and resume them, and finish() frees the slot. Slots are reused, so entries carry a
 * generation that tells a stale one from the current routine.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <cassert>

#include "engine/core/component.h"

namespace eng {

namespace {
thread_local Scheduler* g_current = nullptr;

// Min-heap on (wake, order).
constexpr auto later = [](const auto& a, const auto& b) {
  // The standard heap functions put the largest element in front, so the test is reversed. Equal
  // wake times resume in the order the waits began.
  return a.wake > b.wake || (a.wake == b.wake && a.order > b.order);
};
}  // namespace

void WaitAwaiter::await_suspend(std::coroutine_handle<> h) noexcept {
  Scheduler* s = Scheduler::current();
  assert(s && "a wait was awaited outside a routine started with start_routine");
  s->suspend_current(h, kind, seconds, predicate);
}

Scheduler::Scheduler() {
  game_heap_.reserve(256);
  real_heap_.reserve(256);
  frame_list_.reserve(256);
}

Scheduler::~Scheduler() {
  // Destroys the frames directly instead of through finish(), which would touch the owners' lists.
  for (uint32_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].root) slots_[i].root.destroy();
}

Scheduler* Scheduler::current() {
  return g_current;
}

RoutineId Scheduler::start(Component* owner, std::string_view name, Routine routine) {
  auto handle = routine.release();
  if (!handle) return {};
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.root = handle;
  s.leaf = handle;
  s.owner = owner;
  s.name.assign(name);
  // Zero is skipped on wrap-around because it marks an id that names no routine.
  s.generation = next_generation_++;
  if (next_generation_ == 0) next_generation_ = 1;
  s.wait = WaitKind::none;
  s.stop_requested = false;
  ++live_;
  RoutineId id{slot, s.generation};
  // Listed before the first resume, so the routine can already be found and stopped by name while
  // it runs. It may also end during that resume, in which case the returned id is stale.
  if (owner) owner->routine_slots_.push_back(slot);
  resume(slot);
  return id;
}

void Scheduler::resume(uint32_t slot) {
  Slot& s = slots_[slot];
  s.wait = WaitKind::none;
  s.running = true;
  // Saved and restored because a running routine may start another, which nests a second resume()
  // inside this one.
  Scheduler* saved = g_current;
  uint32_t saved_slot = current_slot_;
  g_current = this;
  current_slot_ = slot;
  // The leaf is the innermost coroutine that is waiting. When a nested routine ends, control
  // passes to the one awaiting it within this same call.
  auto leaf = s.leaf;
  leaf.resume();
  g_current = saved;
  current_slot_ = saved_slot;
  Slot& after = slots_[slot];  // slots_ may have grown during the resume
  after.running = false;
  if (after.root.done() || after.stop_requested) finish(slot);
}

void Scheduler::suspend_current(std::coroutine_handle<> leaf, WaitKind kind, double seconds,
                                const std::function<bool()>* predicate) {
  uint32_t slot = current_slot_;
  assert(slot < slots_.size());
  Slot& s = slots_[slot];
  s.leaf = leaf;
  s.wait = kind;
  // For an until wait this points into the awaiter in the suspended frame, so it holds as long as
  // that frame does.
  s.predicate = predicate;
  if (s.stop_requested) return;  // finish() runs when resume() regains control
  switch (kind) {
    case WaitKind::game:
      game_heap_.push_back({game_time_ + seconds, order_++, slot, s.generation});
      std::push_heap(game_heap_.begin(), game_heap_.end(), later);
      break;
    case WaitKind::real:
      real_heap_.push_back({real_time_ + seconds, order_++, slot, s.generation});
      std::push_heap(real_heap_.begin(), real_heap_.end(), later);
      break;
    case WaitKind::frame:
      frame_list_.push_back({slot, s.generation});
      break;
    case WaitKind::physics:
      physics_list_.push_back({slot, s.generation});
      break;
    case WaitKind::until:
      until_list_.push_back({slot, s.generation});
      break;
    case WaitKind::none:
      break;
  }
}

void Scheduler::finish(uint32_t slot) {
  Slot& s = slots_[slot];
  // Copied out because the slot is cleared and freed before the frame is destroyed: destructors in
  // the frame may call back into the scheduler, and must find its state consistent.
  auto root = s.root;
  Component* owner = s.owner;
  s.root = {};
  s.leaf = {};
  s.owner = nullptr;
  s.generation = 0;  // stale heap and list entries now fail valid()
  s.wait = WaitKind::none;
  s.stop_requested = false;
  s.name.clear();
  --live_;
  free_.push_back(slot);
  if (owner) {
    auto& mine = owner->routine_slots_;
    auto it = std::find(mine.begin(), mine.end(), slot);
    if (it != mine.end()) {
      *it = mine.back();
      mine.pop_back();
    }
  }
  // Destroying the root frame also destroys any routine it was awaiting.
  root.destroy();
}

void Scheduler::stop(RoutineId id) {
  if (!valid(id.slot, id.generation)) return;
  Slot& s = slots_[id.slot];
  if (s.running) {
    s.stop_requested = true;  // a running frame cannot be destroyed under itself
    return;
  }
  finish(id.slot);
}

void Scheduler::stop_named(Component* owner, std::string_view name) {
  // Copy: finish() edits the owner's list.
  auto mine = owner->routine_slots_;
  for (uint32_t slot : mine)
    if (slots_[slot].name == name) stop({slot, slots_[slot].generation});
}

void Scheduler::stop_all(Component* owner) {
  auto mine = owner->routine_slots_;
  for (uint32_t slot : mine) stop({slot, slots_[slot].generation});
}

// A routine that was told to stop but has not yet reached a wait counts as not running.
bool Scheduler::running(const Component* owner, std::string_view name) const {
  for (uint32_t slot : owner->routine_slots_)
    if (slots_[slot].name == name && !slots_[slot].stop_requested) return true;
  return false;
}

void Scheduler::run_timed(std::vector<Timed>& heap, double now) {
  // Collect first, then resume: a wait begun while resuming is never due in
  // the same pass, so a zero wait cannot spin.
  due_.clear();
  while (!heap.empty() && heap.front().wake <= now) {
    std::pop_heap(heap.begin(), heap.end(), later);
    due_.push_back(heap.back());
    heap.pop_back();
  }
  for (size_t i = 0; i < due_.size(); ++i) {
    const Timed t = due_[i];
    // Checked for each entry, since a routine resumed earlier in this pass may have stopped this
    // one.
    if (valid(t.slot, t.generation) && !slots_[t.slot].running) resume(t.slot);
  }
}

void Scheduler::run_listed(std::vector<Listed>& list) {
  // The swap leaves the caller's list empty, so waits begun during the loop collect there for a
  // later pass.
  due_listed_.swap(list);
  list.clear();
  for (size_t i = 0; i < due_listed_.size(); ++i) {
    const Listed l = due_listed_[i];
    if (valid(l.slot, l.generation) && !slots_[l.slot].running) resume(l.slot);
  }
  due_listed_.clear();
}

void Scheduler::run_frame(double game_time, double real_time) {
  // Set before anything resumes, so new waits count from this frame: a wait of 0.5 begun at time
  // 2.0 wakes at 2.5.
  set_clock(game_time, real_time);
  run_timed(game_heap_, game_time);
  run_timed(real_heap_, real_time);
  run_listed(frame_list_);
  if (!until_list_.empty()) {
    due_listed_.swap(until_list_);
    until_list_.clear();
    for (size_t i = 0; i < due_listed_.size(); ++i) {
      const Listed l = due_listed_[i];
      if (!valid(l.slot, l.generation)) continue;
      Slot& s = slots_[l.slot];
      // An unready entry goes back on the list without its coroutine being resumed, so waiting
      // costs one predicate call a frame.
      if (s.predicate && (*s.predicate)())
        resume(l.slot);
      else
        until_list_.push_back(l);
    }
    due_listed_.clear();
  }
}

void Scheduler::run_physics_step() {
  run_listed(physics_list_);
}

}  // namespace eng
