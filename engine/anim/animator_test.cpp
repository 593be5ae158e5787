/*
 * Steps small worlds by a fixed dt and checks the animator's clock, poses, end callbacks and
 * transitions frame by frame. Expected values follow from counting steps, so the number and order
 * of step calls matter: moving a play or a set to the other side of a step shifts the results
 * after it. The cases cover play by name, the timing of state ends, parameter-driven transitions
 * and destruction from a callback.
 */
#include "engine/anim/animator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {
namespace {

// A state of 0.5 s takes exactly 0.5 / 0.125 = 4 frames; a step such as 0.1 would round and could
// end a frame off.
constexpr float dt = 0.125f;  // exact in binary, so state lengths land on frames

TEST(Animator, PlaysStatesByNameAndPosesTheNodeThroughEachPlay) {
  World w;
  Node& n = w.create("Hand");
  auto& a = n.add<Animator>(
      Animator::Def{.states = {{.name = "Idle",
                                .length = 1,
                                .loop = true,
                                .apply =
                                    [](Node& node, float t) {
                                      node.set_local_position({t, 0, 0});
                                    }},
                               {.name = "Attack", .length = 0.5f, .apply = [](Node& node, float t) {
                                  node.set_local_position({0, t, 0});
                                }}}});
  EXPECT_EQ(a.current_state(), "Idle") << "the first state is the entry";
  // Ten steps make 1.25 s of a 1 s loop: normalized_time keeps counting to 1.25, while the pose
  // sees only the fraction 0.25.
  for (int i = 0; i < 10; ++i) w.step(dt);
  EXPECT_FLOAT_EQ(n.local_position().x, 0.25f) << "a looping state starts over";
  EXPECT_FLOAT_EQ(a.normalized_time(), 1.25f);

  EXPECT_TRUE(a.play("Attack"));
  EXPECT_EQ(n.local_position(), Vec3(0, 0, 0)) << "the first pose shows at once";
  // Played between frames, so the very next step already moves the clock: two steps are 0.25 s,
  // half of Attack.
  w.step(dt);
  w.step(dt);
  EXPECT_FLOAT_EQ(n.local_position().y, 0.5f);
  // An unknown name returns false and leaves Attack running.
  EXPECT_FALSE(a.play("Jump"));
  EXPECT_EQ(a.current_state(), "Attack");
  EXPECT_TRUE(a.play("Attack"));
  EXPECT_EQ(a.normalized_time(), 0) << "playing the current state restarts it";
  // Eight steps are 1 s, twice the length, so the cap at 1 is what is tested here.
  for (int i = 0; i < 8; ++i) w.step(dt);
  EXPECT_EQ(a.normalized_time(), 1) << "a state that does not loop holds its end";
  EXPECT_FLOAT_EQ(n.local_position().y, 1);
}

// Plays "Act" at its first frame; made before or after the animator, so it
// runs before or after the animator inside a frame.
struct Starter : Component {
  // Assigned after both components are added, since the earlier one is made before the animator
  // exists.
  Animator* animator = nullptr;
  // Without this, Act would be restarted every frame and never reach its end.
  bool done = false;
  void on_frame(float) override {
    if (!done && animator) animator->play("Act");
    done = true;
  }
};

TEST(Animator, StateEndsAfterItsLengthWhateverTheOrderItWasPlayedIn) {
  enum Who { between_frames, earlier_component, later_component };
  struct Case {
    const char* name;
    float length, state_speed, animator_speed;
    bool loop;
    Who who;
    float time_scale;
    bool real_time;
    std::vector<int> end_frames;  // frames after the play
  } cases[] = {
      {"plain", 0.5f, 1, 1, false, between_frames, 1, false, {4}},
      {"played by an earlier component", 0.5f, 1, 1, false, earlier_component, 1, false, {4}},
      {"played by a later component", 0.5f, 1, 1, false, later_component, 1, false, {4}},
      {"fast state", 0.5f, 2, 1, false, between_frames, 1, false, {2}},
      {"slow animator", 0.5f, 1, 0.5f, false, between_frames, 1, false, {8}},
      {"looping", 0.25f, 1, 1, true, between_frames, 1, false, {2, 4, 6, 8, 10}},
      {"game time at scale 0", 0.5f, 1, 1, false, between_frames, 0, false, {}},
      {"real time at scale 0", 0.5f, 1, 1, false, between_frames, 0, true, {4}},
  };
  // The frame of an end is length / (dt * state speed * animator speed): the slow animator needs
  // 0.5 / (0.125 * 0.5) = 8 frames, the fast state 0.5 / (0.125 * 2) = 2.
  for (auto& c : cases) {
    World w;
    w.time().scale = c.time_scale;
    Node& n = w.create("N");
    // The order of the add calls decides who runs first in a frame, so the two Starters sit on
    // either side of the animator.
    Starter* early = c.who == earlier_component ? &n.add<Starter>() : nullptr;
    // Wait is far longer than the run and has no transition, so Act begins only by play.
    auto& a = n.add<Animator>(Animator::Def{
        .states = {{.name = "Wait", .length = 100},
                   {.name = "Act", .length = c.length, .loop = c.loop, .speed = c.state_speed}},
        .speed = c.animator_speed,
        .real_time = c.real_time});
    Starter* late = c.who == later_component ? &n.add<Starter>() : nullptr;
    int frame = 0;
    std::vector<int> ends;
    // Captures frame by reference, so it must be updated before each step.
    a.on_state_end("Act", [&] { ends.push_back(frame); });
    if (early) early->animator = &a;
    if (late) late->animator = &a;
    if (c.who == between_frames) a.play("Act");
    // A component plays in the first frame; count frames after the play.
    int offset = c.who == between_frames ? 0 : 1;
    for (int i = 1; i <= 10 + offset; ++i) {
      frame = i - offset;
      w.step(dt);
    }
    EXPECT_EQ(ends, c.end_frames) << c.name;
  }
}

TEST(Animator, TransitionsFollowTriggersParametersAndStateEnds) {
  World w;
  Node& n = w.create("Fighter");
  auto& a = n.add<Animator>(Animator::Def{
      .states = {{.name = "Idle", .length = 1, .loop = true},
                 {.name = "Attack", .length = 0.25f},
                 {.name = "Lifted", .length = 1, .loop = true}},
      .transitions = {
          {.from = "Idle", .to = "Attack", .conditions = {{.parameter = "Hit"}}},
          {.from = "Attack", .to = "Idle", .exit_time = 1.0f},
          {.to = "Lifted",
           .conditions = {{.parameter = "Stat", .test = AnimTest::equal, .value = 8}}},
          {.from = "Lifted",
           .to = "Idle",
           .conditions = {{.parameter = "Stat", .test = AnimTest::less, .value = 8}}},
      }});
  std::vector<std::string> seen;
  // Records the state as the callback sees it, which shows whether the end is announced before or
  // after the transition.
  a.on_state_end("Attack", [&] { seen.push_back("end in " + a.current_state()); });
  w.step(dt);
  EXPECT_EQ(a.current_state(), "Idle");

  a.set_trigger("Hit");
  w.step(dt);
  EXPECT_EQ(a.current_state(), "Attack");
  EXPECT_FALSE(a.get_bool("Hit")) << "a trigger is used up by the transition it fires";
  a.set_trigger("Hit");  // nothing leaves Attack on Hit: it stays set
  w.step(dt);
  EXPECT_EQ(a.current_state(), "Attack");
  // Attack was entered two steps ago and its clock began one step later, so this step brings it to
  // 0.25 s, its end.
  w.step(dt);
  EXPECT_EQ(seen, std::vector<std::string>{"end in Attack"}) << "the end comes before it leaves";
  EXPECT_EQ(a.current_state(), "Idle") << "exit time 1 leaves on the end";
  // Idle was entered in the last step, and a frame takes at most one transition, so the waiting
  // trigger needs this further step.
  w.step(dt);
  EXPECT_EQ(a.current_state(), "Attack") << "the kept trigger fires from Idle";

  // Attack has no transition of its own on Stat, so only the any-state one can lead to Lifted.
  a.set_int("Stat", 8);
  w.step(dt);
  EXPECT_EQ(a.current_state(), "Lifted");
  w.step(dt);
  w.step(dt);
  // Stat is still 8 in both steps; entering Lifted again would have put the clock back to 0.
  EXPECT_FLOAT_EQ(a.normalized_time(), 0.25f) << "an any-state transition does not re-enter";
  // If this were accepted, Stat would be below 8 and Lifted would be left.
  a.set_float("Stat", 1);  // another kind: ignored
  EXPECT_EQ(a.get_int("Stat"), 8);
  a.set_int("Stat", 7);
  w.step(dt);
  EXPECT_EQ(a.current_state(), "Idle");
}

// The exit to Gone falls due in the same frame as the end, so on_frame has to stop after the
// callback instead of going on with a node being destroyed.
TEST(Animator, EndCallbackMayDestroyTheNode) {
  World w;
  Node& n = w.create("Popup");
  auto& a = n.add<Animator>(
      Animator::Def{.states = {{.name = "Close", .length = 0.25f}, {.name = "Gone", .length = 1}},
                    .transitions = {{.from = "Close", .to = "Gone", .exit_time = 1.0f}}});
  int calls = 0;
  a.on_state_end("Close", [&] {
    ++calls;
    n.destroy();
  });
  // Watches the node without the plain reference, which must not be used once the node is gone.
  Ref<Node> ref(&n);
  // The end comes in the second step; the other two show that the callback does not run again.
  for (int i = 0; i < 4; ++i) w.step(dt);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace eng
