// The real program in a real window (under Xvfb): what it draws is where
// the camera math says, and Chinese text leaves glyphs on the screen.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/test_card.h"
#include "engine/core/world.h"

namespace {

struct Shot {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  ~Shot() { stbi_image_free(px); }
  // Screen pixels have their origin bottom-left; the PNG's rows go down.
  const unsigned char* at(int x, int y) const { return px + 4 * ((h - 1 - y) * w + x); }
};

TEST(Window, TheTestCardDrawsShapesWhereTheCameraPutsThemAndGlyphsInItsLabel) {
  std::string dir = testing::TempDir() + "test-card-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  // The folder and the picture in it go when the test ends, however it ends.
  struct Gone {
    std::string dir;
    ~Gone() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } gone{dir};
  std::string png = dir + "/test-card.png";
  std::string cmd = std::string(ARCADE7_BINARY) + " --data-dir " + dir + " --scene " +
                    app::test_card_scene + " --frames 3 --screenshot " + png + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Shot shot;
  int channels;
  shot.px = stbi_load(png.c_str(), &shot.w, &shot.h, &channels, 4);
  ASSERT_NE(shot.px, nullptr);
  ASSERT_EQ(shot.w, 1280);
  ASSERT_EQ(shot.h, 720);

  // The same camera, headless, says where the shapes must be.
  eng::World w;
  w.screen() = {shot.w, shot.h};
  eng::Node& cam_node = w.create("cam");
  cam_node.set_position(app::test_card_camera);
  cam_node.look_at(app::test_card_look_at);
  auto& cam = cam_node.add<eng::Camera>();
  struct Case {
    eng::Vec3 where;
    int r, g, b;
  } cases[] = {{app::test_card_red_box, 255, 0, 0}, {app::test_card_blue_sphere, 0, 0, 255}};
  for (auto& c : cases) {
    eng::Vec3 s = cam.world_to_screen(c.where);
    const unsigned char* p = shot.at(int(s.x), int(s.y));
    EXPECT_NEAR(p[0], c.r, 40) << "at " << s.x << "," << s.y;
    EXPECT_NEAR(p[1], c.g, 40);
    EXPECT_NEAR(p[2], c.b, 40);
  }

  // The label panel: light, with dark glyph pixels only where the text is.
  int cx = shot.w / 2, top = shot.h + int(app::test_card_label_at.y);
  int half_w = int(app::test_card_label_size.x / 2), half_h = int(app::test_card_label_size.y / 2);
  int dark_in_text = 0, dark_at_edges = 0;
  for (int y = top - half_h + 4; y < top + half_h - 4; ++y)
    for (int x = cx - half_w + 4; x < cx + half_w - 4; ++x) {
      const unsigned char* p = shot.at(x, y);
      bool dark = p[0] + p[1] + p[2] < 200;
      bool edge = x < cx - half_w + 40 || x > cx + half_w - 40;
      (edge ? dark_at_edges : dark_in_text) += dark;
    }
  EXPECT_GT(dark_in_text, 300) << "the four letters leave glyph pixels";
  EXPECT_EQ(dark_at_edges, 0) << "and nothing outside them";
}

}  // namespace
