/*
 * Runs a carousel of hand cards and turns a tap on a card into a chosen hand, a request to unlock
 * it, or the start of the match. on_start builds the cards, then measures them into a descending
 * list of snap positions, against which the content's position decides the current card. Glides
 * are set up by glide_to, which only sets a target; on_frame moves the content there. Choices go
 * into the shared statics, and in a two-player match the second carousel to become ready starts
 * the load.
 */
#include "games/slap/hand_selection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/ui/build.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/scroll_view.h"
#include "games/hub/global_value.h"
#include "games/hub/service.h"
#include "games/slap/global_variables.h"
#include "games/slap/hand.h"
#include "games/slap/menu.h"
#include "games/slap/sound_manager.h"

namespace slap {

namespace {
constexpr double arrow_lock_time = 0.4;   // seconds of game time an arrow press holds the carousel
constexpr double blocker_wait = 0.7;      // seconds before the load of "Level" starts
constexpr double curtain_wait = 1.5;      // seconds the curtain closes before the scene changes
constexpr float glide_done_distance = 1;  // reference pixels
constexpr float snap_speed_min = 0.1f;    // below: the list is at rest
constexpr float fling_speed = 100;        // at or above: a fling, not a drift
constexpr float settled_speed = 0.01f;    // at or below when shown: snap at once
constexpr int32_t hand_price_step = 200;  // the shown price of hand i is 200 × i
constexpr int32_t hand_video_reason_offset = 20;  // videoRewardID + 20 is the unlock reason
constexpr const char* level_scene = "Level";
}  // namespace

// Each window reaches half a pitch to both sides of its snap position, plus 1 below so rounding
// leaves no gap; the first match wins. With snaps 320, 0, -320 and half pitch 160, p = 200 falls
// in window 0, which is card 0 in a horizontal list and card 2 in a vertical one. Above the first
// window, at p = 500, there is no choice.
std::optional<SnapChoice> snap_choice(const std::vector<float>& snap, float half_pitch, float p,
                                      bool horizontal) {
  const int n = static_cast<int>(snap.size());
  for (int k = 0; k < n; ++k) {
    if (snap[k] - half_pitch - 1 < p && p <= snap[k] + half_pitch)
      return SnapChoice{k, horizontal ? k : n - k - 1};
  }
  if (horizontal && n > 0 && p <= snap[n - 1]) return SnapChoice{n - 1, n - 1};
  return std::nullopt;
}

// Falls in a straight line from focused at the snap position to unfocused one full pitch away, and
// the maximum keeps it from going lower. With scales 1 and 0.6 and a half pitch of 160, d = 160
// gives 0.8 and d = 320 gives 0.6.
float element_scale(float d, float half_pitch, float focused, float unfocused) {
  if (half_pitch <= 0) return focused;
  const float distance = std::abs(d);
  return std::max(unfocused,
                  std::abs(distance * (focused - unfocused) / (2 * half_pitch) - focused));
}

ScrollRectSnapController::ScrollRectSnapController(Def def)
    : cellSizeX(def.cellSizeX),
      cellSizeY(def.cellSizeY),
      spacing(def.spacing),
      lerpingSpeed(def.lerpingSpeed),
      focusedElementScale(def.focusedElementScale),
      unfocusedElementsScale(def.unfocusedElementsScale),
      horizontalList(def.horizontalList),
      backwardButton(def.backwardButton),
      forwardButton(def.forwardButton),
      playerReadyAnimator(def.playerReadyAnimator),
      frontAndBackAdditionSize(def.frontAndBackAdditionSize),
      player(def.player),
      element(std::move(def.element)) {}

ScrollRectSnapController* find_carousel(eng::World& w, const char* path) {
  eng::Node* n = w.find(path);
  return n ? n->get<ScrollRectSnapController>() : nullptr;
}

eng::ScrollView* ScrollRectSnapController::scroll_view() const {
  for (eng::Node* n = node().parent(); n; n = n->parent())
    if (auto* sv = n->get<eng::ScrollView>()) return sv;
  return nullptr;
}

eng::GridLayout* ScrollRectSnapController::grid() const {
  return node().get<eng::GridLayout>();
}

float ScrollRectSnapController::position() const {
  eng::Vec3 p = node().local_position();
  return horizontalList ? p.x : p.y;
}

float ScrollRectSnapController::axis_speed() const {
  eng::ScrollView* sv = scroll_view();
  if (!sv) return 0;
  return std::abs(horizontalList ? sv->velocity().x : sv->velocity().y);
}

eng::Node* ScrollRectSnapController::element_for_hand(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= hand_elements_.size()) return nullptr;
  return hand_elements_[static_cast<size_t>(index)].get();
}

