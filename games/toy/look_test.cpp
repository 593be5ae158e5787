// How a level looks, headless: toys' models stand upright whatever turn the
// rings give their pictures and are built where the camera looks, figures
// face the way they move, and the name tags lie under the overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "engine/render/canvas.h"
#include "engine/render/views.h"
#include "engine/ui/graphics.h"
#include "games/toy/level_fixture.h"

namespace toy {
namespace {

using test::Level;

// The toy's first child must carry the ToyPicture; neither step is checked, so pass only toys
// built by the level.
ToyPicture& picture(eng::Node& toy) {
  return *toy.child(0)->get<ToyPicture>();
}

TEST(Looks, AToysModelStandsUprightWhateverTurnItsRingGivesThePicture) {
  Level level(LevelSetup{.bots = 1, .loose_toys = 0, .ring_toys = {3, 0}, .navmesh = false});
  eng::Node& ring = *level.player().child(0);
  // A touch opens the ring wide, turning each picture to lie flat.
  ASSERT_TRUE(level.h.press("Canvas/Joystick"));
  level.h.run_for(0.2);
  ASSERT_EQ(ring.child_count(), 3u);
  for (size_t i = 0; i < ring.child_count(); ++i) {
    eng::Node& toy = *ring.child(i);
    // Without this tilt of more than 60 degrees, the upright check below would pass even if the
    // model never undid the picture's turn.
    ASSERT_LT(glm::dot(toy.child(0)->up(), eng::Vec3(0, 1, 0)), 0.5f) << "the picture lies flat";
    eng::Node* model = picture(toy).model();
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(glm::dot(model->up(), eng::Vec3(0, 1, 0)), 1, 1e-4) << "toy " << i;
    // Being upright leaves the heading free, so this also pins the model to the toy's own facing.
    EXPECT_NEAR(glm::dot(model->forward(), toy.forward()), 1, 1e-4) << "toy " << i;
  }
}

TEST(Looks, ToysGetTheirModelsNearWhereTheCameraLooksAndLoseThemFarFromIt) {
  Level level(LevelSetup{.bots = 1,
                         .loose_toys = 0,
                         .toy_places = {{5, 0, 4}, {45, 0, 4}},
                         .start_toys = 0,
                         .spawns = {{0, 0, 0}, {-40, 0, -40}},
                         .navmesh = false});
  // The names below rely on the toys coming back in the order of toy_places.
  auto toys = level.roots_tagged("Toy");
  ASSERT_EQ(toys.size(), 2u);
  eng::Node& near = *toys[0];
  eng::Node& far = *toys[1];
  level.h.run_for(0.2);
  EXPECT_NE(picture(near).model(), nullptr);
  EXPECT_EQ(picture(far).model(), nullptr);
  // The camera follows the player over to the far toy.
  level.place(level.player(), 40, 0);
  // The camera needs time to arrive: the old model goes only beyond the 9 m keep margin, and the
  // new one is built within 4 m of the view.
  level.h.run_for(2);
  EXPECT_EQ(picture(near).model(), nullptr);
  ASSERT_NE(picture(far).model(), nullptr);
  // An unknown sprite name falls back to a single sphere, so several parts show that the name
  // matched a model.
  EXPECT_GE(picture(far).model()->child_count(), 3u) << "a model of several parts";
}

TEST(Looks, AToyLeftAtTheFloorsHeightStillHasItsModelStandOnTheFloor) {
  Level level(LevelSetup{
      .bots = 1, .loose_toys = 0, .toy_places = {{4, 0, 4}}, .start_toys = 0, .navmesh = false});
  eng::Node& toy = *level.roots_tagged("Toy").front();
  level.h.run_for(0.2);
  ASSERT_NE(picture(toy).model(), nullptr);
  // The lift is 0.55 less the toy's height over its scale. At scale 1 a toy at 0.55 gets no lift
  // and one at 0 gets 0.55, so both models centre at 0.55.
  const float standing = picture(toy).model()->position().y;
  level.place(toy, 4, 4, 0);
  level.h.run_for(0.2);
  ASSERT_NEAR(toy.position().y, 0, 1e-3);
  EXPECT_NEAR(picture(toy).model()->position().y, standing, 1e-3);
}

struct Heading {
  eng::Vec2 stick;
  eng::Vec3 front;  // where the figure faces after a while
};
void PrintTo(const Heading& c, std::ostream* os) {
  *os << "stick " << c.stick.x << "," << c.stick.y;
}

class Figures : public ::testing::TestWithParam<Heading> {};

TEST_P(Figures, TurnToFaceTheWayTheirContestantMoves) {
  Level level(LevelSetup{.bots = 1, .loose_toys = 0, .start_toys = 0, .navmesh = false});
  eng::Node* figure = level.player().find("Body/Figure");
  ASSERT_NE(figure, nullptr);
  // Figures are built with their front towards -z, hence the negated forward.
  EXPECT_NEAR(glm::dot(-figure->forward(), eng::Vec3(0, 0, -1)), 1, 1e-3)
      << "standing, it faces the camera";
  level.h.set_joystick(GetParam().stick);
  // Each frame closes only a share of the remaining turn, so the heading needs time to settle; the
  // tolerance below allows about 2.5 degrees.
  level.h.run_for(1);
  EXPECT_NEAR(glm::dot(-figure->forward(), GetParam().front), 1, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, Figures,
                         ::testing::Values(Heading{{1, 0}, {1, 0, 0}}, Heading{{0, 1}, {0, 0, 1}},
                                           Heading{{-1, 0}, {-1, 0, 0}}));

TEST(Looks, NameTagsLieUnderTheOverlayEachOnItsPill) {
  Level level(LevelSetup{.bots = 3, .loose_toys = 0, .navmesh = false});
  level.h.run_for(0.2);
  const auto& items = level.w().get<eng::Canvas2D>().list.items;
  auto index_of = [&](const std::string& text) {
    auto it =
        std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.text == text; });
    return it == items.end() ? -1 : int(it - items.begin());
  };
  // A text that is not found gives -1, which the minimum keeps, so the next check catches either
  // one missing.
  const int overlay = std::min(index_of("第 1 关"), index_of(level.h.text("Canvas/Timer")));
  ASSERT_GE(overlay, 0);
  for (int n = 1; n <= 3; ++n) {
    const std::string name = display_name(&level.bot(n));
    SCOPED_TRACE(name);
    const int tag = index_of(name);
    // Index 0 is refused too, because the item just before the tag is read below.
    ASSERT_GT(tag, 0);
    EXPECT_LT(tag, overlay);
    // The backing adds its sprite to the list just ahead of the name's text.
    const eng::DrawItem2D& pill = items[size_t(tag - 1)];
    EXPECT_EQ(pill.kind, eng::DrawItem2D::Kind::sprite);
    EXPECT_TRUE(pill.rect.contains(items[size_t(tag)].rect.centre()));
  }
}

}  // namespace
}  // namespace toy
