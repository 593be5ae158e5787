/*
 * Keeps a world's tweens in reusable slots and moves them forward once per frame. A make function
 * fills a record, add() gives it a slot and a new generation, and on_frame() advances its clock,
 * eases the share and writes the result to the node or setter. Handles hold a slot and a
 * generation, so they stop matching once their tween ends. Ending only marks a tween: getters,
 * setters and callbacks may make or end tweens while the lists are being walked, so slots are
 * freed in the sweep that closes on_frame().
 */
#include "engine/tween/tween.h"

#include <cassert>
#include <cmath>
#include <deque>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"

namespace eng {

// What a tween drives; named (not anonymous) because Tweens::Tween holds it.
enum class TweenKind : uint8_t {
  move,
  move_local,
  scale,
  euler,
  euler_local,
  quat,
  quat_local,
  color,
  fade,
  number
};

enum class TweenState : uint8_t { free, running, ended };
using Kind = TweenKind;
using State = TweenState;

namespace {

Vec4 to_vec4(Vec3 v) {
  return {v, 0};
}
Vec4 to_vec4(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
Vec4 to_vec4(Color c) {
  return {c.r, c.g, c.b, c.a};
}
// The constructor takes w first, while the Vec4 holds it last, as to_vec4 packed it.
Quat to_quat(Vec4 v) {
  return Quat(v.w, v.x, v.y, v.z);
}
Color to_color(Vec4 v) {
  return {clamp01(v.x), clamp01(v.y), clamp01(v.z), clamp01(v.w)};
}

// The change that reaches `to` from `from` the short way round, in [-180, 180).
float shortest_degrees(float from, float to) {
  // fmod keeps the sign of the difference, so both sides need folding: from 350 to 10 gives -340,
  // then 20. Exactly half a turn comes out as -180.
  float d = std::fmod(to - from, 360.0f);
  if (d < -180) d += 360;
  if (d >= 180) d -= 360;
  return d;
}

}  // namespace

// One tween's record: make() fills in what to drive, add() the slot's bookkeeping. Every kind
// shares the Vec4 fields, and the kind decides how many channels count.
struct Tweens::Tween {
  Kind kind = Kind::move;
  Ref<Node> node;
  Ref<Component> guard;
  // Tells a tween that never had a guard from one whose guard is gone, since the weak reference is
  // null in both cases.
  bool guarded = false;
  Vec4 target{0};       // as the caller gave it
  Vec4 from{0}, to{0};  // read when the tween starts
  float seconds = 0;
  TweenOptions opts;
  ColorGetter get;
  ColorSetter set_color;
  FloatSetter set_float;
  // Includes the delay; the time spent playing is elapsed - opts.delay.
  double elapsed = 0;
  uint64_t made_in_frame = 0;
  uint32_t generation = 0;
  State state = State::free;
  bool started = false;
  bool paused = false;
};

struct Tweens::Impl {
  // A deque keeps every tween in place while callbacks made during an
  // update add new ones; slots are reused only in the sweep after it.
  std::deque<Tween> slots;
  // Swept slots, taken again from the back before the deque grows.
  std::vector<uint32_t> free;
  std::vector<uint32_t> order;  // slots in the order their tweens were made
  // Each node's tween slots in the order they were made, so killing,
  // pausing or playing one node's tweens costs what that node has.
  std::unordered_map<uint64_t, std::vector<uint32_t>> by_node;