void ScrollRectSnapController::on_start() {
  eng::World& w = world();
  levelClicked = false;
  nativeAdPositionSet = true;
  playerReady = false;
  nativeAdIndices.clear();
  if (GlobalVariables::aiMatch(w)) nativeAdIndices = {1, 6};

  GlobalVariables* gv = GlobalVariables::globalVariables(w);
  const int count = gv ? static_cast<int>(gv->hands.size()) : 0;
  const int32_t videos = hub::GlobalValue(w).VideoAppear();
  eng::Node& content = node();
  hand_elements_.clear();
  for (int i = 0; i < count && element; ++i) {
    eng::Node& e = element(content);
    // Named by its hand, so a script can tell the cards apart.
    e.set_name("Element" + std::to_string(i));
    hand_elements_.emplace_back(&e);
    if (eng::Node* holder = e.find("HandHolder/Mask/HandObject")) {
      eng::Node& hand = build_hand_shape(*holder, gv->hand(i));
      hand.set_sibling_index(0);
    }
    if (eng::Node* b = e.find("SelectElementButton"))
      if (auto* button = b->get<eng::Button>()) {
        button->on_click.clear();
        eng::ui::on_click(*button, *this, &ScrollRectSnapController::SelectElement, i);
      }
    e.set_local_rotation(eng::Quat(1, 0, 0, 0));
    eng::Node* coin = e.find("LockHolder/AnimationHolder/LockCoin");
    eng::Node* image = e.find("LockHolder/AnimationHolder/LockImage");
    if (eng::Node* t = coin ? coin->find("Text") : nullptr)
      if (auto* text = t->get<eng::Text>()) text->set_text(std::to_string(hand_price_step * i));
    const bool locked = gv->locked(i);
    // With 1, a locked card shows the lock image; with 0, it shows the coin price. Other values
    // leave both as the card was built.
    if (videos == 1) {
      if (coin) coin->set_active(false);
      if (image && !locked) image->set_active(false);
    } else if (videos == 0) {
      if (image) image->set_active(false);
      if (coin && !locked) coin->set_active(false);
    }
    // If the content already holds two children A and B, the moves after cards 0 and 5 give the
    // order 0, A, 1 to 5, B, 6, 7.
    if (!nativeAdIndices.empty() && (nativeAdIndices[0] == i + 1 || nativeAdIndices[1] == i + 1))
      if (eng::Node* first = content.child(0)) first->set_sibling_index(content.child_count() - 1);
  }
  // B then stands at place 7, not 6, because A sits before it.
  if (!nativeAdIndices.empty()) nativeAdIndices[1] += 1;
  // Needs the cards in their final order, since it takes the snap positions from the children.
  // started_ follows, so on_enable and on_pause do not snap before there are positions.
  SetScrollRect();
  started_ = true;
  if (axis_speed() <= settled_speed) SetLerpPositionToClosestSnapPoint();
}

void ScrollRectSnapController::on_enable() {
  if (started_ && axis_speed() <= settled_speed) SetLerpPositionToClosestSnapPoint();
}

void ScrollRectSnapController::on_pause(bool paused) {
  if (!paused && started_) SetLerpPositionToClosestSnapPoint();
}

