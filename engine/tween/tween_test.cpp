/*
 * Runs tweens in a real World, stepped by hand a quarter second at a time, and compares node
 * transforms, colours and callback counts with values worked out beforehand. A test makes its
 * tweens, lets time pass with Rig::run, then reads the result, so the expected numbers depend on
 * how many steps have passed so far. No World outlives its test, or its table case where a test
 * loops over cases. The easing curves are sampled directly, without a World.
 */
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"

namespace eng {
namespace {

// Quarter seconds are exact in binary, so sums of steps hit the checkpoints.
constexpr float dt = 0.25f;

// The Tweens system is installed in the constructor, so it is there before a test makes its first
// tween.
struct Rig {
  World w;
  Rig() { Tweens::install(w); }
  Tweens& tweens() { return w.get<Tweens>(); }
  void run(float seconds) {
    // Subtracting 1e-4 keeps a rounding error in `seconds` from adding a step. run(0.5f) steps at
    // t = 0 and 0.25; run(0) takes no step; a length between steps is rounded up, so 0.3 also
    // takes two.
    for (float t = 0; t < seconds - 1e-4f; t += dt) w.step(dt);
  }
};

TEST(Tween, MovesAlongItsCurveWithDelayAndLoops) {
  struct Case {
    const char* name;
    Ease ease;
    float delay;
    int loops;
    LoopMode mode;
    bool relative;
    float start_x;
    std::vector<std::pair<float, float>> x_at;  // seconds since made -> x
  } cases[] = {
      {"linear",
       Ease::linear,
       0,
       1,
       LoopMode::restart,
       false,
       0,
       {{0, 0}, {0.5f, 4}, {1, 8}, {1.5f, 8}}},
      {"in quad", Ease::in_quad, 0, 1, LoopMode::restart, false, 0, {{0.5f, 2}, {1, 8}}},
      {"out quad", Ease::out_quad, 0, 1, LoopMode::restart, false, 0, {{0.5f, 6}, {1, 8}}},
      {"delayed",
       Ease::linear,
       0.5f,
       1,
       LoopMode::restart,
       false,
       0,
       {{0.5f, 0}, {1, 4}, {1.5f, 8}}},
      {"yoyo twice",
       Ease::linear,
       0,
       2,
       LoopMode::yoyo,
       false,
       0,
       {{0.5f, 4}, {1, 8}, {1.5f, 4}, {2, 0}, {3, 0}}},
      {"restart twice",
       Ease::linear,
       0,
       2,
       LoopMode::restart,
       false,
       0,
       {{0.5f, 4}, {1, 0}, {1.5f, 4}, {2, 8}, {3, 8}}},
      {"yoyo for ever",
       Ease::in_quad,
       0,
       -1,
       LoopMode::yoyo,
       false,
       0,
       {{1.5f, 2}, {2, 0}, {2.5f, 2}, {3, 8}}},
      {"relative", Ease::linear, 0, 1, LoopMode::restart, true, 2, {{0.5f, 6}, {1, 10}}},
  };
  for (auto& c : cases) {
    Rig rig;
    Node& n = rig.w.create("N");
    n.set_position({c.start_x, 1, 0});
    // A relative target is an offset, so its y must be 0 to leave the node at y = 1, while an
    // absolute one must name that 1.
    Vec3 to = c.relative ? Vec3(8, 0, 0) : Vec3(8, 1, 0);
    tween::move(n, to, 1.0f,
                {.ease = c.ease,
                 .delay = c.delay,
                 .loops = c.loops,
                 .loop_mode = c.mode,
                 .relative = c.relative});
    float now = 0;
    for (auto [at, x] : c.x_at) {
      // `at` counts from the making of the tween and run() takes a length, so the times in a case
      // must ascend. For {0.5, 1, 1.5} each run is 0.5 s.
      rig.run(at - now);
      now = at;
      EXPECT_FLOAT_EQ(n.position().x, x) << c.name << " at " << at << " s";
      EXPECT_FLOAT_EQ(n.position().y, 1) << c.name;
    }
  }
}

TEST(Tween, EveryEaseStartsAtZeroEndsAtOneAndOnlyTheSpringyOnesOvershoot) {
  const Ease all[] = {Ease::linear,      Ease::in_quad,     Ease::out_quad,     Ease::in_out_quad,
                      Ease::in_cubic,    Ease::out_cubic,   Ease::in_out_cubic, Ease::in_sine,
                      Ease::out_sine,    Ease::in_out_sine, Ease::in_back,      Ease::out_back,
                      Ease::in_out_back, Ease::in_elastic,  Ease::out_elastic,  Ease::in_bounce,
                      Ease::out_bounce};
  for (Ease e : all) {
    int i = static_cast<int>(e);
    // The ends are compared exactly, without a tolerance, so that a finished tween can land on its
    // target and not just near it.
    EXPECT_EQ(ease(e, 0), 0) << "ease " << i;
    EXPECT_EQ(ease(e, 1), 1) << "ease " << i;
    // The range starts as [0, 1], so lo and hi move only when a sample leaves it.
    float lo = 0, hi = 1, prev = 0;
    bool continuous = true;
    for (int k = 1; k <= 1000; ++k) {
      float v = ease(e, k / 1000.0f);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      // Samples lie 0.001 apart, so a change of 0.05 means a slope of 50. Steep curves pass and a
      // break between two pieces of a curve does not.
      continuous = continuous && std::abs(v - prev) < 0.05f;
      prev = v;
    }
    // A new ease that leaves [0, 1] has to be added here, or the comparison below fails for it.
    // The bounce curves are left out because they must stay inside.
    bool springy = e == Ease::in_back || e == Ease::out_back || e == Ease::in_out_back ||
                   e == Ease::in_elastic || e == Ease::out_elastic;
    EXPECT_EQ(lo < -1e-3f || hi > 1 + 1e-3f, springy) << "ease " << i;
    EXPECT_TRUE(continuous) << "ease " << i << " jumps";
  }
}

TEST(Tween, GameTimeTweensStopAtTimeScaleZeroWhileRealTimeOnesGoOn) {
  Rig rig;
  rig.w.time().scale = 0;
  Node& game = rig.w.create("Game");
  Node& real = rig.w.create("Real");
  tween::scale(game, 3.0f, 1.0f, {.ease = Ease::linear});
  tween::scale(real, 3.0f, 1.0f, {.ease = Ease::linear, .real_time = true});
  // Half of the way from 1 to 3 is 2 for the real-time tween; the other has seen no time at all.
  rig.run(0.5f);
  EXPECT_FLOAT_EQ(game.local_scale().x, 1);
  EXPECT_FLOAT_EQ(real.local_scale().x, 2);
  rig.w.time().scale = 2;
  // A quarter second at scale 2 is half a second of game time, which takes the game tween from 1
  // to 2.
  rig.run(0.25f);
  EXPECT_FLOAT_EQ(game.local_scale().x, 2) << "scaled time runs twice as fast";
}

TEST(Tween, PauseHoldsKillStopsAndKillWithCompleteLandsOnTheEnd) {
  Rig rig;
  Node& n = rig.w.create("N");
  Node& other = rig.w.create("Other");
  int done = 0;
  tween::move_local(n, {4, 0, 0}, 1.0f, {.ease = Ease::linear, .on_complete = [&] { ++done; }});
  tween::scale(n, 5.0f, 1.0f, {.ease = Ease::linear, .on_complete = [&] { ++done; }});
  TweenHandle kept = tween::move(other, {4, 0, 0}, 1.0f, {.ease = Ease::linear});
  rig.run(0.25f);

  // The result counts the tweens affected: the move and the scale on n, but not the one on
  // `other`. By now both moves have reached x = 1.
  EXPECT_EQ(pause_tweens(n), 2);
  rig.run(0.5f);
  EXPECT_FLOAT_EQ(n.local_position().x, 1) << "a paused tween holds";
  EXPECT_FLOAT_EQ(other.position().x, 3) << "other nodes' tweens go on";
  // Killing a paused tween must work too, and the handle then reports it as inactive.
  kept.pause();
  EXPECT_TRUE(kept.paused());
  kept.kill();
  EXPECT_FALSE(kept.active());
  EXPECT_EQ(play_tweens(n), 2);
  rig.run(0.25f);
  EXPECT_FLOAT_EQ(n.local_position().x, 2) << "it resumes where it was";
  EXPECT_FLOAT_EQ(other.position().x, 3) << "a killed tween stays where it was";

  // Completing writes the end values at once, with half of the time still to go, and runs both
  // callbacks, which brings `done` to 2.
  EXPECT_EQ(kill_tweens(n, /*complete=*/true), 2);
  EXPECT_FLOAT_EQ(n.local_position().x, 4);
  EXPECT_FLOAT_EQ(n.local_scale().x, 5);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(kill_tweens(n), 0) << "nothing is left to kill";

  tween::move_local(n, {0, 0, 0}, 1.0f, {.on_complete = [&] { ++done; }});
  rig.run(0.5f);
  EXPECT_EQ(kill_tweens(n), 1);
  // The position is taken after the kill and compared exactly later, so a single further write
  // would show.
  Vec3 held = n.local_position();
  rig.run(1);
  EXPECT_EQ(n.local_position(), held);
  EXPECT_EQ(done, 2) << "a kill without complete calls nothing";
  EXPECT_EQ(rig.tweens().count(), 0u);
}

TEST(Tween, OnCompleteRunsOnceAndMayChainTheNextTween) {
  Rig rig;
  Node& n = rig.w.create("N");
  std::vector<std::string> calls;
  // Declared before `first`, because the callback of that tween assigns it by reference.
  TweenHandle second;
  TweenHandle first =
      tween::move(n, {2, 0, 0}, 0.5f,
                  {.ease = Ease::linear, .on_complete = [&] {
                     calls.push_back("first");
                     second = tween::move(
                         n, {2, 2, 0}, 0.5f,
                         {.ease = Ease::linear, .on_complete = [&] { calls.push_back("second"); }});
                   }});
  TweenHandle endless = tween::rotate_local(
      n, Vec3(0, 90, 0), 0.5f, {.loops = -1, .on_complete = [&] { calls.push_back("endless"); }});
  rig.run(0.5f);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  EXPECT_FALSE(first.active());
  EXPECT_TRUE(second.active());
  // One step is half of the second tween's 0.5 s, so y = 1 also shows that a tween made in a
  // callback gets no time from the step that made it.
  rig.run(0.25f);
  EXPECT_FLOAT_EQ(n.position().y, 1) << "a chained tween starts from where the first ended";
  second.complete();
  // The second call finds the tween over and must not call back again; `calls` is checked for that
  // below.
  second.complete();
  EXPECT_EQ(n.position(), Vec3(2, 2, 0));
  rig.run(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(endless.active()) << "an endless tween never completes by itself";
  endless.complete();
  EXPECT_EQ(calls.back(), "endless");
}

// C is destroyed from outside between two steps, B from inside a callback during a step. Both
// tweens must end without a callback and leave the system's list.
TEST(Tween, DestroyedNodeEndsItsTweensWithoutTouchingItOrCallingBack) {
  Rig rig;
  int done = 0, writes_after_destroy = 0;
  bool destroyed = false;
  Node& a = rig.w.create("A");
  Node& b = rig.w.create("B");
  Node& c = rig.w.create("C");
  // A's tween ends first and destroys B while B's own tween is still due in
  // the same update: B must not be written to after its destroy.
  tween::move(a, {1, 0, 0}, 0.5f, {.on_complete = [&] {
                b.destroy();
                destroyed = true;
              }});
  // This tween lasts 2 s, so it still has time to run when A's ends at 0.5 s. Its setter touches
  // no node and just counts the calls that come too late.
  tween::tween_float(b, 0, 1, 2.0f,
                     [&](float) {
                       if (destroyed) ++writes_after_destroy;
                     },
                     {.on_complete = [&] { ++done; }});
  TweenHandle on_c = tween::move(c, {5, 0, 0}, 1.0f, {.on_complete = [&] { ++done; }});
  rig.run(0.25f);
  c.destroy();
  EXPECT_FALSE(on_c.active()) << "a tween of a node going away is over";
  // The handle already counts the tween as over, yet it is still listed until it is killed or a
  // step drops it, hence the 1.
  EXPECT_EQ(kill_tweens(c), 1) << "a node going away can still have its tweens killed";
  rig.run(1.5f);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(writes_after_destroy, 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(rig.tweens().count(), 0u);
  on_c.complete();  // handles to tweens of destroyed nodes stay safe
  on_c.kill();
  EXPECT_EQ(done, 0);
}

TEST(Tween, TweenBoundToAComponentStopsWhenTheComponentGoes) {
  Rig rig;
  struct Label : Component {
    Color color{1, 0, 0, 1};
  };
  Node& n = rig.w.create("N");
  auto* label = &n.add<Label>();
  int writes = 0;
  // Both lambdas hold a raw pointer to the label, so they may run only while the component lives.
  // Binding the tween to the component, not to its node, is what ends it in time.
  tween::fade(
      *label, [label] { return label->color; },
      [label, &writes](Color c) {
        ++writes;
        label->color = c;
      },
      0.0f, 1.0f);
  // One step gives one write, so making the tween writes nothing by itself.
  rig.run(0.25f);
  EXPECT_EQ(writes, 1);
  label->destroy();
  rig.run(1);
  EXPECT_EQ(writes, 1) << "the setter must not run on a destroyed component";
  EXPECT_EQ(rig.tweens().count(), 0u);
}

TEST(Tween, FadeWritesOnlyAlphaBesideAColourTweenAndColoursStayInRange) {
  Rig rig;
  Node& n = rig.w.create("N");
  Color c{0, 0, 0, 1};
  auto get = [&] { return c; };
  auto set = [&](Color v) { c = v; };
  // Both tweens write the same `c`. The fade has to read the current colour and replace just its
  // alpha; writing back a remembered colour would undo the r, g and b of the other tween.
  tween::color(n, get, set, Color{1, 1, 1, 1}, 1.0f, {.ease = Ease::out_back});
  tween::fade(n, get, set, 0.0f, 1.0f, {.ease = Ease::linear});
  // Checked after each step, since out_back passes 1 on the way and comes back to it at the end.
  for (int i = 0; i < 3; ++i) {
    rig.run(0.25f);
    EXPECT_LE(c.r, 1) << "an overshooting curve is held inside [0, 1]";
  }
  // After 0.75 s the linear fade from 1 to 0 has 0.25 left.
  EXPECT_FLOAT_EQ(c.a, 0.25f);
  EXPECT_GT(c.r, 0.9f);
  rig.run(0.25f);
  EXPECT_EQ(c, (Color{1, 1, 1, 0}));
}

// From 350 to 10 the short way is 20 degrees through 0, so half-way is 0; the long way would give
// 180. A relative 360 must keep its full turn, although its start and end orientations are the
// same.
TEST(Tween, RotationsTakeTheShortWayUnlessRelative) {
  struct Case {
    const char* name;
    float start_y, target_y;
    bool relative;
    float half_y;  // euler y half-way, in [0, 360)
  } cases[] = {
      {"across zero", 350, 10, false, 0},
      {"back across zero", 10, 350, false, 0},
      {"full relative turn", 0, 360, true, 180},
      {"plain", 0, 90, false, 45},
  };
  for (auto& c : cases) {
    Rig rig;
    Node& n = rig.w.create("N");
    n.set_local_euler({0, c.start_y, 0});
    tween::rotate_local(n, Vec3(0, c.target_y, 0), 1.0f,
                        {.ease = Ease::linear, .relative = c.relative});
    rig.run(0.5f);
    float y = n.local_euler().y;
    // Measures the distance around the circle: a y of 359.9995 against 0 gives 0.0005 and not
    // almost 360.
    EXPECT_NEAR(std::min(std::abs(y - c.half_y), 360 - std::abs(y - c.half_y)), 0, 1e-3f)
        << c.name << ": " << y;
  }
  Rig rig;
  Node& n = rig.w.create("N");
  tween::rotate(n, euler_degrees({0, 90, 0}), 1.0f, {.ease = Ease::linear});
  rig.run(0.5f);
  EXPECT_NEAR(n.euler().y, 45, 1e-3f) << "a quaternion target turns along the arc";
}

}  // namespace
}  // namespace eng
