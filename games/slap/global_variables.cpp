/*
 * Moves the duel's progress between the store and the running game. On creation the stored hands
 * are taken out of the locked list and the mode is reset; later a granted unlock goes the other
 * way, into the store first and then out of the locked list. The static accessors hand out
 * references into world state, so callers read and assign the same values with or without a live
 * component.
 */
#include "games/slap/global_variables.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/keep_alive.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "games/hub/keys.h"
#include "games/hub/player_prefs_extend.h"
#include "games/hub/text_parse.h"

namespace slap {

GlobalVariablesStatics& GlobalVariables::statics(eng::World& w) {
  return w.state<GlobalVariablesStatics>();
}

bool& GlobalVariables::aiMatch(eng::World& w) {
  return w.state<HandUnlock>().aiMatch;
}

HandUnlock& GlobalVariables::unlock(eng::World& w) {
  return w.state<HandUnlock>();
}

GlobalVariables* GlobalVariables::globalVariables(eng::World& w) {
  return statics(w).globalVariables.get();
}

bool GlobalVariables::locked(int32_t index) const {
  return std::find(lockedHandsIndices.begin(), lockedHandsIndices.end(), index) !=
         lockedHandsIndices.end();
}

// With eight templates, 8 and -1 both give hand 0. With none, the static fallback keeps the
// returned reference valid.
const HandSkin& GlobalVariables::hand(int32_t index) const {
  static const HandSkin plain{.name = "plain"};
  if (hands.empty()) return plain;
  // A damaged choice must not index past the templates.
  if (index < 0 || static_cast<size_t>(index) >= hands.size()) return hands.front();
  return hands[static_cast<size_t>(index)];
}

// Removes each copy of the index; one that is not listed changes nothing, so a repeated unlock has
// no further effect here.
void GlobalVariables::remove_locked_hand(int index) {
  std::erase(lockedHandsIndices, index);
}

namespace {
// The hand indices stored under "UnlockedHands", '#' between them; a piece
// that is not a number names no hand.
std::vector<int32_t> unlocked_hands(std::string_view text) {
  std::vector<int32_t> out;
  for (const std::string& piece : hub::split(text, '#'))
    if (auto index = hub::parse_int32(piece)) out.push_back(*index);
  return out;
}

void play_unlock(eng::Node* element) {
  if (!element) return;
  if (eng::Node* holder = element->find("LockHolder/AnimationHolder"))
    if (auto* a = holder->get<eng::Animator>()) a->play("UnlockHand");
}
}  // namespace

void GlobalVariables::UnlockHand(eng::World& w) {
  HandUnlock& u = unlock(w);
  // The index defaults to 0, so without this test a call with nothing recorded would store hand 0.
  if (!u.recorded) return;
  int index = u.unlockingObjectIndex;
  // The stored list first: the carousel and its animations may be gone.
  eng::Store& s = eng::store(w);
  std::string text = s.get_text(hub::keys::UnlockedHands);
  const std::vector<int32_t> unlocked = unlocked_hands(text);
  // Compares parsed numbers, not text, so hand 1 is not found inside "12". With index 6, "4#5"
  // becomes "4#5#6" and an empty text becomes "6".
  if (std::ranges::find(unlocked, index) == unlocked.end()) {
    text = text.empty() ? std::to_string(index) : text + "#" + std::to_string(index);
    s.set_text(hub::keys::UnlockedHands, text);
    s.flush();
  }
  if (GlobalVariables* gv = globalVariables(w)) gv->remove_locked_hand(index);

  eng::Node* element = u.objectForUnlocking.get();
  play_unlock(element);
  // Outside an AI match the same hand also has a card in the other carousel; the grandparent's
  // name tells which one was tapped.
  if (u.aiMatch || !element || !element->parent() || !element->parent()->parent()) return;
  const std::string& grandparent = element->parent()->parent()->name();
  const char* other =
      grandparent.find("Player1") != std::string::npos   ? "ScrollRectPlayer2/ScrollObjectHolder"
      : grandparent.find("Player2") != std::string::npos ? "ScrollRectPlayer1/ScrollObjectHolder"
                                                         : nullptr;
  if (!other) return;
  // The clamp keeps a negative index from turning into a huge unsigned one.
  if (eng::Node* holder = w.find(other))
    play_unlock(holder->child(size_t(std::max(u.unlockingObjectScrollRectIndex, 0))));
}

void GlobalVariables::on_create() {
  eng::World& w = world();
  GlobalVariablesStatics& s = statics(w);
  // The duel's state already lives when this copy came with a scene built again.
  if (!eng::keep_single(*this, s.globalVariables)) return;

  eng::Store& store = eng::store(w);
  if (store.has(hub::keys::MMP)) {
    s.matchMakingPoints = store.get_int(hub::keys::MMP);
  } else {
    store.set_int(hub::keys::MMP, 0);
    s.matchMakingPoints = 0;
  }

  if (store.has(hub::keys::UnlockedHands)) {
    // Locked hands 4, 5, 6, 7 with "4#6" stored leave 5 and 7.
    for (int32_t index : unlocked_hands(store.get_text(hub::keys::UnlockedHands)))
      remove_locked_hand(index);
  } else {
    store.set_text(hub::keys::UnlockedHands, "");
  }

  aiMatch(w) = false;
  s.removeAdsOwned = false;
}

}  // namespace slap
