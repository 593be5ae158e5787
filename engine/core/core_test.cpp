/*
 * Checks the World from outside: hook order, lookup, deferred destruction, messages, per-world
 * state and transforms, along with Camera and Random. Many of the tests build a few nodes, attach
 * small components declared on the spot, and call step() to let queued starts, messages and
 * destructions take effect. What is expected before step() pins down what must be deferred; what
 * is expected after it pins down what was delivered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"

namespace eng {
namespace {

// Records every hook into a shared journal as "name:hook".
struct Journal : Component {
  std::vector<std::string>* out;
  std::string id;
  Journal(std::vector<std::string>* o, std::string i) : out(o), id(std::move(i)) {}
  void note(const char* hook) { out->push_back(id + ":" + hook); }
  void on_create() override { note("create"); }
  void on_enable() override { note("enable"); }
  void on_start() override { note("start"); }
  void on_frame(float) override { note("frame"); }
  void on_after_frame() override { note("after"); }
  void on_disable() override { note("disable"); }
  void on_destroy() override { note("destroy"); }
};

TEST(World, LifecycleRunsInOrderAndOnlyForActiveNodes) {
  std::vector<std::string> j;  // outlives the world, whose nodes write to it as they go
  World w;
  Node& a = w.create("A");
  a.add<Journal>(&j, "a");
  Node& b = w.create("B");
  // Deactivated before the component is added, so not even on_create may run for b in the first
  // step.
  b.set_active(false);
  b.add<Journal>(&j, "b");
  w.step(1 / 60.f);
  EXPECT_EQ(j, (std::vector<std::string>{"a:create", "a:enable", "a:start", "a:frame", "a:after"}));
  j.clear();
  b.set_active(true);
  w.step(1 / 60.f);
  // The exact order: b wakes on set_active, both run their frame in
  // creation order, b's start comes at the start of the frame.
  EXPECT_EQ(j, (std::vector<std::string>{"b:create", "b:enable", "b:start", "a:frame", "b:frame",
                                         "a:after", "b:after"}));
  j.clear();
  a.destroy();
  EXPECT_TRUE(j.empty()) << "destroy is deferred to the end of the phase";
  w.step(1 / 60.f);
  // The pending destruction is carried out before the frame hooks of this step, so a gets disable
  // and destroy but no further frame.
  EXPECT_EQ(j, (std::vector<std::string>{"a:disable", "a:destroy", "b:frame", "b:after"}));
  EXPECT_EQ(w.find("A"), nullptr);
}

TEST(World, FindByPathNameAndTag) {
  World w;
  Node& canvas = w.create("Canvas");
  Node& panel = canvas.add_child("Panel");
  Node& text = panel.add_child("Text");
  text.set_tag("Coin");
  Node& hidden = panel.add_child("Hidden");
  hidden.set_active(false);

  // Lookup accepts a full path, a leading slash, or a path that starts partway down the tree; one
  // wrong or surplus segment makes the whole lookup fail.
  struct Case {
    const char* path;
    Node* expect;
  } cases[] = {
      {"Canvas/Panel/Text", &text},
      {"/Canvas/Panel/Text", &text},
      {"Panel/Text", &text},
      {"Text", &text},
      {"Canvas/Missing/Text", nullptr},
      {"Canvas/Panel/Text/X", nullptr},
      {"Canvas/Panel/Hidden", nullptr},  // the world finds active nodes only
      {"", nullptr},
  };
  for (auto& c : cases) EXPECT_EQ(w.find(c.path), c.expect) << c.path;
  EXPECT_EQ(canvas.find("Panel/Hidden"), &hidden) << "a node's own find sees inactive children";
  // The empty segment between the two slashes is skipped.
  EXPECT_EQ(canvas.find("Panel//Text"), &text);
  EXPECT_EQ(w.find_with_tag("Coin"), &text);
  EXPECT_EQ(panel.child(0), &text);
  EXPECT_EQ(panel.child(5), nullptr);
  EXPECT_EQ(text.path(), "Canvas/Panel/Text");
  text.set_active(false);
  // Tag lookup, like the path lookup above, must pass over inactive nodes.
  EXPECT_EQ(w.find_with_tag("Coin"), nullptr);
}

TEST(World, DestroyInsideHooksIsSafeAndRefsSeeIt) {
  World w;
  struct Killer : Component {
    Ref<Node> victim;
    void on_frame(float) override {
      // The Ref turns null once the victim is gone, so this body cannot touch a dead node on a
      // later frame.
      if (auto* v = victim.get()) {
        v->destroy();
        v->destroy();  // twice is harmless
        node().destroy();
      }
    }
  };
  struct Selfish : Component {
    int frames = 0;
    void on_frame(float) override { ++frames; }
    // Creates a node while destruction is under way, which must neither upset that pass nor be
    // swept up by it.
    void on_destroy() override { node().world().create("Spawned"); }
  };
  Node& victim = w.create("Victim");
  auto& selfish = victim.add<Selfish>();
  victim.add_child("Child");
  Ref<Selfish> sref(&selfish);
  Node& killer = w.create("Killer");
  killer.add<Killer>().victim = &victim;
  Ref<Node> vref(&victim), kref(&killer);
  w.step(0.1f);
  EXPECT_FALSE(vref);
  EXPECT_FALSE(kref);
  EXPECT_FALSE(sref);
  EXPECT_NE(w.find("Spawned"), nullptr) << "a node made inside on_destroy lives on";
  // Victim, its child and Killer are gone, which leaves Spawned as the one node.
  EXPECT_EQ(w.node_count(), 1u);
}

TEST(World, MessagesAreDeliveredByNameOnTheNextFrame) {
  World w;
  struct Bridge : Component {
    std::vector<std::string> got;
    bool on_message(std::string_view m, std::string_view a) override {
      // Returning false reports the message as not handled.
      if (m != "GetUIType") return false;
      got.emplace_back(a);
      return true;
    }
  };
  auto& b = w.create("Main Camera").add<Bridge>();
  w.send("Main Camera", "GetUIType", "2");
  // No node has this name; the message must be dropped without disturbing the one sent before it.
  w.send("Nobody", "GetUIType", "1");
  EXPECT_TRUE(b.got.empty());
  w.step(0.1f);
  EXPECT_EQ(b.got, std::vector<std::string>{"2"});
}

TEST(World, StateSurvivesSceneClearAndKeepAliveNodesStay) {
  World w;
  struct Counter {
    int level = 1;
  };
  w.state<Counter>().level = 7;
  Node& music = w.create("Music");
  // The mark is put on the child, yet its parent must survive too, or the path Music/Inner would
  // no longer resolve.
  w.keep_alive(music.add_child("Inner"));
  w.create("Level");
  w.clear_scene();
  EXPECT_EQ(w.state<Counter>().level, 7);
  EXPECT_NE(w.find("Music/Inner"), nullptr);
  EXPECT_EQ(w.find("Level"), nullptr);
}

TEST(World, TransformsComposeThroughParents) {
  World w;
  Node& root = w.create("Root");
  root.set_position({10, 0, 0});
  root.set_local_scale({2, 2, 2});
  root.set_euler({0, 90, 0});
  Node& child = root.add_child("Child");
  child.set_local_position({0, 0, 1});
  Vec3 p = child.position();
  // The child's offset (0, 0, 1) is scaled to (0, 0, 2), turned by the 90 degree yaw to (2, 0, 0),
  // then moved by the root to x = 12.
  EXPECT_NEAR(p.x, 12, 1e-4);
  EXPECT_NEAR(p.z, 0, 1e-4);
  // Setting a world position has to be converted back through the root's scale, rotation and
  // offset to give the local one.
  child.set_position({0, 5, 0});
  EXPECT_NEAR(child.position().y, 5, 1e-4);
  child.set_parent(nullptr);
  EXPECT_NEAR(child.position().y, 5, 1e-4) << "re-parenting keeps the world position";
  // The scale of 2 came from the root, so keeping it after the detach means it was folded into the
  // child.
  EXPECT_NEAR(child.lossy_scale().x, 2, 1e-4);
}

TEST(Random, RangesHoldTheirBoundsAndSeedsRepeat) {
  Random a(42), b(42);
  bool lo = false, hi = false;
  for (int i = 0; i < 5000; ++i) {
    int v = a.range(0, 3);
    EXPECT_EQ(v, b.range(0, 3));
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3) << "the integer range is half-open";
    // The bounds are given in descending order on purpose: the result must still lie between -1
    // and 2.
    float f = a.range(2.0f, -1.0f);
    // The result is unused; the draw keeps b in step with a, so that the integers compared on the
    // next pass come from the same point of both sequences.
    b.range(2.0f, -1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 2.0f);
    lo |= v == 0;
    hi |= v == 2;
  }
  // Both end values, 0 and 2, must turn up in the 5000 draws, so a range that is too narrow fails
  // as well.
  EXPECT_TRUE(lo && hi);
  // An empty integer range yields its lower bound.
  EXPECT_EQ(a.range(5, 5), 5);
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

TEST(Camera, WorldToScreenAndRaysAgree) {
  World w;
  w.screen() = {1280, 720};
  Node& cam_node = w.create("Main Camera");
  cam_node.set_tag("MainCamera");
  cam_node.set_position({0, 5, -10});
  cam_node.look_at({0, 0, 0});
  auto& cam = cam_node.add<Camera>();
  EXPECT_EQ(Camera::main(w), &cam);

  Vec3 centre = cam.world_to_screen({0, 0, 0});
  EXPECT_NEAR(centre.x, 640, 0.5);
  EXPECT_NEAR(centre.y, 360, 0.5);
  // The camera looks straight at the origin, so depth along its forward axis equals the full
  // distance, about 11.18.
  EXPECT_NEAR(centre.z, glm::length(Vec3(0, 5, -10)), 1e-3);
  Vec3 right = cam.world_to_screen({1, 0, 0});
  EXPECT_GT(right.x, 640) << "+x is to the right on screen";
  Vec3 up = cam.world_to_screen({0, 1, 0});
  EXPECT_GT(up.y, 360) << "+y is up on screen";

  for (Vec3 p : {Vec3(2, 1, 3), Vec3(-4, 0, 1), Vec3(0.5f, -1, -2)}) {
    Vec3 s = cam.world_to_screen(p);
    Ray r = cam.screen_to_ray(Vec2(s));
    Vec3 to = p - r.origin;
    // Removing the part of the offset that lies along the unit direction leaves the perpendicular
    // distance from the point to the ray.
    Vec3 off = to - r.direction * glm::dot(to, r.direction);
    EXPECT_LT(glm::length(off), 1e-3) << "the ray through a point's screen position hits it";
    Vec3 back = cam.screen_to_world(s);
    EXPECT_NEAR(glm::length(back - p), 0, 1e-3);
  }

  // The same camera is switched in place, since the projection is computed from def on each call.
  cam.def.projection = Camera::Projection::orthographic;
  Vec3 s = cam.world_to_screen({1, 0, 0});
  EXPECT_NEAR(glm::length(cam.screen_to_world(s) - Vec3(1, 0, 0)), 0, 1e-3);
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

TEST(World, ClearingTheSceneFromADestroyHookIsSafe) {
  // Declared before the world so that it outlives the nodes whose hooks write through its address.
  int destroyed = 0;
  World w;
  struct Clearer : Component {
    // Re-enters destruction while A is already being destroyed, so A and its child are reached a
    // second time, and B for the first.
    void on_destroy() override { world().clear_scene(); }
  };
  struct Witness : Component {
    int* destroyed;
    explicit Witness(int* d) : destroyed(d) {}
    void on_destroy() override { ++*destroyed; }
  };
  Node& a = w.create("A");
  a.add<Clearer>();
  a.add<Witness>(&destroyed);
  a.add_child("Child").add<Witness>(&destroyed);
  w.create("B").add<Witness>(&destroyed);
  a.destroy();
  w.step(0.1f);
  EXPECT_EQ(destroyed, 3) << "each node's hooks run once";
  EXPECT_EQ(w.node_count(), 0u);
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

TEST(Camera, MainIsTheTaggedLiveCameraElseTheFirstLiveOne) {
  World w;
  EXPECT_EQ(Camera::main(w), nullptr);
  auto& plain = w.create("Side").add<Camera>();
  Node& main_node = w.create("Main Camera");
  main_node.set_tag("MainCamera");
  auto& tagged = main_node.add<Camera>();
  // The tag wins although the untagged camera became live first.
  EXPECT_EQ(Camera::main(w), &tagged);
  main_node.set_active(false);
  EXPECT_EQ(Camera::main(w), &plain);
  plain.set_enabled(false);
  EXPECT_EQ(Camera::main(w), nullptr);
  main_node.set_active(true);
  EXPECT_EQ(Camera::main(w), &tagged);
  main_node.destroy();
  w.step(0.1f);
  // The untagged camera is still disabled, so nothing is left to fall back on.
  EXPECT_EQ(Camera::main(w), nullptr);
}

}  // namespace
}  // namespace eng
