// The punch kit only draws: a world that shakes, holds, pops and flies
// coins plays on exactly like one that does not.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/draw_hold.h"
#include "engine/testing/digest.h"
#include "engine/testing/harness.h"
#include "engine/ui/build.h"
#include "engine/ui/ui.h"
#include "games/effects/punch.h"

namespace effects {
namespace {

// A small screen with a camera, a counter and a moving box.
struct Stage {
  eng::Harness h;
  eng::Node* canvas;
  eng::Node* counter;
  eng::Node* mover;
  // The closing frame lays out the UI; without it the counter would have no valid geometry and the
  // coins would aim at the canvas centre.
  Stage() {
    eng::World& w = h.world();
    w.create("Main Camera").set_tag("MainCamera");
    w.find("Main Camera")->add<eng::Camera>(eng::Camera::Def{.fov_degrees = 60});
    w.find("Main Camera")->set_position({0, 10, -20});
    canvas = &eng::ui::canvas(w, {1280, 720});
    counter = &eng::ui::box(*canvas, "Counter", {.anchor = {1, 1}, .at = {-100, -40}});
    mover = &w.create("Mover");
    h.frame();
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) {
      // Gives the digest some game state that changes each frame, identically in both stages.
      mover->set_position(mover->position() + eng::Vec3(0.1f, 0, 0));
      h.frame();
    }
  }
};

// Runs two equal stages side by side, only one with effects, and compares their world digests
// twice: while the effects are showing and after they have ended.
TEST(Punch, ShakeHoldPopAndCoinsDrawOnlyAndLeaveTheGameAsItWas) {
  Stage plain, punched;
  shake(punched.h.world(), 20, 0.3f);
  hit_stop(punched.h.world(), 0.1);
  score_pop(*punched.canvas, {0, 0}, "+2", {1, 1, 0, 1});
  coin_fly(*punched.canvas, {0, -100}, *punched.counter, 6);
  EXPECT_TRUE(eng::picture_held(punched.h.world()));

  // At 1/60 s a frame this is 0.05 s, inside the 0.1 s hold, the 0.3 s shake and the pop.
  punched.run(3);
  plain.run(3);
  eng::Camera* cam = eng::Camera::main(punched.h.world());
  auto& ui = punched.h.world().get<eng::UiSystem>();
  EXPECT_GT(glm::length(cam->shake), 0) << "the picture shakes";
  EXPECT_GT(glm::length(ui.draw_offset()), 0);
  EXPECT_EQ(punched.h.world().find("Main Camera")->position(), eng::Vec3(0, 10, -20))
      << "the camera's node never moves";
  EXPECT_NE(punched.h.world().find("Canvas/ScorePop"), nullptr);
  EXPECT_EQ(eng::world_digest_hex(punched.h.world()), eng::world_digest_hex(plain.h.world()));

  // 1.5 s more outlasts everything: the pop takes 0.9 s, and the last of six coins lands at 5 ×
  // 0.07 + 0.55 = 0.9 s.
  punched.run(90);
  plain.run(90);
  EXPECT_EQ(cam->shake, eng::Vec3(0)) << "the shake dies away";
  EXPECT_EQ(ui.draw_offset(), eng::Vec2(0));
  EXPECT_FALSE(eng::picture_held(punched.h.world()));
  EXPECT_EQ(punched.h.world().find("Canvas/ScorePop"), nullptr) << "the pop is gone";
  EXPECT_EQ(punched.h.world().find("Canvas/CoinFlight"), nullptr) << "every coin landed";
  // Counts recorded play events, since the coins and their audio source are already gone.
  int coins = 0;
  for (const auto& e : punched.h.world().get<eng::Audio>().record())
    coins += e.kind == eng::AudioEvent::Kind::play && e.voice.clip == "coin";
  EXPECT_EQ(coins, 6) << "one coin sound as each lands";
  EXPECT_EQ(eng::world_digest_hex(punched.h.world()), eng::world_digest_hex(plain.h.world()));
}

}  // namespace
}  // namespace effects
