// GlobalVariables: the slap duel's shared state that outlives scene loads.
// One keep-alive node named "GlobalVariables" carries it from the duel's
// first scene until the player leaves for the hub, which destroys it. It
// holds the hand templates and the hands still locked; the static fields
// (chosen hands, mode, matchmaking total, loading curtain flag) live in
// world state, so they keep their values across the duel's scene loads.
//
//   auto& gv = GlobalVariables::statics(world);
//   gv.player1HandIndex = 2;
//   GlobalVariables::aiMatch(world) = true;
//
// A second GlobalVariables made while one lives (a scene that builds one is
// entered again) removes its own node at once and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class World;
}

namespace slap {

/// One hand template: the colours a hand of this skin is drawn in.
struct HandSkin {
  std::string name;
  eng::Color skin{0.96f, 0.8f, 0.66f, 1};
  eng::Color shade{0.85f, 0.64f, 0.5f, 1};  ///< knuckles, palm lines
  eng::Color nail{1, 0.9f, 0.86f, 1};
  eng::Color sleeve{0.2f, 0.4f, 0.8f, 1};
  eng::Color cuff{0.95f, 0.95f, 0.95f, 1};
};

class GlobalVariables;

/// The hand unlock in progress (the static unlock fields). The element is
/// held weakly: the video's answer may come after its scene is gone.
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

/// The static fields. `aiMatch` and the unlock in progress are kept in
/// HandUnlock.
struct GlobalVariablesStatics {
  int32_t player1HandIndex = 0;
  /// A different default hand, so a match started without the carousel
  /// shows two hands that can be told apart.
  int32_t player2HandIndex = 1;
  int32_t matchMakingPoints = 0;
  /// Compared with feed links so this app never advertises itself.
  std::string applicationID = "com.arcade7.arcade7";
  bool playLoadingDepart = false;
  bool removeAdsOwned = false;
  int32_t bannerID = 2;
  int32_t homeInterstitialID = 3;
  int32_t videoRewardID = 4;
  int32_t exitInterstitialID = 5;
  eng::Ref<GlobalVariables> globalVariables;
};

class GlobalVariables final : public eng::Component {
 public:
  struct Def {
    std::vector<HandSkin> hands;
    std::vector<int32_t> lockedHandsIndices;
  };
  explicit GlobalVariables(Def def)
      : hands(std::move(def.hands)), lockedHandsIndices(std::move(def.lockedHandsIndices)) {}

  /// The hand templates; a hand's index is its place here.
  std::vector<HandSkin> hands;
  /// Indices of the hands still locked.
  std::vector<int32_t> lockedHandsIndices;

  static GlobalVariablesStatics& statics(eng::World& w);
  static bool& aiMatch(eng::World& w);
  static HandUnlock& unlock(eng::World& w);
  /// The live instance, or null (none made yet, or left for the hub).
  static GlobalVariables* globalVariables(eng::World& w);

  bool locked(int32_t index) const;
  /// The template for `index`; an index out of range reads as hand 0.
  const HandSkin& hand(int32_t index) const;

  void remove_locked_hand(int index);

  /// The grant of a watched hand video: "UnlockedHands" is written first,
  /// then the hand leaves the locked list and the unlock plays on whichever
  /// carousel elements still exist. A hand already listed is not added again.
  static void UnlockHand(eng::World& w);

  /// Start-up: loads "MMP" and "UnlockedHands" and marks the node keep-alive.
  void on_create() override;
};

}  // namespace slap
