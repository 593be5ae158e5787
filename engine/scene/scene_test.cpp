/*
 * Checks when scenes are swapped and what survives, by running a bare World frame by frame.
 * Journal components write their lifecycle hooks into a list in the fixture, so the order of old
 * and new scene can be compared directly. Music stands for a keep-alive object that guards itself
 * with keep_single. Loads made between frames happen at once, while those made inside a frame or
 * in the background need frames to pass.
 */
#include "engine/scene/scene.h"

#include "engine/scene/keep_alive.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

struct Journal : Component {
  std::vector<std::string>* out;
  std::string id;
  Journal(std::vector<std::string>* o, std::string i) : out(o), id(std::move(i)) {}
  void note(const char* hook) { out->push_back(id + ":" + hook); }
  void on_create() override { note("create"); }
  void on_start() override { note("start"); }
  void on_destroy() override { note("destroy"); }
};

// A music player that survives loads and keeps itself single.
struct Music : Component {
  // The reference lives in the world's state and not in a static, so every fixture starts without
  // a live copy.
  static Ref<Music>& live(World& w) { return w.state<Ref<Music>>(); }
  bool sounded = false;
  void on_create() override { keep_single(*this, live(world())); }
  void on_start() override { sounded = true; }
};

// Both scenes create a Music node, so each load brings a copy that has to give way to the first.
struct Fixture {
  std::vector<std::string> journal;  // before the world: its nodes write here as they go
  World w;
  Scenes& scenes = Scenes::install(w);
  Fixture() {
    w.log().silence();
    scenes.add("One", [this](World& w) {
      w.create("A").add<Journal>(&journal, "one");
      w.create("Music").add<Music>();
    });
    scenes.add("Two", [this](World& w) {
      w.create("B").add<Journal>(&journal, "two");
      w.create("Music").add<Music>();
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.step(1 / 60.f);
  }
};

TEST(Scenes, LoadReplacesTheSceneAtTheEndOfTheFrameInLifecycleOrder) {
  Fixture f;
  // Called outside a frame, so the scene is built here; the frame after it is needed only for
  // on_start.
  f.scenes.load("One");
  f.frames(1);
  EXPECT_EQ(f.journal, (std::vector<std::string>{"one:create", "one:start"}));
  f.journal.clear();

  struct Loader : Component {
    void on_frame(float) override {
      world().get<Scenes>().load("Two");
      // Still lands in the old scene, because the load waits for the end of the frame, and so must
      // vanish with it.
      world().create("made-after-the-request");
    }
  };
  // The loader belongs to the old scene and goes with it, so it asks only once.
  f.w.create("Loader").add<Loader>();
  f.frames(1);  // the loader asks; the load happens at the end of this frame
  EXPECT_EQ(f.journal, (std::vector<std::string>{"one:destroy", "two:create"}));
  // The new scene woke at the end of the last frame, so its on_start comes one frame after its
  // on_create.
  f.frames(1);
  EXPECT_EQ(f.journal.back(), "two:start");
  EXPECT_EQ(f.scenes.active(), "Two");
  EXPECT_EQ(f.w.find("A"), nullptr);
  EXPECT_EQ(f.w.find("made-after-the-request"), nullptr);
}

TEST(Scenes, KeepAliveNodesSurviveAndStaySingle) {
  Fixture f;
  f.scenes.load("One");
  Node* music = f.w.find("Music");
  ASSERT_NE(music, nullptr);
  Ref<Node> first(music);
  for (const char* s : {"Two", "One", "Two"}) {
    f.scenes.load(s);
    f.frames(1);
  }
  EXPECT_TRUE(first) << "the first player lives on";
  int players = 0;
  // Counts by name, so a leftover copy would show up as 2 even if the first player were still
  // alive.
  for (auto& r : f.w.roots()) players += r->name() == "Music";
  EXPECT_EQ(players, 1);
}

TEST(Scenes, ACopyOfALiveKeepAliveObjectGivesWayBeforeItRunsAndAGoingOneMakesRoom) {
  Fixture f;
  f.scenes.load("One");
  f.frames(1);
  Music* first = Music::live(f.w).get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->node().keep_alive());

  Node& copy = f.w.create("Music");
  Ref<Music> newcomer = &copy.add<Music>();
  // Checked before any frame runs: keep_single does its work inside on_create, as the component is
  // added.
  EXPECT_FALSE(copy.active()) << "switched off at once, so it never sounds";
  f.frames(1);
  EXPECT_FALSE(newcomer);
  EXPECT_EQ(Music::live(f.w).get(), first);

  // A live copy on its way out leaves room for the next one.
  first->node().destroy();
  Music& next = f.w.create("Music").add<Music>();
  EXPECT_TRUE(next.node().active());
  f.frames(1);
  EXPECT_EQ(Music::live(f.w).get(), &next);
  EXPECT_TRUE(next.sounded);
  EXPECT_TRUE(next.node().keep_alive());
}

TEST(Scenes, BackgroundLoadHoldsActivationUntilAllowed) {
  Fixture f;
  f.scenes.load("One");
  auto load = f.scenes.load_in_background("Two");
  ASSERT_TRUE(load);
  load->allow_activation = false;
  // The first frame's end builds the scene and sets 0.9; the other four only find activation still
  // refused.
  f.frames(5);
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  EXPECT_FALSE(load->done());
  EXPECT_EQ(f.scenes.active(), "One");
  EXPECT_NE(f.w.find("A"), nullptr) << "the old scene keeps running";
  EXPECT_EQ(f.w.find("B"), nullptr) << "the new one is held back";
  EXPECT_EQ(std::count(f.journal.begin(), f.journal.end(), "two:create"), 0)
      << "nothing of the held scene wakes";
  load->allow_activation = true;
  // One frame is enough, as the tree is already built and only has to be moved out of its holder.
  f.frames(1);
  EXPECT_TRUE(load->done());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(f.scenes.active(), "Two");
  EXPECT_NE(f.w.find("B"), nullptr);
  EXPECT_EQ(f.w.find("A"), nullptr);
  f.frames(1);
  EXPECT_EQ(f.journal.back(), "two:start");
}

TEST(Scenes, UnknownSceneIsLoggedAndChangesNothing) {
  Fixture f;
  f.scenes.load("One");
  EXPECT_FALSE(f.scenes.load("Nowhere"));
  EXPECT_EQ(f.scenes.load_in_background("Nowhere"), nullptr);
  // Gives a load queued by mistake the time to happen before the old scene is checked.
  f.frames(2);
  EXPECT_EQ(f.scenes.active(), "One");
  EXPECT_NE(f.w.find("A"), nullptr);
  EXPECT_TRUE(f.w.log().contains("Nowhere", LogLevel::error));
}

}  // namespace
}  // namespace eng
