/*
 * Drives routines through a real World, stepped at 60 frames a second, and checks when they resume
 * and when they end. The routines count or log into locals of the test, so the checks see how far
 * each one got. The live count of the scheduler shows whether ended routines gave their slots
 * back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"

namespace eng {
namespace {

struct Host : Component {};

Routine count_game(int* ticks, double every) {
  for (;;) {
    co_await wait_game(every);
    ++*ticks;
  }
}
Routine count_real(int* ticks, double every) {
  for (;;) {
    co_await wait_real(every);
    ++*ticks;
  }
}

// Adding 0.5 rounds to the nearest frame: 0.2 seconds is 12 steps, even if the product falls just
// short of 12.
void run(World& w, double seconds) {
  for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) w.step(1 / 60.f);
}

TEST(Routine, GameTimeFollowsTheScaleAndRealTimeDoesNot) {
  struct Case {
    float scale;
    // A wait of 0.1 is six frames at scale 1 and twelve at 0.5, so 60 frames give 10 and 5 game
    // ticks.
    int game_ticks, real_ticks;
  } cases[] = {{1.0f, 10, 10}, {0.5f, 5, 10}, {0.0f, 0, 10}};
  for (auto c : cases) {
    World w;
    auto& h = w.create("H").add<Host>();
    int game = 0, real = 0;
    h.start_routine("g", count_game(&game, 0.1));
    h.start_routine("r", count_real(&real, 0.1));
    w.time().scale = c.scale;
    run(w, 1.0 + 1e-3);
    EXPECT_EQ(game, c.game_ticks) << "scale " << c.scale;
    EXPECT_EQ(real, c.real_ticks) << "scale " << c.scale;
  }
}

TEST(Routine, StopsByNameAndWithItsNode) {
  World w;
  Node& n = w.create("N");
  auto& h = n.add<Host>();
  int a = 0, b = 0;
  h.start_routine("a", count_real(&a, 0.05));
  h.start_routine("b", count_real(&b, 0.05));
  run(w, 0.2);
  h.stop_routine("a");
  EXPECT_FALSE(h.routine_running("a"));
  EXPECT_TRUE(h.routine_running("b"));
  int a_at_stop = a;
  run(w, 0.2);
  EXPECT_EQ(a, a_at_stop);
  // Both counters tick at the same rate until the stop, so a larger b means that b alone went on.
  EXPECT_GT(b, a_at_stop);

  n.set_active(false);
  int b_at_off = b;
  run(w, 0.2);
  EXPECT_EQ(b, b_at_off) << "deactivating the node ends its routines";
  n.set_active(true);
  run(w, 0.2);
  EXPECT_EQ(b, b_at_off) << "and they do not come back";

  h.start_routine("b", count_real(&b, 0.05));
  EXPECT_EQ(w.scheduler().live_count(), 1u);
  // Destruction is deferred, so the routine is gone only after the next step.
  n.destroy();
  w.step(1 / 60.f);
  EXPECT_EQ(w.scheduler().live_count(), 0u);
}

TEST(Routine, RunsAtOnceUntilItsFirstWaitAndAwaitsSubRoutines) {
  World w;
  auto& h = w.create("N").add<Host>();
  std::vector<std::string> log;
  auto inner = [&](std::vector<std::string>* out) -> Routine {
    out->push_back("inner-start");
    co_await wait_game(0.1);
    out->push_back("inner-end");
  };
  // Captures live in the lambda object, not in the coroutine frame, so inner and outer must
  // outlive the run; out is a parameter and is copied into the frame.
  auto outer = [&](std::vector<std::string>* out) -> Routine {
    out->push_back("outer-start");
    co_await inner(out);
    out->push_back("outer-after");
    co_await next_frame();
    out->push_back("outer-end");
  };
  h.start_routine("o", outer(&log));
  // No step has run yet: starting resumes the routine in place, through the nested one, up to the
  // first timed wait.
  EXPECT_EQ(log, (std::vector<std::string>{"outer-start", "inner-start"}));
  run(w, 0.2);
  EXPECT_EQ(log, (std::vector<std::string>{"outer-start", "inner-start", "inner-end", "outer-after",
                                           "outer-end"}));
  EXPECT_EQ(w.scheduler().live_count(), 0u);
}

TEST(Routine, ARoutineMayStopOrDestroyItselfWhileRunning) {
  World w;
  Node& n = w.create("N");
  auto& h = n.add<Host>();
  int after = 0;
  auto self_stop = [](Component* c, int* after) -> Routine {
    // The routine is still inside its first resume here, so the stop is only noted and takes
    // effect at the wait below.
    c->stop_routine("me");
    co_await next_frame();
    ++*after;
  };
  auto self_destroy = [](Node* n, int* after) -> Routine {
    co_await next_frame();
    n->set_active(false);  // stops this very routine at its next wait
    co_await next_frame();
    ++*after;
  };
  h.start_routine("me", self_stop(&h, &after));
  h.start_routine("other", self_destroy(&n, &after));
  run(w, 0.1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(w.scheduler().live_count(), 0u);
}

TEST(Routine, ZeroWaitsResumeOnceAFrame) {
  World w;
  auto& h = w.create("N").add<Host>();
  int ticks = 0;
  h.start_routine("z", count_game(&ticks, 0));
  run(w, 0.5);
  // Half a second is 30 frames, and a zero wait begun in one frame is due in the next, not again
  // in the same pass.
  EXPECT_EQ(ticks, 30);
}

TEST(Routine, PhysicsWaitsFollowTheFixedStep) {
  World w;
  w.time().fixed_step = 0.02f;
  auto& h = w.create("N").add<Host>();
  int steps = 0;
  auto r = [](int* steps) -> Routine {
    for (;;) {
      co_await next_physics_step();
      ++*steps;
    }
  };
  h.start_routine("p", r(&steps));
  run(w, 1.0);
  // One second holds 50 steps of 0.02, fewer than the 60 frames run, so the count follows physics
  // and not frames.
  EXPECT_EQ(steps, 50);
  w.time().scale = 0;
  run(w, 1.0);
  EXPECT_EQ(steps, 50) << "no physics steps while time is stopped";
}

}  // namespace
}  // namespace eng
