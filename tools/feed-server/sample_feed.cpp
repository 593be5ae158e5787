/*
 * Writes a small sample feed to disk: two XML lists, their pictures and a check file.
 * sample_feed() holds the table of names and links; write_sample_feed() turns it into XML and asks
 * draw_picture_png() for each picture. A picture is painted shape by shape on a Canvas: a shape is
 * a function from a point to its coverage, 0 to 1, and Canvas blends a colour in by that amount
 * before stb encodes the pixels. Everything follows from the table and the seeds, so a rerun draws
 * the same pictures.
 */
#include "tools/feed-server/sample_feed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>

// A private copy of the writer: static, so it never clashes with the
// renderer's copy in a program that links both.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace feed {

namespace fs = std::filesystem;

// Order matters: write_sample_feed() uses an app's index as the seed of its icon, and the icon
// strings become file names. Built on the first call, the table lives until the program ends, so
// the reference stays valid.
const SampleFeed& sample_feed() {
  static const SampleFeed f = {
      .apps =
          {
              {"星河跳跳", "market://details?id=com.arcade7.demo.xinghe", "xinghe_jump"},
              {"萌兔快跑", "https://play.google.com/store/apps/details?id=com.arcade7.demo.mengtu",
               "mengtu_run"},
              {"彩虹泡泡", "market://details?id=com.arcade7.demo.caihong", "caihong_bubble"},
              {"街机七合一", std::string("market://details?id=") + std::string(sample_self_id),
               "arcade7_self"},
              {"森林迷宫", "market://details?id=com.arcade7.demo.senlin", "senlin_maze"},
              {"方块大师",
               "https://play.google.com/store/apps/details?id=com.arcade7.demo.fangkuai",
               "fangkuai_master"},
          },
      .start = {"market://details?id=com.arcade7.demo.xinghe", "xinghe_start"},
      .exit = {"https://play.google.com/store/apps/details?id=com.arcade7.demo.caihong",
               "caihong_exit"},
  };
  return f;
}

namespace {

struct Rgb {
  float r, g, b;
};

// h counts turns of the colour circle, so 1.2 is the same as 0.2. Channels run from 0.25 to 1: for
// h = 0, k(5) gives 1 while k(3) and k(1) give 0.25, a soft red.
Rgb hue(float h) {
  h = h - std::floor(h);
  auto k = [&](float n) {
    float x = std::fmod(n + h * 6.0f, 6.0f);
    return 1.0f - std::clamp(std::min(x, 4.0f - x), 0.0f, 1.0f) * 0.75f;
  };
  return {k(5), k(3), k(1)};
}

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// RGBA pixels that shapes are blended into by coverage, for soft edges.
struct Canvas {
  int w, h;
  std::vector<uint8_t> px;
  Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 4, 0) {}

  // x and y must lie on the canvas. Each byte moves towards the colour by alpha: 100 towards white
  // at 0.5 gives 177.5, rounded to 178. The alpha byte rises towards 255 in the same way, so an
  // untouched pixel stays transparent.
  void blend(int x, int y, Rgb c, float alpha) {
    if (alpha <= 0) return;
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    float a = std::min(alpha, 1.0f);
    auto ch = [&](uint8_t& d, float s) { d = uint8_t(std::lround(d + (s * 255.0f - d) * a)); };
    ch(p[0], c.r);
    ch(p[1], c.g);
    ch(p[2], c.b);
    p[3] = uint8_t(std::lround(p[3] + (255.0f - p[3]) * a));
  }

  // Fills every pixel with `coverage(x, y)` (0..1, given the pixel centre).
  template <class Fn>
  void fill(Rgb c, Fn coverage) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) blend(x, y, c, coverage(x + 0.5f, y + 0.5f));
  }

  void gradient(Rgb top, Rgb bottom) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) blend(x, y, mix(top, bottom, float(y) / float(h - 1)), 1);
  }
};

