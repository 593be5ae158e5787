#include "games/slap/global_variables.h"

#include <algorithm>
#include <string_view>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/keep_alive.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "games/hub/keys.h"
#include "games/hub/text_parse.h"

namespace slap {

GlobalVariablesStatics& GlobalVariables::statics(eng::World& w) {
  return w.state<GlobalVariablesStatics>();
}

bool& GlobalVariables::aiMatch(eng::World& w) {
  return w.state<hub::HandUnlock>().aiMatch;
}

hub::HandUnlock& GlobalVariables::unlock(eng::World& w) {
  return w.state<hub::HandUnlock>();
}

GlobalVariables* GlobalVariables::globalVariables(eng::World& w) {
  return statics(w).globalVariables.get();
}

bool GlobalVariables::locked(int32_t index) const {
  return std::find(lockedHandsIndices.begin(), lockedHandsIndices.end(), index) !=
         lockedHandsIndices.end();
}

const HandSkin& GlobalVariables::hand(int32_t index) const {
  static const HandSkin plain{.name = "plain"};
  if (hands.empty()) return plain;
  // A damaged choice must not index past the templates.
  if (index < 0 || static_cast<size_t>(index) >= hands.size()) return hands.front();
  return hands[static_cast<size_t>(index)];
}

void GlobalVariables::remove_locked_hand(int index) {
  std::erase(lockedHandsIndices, index);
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
    std::string text = store.get_text(hub::keys::UnlockedHands);
    std::string_view rest = text;
    while (true) {
      size_t cut = rest.find('#');
      if (auto index = hub::parse_int32(rest.substr(0, cut))) remove_locked_hand(*index);
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  } else {
    store.set_text(hub::keys::UnlockedHands, "");
  }

  aiMatch(w) = false;
  s.removeAdsOwned = false;
}

}  // namespace slap