void ScrollRectSnapController::SetScrollRect() {
  buttonPressed = false;
  lerping = false;
  eng::GridLayout* g = grid();
  eng::ScrollView* sv = scroll_view();
  if (g) {
    // A zero cell size in the grid means the carousel's own values apply; otherwise the grid's
    // values win and are copied back, so the snap arithmetic below matches the layout.
    if (g->def.cell_size == eng::Vec2(0)) {
      g->def.cell_size = {cellSizeX, cellSizeY};
    } else {
      cellSizeX = g->def.cell_size.x;
      cellSizeY = g->def.cell_size.y;
    }
  }
  if (horizontalList) {
    if (sv) sv->def.horizontal = true, sv->def.vertical = false;
    if (g) {
      if (g->def.spacing == eng::Vec2(0))
        g->def.spacing = {spacing, 0};
      else if (g->def.spacing.x != 0)
        spacing = g->def.spacing.x;
      g->def.constraint = eng::GridLayout::Constraint::rows;
      g->def.count = 1;
      g->def.padding = {0, 0};
    }
  } else {
    if (sv) sv->def.horizontal = false, sv->def.vertical = true;
    if (g) {
      if (g->def.spacing == eng::Vec2(0))
        g->def.spacing = {0, spacing};
      else if (g->def.spacing.y != 0)
        spacing = g->def.spacing.y;
      g->def.constraint = eng::GridLayout::Constraint::columns;
      g->def.count = 1;
      g->def.padding = {0, 0};
    }
  }
  const float cell = horizontalList ? cellSizeX : cellSizeY;
  // Half the distance between neighbouring snap positions: cell 300 and spacing 20 give 160.
  currentElemCheckTemp = (cell + spacing) * 0.5f;
  if (sv)
    if (auto* rect = sv->node().get<eng::RectLayout>()) rect->def.size = {cellSizeX, cellSizeY};

  listOfElements.clear();
  for (size_t i = 0; i < node().child_count(); ++i)
    if (eng::Node* c = node().child(i); c->active_self()) listOfElements.emplace_back(c);
  const int n = static_cast<int>(listOfElements.size());
  snapPositions.clear();
  auto* rect = node().get<eng::RectLayout>();
  if (horizontalList) {
    // Three cells of 300 with spacing 20 and no extra size give 940, and snap positions 320, 0 and
    // -320.
    float width = n * cellSizeX + spacing * (n - 1) + 2.0f * frontAndBackAdditionSize;
    if (rect) rect->def.size = {width, cellSizeY};
    for (int k = 0; k < n; ++k)
      snapPositions.push_back(width / 2 - cellSizeX / 2 - k * (cellSizeX + spacing));
  } else {
    float height = n * cellSizeY + spacing * (n - 1);
    if (rect) rect->def.size = {cellSizeX, height};
    for (int k = 0; k < n; ++k)
      snapPositions.push_back(height / 2 - cellSizeY / 2 - k * (cellSizeY + spacing));
  }
  // The content starts with the first element centred in the one-cell view.
  eng::Vec3 at = node().local_position();
  // The vertical list starts at its smallest position, because there card 0 belongs to the last
  // window.
  if (!snapPositions.empty()) {
    if (horizontalList)
      at.x = snapPositions.front();
    else
      at.y = snapPositions.back();
  }
  node().set_local_position(at);
  newLerpPosition = at;
  for (int k = 0; k < n; ++k) {
    float s = k == 0 ? focusedElementScale : unfocusedElementsScale;
    listOfElements[static_cast<size_t>(k)]->set_local_scale({s, s, 1});
  }
}

void ScrollRectSnapController::glide_to(eng::Vec3 target) {
  newLerpPosition = target;
  lerping = true;
  // The glide alone moves the content; the view's own drift would pull against it.
  if (eng::ScrollView* sv = scroll_view()) sv->stop();
}

// Uses the window to find the target and the element to name the card; the two can differ in a
// vertical list. With no choice, target and current card stay as they were.
void ScrollRectSnapController::SetLerpPositionToClosestSnapPoint() {
  auto choice = snap_choice(snapPositions, currentElemCheckTemp, position(), horizontalList);
  if (!choice) return;
  eng::Vec3 at = node().local_position();
  float target = snapPositions[static_cast<size_t>(choice->window)];
  glide_to(horizontalList ? eng::Vec3(target, at.y, 0) : eng::Vec3(0, target, 0));
  currentElement = choice->element;
}

void ScrollRectSnapController::SetCurrentElement() {
  if (auto choice = snap_choice(snapPositions, currentElemCheckTemp, position(), horizontalList))
    currentElement = choice->element;
}

void ScrollRectSnapController::set_ready(bool ready) {
  playerReady = ready;
  if (eng::Animator* a = playerReadyAnimator.get())
    a->play(ready ? "PlayerReady" : "PlayerNotReady");
}

