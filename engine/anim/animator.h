// Animator: a node's animation as a small state machine. Each state has a
// length and a function, given by the game, that poses the node for a point
// of the state (there are no clips: poses are procedural). Games play states
// by name, set parameters that transitions test, and hear when a state ends.
//
//   auto& a = hand.add<Animator>(Animator::Def{
//       .states = {{.name = "PlayerIdle", .length = 1, .loop = true, .apply = idle},
//                  {.name = "PlayerAttack", .length = 0.4f, .apply = strike}},
//       .transitions = {{.from = "PlayerAttack", .to = "PlayerIdle", .exit_time = 1.0f}}});
//   a.play("PlayerAttack");
//
// The animator runs in its own on_frame (game time, or real time by flag),
// so it stops with its node. Each frame: the state's clock advances, the
// pose is applied, state-end callbacks run, then at most one transition is
// taken. A state entered in a frame (by play or a transition) starts its
// clock in the next one, so a state of 0.5 s ends 0.5 s after it was
// entered whatever order the components run in.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace eng {

class Node;

struct AnimState {
  std::string name = {};
  /// Seconds of one play at speed 1 (0 ends at once).
  float length = 1;
  bool loop = false;
  /// Multiplies the animator's speed for this state.
  float speed = 1;
  /// Poses the node; t runs 0..1 through one play (repeating when looping).
  /// May be empty for a state that only marks time.
  std::function<void(Node&, float t)> apply = {};
};

enum class AnimTest {
  set,  ///< a trigger that is set, a bool that is true, a number that is not 0
  clear,
  greater,
  less,
  equal,
  not_equal,
};

/// A parameter that was never set reads as 0 (false, trigger clear).
struct AnimCondition {
  std::string parameter = {};
  AnimTest test = AnimTest::set;
  float value = 0;
};

struct AnimTransition {
  /// The state it leaves; empty: any state, though never into the one it is in.
  std::string from = {};
  std::string to = {};
  /// All must hold; the triggers among them are used up when it is taken.
  std::vector<AnimCondition> conditions = {};
  /// When given, it also waits for the state's normalized time to reach
  /// this (1: the end of the first play).
  std::optional<float> exit_time = {};
};

class Animator final : public Component {
 public:
  struct Def {
    std::vector<AnimState> states = {};
    std::vector<AnimTransition> transitions = {};
    /// The state it starts in; empty: the first one.
    std::string entry = {};
    float speed = 1;
    bool real_time = false;
  };

  explicit Animator(Def def);

  /// Enters `state` from its start, even when it is the current one; an
  /// unknown name is logged and changes nothing.
  bool play(std::string_view state);
  bool has_state(std::string_view state) const;
  /// Empty when the animator has no states.
  const std::string& current_state() const;
  /// Plays done in the current state: 0 at its start, 1 at the end of the
  /// first play (a state that does not loop stays at 1; a looping one goes on).
  float normalized_time() const;
  float speed() const { return speed_; }
  void set_speed(float speed) { speed_ = speed < 0 ? 0 : speed; }

  // Parameters, made by their first set; a set of another kind is logged and ignored.
  void set_trigger(std::string_view name);
  void reset_trigger(std::string_view name);
  void set_bool(std::string_view name, bool value);
  void set_int(std::string_view name, int value);
  void set_float(std::string_view name, float value);
  bool get_bool(std::string_view name) const;  ///< a bool or a trigger
  int get_int(std::string_view name) const;
  float get_float(std::string_view name) const;

  /// Calls `fn` each time `state` reaches the end of a play (for a looping
  /// state at most once a frame). Callbacks live as long as the animator.
  void on_state_end(std::string state, std::function<void()> fn);

  void on_create() override;
  void on_frame(float dt) override;

 private:
  enum class ParamKind { trigger, boolean, integer, number };
  struct Param {
    ParamKind kind;
    double value = 0;
  };
  void set_param(std::string_view name, ParamKind kind, double value);
  double param(std::string_view name) const;
  bool holds(const AnimCondition& c) const;
  void enter(int state);
  int index_of(std::string_view state) const;
  bool usable(size_t transition) const;
  float plays() const;

  std::vector<AnimState> states_;
  std::vector<AnimTransition> transitions_;
  std::vector<int> from_index_, to_index_;  // states of each transition; -1: none
  bool entry_missing_ = false;
  std::map<std::string, Param, std::less<>> params_;
  std::map<std::string, std::vector<std::function<void()>>, std::less<>> end_callbacks_;
  float speed_ = 1;
  bool real_time_ = false;
  int current_ = -1;
  double time_ = 0;  // seconds into the current state, speeds applied
  uint64_t entered_frame_ = 0;
  bool entered_ = false;  // entered_frame_ holds a frame
  long ends_seen_ = 0;    // plays of the current state whose end was announced
  uint64_t entries_ = 0;  // counts every enter, to notice one made by a callback
};

}  // namespace eng