  // Calls `fn` on each of `node`'s running tweens. An `fn` that ends them
  // walks a copy of the list: ending one may run a callback that makes new
  // ones, or even steps the world, whose sweep hands slots to other tweens.
  template <bool ends, class Fn>
  int for_node(Node& node, Fn&& fn) {
    const uint64_t key = Ref<Node>(&node).key();
    auto it = by_node.find(key);
    if (it == by_node.end()) return 0;
    using List = const std::vector<uint32_t>;
    std::conditional_t<ends, List, List&> mine = it->second;
    int count = 0;
    for (uint32_t slot : mine) {
      Tween& t = slots[slot];
      // Ended tweens stay listed until the sweep, and a slot in a copied list may by now belong to
      // another node's tween, so both state and node are checked again.
      if (t.state != State::running || t.node.key() != key) continue;
      // Counted before the call, because fn may end the tween. Tweens that are already paused
      // count too.
      ++count;
      fn(t);
    }
    return count;
  }
  // Starts at 1, so the 0 of an empty handle or an unused slot is not given to a live tween.
  uint32_t next_generation = 1;
  size_t running = 0;
  bool needs_sweep = false;
};

// Everything that reads or writes a tween; a friend of Tweens.
struct TweenOps {
  using Tween = Tweens::Tween;

  // The node the tween may touch, or null when it or its guard is gone.
  static Node* target_of(const Tween& t) {
    // A node or guard already being destroyed counts as gone, although its reference may still
    // resolve.
    Node* n = t.node.get();
    if (!n || n->destroying()) return nullptr;
    if (t.guarded) {
      Component* g = t.guard.get();
      if (!g || g->destroying()) return nullptr;
    }
    return n;
  }

  // Any negative loops means endless and is returned as -1; 0 plays once, like 1.
  static int play_count(const Tween& t) {
    if (t.opts.loops < 0) return -1;
    return t.opts.loops == 0 ? 1 : t.opts.loops;
  }

  static bool yoyo(const Tween& t) { return t.opts.loop_mode == LoopMode::yoyo; }

  // Reads the start values; the target becomes absolute here.
  static void begin(Tween& t, Node& n) {
    // Set before any getter or setter runs: if one of them completes this tween, finish() must not
    // enter begin() again.
    t.started = true;
    const bool rel = t.opts.relative;
    switch (t.kind) {
      case Kind::move:
      case Kind::move_local:
      case Kind::scale: {
        Vec3 start = t.kind == Kind::move         ? n.position()
                     : t.kind == Kind::move_local ? n.local_position()
                                                  : n.local_scale();
        t.from = to_vec4(start);
        t.to = rel ? t.from + t.target : t.target;
        break;
      }
      case Kind::euler:
      case Kind::euler_local: {
        Vec3 start = t.kind == Kind::euler ? n.euler() : n.local_euler();
        t.from = to_vec4(start);
        if (rel) {
          t.to = t.from + t.target;
        } else {
          t.to = t.from;
          // The end is placed relative to the start rather than at the given angle: from 350 to 10
          // becomes 350 to 370, so plain interpolation goes 20 degrees forward.
          for (int i = 0; i < 3; ++i) t.to[i] += shortest_degrees(t.from[i], t.target[i]);
        }
        break;
      }
      case Kind::quat:
      case Kind::quat_local: {
        Quat start = t.kind == Kind::quat ? n.rotation() : n.local_rotation();
        t.from = to_vec4(start);
        t.to = to_vec4(rel ? start * to_quat(t.target) : to_quat(t.target));
        break;
      }
      case Kind::color:
        t.from = to_vec4(t.get());
        t.to = rel ? t.from + t.target : t.target;
        break;
      case Kind::fade:
        // The alpha fills all four channels; apply() uses only x.
        t.from = Vec4(t.get().a);
        t.to = rel ? t.from + t.target : t.target;
        break;
      case Kind::number:
        // `from` was given by the caller.
        t.to = rel ? t.from + t.target : t.target;
        // Without a delay this call happens inside the make function, before the caller has its
        // handle.
        t.set_float(t.from.x);
        break;
    }
  }

