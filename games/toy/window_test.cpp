// The toy arena drawn in a real window under a private X server: every
// contestant shows its own colour where the camera puts it, tall enough to
// pick out at a glance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/views.h"
#include "engine/render/window.h"
#include "games/toy/level_fixture.h"

namespace toy {
namespace {

using test::Level;

struct Rgb {
  float r, g, b;  // 0..1
};

// Hue in degrees, or none for the greys and whites.
std::optional<float> hue(Rgb c) {
  const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  if (hi <= 0.2f || (hi - lo) / hi < 0.3f) return std::nullopt;
  float h = hi == c.r   ? (c.g - c.b) / (hi - lo)
            : hi == c.g ? 2 + (c.b - c.r) / (hi - lo)
                        : 4 + (c.r - c.g) / (hi - lo);
  h *= 60;
  return h < 0 ? h + 360 : h;
}

bool whitish(Rgb c) {
  const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return lo > 0.55f && hi - lo < 0.12f;
}

float hue_apart(float a, float b) {
  const float d = std::abs(a - b);
  return std::min(d, 360 - d);
}

// Which of `palette` a drawn pixel is: the one of nearest hue for a
// coloured pixel, the whitish one for a whitish pixel; none for the rest.
std::optional<size_t> classify(Rgb px, const std::vector<Rgb>& palette) {
  std::optional<float> h = hue(px);
  std::optional<size_t> best;
  float best_d = 30;  // a pixel this far from every hue is none of them
  for (size_t i = 0; i < palette.size(); ++i) {
    std::optional<float> ph = hue(palette[i]);
    if (!ph) {
      if (!h && whitish(px) && whitish(palette[i])) return i;
      continue;
    }
    if (h && hue_apart(*h, *ph) < best_d) {
      best_d = hue_apart(*h, *ph);
      best = i;
    }
  }
  return best;
}

TEST(ToyWindow, EachContestantShowsItsOwnColourWhereTheCameraPutsItTallEnoughToRead) {
  std::string error;
  auto window = eng::Window::open(
      {.width = 1280, .height = 720, .resizable = false, .vsync = false, .hidden = true}, error);
  ASSERT_TRUE(window) << error;
  auto gl = eng::GlRenderer::create(*window, {}, error);
  ASSERT_TRUE(gl) << error;

  // Everyone in view at once and clear of the panels: the player, a row of
  // four bots beside it and five further up the screen, rings empty so
  // nobody sheds or is knocked out.
  LevelSetup setup{.bots = 9, .loose_toys = 0, .start_toys = 0, .navmesh = false};
  setup.spawns = {{0, 0, 0},   {-12, 0, 0}, {-6, 0, 0}, {6, 0, 0}, {12, 0, 0},
                  {-12, 0, 4}, {-6, 0, 4},  {0, 0, 4},  {6, 0, 4}, {12, 0, 4}};
  Level level(setup);
  level.w().screen() = window->screen();
  level.h.run_for(0.5);
  gl->render(level.w());
  const eng::Image shot = gl->read_pixels();
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 720);
  auto at = [&](int x, int y) {  // screen pixels, origin bottom-left
    const uint8_t* p = &shot.rgba[(size_t(shot.height - 1 - y) * shot.width + x) * 4];
    return Rgb{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  };

  std::vector<eng::Node*> contestants = {&level.player()};
  for (int i = 1; i <= 9; ++i) contestants.push_back(&level.bot(i));
  std::vector<Rgb> palette;
  for (eng::Node* c : contestants) {
    eng::Node* torso = c->find("Body/Figure/Torso");
    ASSERT_NE(torso, nullptr) << c->name();
    const eng::Color col = torso->get<eng::ShapeView>()->def.color;
    palette.push_back({col.r, col.g, col.b});
  }
  // Told apart at a glance: hues well apart, and the player's white.
  EXPECT_TRUE(whitish(palette[0]));
  for (size_t i = 1; i < palette.size(); ++i)
    for (size_t j = i + 1; j < palette.size(); ++j)
      EXPECT_GT(hue_apart(*hue(palette[i]), *hue(palette[j])), 18)
          << contestants[i]->name() << " and " << contestants[j]->name();

  const eng::Camera& cam = *eng::Camera::main(level.w());
  for (size_t i = 0; i < contestants.size(); ++i) {
    SCOPED_TRACE(contestants[i]->name());
    const eng::Vec3 s = cam.world_to_screen(contestants[i]->position());
    const int x = int(s.x), y = int(s.y);
    ASSERT_TRUE(x > 10 && x < shot.width - 10 && y > 80 && y < shot.height - 200)
        << "on screen at " << x << "," << y;
    // Most of the pixels round the point are the contestant's own colour.
    std::array<int, 10> votes{};
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (auto k = classify(at(x + dx, y + dy), palette)) ++votes[*k];
    const size_t seen = size_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
    EXPECT_EQ(seen, i) << "the pixels at " << x << "," << y << " are " << contestants[seen]->name()
                       << "'s colour";
    EXPECT_GT(votes[i], 49 / 2);
    // Its colour runs at least 60 pixels up the screen through the point
    // (below the name tag, which sits higher).
    int low = y, high = y;
    for (int yy = y - 80; yy <= y + 55; ++yy)
      if (classify(at(x, yy), palette) == i) {
        low = std::min(low, yy);
        high = std::max(high, yy);
      }
    EXPECT_GE(high - low + 1, 60);
  }
}

}  // namespace
}  // namespace toy
