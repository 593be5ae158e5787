// Ref<T>: a weak handle to a node or component. It reads null once the
// object is destroyed, so timers, tweens and callbacks that outlive their
// target detect it instead of touching freed memory.
#pragma once

#include <cassert>
#include <cstdint>

namespace eng {

class World;

/// Base of Node and Component: the slot that weak handles point at.
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  World& world() const { return *world_; }
  uint32_t slot() const { return slot_; }
  uint32_t generation() const { return generation_; }

 private:
  friend class World;
  World* world_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

/// The object in `slot` if it still has `generation`, else null.
Object* resolve_object(const World* world, uint32_t slot, uint32_t generation);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* object) {  // NOLINT: a Ref is made from a pointer everywhere.
    if (object) {
      world_ = &object->world();
      slot_ = object->slot();
      generation_ = object->generation();
    }
  }
  T* get() const {
    return world_ ? static_cast<T*>(resolve_object(world_, slot_, generation_)) : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* p = get();
    assert(p && "Ref used after its object was destroyed; test it first");
    return p;
  }
  T& operator*() const { return *operator->(); }
  void reset() { world_ = nullptr; }
  /// The slot and generation in one number, which no later object shares:
  /// it keys what belongs to the object, even after the object is gone.
  uint64_t key() const { return (uint64_t(slot_) << 32) | generation_; }
  friend bool operator==(const Ref& a, const Ref& b) {
    return a.world_ == b.world_ && a.slot_ == b.slot_ && a.generation_ == b.generation_;
  }

 private:
  const World* world_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace eng
