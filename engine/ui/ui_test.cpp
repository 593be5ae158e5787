/*
 * Drives the UI through injected pointer and key input in a headless world, then checks component
 * state, logs of received hooks, and the draw list. A test builds nodes, steps a frame so that
 * they have a layout the pointer can hit, injects input, and steps again so that the input is
 * handled. Logs and counters are locals of the test, and components and callbacks reach them by
 * pointer or reference. Table-driven tests build a fresh world for each case, so no pointer or
 * layout state carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/build.h"
#include "engine/ui/ui_test_fixture.h"

namespace eng {
namespace {

using test::UiWorld;

// A game's script: it takes every pointer hook of its node and notes them
// (enter and exit only when asked, as the mouse hovers whatever it taps).
struct Recorder : Component {
  // Not owned: the vector must outlive the node, as the hooks write through this pointer without a
  // check.
  std::vector<std::string>* log;
  bool hover;
  explicit Recorder(std::vector<std::string>* l, bool hover = false) : log(l), hover(hover) {}
  void on_pointer_down(PointerEvent&) override { log->push_back("down"); }
  void on_pointer_up(PointerEvent&) override { log->push_back("up"); }
  void on_pointer_click(PointerEvent&) override { log->push_back("click"); }
  void on_pointer_enter(PointerEvent&) override {
    if (hover) log->push_back("enter");
  }
  void on_pointer_exit(PointerEvent&) override {
    if (hover) log->push_back("exit");
  }
  // Drags are noted too, so a tap that compares equal to down, up, click also proves that no drag
  // was begun.
  void on_drag_begin(PointerEvent&) override { log->push_back("drag_begin"); }
  void on_drag_end(PointerEvent&) override { log->push_back("drag_end"); }
};

using Log = std::vector<std::string>;

TEST(Ui, AnInjectedClickOnAButtonChangesAText) {
  UiWorld u;
  auto& text = u.box("Score", {0, 200}, {300, 50}).add<Text>(Text::Def{.text = "0"});
  Node& b = u.box("Play", {0, 0}, {200, 80});
  b.add<ImageView>();
  int clicks = 0;
  // The counter is raised before it is turned into text, so the first click writes "1" over the
  // initial "0".
  b.add<Button>().on_click.push_back([&] { text.set_text(std::to_string(++clicks)); });
  u.frame();  // the pointer hits what was laid out and drawn

  // The button is 200 wide about the centre, so an offset of 95 lands 5 pixels inside its right
  // edge.
  u.tap(UiWorld::screen({95, 0}));
  // The tap has already stepped the frame that handles the click; this one gives the changed text
  // a full frame to reach the draw list.
  u.frame();
  ASSERT_NE(u.item_with_text("1"), nullptr);
}

// The component a button's click acts on; it notes what it was told.
struct Counter : Component {
  // Points outside the component, so what it was told can still be read after its node is
  // destroyed.
  std::vector<int>* got;
  explicit Counter(std::vector<int>* g) : got(g) {}
  void add(int n) { got->push_back(n); }
  void one() { got->push_back(1); }
};

TEST(Ui, AClickBoundToAComponentReachesItWhileItLivesAndNothingAfter) {
  UiWorld u;
  std::vector<int> got;
  // Made outside the canvas, so destroying it later leaves the button in place and still
  // clickable.
  Node& target = u.w.create("Target");
  Counter& c = target.add<Counter>(&got);
  eng::Button& b = ui::button(u.canvas, "Add", {.size = {200, 80}}, "加");
  // Three forms of binding: a method with a stored argument, a method without one, and a callable
  // given the component. The expected 5, 1, 9 also fixes that they run in the order they were
  // bound.
  ui::on_click(b, c, &Counter::add, 5);
  ui::on_click(b, c, &Counter::one);
  ui::on_click(b, c, [](Counter& k) { k.add(9); });
  u.frame();
  EXPECT_EQ(b.node().find("Text")->get<Text>()->text(), "加");
  u.tap(UiWorld::screen({0, 0}));
  EXPECT_EQ(got, (std::vector<int>{5, 1, 9}));

  target.destroy();
  u.frame();
  // Clicks once by direct call and once by pointer, so both ways must leave the list at its three
  // entries. The reference c must not be used from here on.
  b.click();
  u.tap(UiWorld::screen({0, 0}));
  EXPECT_EQ(got.size(), 3u) << "a click on a destroyed target does nothing";
}

TEST(Ui, AButtonClicksOnlyWhenPressedAndReleasedOverItWhileInteractable) {
  struct Case {
    const char* name;
    // Offsets from the canvas centre. The button reaches 100 to each side and 40 up and down, so
    // 150 is outside and {5, 5} is inside.
    Vec2 press, release;
    bool interactable;
    int clicks;
  };
  const Case cases[] = {
      {"inside", {0, 0}, {5, 5}, true, 1},
      {"pressed inside, released outside", {0, 0}, {150, 0}, true, 0},
      {"pressed outside, released inside", {150, 0}, {0, 0}, true, 0},
      {"moved off and back before release", {0, 0}, {0, 0}, true, 1},
      {"not interactable", {0, 0}, {0, 0}, false, 0},
  };
  for (const Case& c : cases) {
    UiWorld u;
    Node& b = u.box("B", {0, 0}, {200, 80});
    b.add<ImageView>();
    auto& button = b.add<Button>(Button::Def{.interactable = c.interactable});
    int clicks = 0;
    button.on_click.push_back([&] { ++clicks; });
    u.frame();
    u.in.press_pointer(UiWorld::screen(c.press));
    u.frame();
    // Every case leaves the button between press and release, as this offset is far outside it.
    // Only the places of press and release decide the click, not the path between them. Each stage
    // has its own frame, so the UI sees the pointer away from the button.
    u.in.move_pointer(UiWorld::screen({400, 300}));
    u.frame();
    u.in.release_pointer(UiWorld::screen(c.release), 0);
    u.frame();
    EXPECT_EQ(clicks, c.clicks) << c.name;
  }
}

TEST(Ui, RectLayoutPlacesByAnchorsPivotSizeAndCanvasScale) {
  struct Case {
    const char* name;
    Vec2 screen, reference;
    // Chooses which axis sets the canvas scale: 0 the width, 1 the height. A 720×1280 reference on
    // a 1280×720 screen gives 1280/720 by width, so 180 becomes 320, and 720/1280 by height, so
    // 200 becomes 112.5. Where both ratios agree, the value makes no difference.
    float match;
    RectLayout::Def def;
    // Where the pivot sits relative to the anchor, in reference pixels with y upwards. In the
    // top-right case the pivot is at 1280 - 10 = 1270, and the width of 100 puts the left edge at
    // 1170.
    Vec2 position;
    // Screen pixels, with x and y at the lower left corner. With spread anchors the size is added
    // to the anchored span: 1280 - 40 = 1240 wide, which leaves 20 at each side.
    Rect expect;
  };
  const Case cases[] = {
      {"centred",
       {1280, 720},
       {1280, 720},
       0.5f,
       {.size = {200, 100}},
       {0, 0},
       {540, 310, 200, 100}},
      {"bottom-left corner",
       {1280, 720},
       {1280, 720},
       0.5f,
       {.anchor_min = {0, 0}, .anchor_max = {0, 0}, .pivot = {0, 0}, .size = {100, 50}},
       {10, 20},
       {10, 20, 100, 50}},
      {"top-right corner",
       {1280, 720},
       {1280, 720},
       0.5f,
       {.anchor_min = {1, 1}, .anchor_max = {1, 1}, .pivot = {1, 1}, .size = {100, 50}},
       {-10, -20},
       {1170, 650, 100, 50}},
      {"stretched with a margin",
       {1280, 720},
       {1280, 720},
       0.5f,
       {.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {-40, -20}},
       {0, 0},
       {20, 10, 1240, 700}},
      {"bottom band",
       {1280, 720},
       {1280, 720},
       0.5f,
       {.anchor_min = {0, 0}, .anchor_max = {1, 0}, .pivot = {0.5f, 0}, .size = {0, 80}},
       {0, 0},
       {0, 0, 1280, 80}},
      {"pivot on the right edge",
       {1280, 720},
       {1280, 720},
       0.5f,
       {.pivot = {1, 0.5f}, .size = {200, 100}},
       {0, 0},
       {440, 310, 200, 100}},
      {"twice the reference",
       {2560, 1440},
       {1280, 720},
       0.5f,
       {.anchor_min = {0, 0}, .anchor_max = {0, 0}, .pivot = {0, 0}, .size = {100, 50}},
       {10, 20},
       {20, 40, 200, 100}},
      {"portrait reference matched by height",
       {1280, 720},
       {720, 1280},
       1.0f,
       {.size = {200, 100}},
       {0, 0},
       {583.75f, 331.875f, 112.5f, 56.25f}},
      {"portrait reference matched by width",
       {1280, 720},
       {720, 1280},
       0.0f,
       {.size = {180, 90}},
       {0, 0},
       {480, 280, 320, 160}},
  };
  for (const Case& c : cases) {
    World w;
    // Built by hand because the fixture fixes both the screen and the reference size, which vary
    // here.
    w.install(std::make_unique<Input>(w));
    auto& ui = w.install(std::make_unique<UiSystem>());
    w.screen() = {int(c.screen.x), int(c.screen.y)};
    Node& canvas = w.create("Canvas");
    canvas.add<Canvas>(Canvas::Def{.reference = c.reference, .match = c.match});
    Node& n = w.create("N", &canvas);
    auto& layout = n.add<RectLayout>(c.def);
    n.set_local_position({c.position.x, c.position.y, 0});
    n.add<ImageView>();
    w.step(1.0f / 60);
    Rect r = layout.screen_rect();
    EXPECT_NEAR(r.x, c.expect.x, 0.01f) << c.name;
    EXPECT_NEAR(r.y, c.expect.y, 0.01f) << c.name;
    EXPECT_NEAR(r.w, c.expect.w, 0.01f) << c.name;
    EXPECT_NEAR(r.h, c.expect.h, 0.01f) << c.name;
    // Guards the index below; a failure here ends the whole test, so later cases do not run.
    ASSERT_EQ(ui.draw_list().items.size(), 1u) << c.name;
    EXPECT_NEAR(ui.draw_list().items[0].rect.w, c.expect.w, 0.01f) << c.name;
  }
}

TEST(Ui, ANodesScaleAndTurnApplyToWhatIsDrawnAndWhatIsHit) {
  UiWorld u;
  Node& parent = u.box("Panel", {100, 0}, {400, 400});
  parent.set_local_scale({0.5f, 0.5f, 1});
  Node& bar = u.box("Bar", {0, 0}, {200, 40}, &parent);
  bar.set_local_euler({0, 0, 90});
  bar.add<ImageView>();
  Log log;
  bar.add<Recorder>(&log);
  u.frame();

  // The panel has no graphic, so the bar is the first item. Its rect keeps the unturned width and
  // height, and the turn is given apart in degrees.
  const DrawItem2D& item = u.ui.draw_list().items.at(0);
  EXPECT_NEAR(item.rect.w, 100, 0.01f);  // halved by the panel
  EXPECT_NEAR(item.rect.h, 20, 0.01f);
  EXPECT_NEAR(item.rotation_degrees, 90, 0.01f);
  EXPECT_NEAR(item.rect.centre().x, 740, 0.01f);

  // The bar is centred at 100 and, once halved and turned, covers 10 to each side and 50 up and
  // down. A point 40 above the centre therefore hits, and one 40 to the right misses.
  u.tap(UiWorld::screen({100, 40}));  // along the turned bar
  EXPECT_EQ(log, (Log{"down", "up", "click"}));
  log.clear();
  u.tap(UiWorld::screen({140, 0}));  // where it would reach unturned
  EXPECT_TRUE(log.empty());
}

TEST(Ui, TheTopMostControlTakesThePointerAndTheOneUnderItDoesNot) {
  UiWorld u;
  // A second canvas made later but sorted below the first.
  Node& low_canvas = u.w.create("Low");
  // Being made later would not put it on top: the lower sort order has to win over creation order.
  low_canvas.add<Canvas>(Canvas::Def{.reference = {1280, 720}, .sort_order = -1});
  Log under_log, over_log, low_log;
  Node& under = u.box("Under", {0, 0}, {200, 200});
  under.add<ImageView>();
  under.add<Recorder>(&under_log);
  Node& over = u.box("Over", {100, 0}, {200, 200});
  over.add<ImageView>();
  over.add<Recorder>(&over_log);
  Node& low = u.box("LowButton", {0, 0}, {600, 600}, &low_canvas);
  low.add<ImageView>();
  low.add<Recorder>(&low_log);
  u.frame();

  u.tap(UiWorld::screen({50, 0}));  // both overlap here
  EXPECT_EQ(over_log, (Log{"down", "up", "click"}));
  EXPECT_TRUE(under_log.empty());

  over_log.clear();
  u.tap(UiWorld::screen({-50, 0}));  // only the one under
  EXPECT_TRUE(over_log.empty());
  EXPECT_EQ(under_log, (Log{"down", "up", "click"}));

  under_log.clear();
  u.tap(UiWorld::screen({-250, 0}));  // only the lower canvas
  EXPECT_EQ(low_log, (Log{"down", "up", "click"}));

  // The draw list is in the same order: lower canvas, then hierarchy order.
  const auto& items = u.ui.draw_list().items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].rect.w, 600);
  // Offset 100 from the screen centre at 640 gives 740, so the last item drawn is the control that
  // took the shared tap.
  EXPECT_EQ(items[2].rect.centre().x, 740);

  // A plain image on top (a click blocker) stops the pointer there.
  u.box("Blocker", {0, 0}, {1280, 720}).add<ImageView>(ImageView::Def{.color = {0, 0, 0, 0}});
  // The blocker must be laid out before it can stop a tap. Its colour has zero alpha, so being
  // invisible does not let the pointer through, and neither control beneath hears anything.
  u.frame();
  low_log.clear();
  over_log.clear();
  u.tap(UiWorld::screen({50, 0}));
  EXPECT_TRUE(over_log.empty());
  EXPECT_TRUE(low_log.empty());
}

TEST(Ui, ThePointerFallsThroughToTheWorldPickerOnlyWhereNoUiIsHit) {
  UiWorld u;
  Node& thing = u.w.create("Thing");
  Log world_log;
  thing.add<Recorder>(&world_log);
  // Offers the thing wherever x is at most 900, which includes the area behind the button. The
  // first tap, at 640, would reach it if the UI did not come first.
  u.w.add_picker([&](Vec2 p) { return World::PickHit{p.x > 900 ? nullptr : &thing, 5}; });
  Node& b = u.box("Button", {0, 0}, {200, 200});
  b.add<ImageView>();
  int clicks = 0;
  b.add<Button>().on_click.push_back([&] { ++clicks; });
  u.frame();

  u.tap(UiWorld::screen({0, 0}));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(world_log.empty());

  u.tap({300, 300});
  EXPECT_EQ(world_log, (Log{"down", "up", "click"}));

  world_log.clear();
  u.tap({1000, 300});  // nothing there at all
  EXPECT_TRUE(world_log.empty());
}

TEST(Ui, EnterAndExitFireOnceEachAsThePointerCrossesAControl) {
  UiWorld u;
  Node& b = u.box("Button", {0, 0}, {200, 100});
  b.add<ImageView>();
  Log log;
  b.add<Recorder>(&log, true);
  // The label inside takes no events itself: over it is still over the button.
  u.box("Label", {0, 0}, {100, 40}, &b).add<Text>(Text::Def{.text = "Go", .pointer_target = true});
  u.frame();

  // The label covers 50 to each side and the button 100, so the path runs outside, button, label,
  // button, outside. Passing on and off the label must add no events.
  for (Vec2 p : {Vec2(-300, 0), Vec2(-90, 0), Vec2(0, 0), Vec2(90, 0), Vec2(300, 0)}) {
    u.in.move_pointer(UiWorld::screen(p));
    u.frame();
  }
  u.frame();  // standing still: nothing more
  EXPECT_EQ(log, (Log{"enter", "exit"}));

  // A finger is over the button only while down.
  log.clear();
  // Pointer 1 stands for the finger. Press and release come in a single frame, yet the whole
  // sequence from enter to exit must be noted in order.
  u.tap(UiWorld::screen({0, 0}), 1);
  EXPECT_EQ(log, (Log{"enter", "down", "up", "click", "exit"}));

  // Things of the world under the mouse get the same pair.
  Node& thing = u.w.create("Thing");
  Log world_log;
  thing.add<Recorder>(&world_log, true);
  u.w.add_picker([&](Vec2 p) { return World::PickHit{p.x < 100 ? &thing : nullptr, 1}; });
  for (Vec2 p : {Vec2(50, 50), Vec2(60, 50), Vec2(400, 50)}) {
    u.in.move_pointer(p);
    u.frame();
  }
  EXPECT_EQ(world_log, (Log{"enter", "exit"}));
}

TEST(Ui, AToggleFlipsOnClickShowsItsCheckAndTellsItsListeners) {
  UiWorld u;
  Node& t = u.box("Sound", {0, 0}, {80, 80});
  t.add<ImageView>();
  Node& check = u.box("Check", {0, 0}, {60, 60}, &t);
  check.add<ImageView>();
  auto& toggle = t.add<Toggle>(Toggle::Def{.on = true, .check = &check});
  std::vector<bool> heard;
  toggle.on_changed.push_back([&](bool on) { heard.push_back(on); });
  u.frame();
  EXPECT_TRUE(check.active_self());

  u.tap(UiWorld::screen({0, 0}));
  EXPECT_FALSE(toggle.on());
  EXPECT_FALSE(check.active_self());
  // Silent, so the next click turns the toggle off again and listeners hear false twice; had this
  // call told them, a true would stand between.
  toggle.set_on(true, false);  // set by code without telling
  EXPECT_TRUE(check.active_self());
  u.tap(UiWorld::screen({0, 0}));
  EXPECT_EQ(heard, (std::vector<bool>{false, false}));
}

TEST(Ui, FilledImageValuesReachTheDrawList) {
  UiWorld u;
  auto& bar = u.box("Bar", {0, 0}, {300, 30})
                  .add<ImageView>(ImageView::Def{
                      .fill = FillMethod::radial, .fill_origin = 2, .fill_clockwise = false});
  bar.set_fill_amount(0.3f);
  u.frame();
  const DrawItem2D& item = u.ui.draw_list().items.at(0);
  EXPECT_EQ(item.fill, FillMethod::radial);
  EXPECT_FLOAT_EQ(item.fill_amount, 0.3f);
  EXPECT_EQ(item.fill_origin, 2);
  EXPECT_FALSE(item.fill_clockwise);

  // Above the full amount, so it is held at 1. The item is fetched anew below, as a frame may
  // rebuild the list.
  bar.set_fill_amount(1.7f);
  u.frame();
  EXPECT_FLOAT_EQ(u.ui.draw_list().items.at(0).fill_amount, 1.0f);
}

TEST(Ui, KeyboardChoosesAndClicksButtonsWithoutAMouse) {
  UiWorld u;
  std::vector<int> clicked;
  for (int i = 0; i < 3; ++i) {
    Node& b = u.box("B", {float(i - 1) * 300, 0}, {200, 80});
    b.add<ImageView>();
    // The index is captured by value, since the loop variable is gone by the time a button is
    // clicked.
    b.add<Button>().on_click.push_back([&clicked, i] { clicked.push_back(i); });
  }
  u.frame();
  // Down and up each get a frame, so repeated presses of the same key count as separate ones.
  auto press = [&](Key k) {
    u.in.key_down(k);
    u.frame();
    u.in.key_up(k);
    u.frame();
  };
  // The choice goes to button 0, then 1, then 2, where the third right changes nothing and enter
  // clicks 2. Left goes back to 1, which space clicks.
  press(Key::tab);  // the first control is chosen
  press(Key::right);
  press(Key::right);
  press(Key::right);  // nothing further right: stays
  press(Key::enter);
  press(Key::left);
  press(Key::space);
  EXPECT_EQ(clicked, (std::vector<int>{2, 1}));
  // The chosen button shows it.
  EXPECT_EQ(u.ui.draw_list().items[1].color, Button::Def{}.hover);
}

}  // namespace
}  // namespace eng
