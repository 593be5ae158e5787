// ScrollRectSnapController: the hand carousel of "HandSelectionScene". It
// sits on the content node of a ScrollView ("ScrollObjectHolder" under
// "ScrollRectPlayer1" or "ScrollRectPlayer2"), builds one element per hand
// template, lays them out in a row (or a column), snaps to the nearest
// element after a drag or a fling, grows the centred one, drives the two
// arrow buttons and makes the choice. When player 1 (against the computer)
// or both players have chosen, it loads "Level" behind the loading curtain.
//
// Positions are the content's local coordinate along the list's axis, in
// reference pixels; element k is centred when the content sits at
// snapPositions[k]. Speeds are the ScrollView's, reference pixels per second.
//
// A locked hand is never chosen: tapping it asks for a rewarded video
// (reason 24) when videos are on offer, and the bridge grants the unlock.
// The unlock in progress records the element built for the tapped hand and
// that element's place in the list, so the answer animates the right lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class Node;
class Animator;
class ScrollView;
class GridLayout;
}  // namespace eng

namespace slap {

/// Which element a content position snaps to: `window` is the index of the
/// snap position whose window holds `p`, `element` the element it centres
/// (the same along a row; counted from the other end along a column).
struct SnapChoice {
  int window = 0;
  int element = 0;
};
/// The snap windows: the first k with snap[k] − half_pitch − 1 < p ≤
/// snap[k] + half_pitch; along a row, past the last one the last element.
/// Nullopt when no window holds `p`.
std::optional<SnapChoice> snap_choice(const std::vector<float>& snap, float half_pitch, float p,
                                      bool horizontal);
/// The scale of an element whose snap position is `d` away from the
/// content: `focused` at 0, `unfocused` one pitch (2 × half_pitch) away.
float element_scale(float d, float half_pitch, float focused, float unfocused);

class ScrollRectSnapController final : public eng::Component {
 public:
  struct Def {
    float cellSizeX = 300, cellSizeY = 360;
    float spacing = 40;
    float lerpingSpeed = 0.2f;  ///< fraction of the way per frame
    float focusedElementScale = 1;
    float unfocusedElementsScale = 0.7f;
    bool horizontalList = true;
    int32_t frontAndBackAdditionSize = 0;
    int32_t player = 1;
    /// Builds one element under the content: children "HandHolder/Mask/HandObject",
    /// "SelectElementButton", "LockHolder/AnimationHolder" (with "LockCoin/Text"
    /// and "LockImage").
    std::function<eng::Node&(eng::Node& content)> element;
    eng::Ref<eng::Node> backwardButton, forwardButton;
    eng::Ref<eng::Animator> playerReadyAnimator;
  };
  explicit ScrollRectSnapController(Def def);

  std::vector<float> snapPositions;
  float cellSizeX, cellSizeY, spacing;
  float currentElemCheckTemp = 0;
  eng::Vec3 newLerpPosition{0};
  bool lerping = false;
  float lerpingSpeed;
  bool holdingRect = false;
  float focusedElementScale, unfocusedElementsScale;
  std::vector<eng::Ref<eng::Node>> listOfElements;
  bool horizontalList;
  eng::Ref<eng::Node> backwardButton, forwardButton;
  bool buttonPressed = false;
  int32_t currentElement = 0;
  bool playerReady = false;
  eng::Ref<eng::Animator> playerReadyAnimator;
  std::vector<int32_t> nativeAdIndices;
  int32_t frontAndBackAdditionSize;
  bool levelClicked = false;
  bool nativeAdPositionSet = false;
  int32_t player;
  std::function<eng::Node&(eng::Node& content)> element;

  void SelectElement(int index);
  void BackwardButtonPressed();
  void ForwardButtonPressed();
  void SetButtonActive(eng::Node* button);
  void SetButtonInactive(eng::Node* button);
  void SetScrollRect();
  void SetLerpPositionToClosestSnapPoint();
  void SetCurrentElement();
  void LoadLevelSceneAsynchronously();

  /// The content position along the list's axis.
  float position() const;
  /// The element built for hand `index` (null before start-up or when gone).
  eng::Node* element_for_hand(int index) const;

  void on_start() override;
  void on_enable() override;
  void on_frame(float dt) override;
  void on_pause(bool paused) override;

 private:
  eng::ScrollView* scroll_view() const;
  eng::GridLayout* grid() const;
  float axis_speed() const;
  void glide_to(eng::Vec3 target);
  void set_ready(bool ready);
  void arrow(int step);
  void scale_neighbours(float p);
  void update_arrows(float p);
  eng::Routine arrow_lock();
  eng::Routine load_level();
  eng::Node* click_blocker() const;

  std::vector<eng::Ref<eng::Node>> hand_elements_;  // by hand index
  bool started_ = false;
  bool was_held_ = false;
  bool loading_ = false;  // one transition to "Level", whoever asks again
};

/// The carousel at `path` ("ScrollRectPlayer1/ScrollObjectHolder"), or null.
ScrollRectSnapController* find_carousel(eng::World& w, const char* path);

}  // namespace slap
