// Tweens: a node's position, rotation or scale, or any colour or number
// reached through a setter, moved to a target over a duration.
//
//   tween::scale(panel, 1.0f, 0.3f, {.ease = Ease::out_back});
//   tween::fade(image, [&] { return image.color; }, [&](Color c) { image.color = c; },
//               0.0f, 1.0f, {.real_time = true, .on_complete = [&] { node.destroy(); }});
//
// Every tween is bound to a node (and, for the overloads that take a
// component, to that component too) through a weak handle: once either is
// destroyed the tween ends silently, without touching the target or calling
// on_complete. Tweens run in the Tweens system's on_frame, after the
// components and routines, in the order they were made, and keep running
// while their node is inactive. A tween's clock starts in the frame that
// made it: it first advances in the next frame, so a tween of 1 s made
// before a step of 0.5 s is half-way after it; one of 0 s lands in the next
// frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/system.h"
#include "engine/tween/ease.h"

namespace eng {

class Component;
class Tweens;

enum class LoopMode {
  restart,  ///< every play runs from start to end
  yoyo,     ///< odd plays run back from end to start
};

struct TweenOptions {
  Ease ease = Ease::out_quad;
  /// Seconds before the tween starts; its start value is read when it ends.
  float delay = 0;
  /// Plays in all (a yoyo's way back counts as one); -1 plays for ever.
  int loops = 1;
  LoopMode loop_mode = LoopMode::restart;
  /// Runs on real time, so a time scale of 0 does not stop it.
  bool real_time = false;
  /// The target is an offset added to the start value (for rotations: a
  /// turn on top of the start, in the node's own axes) instead of a value.
  bool relative = false;
  /// Called once when the tween finishes or is completed; never when it is
  /// killed or its node is destroyed (an endless one only through complete()).
  std::function<void()> on_complete = {};
};

/// A weak handle to one tween. Every call is safe on a tween that has
/// ended or was never made (an empty handle).
class TweenHandle {
 public:
  TweenHandle() = default;
  /// Running or waiting out its delay (paused ones too).
  bool active() const;
  bool paused() const;
  /// Ends it where it is, without on_complete.
  void kill();
  /// Jumps to the end value and calls on_complete; an endless tween ends as
  /// if its current play were the last.
  void complete();
  void pause();
  void play();

 private:
  friend class Tweens;
  TweenHandle(Tweens* owner, uint32_t slot, uint32_t generation)
      : owner_(owner), slot_(slot), generation_(generation) {}
  Tweens* owner_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

using ColorGetter = std::function<Color()>;
using ColorSetter = std::function<void(Color)>;
using FloatSetter = std::function<void(float)>;

namespace tween {

// Transform tweens; the start value is the node's own when the tween starts.
/// World position, in world units.
TweenHandle move(Node& node, Vec3 to, float seconds, TweenOptions opts = {});
/// Position relative to the parent.
TweenHandle move_local(Node& node, Vec3 to, float seconds, TweenOptions opts = {});
/// Local scale.
TweenHandle scale(Node& node, Vec3 to, float seconds, TweenOptions opts = {});
TweenHandle scale(Node& node, float uniform, float seconds, TweenOptions opts = {});
/// World rotation to Euler angles in degrees, each axis the short way round
/// (relative: exactly these degrees, so 360 is a full turn).
TweenHandle rotate(Node& node, Vec3 euler_degrees, float seconds, TweenOptions opts = {});
/// World rotation along the shortest arc.
TweenHandle rotate(Node& node, Quat to, float seconds, TweenOptions opts = {});
TweenHandle rotate_local(Node& node, Vec3 euler_degrees, float seconds, TweenOptions opts = {});
TweenHandle rotate_local(Node& node, Quat to, float seconds, TweenOptions opts = {});

// Colours and numbers of other modules, through functions that must stay
// valid while `owner` lives. Colour channels stay inside [0, 1] even on
// curves that overshoot.
/// All four channels, from the getter's value at the start.
TweenHandle color(Node& owner, ColorGetter get, ColorSetter set, Color to, float seconds,
                  TweenOptions opts = {});
TweenHandle color(Component& owner, ColorGetter get, ColorSetter set, Color to, float seconds,
                  TweenOptions opts = {});
/// Alpha only: reads the colour every frame and writes back its alpha, so
/// a colour tween on the same target may run beside it.
TweenHandle fade(Node& owner, ColorGetter get, ColorSetter set, float alpha, float seconds,
                 TweenOptions opts = {});
TweenHandle fade(Component& owner, ColorGetter get, ColorSetter set, float alpha, float seconds,
                 TweenOptions opts = {});
/// Any number from `from` to `to`; `from` is written when the tween starts.
TweenHandle tween_float(Node& owner, float from, float to, float seconds, FloatSetter set,
                        TweenOptions opts = {});
TweenHandle tween_float(Component& owner, float from, float to, float seconds, FloatSetter set,
                        TweenOptions opts = {});

}  // namespace tween

/// Ends every tween bound to `node` (not its children); with `complete`
/// they jump to their end and call on_complete. Returns how many.
int kill_tweens(Node& node, bool complete = false);
/// Holds every tween of `node` where it is until play_tweens. Returns how many.
int pause_tweens(Node& node);
int play_tweens(Node& node);

/// The system that runs the tweens of one world; the functions above find
/// it through the node's world, so install it first (a tween asked of a
/// world without it is logged and not made).
class Tweens final : public System {
 public:
  Tweens();
  ~Tweens() override;
  /// Installs the system in `w` (once; later calls return the same one).
  static Tweens& install(World& w);

  void on_frame(World& w, float dt) override;

  /// Tweens running or waiting, paused ones included.
  size_t count() const;
  int kill(Node& node, bool complete);
  int pause(Node& node);
  int play(Node& node);

 private:
  friend class TweenHandle;
  friend struct TweenOps;
  struct Tween;
  struct Impl;
  TweenHandle add(World& w, Tween&& t);
  Tween* find(uint32_t slot, uint32_t generation) const;
  void end(Tween& t);
  void finish(Tween& t);
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
