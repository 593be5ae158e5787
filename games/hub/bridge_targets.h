// What the bridge grants into games it cannot include. A game folder never
// includes another, so each game's controller implements the matching
// interface below (found on "Main Camera", beside the bridge), and the static
// fields the bridge writes live in these world state objects, which the games
// use as their own. A grant whose target is missing writes its stored values
// and skips the rest.
#pragma once

#include "engine/core/node.h"

namespace hub {

/// The tail-arena controller (`GWBGlobal`): hides its skin lock text.
class TailSkinLock {
 public:
  virtual ~TailSkinLock() = default;
  virtual void hide_LockText() = 0;
};

/// The toy-arena controller (`MNGlobal`).
class ToyUnlocks {
 public:
  virtual ~ToyUnlocks() = default;
  /// How many toys there are (`OurCharacterNumber`).
  virtual int OurCharacterNumber() const = 0;
  /// Redraws the unlock panel of the selected toy.
  virtual void DDD() = 0;
};

/// The slap duel's shared state (`GlobalVariables`) on its keep-alive node
/// named "GlobalVariables": the hands still locked.
class LockedHands {
 public:
  virtual ~LockedHands() = default;
  virtual void remove_locked_hand(int index) = 0;
};

/// The lock over game 5 of the hub scene on screen (`Tarnwickscript.Game5Lock`).
struct HubLock {
  eng::Ref<eng::Node> Game5Lock;
};

/// `KGlobal.revivenum`: the snowball arena's revive count.
struct SnowballRevives {
  int revivenum = 0;
};

/// The hand unlock in progress (`GlobalVariables`' static unlock fields).
/// The element is held weakly: the video answer may come after its scene is
/// gone.
struct HandUnlock {
  bool recorded = false;  ///< `objectForUnlocking` was set
  eng::Ref<eng::Node> objectForUnlocking;
  int unlockingObjectIndex = 0;
  int unlockingObjectScrollRectIndex = 0;
  bool aiMatch = false;
  void record(eng::Node& element, int index, int scroll_rect_index) {
    recorded = true;
    objectForUnlocking = &element;
    unlockingObjectIndex = index;
    unlockingObjectScrollRectIndex = scroll_rect_index;
  }
};

}  // namespace hub
