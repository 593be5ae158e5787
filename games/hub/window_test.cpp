// The real program in a window under a private X server: from the launcher
// to the hub, then a look at what the screenshot shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

Picture load(const std::string& path) {
  Picture p;
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
  if (!data) return p;
  p.rgb.assign(data, data + size_t(p.w) * p.h * 3);
  stbi_image_free(data);
  return p;
}

bool near(const unsigned char* px, int r, int g, int b, int tolerance) {
  return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance &&
         std::abs(px[2] - b) <= tolerance;
}

// Areas of the connected regions of pixels near (r, g, b), counted on a
// 4-pixel grid; regions smaller than `min_cells` cells are dropped.
std::vector<int> regions(const Picture& p, int r, int g, int b, int min_cells) {
  const int step = 4, cw = p.w / step, ch = p.h / step;
  std::vector<int> mark(size_t(cw) * ch, 0);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      mark[size_t(y) * cw + x] = near(p.at(x * step, y * step), r, g, b, 24);
  std::vector<int> areas;
  for (int start = 0; start < cw * ch; ++start) {
    if (mark[start] != 1) continue;
    int area = 0;
    std::vector<int> todo{start};
    mark[start] = 2;
    while (!todo.empty()) {
      int c = todo.back();
      todo.pop_back();
      ++area;
      int x = c % cw, y = c / cw;
      const int nx[] = {x - 1, x + 1, x, x}, ny[] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= cw || ny[k] >= ch) continue;
        int d = ny[k] * cw + nx[k];
        if (mark[d] == 1) {
          mark[d] = 2;
          todo.push_back(d);
        }
      }
    }
    if (area >= min_cells) areas.push_back(area);
  }
  return areas;
}

TEST(HubWindow, ScreenshotShowsTheCoinBalanceAndSevenGameButtons) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("arcade7-hub-window-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string shot = (dir / "hub.png").string();
  // 4 s of frames: the launcher's 3 s, then the hub. No rating gate, so
  // all seven buttons show their face.
  std::string cmd = std::string(ARCADE7_BINARY) + " --frames 240 --seed 1 --data-dir " +
                    dir.string() + " --set host.rating_gate=0 --screenshot " + shot;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Picture p = load(shot);
  ASSERT_EQ(p.w, 1280);
  ASSERT_EQ(p.h, 720);

  // The game buttons' face colour (0.98, 0.78, 0.26), 300 × 150 each.
  auto buttons = regions(p, 250, 199, 66, 600);
  EXPECT_EQ(buttons.size(), 7u);

  // The balance "100" in white inside the coin panel at the top right.
  int ink = 0;
  for (int y = 35; y < 95; ++y)
    for (int x = 1120; x < 1240; ++x) ink += near(p.at(x, y), 255, 255, 255, 40);
  EXPECT_GT(ink, 100);
  fs::remove_all(dir);
}

}  // namespace
