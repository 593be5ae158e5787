#include "games/slap/cross_promotion.h"

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace slap {

CrossPromotionStatics& CrossPromotion::statics(eng::World& w) {
  return w.state<CrossPromotionStatics>();
}

void CrossPromotion::ensure(eng::World& w) {
  if (statics(w).instance) return;
  w.create("CrossPromotion").add<CrossPromotion>();
}

void CrossPromotion::SetTimer() {
  timerExpired = false;
  timerTime = timeToWait;
}

void CrossPromotion::TimerTick(float dt) {
  timerTime -= dt;
  if (timerTime <= 0) timerExpired = true;
}

void CrossPromotion::on_create() {
  eng::World& w = world();
  CrossPromotionStatics& s = statics(w);
  if (CrossPromotion* live = s.instance.get(); live && live != this) {
    node().destroy();
    return;
  }
  s.instance = this;
  node().set_name("CrossPromotion");
  w.keep_alive(node());
  const FeedAddresses& where = w.state<FeedAddresses>();
  if (where.base_url.empty()) {
    w.log().info("cross-promotion: no feed address set; the menus go on without the feed");
  } else {
    // The downloads of the two feeds and their pictures are not built yet.
    w.log().warn("cross-promotion: feed downloads from {} are not available in this build",
                 where.base_url);
  }
  settle_without_data();
}

void CrossPromotion::settle_without_data() {
  CrossPromotionStatics& s = statics(world());
  s.internetOn = false;
  s.hasData = false;
  s.hasDataInterstitial = false;
  s.offerwallInitialized = true;
  s.interstitialInitialized = true;
}

void CrossPromotion::on_frame(float dt) {
  TimerTick(dt);
}

}  // namespace slap