// Takes the signed distance to an outline in pixels, negative inside: -0.5 or less is full
// coverage, 0 is half, 0.5 or more is none. The ramp is one pixel wide.
float edge(float distance) {
  return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

auto circle(float cx, float cy, float r) {
  return [=](float x, float y) { return edge(std::hypot(x - cx, y - cy) - r); };
}

auto ring(float cx, float cy, float r, float width) {
  return
      [=](float x, float y) { return edge(std::abs(std::hypot(x - cx, y - cy) - r) - width / 2); };
}

auto rounded_box(float x0, float y0, float x1, float y1, float r) {
  return [=](float x, float y) {
    // qx and qy tell how far the point lies outside the inner box that is r smaller on each side,
    // 0 within it. For a box (4, 4, 124, 124, 26) the point (4, 64) has qx = 26 and qy = 0, so it
    // is on the outline with coverage 0.5.
    float qx = std::max({x0 + r - x, x - (x1 - r), 0.0f});
    float qy = std::max({y0 + r - y, y - (y1 - r), 0.0f});
    return edge(std::hypot(qx, qy) - r);
  };
}

// A filled polygon, its edge smoothed by 4x4 samples per pixel.
auto polygon(std::vector<std::array<float, 2>> pts) {
  return [pts = std::move(pts)](float x, float y) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
      for (int sx = 0; sx < 4; ++sx) {
        float px = x - 0.5f + (sx + 0.5f) / 4, py = y - 0.5f + (sy + 0.5f) / 4;
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
          auto [xi, yi] = pts[i];
          auto [xj, yj] = pts[j];
          // Even-odd rule: each edge crossed to the right of the sample flips in. The two y tests
          // differ only for an edge that is not level, so the division by yj - yi never meets 0.
          if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
        }
        inside += in;
      }
    return inside / 16.0f;
  };
}

std::vector<std::array<float, 2>> star(float cx, float cy, float r, int points) {
  std::vector<std::array<float, 2>> p;
  for (int i = 0; i < points * 2; ++i) {
    // y grows downwards, so starting at minus a quarter turn puts the first tip at the top; even i
    // are tips, odd i the notches at 0.45 r.
    float a = float(M_PI) * i / points - float(M_PI) / 2;
    float rr = i % 2 ? r * 0.45f : r;
    p.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  return p;
}

std::vector<std::array<float, 2>> regular(float cx, float cy, float r, int sides, float turn) {
  std::vector<std::array<float, 2>> p;
  for (int i = 0; i < sides; ++i) {
    float a = 2 * float(M_PI) * i / sides + turn;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

// The emblem of style `seed` centred at (cx, cy) with size r.
void emblem(Canvas& c, int seed, float cx, float cy, float r, Rgb color) {
  // The six icons have seeds 0 to 5, so each gets its own emblem; seed 6 starts over.
  switch (seed % 6) {
    case 0:
      c.fill(color, polygon(star(cx, cy, r, 5)));
      break;
    case 1:
      c.fill(color, circle(cx, cy - r * 0.25f, r * 0.55f));
      c.fill(color, circle(cx - r * 0.3f, cy - r * 0.95f, r * 0.2f));
      c.fill(color, circle(cx + r * 0.3f, cy - r * 0.95f, r * 0.2f));
      c.fill(color, circle(cx, cy + r * 0.55f, r * 0.4f));
      break;
    case 2:
      for (int i = 0; i < 3; ++i) c.fill(color, ring(cx, cy, r * (0.35f + 0.3f * i), r * 0.14f));
      break;
    case 3:
      c.fill(color, polygon(regular(cx, cy, r, 7, 0.3f)));
      c.fill({1, 1, 1}, circle(cx, cy, r * 0.35f));
      break;
    case 4:
      c.fill(
          color,
          polygon({{cx, cy - r}, {cx + r * 0.9f, cy + r * 0.7f}, {cx - r * 0.9f, cy + r * 0.7f}}));
      c.fill(color, polygon({{cx - r * 0.2f, cy + r * 0.7f},
                             {cx + r * 0.2f, cy + r * 0.7f},
                             {cx + r * 0.2f, cy + r},
                             {cx - r * 0.2f, cy + r}}));
      break;
    default:
      for (int i = 0; i < 4; ++i) {
        float ox = (i % 2 ? 0.5f : -0.5f) * r, oy = (i / 2 ? 0.5f : -0.5f) * r;
        c.fill(i % 3 ? color : Rgb{1, 1, 1},
               rounded_box(cx + ox - r * 0.45f, cy + oy - r * 0.45f, cx + ox + r * 0.45f,
                           cy + oy + r * 0.45f, r * 0.12f));
      }
      break;
  }
}

std::string encode_png(const Canvas& c) {
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size);
      },
      &out, c.w, c.h, 4, c.px.data(), c.w * 4);
  return out;
}

