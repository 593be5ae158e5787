/*
 * Runs small worlds through the Harness and checks its promises. A scene is registered under a
 * name, loaded at once and stepped by whole frames, after which the test looks at the store, the
 * clock or a UI text. Saved values, time limits and taps are covered.
 */
#include "engine/testing/harness.h"

#include <gtest/gtest.h>

#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"

namespace eng {
namespace {

TEST(Harness, SavedValuesReachTheFileAtTheEndOfEachFrame) {
  std::filesystem::path dir;
  {
    Harness h;
    dir = h.data_dir();
    ASSERT_FALSE(dir.empty());
    struct Saver : Component {
      // Writes a new value in each frame, so the number found later tells which frame was the last
      // to be saved.
      void on_frame(float) override { store(world()).set_int("Coin", 100 + int(time().frame)); }
    };
    h.scenes().add("S", [](World& w) { w.create("Main Camera").add<Saver>(); });
    h.load("S");
    h.run_frames(3);
    // A second connection sees what the frames committed, before any flush.
    Store peek = Store::open(dir / store_file_name, h.world().log());
    EXPECT_EQ(peek.get_int("Coin", 0), 103);
    // Copied while h is still open, so the store reopened below can hold only what the frames
    // committed, not something written as h closes.
    std::filesystem::copy(dir, dir.string() + "-copy", std::filesystem::copy_options::recursive);
  }
  Harness again({.data_dir = dir.string() + "-copy"});
  EXPECT_EQ(again.store().get_int("Coin", 0), 103);
  std::filesystem::remove_all(dir.string() + "-copy");
}

TEST(Harness, RunUntilStopsAtItsLimitOrItsCondition) {
  Harness h;
  EXPECT_FALSE(h.run_until([] { return false; }, 0.5));
  EXPECT_NEAR(h.world().time().real_time, 0.5, 1.0 / 60);
  // The first run stopped near frame 30, so frame 40 comes long before the 10 s limit; the
  // condition is tested after each frame, hence the exact 40 below.
  EXPECT_TRUE(h.run_until([&] { return h.world().time().frame >= 40; }, 10));
  EXPECT_EQ(h.world().time().frame, 40u);
}

}  // namespace
}  // namespace eng

#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"

namespace eng {
namespace {

TEST(Harness, TapPressesTheButtonAtAPathAndMissingNodesAreRefused) {
  Harness h;
  h.scenes().add("Menu", [](World& w) {
    Node& canvas = w.create("Canvas");
    canvas.add<Canvas>();
    canvas.add<RectLayout>();
    Node& button = canvas.add_child("Play");
    button.add<RectLayout>(RectLayout::Def{.size = {200, 80}});
    button.add<ImageView>();
    auto& b = button.add<Button>();
    Node& label = canvas.add_child("Label");
    label.set_local_position({0, 200, 0});
    label.add<RectLayout>(RectLayout::Def{.size = {300, 50}});
    auto& text = label.add<Text>(Text::Def{.text = "等待"});
    // The click changes the label, which makes the tap visible through text().
    b.on_click.push_back([&text] { text.set_text("开始"); });
  });
  h.load("Menu");
  h.frame();  // the first layout
  EXPECT_EQ(h.text("Canvas/Label"), "等待");
  EXPECT_TRUE(h.tap("Canvas/Play"));
  EXPECT_EQ(h.text("Canvas/Label"), "开始");
  EXPECT_FALSE(h.tap("Canvas/Missing"));
}

}  // namespace
}  // namespace eng