  // Puts the target at share `k` of the way (k may leave [0, 1] on overshooting curves).
  static void apply(Tween& t, Node& n, float k) {
    // A straight line between the two ends, used by every kind except the quaternions, which take
    // their own path below.
    Vec4 v = t.from + (t.to - t.from) * k;
    switch (t.kind) {
      case Kind::move:
        n.set_position(Vec3(v));
        break;
      case Kind::move_local:
        n.set_local_position(Vec3(v));
        break;
      case Kind::scale:
        n.set_local_scale(Vec3(v));
        break;
      case Kind::euler:
        n.set_euler(Vec3(v));
        break;
      case Kind::euler_local:
        n.set_local_euler(Vec3(v));
        break;
      case Kind::quat:
      case Kind::quat_local: {
        // slerp takes the shorter arc, so a relative turn of 270 degrees runs 90 degrees the other
        // way. Normalizing keeps rounding from leaving a rotation that is not of unit length.
        Quat q = glm::normalize(glm::slerp(to_quat(t.from), to_quat(t.to), k));
        if (t.kind == Kind::quat)
          n.set_rotation(q);
        else
          n.set_local_rotation(q);
        break;
      }
      case Kind::color:
        t.set_color(to_color(v));
        break;
      case Kind::fade: {
        Color c = t.get();
        c.a = clamp01(v.x);
        t.set_color(c);
        break;
      }
      case Kind::number:
        t.set_float(v.x);
        break;
    }
  }

  // The share where the tween ends: the end value, or the start value when a
  // yoyo's last play runs back. An endless tween ends with its current play.
  static float end_share(const Tween& t, double active) {
    if (!yoyo(t)) return 1;
    int plays = play_count(t);
    // Two yoyo plays end back at the start value, three at the end value.
    if (plays > 0) return plays % 2 == 0 ? 0.0f : 1.0f;
    if (t.seconds <= 0) return 1;
    // With plays of 2 s, 3 s of activity is in play 1, which runs back and ends at 0; 5 s is in
    // play 2 and ends at 1. A tween completed during its delay has negative activity, which gives
    // a play of -1 at most and so the end value.
    auto play = static_cast<int64_t>(std::floor(active / t.seconds));
    return play % 2 == 1 ? 0.0f : 1.0f;
  }

