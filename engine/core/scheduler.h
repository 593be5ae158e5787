// The routine scheduler inside World. Not for game code: components start
// and stop routines through Component.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/routine.h"

namespace eng {

class Component;

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();

  RoutineId start(Component* owner, std::string_view name, Routine routine);
  /// Ends the routine; one that is running ends at its next wait.
  void stop(RoutineId id);
  void stop_named(Component* owner, std::string_view name);
  void stop_all(Component* owner);
  bool running(const Component* owner, std::string_view name) const;
  size_t live_count() const { return live_; }

  /// Resumes the game, real, frame and until waits that are due.
  void run_frame(double game_time, double real_time);
  /// Resumes the waits on a physics step.
  void run_physics_step();

  // Called by WaitAwaiter::await_suspend on the routine being resumed.
  static Scheduler* current();
  void suspend_current(std::coroutine_handle<> leaf, WaitKind kind, double seconds,
                       const std::function<bool()>* predicate);

  void set_clock(double game_time, double real_time) {
    game_time_ = game_time;
    real_time_ = real_time;
  }

 private:
  struct Slot {
    std::coroutine_handle<> root;
    std::coroutine_handle<> leaf;
    Component* owner = nullptr;
    std::string name;
    uint32_t generation = 0;
    WaitKind wait = WaitKind::none;
    const std::function<bool()>* predicate = nullptr;
    bool running = false;
    bool stop_requested = false;
  };
  struct Timed {
    double wake;
    uint64_t order;  // ties resume in the order the waits began
    uint32_t slot;
    uint32_t generation;
  };
  struct Listed {
    uint32_t slot;
    uint32_t generation;
  };

  void resume(uint32_t slot);
  void finish(uint32_t slot);
  void run_timed(std::vector<Timed>& heap, double now);
  void run_listed(std::vector<Listed>& list);
  bool valid(uint32_t slot, uint32_t generation) const {
    return slot < slots_.size() && slots_[slot].generation == generation && slots_[slot].root;
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<Timed> game_heap_, real_heap_;
  std::vector<Listed> frame_list_, physics_list_, until_list_;
  std::vector<Timed> due_;
  std::vector<Listed> due_listed_;
  uint64_t order_ = 0;
  uint32_t next_generation_ = 1;
  size_t live_ = 0;
  uint32_t current_slot_ = UINT32_MAX;
  double game_time_ = 0, real_time_ = 0;
};

}  // namespace eng
