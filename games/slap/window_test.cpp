// The match on screen: a real GL window under the private X server, the
// scene "Level" drawn by the renderer the program uses, pixels read back.
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/gl_renderer.h"
#include "engine/render/window.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "games/slap/corvanta_button.h"
#include "games/slap/global_variables.h"
#include "games/slap/hand.h"
#include "games/slap/scenes.h"

namespace slap {
namespace {

class SlapWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window = eng::Window::open({.resizable = false, .vsync = false, .hidden = true}, error);
    ASSERT_TRUE(window) << error;
    auto gl = eng::GlRenderer::create(*window, {}, error);
    ASSERT_TRUE(gl) << error;
    renderer = gl.get();
    world = std::make_unique<eng::World>(1);
    world->screen() = window->screen();
    eng::RuntimeConfig config;
    config.scripted_host = true;
    eng::install_modules(*world, config, std::move(gl));
    register_game(*world);
    world->get<eng::Scenes>().load_now("Level");
  }
  void TearDown() override { world.reset(); }  // GL objects go before the context

  void run(double seconds) {
    for (int i = 0; i < int(seconds * 60 + 0.5); ++i) world->step(1.0f / 60);
  }
  void draw() {
    renderer->render(*world);
    image = renderer->read_pixels();
  }
  /// Pixels of `c` (within a few levels) with x in [x0, x1), any row.
  int count(eng::Color c, float x0, float x1) const {
    int n = 0;
    auto near = [](uint8_t v, float want) {
      return std::abs(int(v) - int(want * 255 + 0.5f)) <= 4;
    };
    const float k = float(image.width) / float(world->screen().width);
    for (int y = 0; y < image.height; ++y)
      for (int x = int(x0 * k); x < int(x1 * k); ++x) {
        const uint8_t* px = &image.rgba[(size_t(y) * image.width + x) * 4];
        n += near(px[0], c.r) && near(px[1], c.g) && near(px[2], c.b);
      }
    return n;
  }

  std::unique_ptr<eng::Window> window;
  std::unique_ptr<eng::World> world;
  eng::Renderer* renderer = nullptr;
  eng::Image image;
};

TEST_F(SlapWindow, EachHandShowsInItsSkinOnItsOwnSideAndAStrikeReachesAcross) {
  const eng::Color skin1 = default_hands()[0].skin, skin2 = default_hands()[1].skin;
  const float middle = world->screen().width / 2.0f;
  run(0.5);
  draw();
  EXPECT_GT(count(skin1, 0, middle), 5000);
  EXPECT_GT(count(skin2, middle, 2 * middle), 5000);
  EXPECT_EQ(count(skin1, middle, 2 * middle), 0);
  EXPECT_EQ(count(skin2, 0, middle), 0);

  world->find("ClickableAreaPlayer1")->get<CorvantaButton>()->press_down();
  run(0.2);
  draw();
  EXPECT_GT(count(skin1, middle + 60, 2 * middle), 2000);  // over the other hand
}

}  // namespace
}  // namespace slap