// Touches only the current card and its direct neighbours; others keep their last scale. Card k is
// paired with snap position k, which fits a horizontal list only, so on_frame calls it just there.
void ScrollRectSnapController::scale_neighbours(float p) {
  const int n = static_cast<int>(listOfElements.size());
  if (n == 0 || snapPositions.size() != static_cast<size_t>(n)) return;
  const int c = std::clamp(currentElement, 0, n - 1);
  for (int k = std::max(c - 1, 0); k <= std::min(c + 1, n - 1); ++k) {
    eng::Node* e = listOfElements[static_cast<size_t>(k)].get();
    if (!e) continue;
    float s = element_scale(p - snapPositions[static_cast<size_t>(k)], currentElemCheckTemp,
                            focusedElementScale, unfocusedElementsScale);
    e->set_local_scale({s, s, 1});
  }
}

// Positions descend towards the last card. With snaps 320 to -320 and spacing 20, standing at 320
// enables the way to the last card, as 320 > -310, and disables the other, as 320 is not below
// 310. In a vertical list the buttons swap roles.
void ScrollRectSnapController::update_arrows(float p) {
  if (snapPositions.empty()) return;
  const float half_gap = std::abs(spacing) / 2;
  bool towards_last = p > snapPositions.back() + half_gap;
  bool towards_first = p < snapPositions.front() - half_gap;
  eng::Node* fwd = horizontalList ? forwardButton.get() : backwardButton.get();
  eng::Node* back = horizontalList ? backwardButton.get() : forwardButton.get();
  towards_last ? SetButtonActive(fwd) : SetButtonInactive(fwd);
  towards_first ? SetButtonActive(back) : SetButtonInactive(back);
}

void ScrollRectSnapController::on_frame(float) {
  eng::ScrollView* sv = scroll_view();
  const bool held = sv && sv->dragging();
  // Moving the target to where the content is now lets a drag take over: a running glide finds no
  // distance left and ends in this same frame. While an arrow press holds the lock, its target
  // stays.
  if (held && !buttonPressed) {
    holdingRect = true;
    SetCurrentElement();
    newLerpPosition = node().local_position();
  }
  const float speed = axis_speed();
  if (horizontalList) {
    // Catches a slow drift and lets a fling run on until it slows. Without the lower bound a
    // resting list would start a new glide as soon as the last one ended.
    if (!lerping && !held && speed >= snap_speed_min && speed < fling_speed)
      SetLerpPositionToClosestSnapPoint();
    else
      SetCurrentElement();
  } else if (!lerping && !held && speed >= snap_speed_min && speed < fling_speed) {
    SetLerpPositionToClosestSnapPoint();
  }

  if (playerReady && sv && std::abs(sv->velocity().x) >= fling_speed) set_ready(false);
  if (horizontalList) scale_neighbours(position());

  if (lerping) {
    eng::Vec3 at = node().local_position();
    // A share of the remaining way per frame, not per second; the clamp prevents overshoot. At
    // 0.2, a way of 320 shrinks to 256, then 204.8, and drops below 1 after 26 frames.
    float t = std::clamp(lerpingSpeed, 0.0f, 1.0f);
    at = at + (newLerpPosition - at) * t;
    if (glm::length(newLerpPosition - at) < glide_done_distance) {
      at = newLerpPosition;
      if (sv) sv->stop();
      lerping = false;
      levelClicked = false;
    }
    node().set_local_position(at);
  }

  // A list let go at rest is below the speed window above, so it needs its own snap here.
  // was_held_ is updated only after this test, so the test passes for one frame per release.
  if (was_held_ && !held) {
    holdingRect = false;
    if (!lerping && axis_speed() < snap_speed_min) SetLerpPositionToClosestSnapPoint();
  }
  was_held_ = held;
  update_arrows(position());
}

void ScrollRectSnapController::SetButtonActive(eng::Node* button) {
  if (auto* b = button ? button->get<eng::Button>() : nullptr) b->set_interactable(true);
}

void ScrollRectSnapController::SetButtonInactive(eng::Node* button) {
  if (auto* b = button ? button->get<eng::Button>() : nullptr) b->set_interactable(false);
}

void ScrollRectSnapController::BackwardButtonPressed() {
  arrow(-1);
}
void ScrollRectSnapController::ForwardButtonPressed() {
  arrow(+1);
}

