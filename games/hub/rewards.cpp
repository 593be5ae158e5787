#include "games/hub/rewards.h"

#include <map>
#include <utility>

#include "engine/core/world.h"

namespace hub {

namespace {
struct VideoGrants {
  std::map<std::pair<BridgeKind, int32_t>, VideoGrant> by_reason;
};
}  // namespace

void on_video_reward(eng::World& w, BridgeKind kind, int32_t reason, VideoGrant grant) {
  w.state<VideoGrants>().by_reason[{kind, reason}] = std::move(grant);
}

bool grant_video_reward(eng::World& w, BridgeKind kind, int32_t reason, Bridge& bridge) {
  auto& grants = w.state<VideoGrants>().by_reason;
  auto it = grants.find({kind, reason});
  if (it == grants.end()) return false;
  // A copy: a grant may register others or load a scene.
  VideoGrant grant = it->second;
  grant(w, bridge);
  return true;
}

}  // namespace hub