  static TweenHandle make(Node& node, Component* guard, Kind kind, Vec4 target, float seconds,
                          TweenOptions&& opts, ColorGetter get = {}, ColorSetter set_color = {},
                          FloatSetter set_float = {}, float from = 0);
};

// --- TweenHandle ---------------------------------------------------------

bool TweenHandle::active() const {
  // An empty handle has no owner. The owner is a plain pointer, so a handle may be used only while
  // its Tweens system lives.
  if (!owner_) return false;
  // A tween whose node is gone is over, even before the next update sweeps it.
  Tweens::Tween* t = owner_->find(slot_, generation_);
  return t && TweenOps::target_of(*t);
}

bool TweenHandle::paused() const {
  if (!owner_) return false;
  Tweens::Tween* t = owner_->find(slot_, generation_);
  return t && t->paused;
}

void TweenHandle::kill() {
  if (!owner_) return;
  if (Tweens::Tween* t = owner_->find(slot_, generation_)) owner_->end(*t);
}

void TweenHandle::complete() {
  if (!owner_) return;
  if (Tweens::Tween* t = owner_->find(slot_, generation_)) owner_->finish(*t);
}

void TweenHandle::pause() {
  if (!owner_) return;
  // Only a flag: on_frame() then leaves the clock alone, so play() resumes at the same point, in
  // the middle of a delay too.
  if (Tweens::Tween* t = owner_->find(slot_, generation_)) t->paused = true;
}

void TweenHandle::play() {
  if (!owner_) return;
  if (Tweens::Tween* t = owner_->find(slot_, generation_)) t->paused = false;
}

// --- Tweens --------------------------------------------------------------

Tweens::Tweens() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr can delete Impl only where its full type is known.
Tweens::~Tweens() = default;

Tweens& Tweens::install(World& w) {
  if (Tweens* t = w.find_system<Tweens>()) return *t;
  return w.install(std::make_unique<Tweens>());
}

size_t Tweens::count() const {
  return impl_->running;
}

// Finds running tweens only, so a handle goes dead as soon as its tween ends, before the sweep.
// The generation rejects handles from a slot's earlier use.
Tweens::Tween* Tweens::find(uint32_t slot, uint32_t generation) const {
  if (slot >= impl_->slots.size()) return nullptr;
  Tween& t = impl_->slots[slot];
  return t.generation == generation && t.state == State::running ? &t : nullptr;
}

TweenHandle Tweens::add(World& w, Tween&& made) {
  uint32_t slot;
  if (!impl_->free.empty()) {
    slot = impl_->free.back();
    impl_->free.pop_back();
  } else {
    slot = static_cast<uint32_t>(impl_->slots.size());
    impl_->slots.emplace_back();
  }
  Tween& t = impl_->slots[slot];
  t = std::move(made);
  // Set after the move, which would overwrite it with the record's own 0.
  t.generation = impl_->next_generation++;
  // Skips 0 when the counter wraps.
  if (impl_->next_generation == 0) impl_->next_generation = 1;
  t.state = State::running;
  // on_frame() compares this with the current frame to hold the tween back until the next one.
  t.made_in_frame = w.time().frame;
  impl_->order.push_back(slot);
  if (t.node) impl_->by_node[t.node.key()].push_back(slot);
  ++impl_->running;
  // Built before begin() can run a setter: that code may end this tween or even step the world,
  // after which the slot could carry another generation.
  TweenHandle handle(this, slot, t.generation);
  // Without a delay the start values are those of the moment it was made.
  if (t.opts.delay <= 0)
    if (Node* n = TweenOps::target_of(t)) TweenOps::begin(t, *n);
  return handle;
}

// Marks the tween and adjusts the count, but leaves the record whole until the sweep, since its
// own setter may be running right now. A second call does nothing.
void Tweens::end(Tween& t) {
  if (t.state != State::running) return;
  t.state = State::ended;
  --impl_->running;
  impl_->needs_sweep = true;
}

// The order matters: start values, final value, end, then the callback. A tween whose target is
// gone ends without any of the others.
void Tweens::finish(Tween& t) {
  if (t.state != State::running) return;
  Node* n = TweenOps::target_of(t);
  if (!n) {
    end(t);
    return;
  }
  // Completed while still waiting out its delay: a relative target becomes absolute only in
  // begin(), so apply() can't do without it.
  if (!t.started) TweenOps::begin(t, *n);
  TweenOps::apply(t, *n, TweenOps::end_share(t, t.elapsed - t.opts.delay));
  if (t.state != State::running) return;  // a setter ended it
  // Ended before the callback runs, so code in it sees this tween as over, and killing the node's
  // tweens from there does not finish it twice.
  end(t);
  // Moved out first: the callback may make tweens, end this one's node, or
  // clear the world's tweens.
  auto done = std::move(t.opts.on_complete);
  if (done) done();
}

void Tweens::on_frame(World& w, float dt) {
  const Time& time = w.time();
  // Tweens made during this update wait for the next frame.
  const size_t n = impl_->order.size();
  // Goes by index because a callback may append to order and move its storage, which would break
  // an iterator.
  for (size_t i = 0; i < n; ++i) {
    Tween& t = impl_->slots[impl_->order[i]];
    if (t.state != State::running) continue;
    Node* node = TweenOps::target_of(t);
    if (!node) {
      end(t);  // silently: the target is gone
      continue;
    }
    // A paused tween still passes the target check above, so it is dropped when its node goes.
    if (t.paused || t.made_in_frame >= time.frame) continue;
    t.elapsed += t.opts.real_time ? time.unscaled_delta : time.delta;
    const double active = t.elapsed - t.opts.delay;
    // Still waiting. Time beyond the delay counts towards the first play: a delay of 0.1 s and a
    // step of 0.25 s start it 0.15 s in.
    if (active < 0) continue;
    if (!t.started) TweenOps::begin(t, *node);
    // begin() may have called a setter that ended the tween.
    if (t.state != State::running) continue;

    const int plays = TweenOps::play_count(t);
    const double d = t.seconds;
    // A duration of 0 finishes at once, even for an endless tween, and keeps the divisions below
    // from dividing by zero. Two plays of 1 s finish when active reaches 2.
    if (d <= 0 || (plays > 0 && active >= plays * d)) {
      finish(t);
      continue;
    }
    const auto play = static_cast<int64_t>(std::floor(active / d));
    const float local = static_cast<float>((active - static_cast<double>(play) * d) / d);
    // A play back runs the same curve in reverse: with d = 2 and active = 3.5, play is 1 and local
    // 0.75, so the curve is read at 0.25, which out_quad turns into a share of 0.4375.
    const bool back = TweenOps::yoyo(t) && play % 2 == 1;
    TweenOps::apply(t, *node, ease(t.opts.ease, back ? 1 - local : local));
  }
  if (!impl_->needs_sweep) return;
  // Ended tweens give up their slots from here on. Running ones are packed to the front of order
  // in their old sequence; kept never overtakes the slot being read, so this works in place.
  impl_->needs_sweep = false;
  size_t kept = 0;
  for (uint32_t slot : impl_->order) {
    Tween& t = impl_->slots[slot];
    if (t.state == State::running) {
      impl_->order[kept++] = slot;
    } else {
      uint32_t generation = t.generation;
      if (auto it = impl_->by_node.find(t.node.key()); it != impl_->by_node.end()) {
        std::erase(it->second, slot);
        // Drops empty lists, so the map does not keep an entry for every node that ever had a
        // tween.
        if (it->second.empty()) impl_->by_node.erase(it);
      }
      // Also releases the callbacks and whatever they captured.
      t = Tween{};
      t.generation = generation;  // old handles keep failing to match
      impl_->free.push_back(slot);
    }
  }
  impl_->order.resize(kept);
}

// With complete, each callback runs before the next tween is finished. Tweens that callbacks make
// on this node are not in the copied list and stay running.
int Tweens::kill(Node& node, bool complete) {
  return impl_->for_node<true>(node, [&](Tween& t) {
    if (complete)
      finish(t);
    else
      end(t);
  });
}

int Tweens::pause(Node& node) {
  return impl_->for_node<false>(node, [](Tween& t) { t.paused = true; });
}

int Tweens::play(Node& node) {
  return impl_->for_node<false>(node, [](Tween& t) { t.paused = false; });
}

// --- the functions that make tweens --------------------------------------

TweenHandle TweenOps::make(Node& node, Component* guard, Kind kind, Vec4 target, float seconds,
                           TweenOptions&& opts, ColorGetter get, ColorSetter set_color,
                           FloatSetter set_float, float from) {
  World& w = node.world();
  Tweens* tweens = w.find_system<Tweens>();
  if (!tweens) {
    // The log entry and the empty handle are what remains where assert is compiled out.
    w.log().error("tween on '{}' not made: this world has no Tweens system", node.name());
    assert(false && "install eng::Tweens in the world before making tweens");
    return {};
  }
  // Checked up front, because calling an empty std::function throws, and that would otherwise
  // happen in the middle of a frame's update. Transform tweens need none of the three.
  const bool needs_get = kind == Kind::color || kind == Kind::fade;
  if ((needs_get && (!get || !set_color)) || (kind == Kind::number && !set_float)) {
    w.log().error("tween on '{}' not made: its getter or setter is empty", node.name());
    return {};
  }
  Tweens::Tween t;
  t.kind = kind;
  t.node = Ref<Node>(&node);
  if (guard) {
    t.guard = Ref<Component>(guard);
    t.guarded = true;
  }
  t.target = target;
  // Matters for number tweens only; begin() reads the start of the other kinds from the node or
  // the getter.
  t.from = Vec4(from);
  t.seconds = seconds;
  t.opts = std::move(opts);
  t.get = std::move(get);
  t.set_color = std::move(set_color);
  t.set_float = std::move(set_float);
  return tweens->add(w, std::move(t));
}

namespace tween {

TweenHandle move(Node& node, Vec3 to, float seconds, TweenOptions opts) {
  return TweenOps::make(node, nullptr, Kind::move, to_vec4(to), seconds, std::move(opts));
}
TweenHandle move_local(Node& node, Vec3 to, float seconds, TweenOptions opts) {
  return TweenOps::make(node, nullptr, Kind::move_local, to_vec4(to), seconds, std::move(opts));
}
TweenHandle scale(Node& node, Vec3 to, float seconds, TweenOptions opts) {
  return TweenOps::make(node, nullptr, Kind::scale, to_vec4(to), seconds, std::move(opts));
}
TweenHandle scale(Node& node, float uniform, float seconds, TweenOptions opts) {
  return scale(node, Vec3(uniform), seconds, std::move(opts));
}
TweenHandle rotate(Node& node, Vec3 euler_degrees, float seconds, TweenOptions opts) {
  return TweenOps::make(node, nullptr, Kind::euler, to_vec4(euler_degrees), seconds,
                        std::move(opts));
}
TweenHandle rotate(Node& node, Quat to, float seconds, TweenOptions opts) {
  return TweenOps::make(node, nullptr, Kind::quat, to_vec4(to), seconds, std::move(opts));
}
TweenHandle rotate_local(Node& node, Vec3 euler_degrees, float seconds, TweenOptions opts) {
  return TweenOps::make(node, nullptr, Kind::euler_local, to_vec4(euler_degrees), seconds,
                        std::move(opts));
}
TweenHandle rotate_local(Node& node, Quat to, float seconds, TweenOptions opts) {
  return TweenOps::make(node, nullptr, Kind::quat_local, to_vec4(to), seconds, std::move(opts));
}

TweenHandle color(Node& owner, ColorGetter get, ColorSetter set, Color to, float seconds,
                  TweenOptions opts) {
  return TweenOps::make(owner, nullptr, Kind::color, to_vec4(to), seconds, std::move(opts),
                        std::move(get), std::move(set));
}
// Bound to the component's node and guarded by the component: it ends when either goes, and
// kill_tweens() on that node includes it.
TweenHandle color(Component& owner, ColorGetter get, ColorSetter set, Color to, float seconds,
                  TweenOptions opts) {
  return TweenOps::make(owner.node(), &owner, Kind::color, to_vec4(to), seconds, std::move(opts),
                        std::move(get), std::move(set));
}
TweenHandle fade(Node& owner, ColorGetter get, ColorSetter set, float alpha, float seconds,
                 TweenOptions opts) {
  return TweenOps::make(owner, nullptr, Kind::fade, Vec4(alpha), seconds, std::move(opts),
                        std::move(get), std::move(set));
}
TweenHandle fade(Component& owner, ColorGetter get, ColorSetter set, float alpha, float seconds,
                 TweenOptions opts) {
  return TweenOps::make(owner.node(), &owner, Kind::fade, Vec4(alpha), seconds, std::move(opts),
                        std::move(get), std::move(set));
}
TweenHandle tween_float(Node& owner, float from, float to, float seconds, FloatSetter set,
                        TweenOptions opts) {
  // The two empty functions are the colour getter and setter, which a number tween never calls.
  return TweenOps::make(owner, nullptr, Kind::number, Vec4(to), seconds, std::move(opts), {}, {},
                        std::move(set), from);
}
TweenHandle tween_float(Component& owner, float from, float to, float seconds, FloatSetter set,
                        TweenOptions opts) {
  return TweenOps::make(owner.node(), &owner, Kind::number, Vec4(to), seconds, std::move(opts), {},
                        {}, std::move(set), from);
}

}  // namespace tween

namespace {
// Null when the world has no Tweens system. The functions below then return 0 without logging,
// unlike making a tween.
Tweens* tweens_of(Node& node) {
  return node.world().find_system<Tweens>();
}
}  // namespace

int kill_tweens(Node& node, bool complete) {
  Tweens* t = tweens_of(node);
  return t ? t->kill(node, complete) : 0;
}
int pause_tweens(Node& node) {
  Tweens* t = tweens_of(node);
  return t ? t->pause(node) : 0;
}
int play_tweens(Node& node) {
  Tweens* t = tweens_of(node);
  return t ? t->play(node) : 0;
}

}  // namespace eng
