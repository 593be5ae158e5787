/*
 * Runs a small UI world frame by frame with scripted pointer input and checks where scroll content
 * and grid cells end up. The scroll tests share one horizontal view with known edges, so the
 * expected positions can be worked out by hand; the grid test builds a world of its own. Screen
 * rects and pointer hits come from the last layout, so a frame has to run between moving content
 * and looking at or tapping the screen.
 */
#include <gtest/gtest.h>

#include "engine/ui/grid_layout.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_test_fixture.h"

namespace eng {
namespace {

using test::UiWorld;

// A 400×200 view in the screen's centre over content 1200 wide whose left
// edge starts at the view's left edge: x may go from −800 to 0.
struct Strip {
  UiWorld u;
  Node& view = u.box("View", {0, 0}, {400, 200});
  Node& content = u.w.create("Content", &view);
  ScrollView& scroll =
      view.add<ScrollView>(ScrollView::Def{.content = &content, .vertical = false});
  Strip() {
    // Anchor and pivot both at the left middle make x the distance between the two left edges: 0
    // at rest, and 400 − 1200 = −800 when the right edges meet.
    content.add<RectLayout>(RectLayout::Def{
        .anchor_min = {0, 0.5f}, .anchor_max = {0, 0.5f}, .pivot = {0, 0.5f}, .size = {1200, 200}});
    // Presses are tested against the hits of the last layout, so one must exist before a test
    // touches the view.
    u.frame();
  }
  float x() const { return scroll.content_position().x; }
};

TEST(ScrollView, ADragMovesTheContentWithThePointerAndItGlidesOnAfterRelease) {
  Strip s;
  s.u.w.time().scale = 0;  // menus scroll while the game is stopped
  // From 100 to −200 is 300 px to the left, and the content follows one to one.
  s.u.drag(UiWorld::screen({100, 0}), UiWorld::screen({-200, 0}), 10);
  EXPECT_NEAR(s.x(), -300, 0.01f);
  EXPECT_LT(s.scroll.velocity().x, -1000);

  s.u.in.release_pointer();
  // The huge first step lets the first glide frame pass the "slows down" check, which has no
  // earlier step to compare with.
  float last = s.x(), last_step = 1e9f;
  for (int i = 0; i < 6; ++i) {
    s.u.frame();
    float step = last - s.x();
    EXPECT_GT(step, 0) << "keeps moving left, frame " << i;
    EXPECT_LT(step, last_step) << "slows down, frame " << i;
    last_step = step;
    last = s.x();
  }
  s.u.frames(300);
  // An exact comparison: the glide must end at zero, not just become very slow.
  EXPECT_EQ(s.scroll.velocity(), Vec2(0));
  EXPECT_GE(s.x(), -800.001f);  // it came back within its edges
  EXPECT_LE(s.x(), 0.0f);
}

TEST(ScrollView, ContentPulledPastAnEdgeStretchesOnlyWhenElasticAndComesBack) {
  for (bool elastic : {true, false}) {
    Strip s;
    s.scroll.def.elastic = elastic;
    // The content rests at x = 0, its right-hand limit, so all 300 px of this drag pull past the
    // edge.
    s.u.drag(UiWorld::screen({-100, 0}), UiWorld::screen({200, 0}), 10);
    if (elastic) {
      EXPECT_GT(s.x(), 20) << "follows the pointer past the edge, resisting";
      EXPECT_LT(s.x(), 200);
    } else {
      EXPECT_EQ(s.x(), 0);
    }
    s.u.in.release_pointer();
    s.u.frames(90);
    EXPECT_NEAR(s.x(), 0, 1e-3f) << "elastic " << elastic;
    EXPECT_EQ(s.scroll.velocity(), Vec2(0)) << "elastic " << elastic;
  }
}

TEST(ScrollView, CodeSetsTheContentPositionAndVelocityThatTheViewThenUses) {
  Strip s;
  Node& item = s.u.box("Item", {0, 0}, {100, 100}, &s.content);
  item.add<ImageView>();
  s.scroll.set_content_position({-500, 0});
  s.u.frame();
  // The content's left edge is 500 px left of the view's (440): the item, at
  // the content's centre (600 in), sits at 440 − 500 + 600.
  EXPECT_NEAR(item.get<RectLayout>()->screen_rect().centre().x, 540, 0.01f);
  EXPECT_EQ(s.scroll.content_position(), Vec2(-500, 0));

  // Scrolled out of the view, the item is clipped away and cannot be tapped.
  int clicks = 0;
  item.add<Button>().on_click.push_back([&] { ++clicks; });
  // The item's centre moves to 440 − 800 + 600 = 240, so it spans 190 to 290, wholly left of the
  // view's edge at 440.
  s.scroll.set_content_position({-800, 0});
  s.u.frame();
  // A node draws before its children, so the deepest node's image is the last in the list.
  const DrawItem2D& drawn = s.u.ui.draw_list().items.back();
  EXPECT_NEAR(drawn.rect.centre().x, 240, 0.01f);
  EXPECT_TRUE(drawn.clipped);
  EXPECT_EQ(drawn.clip, (Rect{440, 260, 400, 200}));
  // The tap lands where the item is laid out, so it is the clip alone that keeps the click away.
  s.u.tap({240, 360});
  EXPECT_EQ(clicks, 0);
  s.scroll.set_content_position({-500, 0});
  s.u.frame();
  s.u.tap({540, 360});
  EXPECT_EQ(clicks, 1);

  s.scroll.set_velocity({-600, 0});
  s.u.frame();
  EXPECT_LT(s.x(), -505);
  s.scroll.stop();
  float at = s.x();
  s.u.frame();
  // After stop() not even a small rest of the glide may remain, hence the exact comparison.
  EXPECT_EQ(s.x(), at);
}

TEST(ScrollView, ADragStartedOnAButtonScrollsInsteadOfClicking) {
  Strip s;
  Node& b = s.u.box("Button", {0, 0}, {300, 200}, &s.content);
  // Puts the button over the first 300 px of the content, from 200 px left of the screen's centre
  // to 100 px right of it.
  b.get<RectLayout>()->def = {
      .anchor_min = {0, 0.5f}, .anchor_max = {0, 0.5f}, .pivot = {0, 0.5f}, .size = {300, 200}};
  b.add<ImageView>();
  int clicks = 0;
  b.add<Button>().on_click.push_back([&] { ++clicks; });
  s.u.frame();

  // The button moves 80 px along with the content and is still under the pointer at release. Only
  // the drag itself can stop the click.
  s.u.drag(UiWorld::screen({-100, 0}), UiWorld::screen({-180, 0}), 4);
  s.u.in.release_pointer();
  s.u.frame();
  EXPECT_EQ(clicks, 0);
  EXPECT_LT(s.x(), -79);

  s.scroll.set_content_position({0, 0});
  // Ends what is left of the glide, so the button is at rest where the tap expects it.
  s.scroll.stop();
  s.u.frame();
  s.u.tap(UiWorld::screen({-100, 0}));
  EXPECT_EQ(clicks, 1);
}

TEST(GridLayout, CellsRunLeftToRightThenDownFromTheTopLeft) {
  struct Case {
    GridLayout::Constraint constraint;
    int count;
    int columns;
  };
  // A 500-wide grid of 100-wide cells with 20 between: five children.
  for (Case c :
       {Case{GridLayout::Constraint::flexible, 0, 4}, Case{GridLayout::Constraint::columns, 2, 2},
        Case{GridLayout::Constraint::rows, 1, 5}}) {
    UiWorld u;
    Node& grid = u.box("Grid", {0, 0}, {500, 400});
    auto& g = grid.add<GridLayout>(GridLayout::Def{
        .cell_size = {100, 50}, .spacing = {20, 10}, .constraint = c.constraint, .count = c.count});
    std::vector<Node*> kids;
    for (int i = 0; i < 6; ++i) kids.push_back(&u.w.create("Cell", &grid));
    kids[2]->set_active(false);  // inactive children take no cell
    u.frame();
    EXPECT_EQ(g.columns(), c.columns);
    // Grid top-left on screen: (390, 560).
    int k = 0;
    for (Node* n : kids) {
      if (!n->active_self()) continue;
      int col = k % c.columns, row = k / c.columns;
      Rect r = n->get<RectLayout>()->screen_rect();
      // A column step is 100 + 20 and a row step 50 + 10. Screen y points up, so the rows are
      // compared by their top edge, which falls by 60 per row.
      EXPECT_NEAR(r.x, 390 + col * 120, 0.01f) << "cell " << k;
      EXPECT_NEAR(r.y + r.h, 560 - row * 60, 0.01f) << "cell " << k;
      EXPECT_NEAR(r.w, 100, 0.01f);
      ++k;
    }
  }
}

}  // namespace
}  // namespace eng