void ScrollRectSnapController::arrow(int step) {
  const int n = static_cast<int>(snapPositions.size());
  if (buttonPressed || n == 0) return;
  if (step < 0 && currentElement <= 0) return;
  if (step > 0 && currentElement >= n - 1) return;
  currentElement += step;
  eng::Vec3 at = node().local_position();
  if (horizontalList) {
    glide_to({snapPositions[static_cast<size_t>(currentElement)], at.y, 0});
    if (playerReady) set_ready(false);
    play_sound(world(), &SoundManager::buttonClick);
  } else {
    // Card 0 sits at the last snap position: with three cards, card 2 goes to index 0.
    glide_to({at.x, snapPositions[static_cast<size_t>(n - currentElement - 1)], 0});
  }
  // Besides blocking the next press, this keeps a drag from replacing the target. In a horizontal
  // list on_frame also re-reads currentElement from the position during the glide, so an early
  // press would count from the card being passed.
  buttonPressed = true;
  start_routine("ArrowLock", arrow_lock());
}

eng::Routine ScrollRectSnapController::arrow_lock() {
  co_await eng::wait_game(arrow_lock_time);
  buttonPressed = false;
}

// A locked hand is only recorded and does not become the choice; UnlockHand later works from that
// record. An open hand is taken once, and further taps on open hands do nothing while the carousel
// is ready.
void ScrollRectSnapController::SelectElement(int index) {
  eng::World& w = world();
  GlobalVariables* gv = GlobalVariables::globalVariables(w);
  if (!gv) return;
  if (gv->locked(index)) {
    // The element built for this hand, wherever the list has put it.
    if (eng::Node* e = element_for_hand(index)) {
      if (eng::Node* holder = e->find("LockHolder/AnimationHolder"))
        if (auto* a = holder->get<eng::Animator>()) a->play("LockedHandClicked");
      GlobalVariables::unlock(w).record(*e, index, static_cast<int>(e->sibling_index()));
    }
    play_sound(w, &SoundManager::buttonClick);
    if (hub::GlobalValue(w).VideoAppear() == 1)
      if (hub::Service_hand* bridge = hub::find_service_hand(w))
        bridge->CallVideo(GlobalVariables::statics(w).videoRewardID + hand_video_reason_offset);
    return;
  }
  auto& s = GlobalVariables::statics(w);
  if (GlobalVariables::aiMatch(w)) {
    if (playerReady) return;
    s.player1HandIndex = index;
    set_ready(true);
    play_sound(w, &SoundManager::handSelected);
    s.player2HandIndex = w.random().range(0, static_cast<int>(gv->hands.size()));
    LoadLevelSceneAsynchronously();
    return;
  }
  if (player != 1 && player != 2) return;
  if (playerReady) return;
  (player == 1 ? s.player1HandIndex : s.player2HandIndex) = index;
  set_ready(true);
  play_sound(w, &SoundManager::handSelected);
  ScrollRectSnapController* other =
      find_carousel(w, player == 1 ? "ScrollRectPlayer2/ScrollObjectHolder"
                                   : "ScrollRectPlayer1/ScrollObjectHolder");
  // Runs after this carousel is marked ready, so whichever player is second finds the other one
  // ready and starts the load.
  if (other && other->playerReady) LoadLevelSceneAsynchronously();
}

eng::Node* ScrollRectSnapController::click_blocker() const {
  eng::Node* canvas = world().find("Canvas");
  return canvas ? canvas->find("ClickBlocker") : nullptr;
}

void ScrollRectSnapController::LoadLevelSceneAsynchronously() {
  // One transition per scene: both carousels may ask in the same frame.
  eng::Node* blocker = click_blocker();
  if (loading_ || (blocker && blocker->active_self())) return;
  loading_ = true;
  start_routine("LoadLevelSceneAsynchronously", load_level());
}

eng::Routine ScrollRectSnapController::load_level() {
  eng::World& w = world();
  // Goes up before the first wait, so the other carousel's request is turned away during the 2.2 s
  // that follow.
  if (eng::Node* blocker = click_blocker()) blocker->set_active(true);
  co_await eng::wait_game(blocker_wait);
  auto load = w.get<eng::Scenes>().load_in_background(level_scene);
  // Holds the loaded scene back; otherwise it could replace this one before the curtain has
  // closed. The curtain plays even when no load was started.
  if (load) load->allow_activation = false;
  // World state outlives this scene, so the flag is still there for the next one.
  GlobalVariables::statics(w).playLoadingDepart = true;
  play_curtain(w, true);
  co_await eng::wait_game(curtain_wait);
  if (load) load->allow_activation = true;
}

}  // namespace slap