// Enough for text between tags, which is where the values go; quotes stay as they are. Each byte
// is looked at once, and the bytes of multi-byte UTF-8 characters pass unchanged.
std::string escape_xml(std::string_view s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

bool write_file(const fs::path& path, std::string_view bytes, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  // Tested after close(), so an error that shows only when buffered bytes are flushed counts too.
  // A folder that could not be created also ends up here, as the open fails.
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

std::string draw_picture_png(int seed, bool portrait) {
  // Steps of 0.161 from 0.05 keep seeds 0 to 5 within one turn of the circle, the last at 0.855,
  // so their colours differ.
  Rgb base = hue(seed * 0.161f + 0.05f);
  Rgb light = mix(base, {1, 1, 1}, 0.55f);
  Rgb deep = mix(base, {0.1f, 0.1f, 0.25f}, 0.45f);
  if (!portrait) {
    Canvas c(128, 128);
    Canvas bg(128, 128);
    bg.gradient(light, deep);
    // The rounded square of an app icon: the gradient shows only inside it.
    auto mask = rounded_box(4, 4, 124, 124, 26);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const uint8_t* s = &bg.px[(size_t(y) * c.w + x) * 4];
        // Coverage becomes the alpha, so the corners outside the square stay transparent.
        c.blend(x, y, {s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f}, mask(x + 0.5f, y + 0.5f));
      }
    emblem(c, seed, 64, 66, 38, {1, 1, 1});
    return encode_png(c);
  }
  Canvas c(360, 640);
  c.gradient(light, deep);
  // Bubbles from a fixed sequence, so the picture is the same every run.
  uint32_t state = 2463534242u + uint32_t(seed) * 2654435761u;
  // An xorshift step: returns 0 to 0.9999 and moves state on. A state of 0 would stay 0 for good,
  // so the starting value must not be 0.
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state % 10000) / 10000.0f;
  };
  for (int i = 0; i < 18; ++i) {
    float x = next() * 360, y = next() * 640, r = 8 + next() * 34;
    auto disc = circle(x, y, r);
    c.fill({1, 1, 1}, [&](float px, float py) { return disc(px, py) * 0.25f; });
  }
  c.fill({1, 1, 1}, rounded_box(40, 150, 320, 430, 40));
  emblem(c, seed, 180, 290, 100, base);
  // A play button under the card.
  c.fill(deep, rounded_box(90, 480, 270, 550, 35));
  c.fill({1, 1, 1}, polygon({{168, 497}, {168, 533}, {198, 515}}));
  return encode_png(c);
}

bool write_sample_feed(const fs::path& root, std::string* error) {
  const SampleFeed& f = sample_feed();
  // The leading slash is dropped because joining an absolute path would replace root.
  fs::path dir = root / fs::path(std::string(feed_path.substr(1)));

  std::string wall = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml>\n";
  for (const SampleApp& a : f.apps)
    wall += "  <app>\n    <name>" + escape_xml(a.name) + "</name>\n    <link>" +
            escape_xml(a.link) + "</link>\n    <icon>" + escape_xml(a.icon) + "</icon>\n  </app>\n";
  wall += "</xml>\n";

  auto entry = [](std::string_view tag, const SampleInterstitial& e) {
    return "  <" + std::string(tag) + ">\n    <link>" + escape_xml(e.link) +
           "</link>\n    <interstitial>" + escape_xml(e.picture) + "</interstitial>\n  </" +
           std::string(tag) + ">\n";
  };
  std::string inter = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml>\n" +
                      entry("appStart", f.start) + entry("appExit", f.exit) + "</xml>\n";

  if (!write_file(dir / "offerwall.xml", wall, error)) return false;
  if (!write_file(dir / "interstitial.xml", inter, error)) return false;
  for (size_t i = 0; i < f.apps.size(); ++i)
    if (!write_file(dir / "icons" / (f.apps[i].icon + ".png"), draw_picture_png(int(i), false),
                    error))
      return false;
  int seed = 0;
  // The seeds come out as 0 for start and 2 for exit, the same as the icons of the two apps they
  // link to, so each full-screen picture shares its app's colour and emblem.
  for (const SampleInterstitial* e : {&f.start, &f.exit})
    if (!write_file(dir / "interstitial" / "Portrait" / (e->picture + ".png"),
                    draw_picture_png(seed++ * 2, true), error))
      return false;
  // Goes into the root and not the feed folder; main prints its URL as the value for
  // feed.check_url.
  return write_file(root / "check.txt", "ok\n", error);
}

}  // namespace feed
