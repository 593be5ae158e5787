// Routines: timed behaviour written as C++20 coroutines.
//
//   Routine blink() {
//     for (;;) {
//       light.set_active(!light.active_self());
//       co_await wait_real(0.5f);
//     }
//   }
//   start_routine("blink", blink());
//
// A routine is owned by the component that started it and never detached:
// it ends when it returns, when it is stopped, or when its node is destroyed
// or deactivated. It resumes on the main loop only, in the routine phase of
// the frame (waits on physics steps resume after each step). A routine may
// co_await another Routine, which runs to its end first. Waiting allocates
// nothing.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace eng {

struct RoutineId {
  uint32_t slot = 0;
  uint32_t generation = 0;  ///< 0 never names a live routine
  explicit operator bool() const { return generation != 0; }
};

class Routine {
 public:
  struct promise_type {
    std::coroutine_handle<> continuation;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto next = h.promise().continuation;
        return next ? next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }  // nothing throws across a frame
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  /// Awaiting a routine runs it (from its start) until it ends.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
    handle_.promise().continuation = parent;
    return handle_;
  }
  void await_resume() noexcept {}

  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

enum class WaitKind : uint8_t { none, game, real, frame, physics, until };

/// The awaiter behind every wait; it registers the suspended coroutine with
/// the scheduler of the routine being resumed.
struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0;
  const std::function<bool()>* predicate = nullptr;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) noexcept;
  void await_resume() const noexcept {}
};

/// Waits `seconds` of game time (stretched by the time scale, frozen at 0).
inline WaitAwaiter wait_game(double seconds) {
  return {WaitKind::game, seconds};
}
/// Waits `seconds` of real time, whatever the time scale.
inline WaitAwaiter wait_real(double seconds) {
  return {WaitKind::real, seconds};
}
/// Resumes in the routine phase of the next frame.
inline WaitAwaiter next_frame() {
  return {WaitKind::frame};
}
/// Resumes after the next physics step (none run while the time scale is 0).
inline WaitAwaiter next_physics_step() {
  return {WaitKind::physics};
}

/// Resumes in the first frame's routine phase in which `ready()` is true;
/// tested once per frame. The function must outlive the wait.
struct WaitUntil {
  std::function<bool()> ready;
  bool await_ready() const { return ready(); }
  void await_suspend(std::coroutine_handle<> h) noexcept {
    WaitAwaiter{WaitKind::until, 0, &ready}.await_suspend(h);
  }
  void await_resume() const noexcept {}
};
inline WaitUntil wait_until(std::function<bool()> ready) {
  return {std::move(ready)};
}

}  // namespace eng
