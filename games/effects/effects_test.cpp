/*
 * Plays the small node behaviours in harness worlds and checks what they leave behind. Each test
 * builds its own world, sets up the node, runs frames or a stretch of time, then reads back scale,
 * colour, offsets, velocity or whether the node still exists. Where a node is expected to go, an
 * eng::Ref watches it, because the Ref turns false once the node is gone and a plain reference
 * would dangle.
 */
#include <gtest/gtest.h>

#include "engine/fx/particle_emitter.h"
#include "engine/input/input.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"
#include "engine/testing/harness.h"
#include "engine/ui/graphics.h"
#include "games/effects/effects.h"

namespace effects {
namespace {

TEST(ButtonEffectTest, EachPhaseStepsOncePerFrameAndClampsExactly) {
  const float frame = 1.0f / 60;
  struct Case {
    float timer;  // before the frame
    eng::Vec3 scale, expected;
  };
  // Each row is one frame in one phase, with a step of 0.5% of the current size. In the second row
  // 1.148 × 1.005 = 1.1537 passes the cap, so x stops at 1.15; in the fourth 1.002 × 0.995 = 0.997
  // falls below the floor, so x stops at 1.
  const Case cases[] = {
      {0.1f, {1, 1, 1}, {1.005f, 1, 1}},
      {0.4f, {1.148f, 1.05f, 2}, {1.15f, 1, 1}},  // overshoot: the other axes reset too
      {0.7f, {1.1f, 1, 1}, {1.1f * 0.995f, 1, 1}},
      {0.9f, {1.002f, 1.04f, 1}, {1, 1, 1}},
      {1.2f, {1, 1.149f, 1}, {1, 1.15f, 1}},
      {1.7f, {1, 1.003f, 1}, {1, 1, 1}},
      {2.1f, {1.1f, 1.1f, 1}, {1.1f, 1.1f, 1}},  // past the cycle: the timer restarts
  };
  for (const Case& c : cases) {
    eng::Harness h;
    eng::Node& n = h.world().create("Ranking");
    n.set_local_scale(c.scale);
    auto& fx = n.add<ButtonEffect>();
    fx.timer1 = c.timer - frame;  // the first frame's start adds one frame
    h.frame();
    eng::Vec3 s = n.local_scale();
    EXPECT_NEAR(s.x, c.expected.x, 1e-6f) << c.timer;
    EXPECT_NEAR(s.y, c.expected.y, 1e-6f) << c.timer;
    EXPECT_NEAR(s.z, c.expected.z, 1e-6f) << c.timer;
    if (c.timer > 2) {
      EXPECT_EQ(fx.timer1, 0);
    }
  }
}

TEST(TextSpacingTest, MovesEachLetterByItsPlaceAndLeavesASingleLetterAlone) {
  eng::Harness h;
  eng::Node& n = h.world().create("Label");
  auto& spacing = n.add<TextSpacing>();
  spacing._textSpacing = 2.5f;

  TextMesh one = TextMesh::quads(1), untouched = one;
  spacing.ModifyMesh(one);
  EXPECT_EQ(one.positions, untouched.positions);

  TextMesh three = TextMesh::quads(3), before = three;
  spacing.ModifyMesh(three);
  // Integer division finds the letter a corner belongs to: corners 0 to 3 stay, 4 to 7 move by 2.5
  // and 8 to 11 by 5.
  for (size_t v = 0; v < 12; ++v) {
    float moved = float(v / 4) * 2.5f;
    EXPECT_FLOAT_EQ(three.positions[v].x, before.positions[v].x + moved) << v;
    EXPECT_EQ(three.positions[v].y, before.positions[v].y) << v;
  }

  // Three characters but nine bytes in UTF-8, so three offsets show that the count goes by letter,
  // not by byte.
  auto& text = n.add<eng::Text>(eng::Text::Def{.text = "金币数"});
  h.frame();
  ASSERT_EQ(text.def.letter_offsets.size(), 3u);
  EXPECT_EQ(text.def.letter_offsets[1], eng::Vec2(2.5f, 0));
  EXPECT_EQ(text.def.letter_offsets[2], eng::Vec2(5, 0));
  // No frame runs between this and the check, so disabling itself has to clear the offsets.
  spacing.set_enabled(false);
  EXPECT_TRUE(text.def.letter_offsets.empty());
}

TEST(DestroyAfterTimeTest,
     FirstTapFadesAndRemovesTheParentASecondLaterAndASecondTapChangesNothing) {
  eng::Harness h;
  eng::Node& hint = h.world().create("Hint");
  eng::Node& picture = hint.add_child("Picture");
  auto& sprite = picture.add<eng::SpriteView>();
  auto& fx = picture.add<destroyAfterTime>();
  eng::Ref<eng::Node> parent = &hint;
  h.run_frames(3);
  EXPECT_FALSE(fx.Done);

  h.tap_at({100, 100});
  EXPECT_TRUE(fx.Done);
  h.run_for(0.5);
  EXPECT_NEAR(sprite.def.color.a, 0.5f, 0.05f);
  h.tap_at({100, 100});  // during the fade
  // This ends about 0.95 s after the first tap, and the next 0.1 s crosses the 1 s mark. Had the
  // second tap restarted the wait, the parent would outlive the last check.
  h.run_for(0.45);
  ASSERT_TRUE(parent);
  h.run_for(0.1);
  EXPECT_FALSE(parent);
}

TEST(AutoDestroyTest, RemovesTheEffectOnlyOnceItsLastParticleHasDied) {
  eng::Harness h;
  eng::Node& burst = h.world().create("Burst");
  burst.add<eng::ParticleEmitter>(eng::ParticleEmitter::Def{
      .duration = 0.2f, .loop = false, .rate = 50, .lifetime = {0.5f, 0.5f}});
  burst.add<AutoDestroy>();
  eng::Ref<eng::Node> ref = &burst;
  // Emission ends at 0.2 s and the last particle lives 0.5 s more, so the effect is over near 0.7
  // s: this check falls before that, the one at 0.9 s after it.
  h.run_for(0.6);
  EXPECT_TRUE(ref);  // the cycle is over, but particles still live
  h.run_for(0.3);
  EXPECT_FALSE(ref);
}

TEST(BurstTest, SendsItsSparksOnceFlashesAndGoesWhenTheyAreOver) {
  eng::Harness h;
  eng::Node& fx = burst(h.world(), "Boom", {1, 2, 3}, eng::Quat(1, 0, 0, 0),
                        sparks(30, 0.2f, {0.3f, 0.3f}, {2, 2}, {0.1f, 0.1f}, {1, 0, 0, 1}),
                        {.grow_to = eng::Vec3(4), .seconds = 0.2f});
  eng::Ref<eng::Node> ref = &fx;
  EXPECT_EQ(fx.position(), eng::Vec3(1, 2, 3));
  h.frame();
  EXPECT_EQ(fx.get<eng::ParticleEmitter>()->particle_count(), 30u);
  // Past the flash's 0.2 s but short of the sparks' 0.3 s: the flash must rest at its end values
  // while the root still stands.
  h.run_for(0.25);
  eng::Node* flash = fx.find("Flash");
  ASSERT_NE(flash, nullptr);
  EXPECT_NEAR(flash->local_scale().x, 4, 1e-3);
  EXPECT_NEAR(flash->get<eng::ShapeView>()->def.color.a, 0, 1e-3);
  EXPECT_TRUE(ref) << "its sparks still fly";
  h.run_for(0.2);
  EXPECT_FALSE(ref) << "one cycle only, then gone";
}

TEST(ParticleSystemColorTest, ParticlesStartInTheParentsSpriteColour) {
  eng::Harness h;
  eng::Node& parent = h.world().create("Coin");
  parent.add<eng::SpriteView>(eng::SpriteView::Def{.color = {1, 0.8f, 0.1f, 1}});
  eng::Node& sparks = parent.add_child("Sparks");
  auto& emitter = sparks.add<eng::ParticleEmitter>(eng::ParticleEmitter::Def{});
  sparks.add<ParticleSystemColor>();
  h.frame();
  EXPECT_EQ(emitter.def().start_color, (eng::Color{1, 0.8f, 0.1f, 1}));
}

TEST(CharacterBehaviourTest, GlidesAlongItsFacingOnTheGroundPlane) {
  eng::Harness h;
  if (!h.world().find_system<eng::Physics3D>()) eng::Physics3D::install(h.world());
  eng::Node& walker = h.world().create("Walker");
  walker.set_euler({0, 90, 0});  // facing +x
  auto& body = walker.add<eng::Body>();
  walker.add<eng::Collider>();
  walker.add<CharacterBehaviour>(3.0f);
  h.run_for(0.5);
  EXPECT_NEAR(body.velocity().x, 3, 1e-3f);
  EXPECT_NEAR(body.velocity().z, 0, 1e-3f);
  // 3 units per second for 0.5 s make 1.5 units; the lower bound leaves room for steps lost at the
  // start.
  EXPECT_GT(walker.position().x, 1.2f);
}

}  // namespace
}  // namespace effects
