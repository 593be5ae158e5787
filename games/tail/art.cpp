/*
 * Paints small pictures pixel by pixel on a canvas that starts transparent and turns them into
 * image sprites. A painter function lays down shapes from back to front, so the order of its calls
 * decides what hides what, and then converts the finished canvas to 8-bit RGBA. The skin index
 * ties the colour table, the pattern table and the sprite names together. The first request for a
 * picture paints the whole set, and later requests return references into that same set.
 */
#include "games/tail/art.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace tail {

namespace {

using eng::Color;

// How a skin decorates its tail pieces and its home space.
enum class Pattern { plain, stripes, dots, ring };

// Indexed like the table in skin_looks(), so the two must be reordered together: index 6 pairs the
// seventh look with a ring. An entry left out at the end would still compile and come out as
// plain.
constexpr std::array<Pattern, skin_count> patterns = {
    Pattern::plain, Pattern::stripes, Pattern::dots,    Pattern::plain, Pattern::stripes,
    Pattern::dots,  Pattern::ring,    Pattern::stripes, Pattern::dots,  Pattern::ring,
    Pattern::dots,  Pattern::stripes, Pattern::ring,    Pattern::dots,  Pattern::dots};

constexpr Color white{1, 1, 1, 1};
constexpr Color ink{0.1f, 0.09f, 0.14f, 1};
constexpr Color cheek{1, 0.42f, 0.52f, 0.5f};

// Scales the colour and leaves alpha alone. A factor of 0.62 makes the dark outline of heads and
// tails from the body colour itself.
Color shade(Color c, float f) {
  return {c.r * f, c.g * f, c.b * f, c.a};
}
// Replaces the alpha instead of multiplying it, so whatever the colour carried before is lost.
Color with_alpha(Color c, float a) {
  return {c.r, c.g, c.b, a};
}

// A picture being painted: straight colours, painted over with coverage-based
// edges, so the shapes read smooth at any size they are drawn.
class Paint {
 public:
  // The cast widens the size before the multiplication, so the pixel count is worked out in size_t
  // and not in int.
  explicit Paint(int size) : size_(size), px_(size_t(size) * size, Color{0, 0, 0, 0}) {}

  // Coverage of a pixel by a shape given its signed distance (negative inside).
  template <class Dist>
  void shape(Color c, Dist dist) {
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        // Distances are in pixels and measured from the pixel's centre, hence the half added to
        // each coordinate.
        const float d = dist(float(x) + 0.5f, float(y) + 0.5f);
        // Gives an edge one pixel wide: a distance of -0.5 or less covers fully, 0 covers half,
        // and 0.5 or more leaves the pixel untouched.
        const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (cover > 0) over(px_[size_t(y) * size_ + x], c, cover);
      }
  }
  void disc(float cx, float cy, float r, Color c) {
    shape(c, [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; });
  }
  // The radius runs to the middle of the stroke, so radius 74 with width 8 covers 70 to 78.
  void ring(float cx, float cy, float r, float width, Color c) {
    shape(c,
          [=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - r) - width / 2; });
  }
  // A stroke from a to b with round ends.
  void line(float ax, float ay, float bx, float by, float width, Color c) {
    shape(c, [=](float x, float y) {
      const float vx = bx - ax, vy = by - ay;
      // Projects the pixel onto the segment and holds the result between the ends, which is what
      // rounds them. The ends must differ, because their squared distance is the divisor.
      const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
      return std::hypot(x - ax - t * vx, y - ay - t * vy) - width / 2;
    });
  }
  // A band along a direction, clipped to a disc.
  void band(float cx, float cy, float clip_r, float offset, float width, Color c) {
    shape(c, [=](float x, float y) {
      // Measures along the down-right diagonal (y grows downwards), so the stripe itself runs at
      // right angles to it, from lower left to upper right. The offset moves it away from the
      // centre.
      const float along = ((x - cx) + (y - cy)) * float(std::numbers::sqrt2 / 2) - offset;
      // The larger of two signed distances is the overlap of the two shapes, so the stripe stops
      // at the disc's edge with the same soft border.
      return std::max(std::abs(along) - width / 2, std::hypot(x - cx, y - cy) - clip_r);
    });
  }

  eng::SpriteRef sprite(std::string name, float world_size) const {
    auto image = std::make_shared<eng::Image>();
    image->width = image->height = size_;
    image->rgba.resize(px_.size() * 4);
    for (size_t i = 0; i < px_.size(); ++i) {
      const Color& c = px_[i];
      // Clamping first keeps the value within a byte, and rounding follows, so 0.5 becomes 128.
      // The colour is stored straight, not multiplied by alpha.
      image->rgba[i * 4 + 0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
      image->rgba[i * 4 + 1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
      image->rgba[i * 4 + 2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
      image->rgba[i * 4 + 3] = uint8_t(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
    }
    auto s = std::make_shared<eng::Sprite>();
    s->name = std::move(name);
    s->shape = eng::SpriteShape::image;
    s->size = {world_size, world_size};
    s->image = std::move(image);
    return s;
  }

 private:
  static void over(Color& dst, Color src, float cover) {
    // Source-over blending for straight alpha. Dividing by the combined alpha keeps a soft edge on
    // an empty canvas in the shape's own colour: at a quarter coverage an opaque red stays full
    // red with alpha 0.25, and is not darkened by the transparent black below.
    const float a = src.a * cover;
    const float out = a + dst.a * (1 - a);
    // Without this, a fully transparent source on an empty pixel would divide by zero.
    if (out <= 0) return;
    auto mix = [&](float s, float d) { return (s * a + d * dst.a * (1 - a)) / out; };
    dst = {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), out};
  }

  // Edge of the square canvas. Pixels are stored row by row, so (x, y) is at y * size_ + x.
  int size_;
  std::vector<Color> px_;
};

// Canvas edges in pixels, separate from the world sizes given to sprite(). The painters mix radii
// derived from the centre with fixed pixel offsets, so changing one of these alters the
// proportions: a larger head would keep eyes of radius 11.
constexpr int head_px = 96;
constexpr int tail_px = 64;
constexpr int space_px = 160;

enum class Eyes { opened, closed, happy };

// A round head seen from above, looking to the right (the picture is
// mirrored when the snake turns left).
eng::SpriteRef paint_head(const SkinLook& look, int skin, Eyes eyes) {
  Paint p(head_px);
  const float c = head_px / 2.0f;
  // Shifted down by 2 with radius 46 about a centre of 48, the shadow ends exactly at the canvas
  // edge, 96.
  p.disc(c, c + 2, c - 2, with_alpha(ink, 0.25f));  // a soft shadow below
  // The darker disc of radius 44 shows round the body disc of radius 39 as a 5-pixel outline.
  p.disc(c, c, c - 4, shade(look.body, 0.62f));
  p.disc(c, c, c - 9, look.body);
  p.disc(c - 14, c - 16, 12, with_alpha(white, 0.22f));
  p.disc(c - 22, c + 16, 7, cheek);
  p.disc(c + 22, c + 16, 7, cheek);
  // The pair is centred one pixel right of the middle, and the open pupils sit further right
  // still, which gives the gaze its direction.
  const float ex[2] = {c - 13, c + 15};
  const float ey = c - 4;
  for (float x : ex) {
    switch (eyes) {
      case Eyes::opened:
        p.disc(x, ey, 11, white);
        p.disc(x + 4, ey, 6, ink);
        p.disc(x + 6, ey - 3, 2, white);
        break;
      case Eyes::closed:
        p.line(x - 9, ey + 1, x + 9, ey + 1, 4, ink);
        break;
      case Eyes::happy:
        p.line(x - 9, ey + 4, x, ey - 5, 4, ink);
        p.line(x, ey - 5, x + 9, ey + 4, 4, ink);
        break;
    }
  }
  if (eyes == Eyes::happy) {
    p.disc(c + 1, c + 18, 9, ink);
    // Body colour covers the dark disc down to c + 23, leaving a crescent to c + 27. Its top, c +
    // 3, lies just below the lowest eye strokes at c + 2, so it doesn't wipe them out.
    p.disc(c + 1, c + 13, 10, look.body);  // the top of the open smile
  } else {
    p.line(c - 4, c + 18, c + 1, c + 21, 3, ink);
    p.line(c + 1, c + 21, c + 6, c + 18, 3, ink);
  }
  const char* kind = eyes == Eyes::opened   ? "EyeOpened"
                     : eyes == Eyes::closed ? "EyeClosed"
                                            : "EyeHappy";
  return p.sprite("Skin" + std::to_string(skin + 1) + kind, head_size);
}

// Sizes are fractions of the radius. Only the stripes need clipping; the dots and the ring reach
// at most about 0.66 of the radius and so stay on the body.
void paint_pattern(Paint& p, Pattern pattern, float c, float r, Color accent) {
  switch (pattern) {
    case Pattern::plain:
      break;
    case Pattern::stripes:
      for (float off : {-r * 0.5f, r * 0.1f, r * 0.7f}) p.band(c, c, r, off, r * 0.22f, accent);
      break;
    case Pattern::dots:
      p.disc(c - r * 0.35f, c - r * 0.3f, r * 0.2f, accent);
      p.disc(c + r * 0.4f, c - r * 0.1f, r * 0.16f, accent);
      p.disc(c - r * 0.05f, c + r * 0.45f, r * 0.18f, accent);
      break;
    case Pattern::ring:
      p.ring(c, c, r * 0.55f, r * 0.2f, accent);
      break;
  }
}

eng::SpriteRef paint_tail(const SkinLook& look, int skin) {
  Paint p(tail_px);
  const float c = tail_px / 2.0f;
  p.disc(c, c + 2, c - 2, with_alpha(ink, 0.22f));
  p.disc(c, c, c - 3, shade(look.body, 0.62f));
  p.disc(c, c, c - 7, look.body);
  paint_pattern(p, patterns[size_t(skin)], c, c - 7, look.accent);
  // Comes after the pattern so that the highlight lies over the stripes and dots as well.
  p.disc(c - 8, c - 9, 6, with_alpha(white, 0.3f));
  return p.sprite("Skin" + std::to_string(skin + 1) + "Tail", tail_size);
}

// The home space: a tinted disc with a strong rim and the skin's dots round it.
eng::SpriteRef paint_space(const SkinLook& look, int skin) {
  Paint p(space_px);
  const float c = space_px / 2.0f;
  p.disc(c, c, c - 2, with_alpha(look.body, 0.32f));
  // Spans radii 70 to 78, so its outer edge meets that of the tinted disc.
  p.ring(c, c, c - 6, 8, with_alpha(shade(look.body, 0.8f), 0.95f));
  p.ring(c, c, c - 20, 3, with_alpha(white, 0.55f));
  for (int i = 0; i < 10; ++i) {
    const float a = 2 * std::numbers::pi_v<float> * float(i) / 10;
    // Ten dots 36 degrees apart at radius 46, between the thin white ring at 60 and the house in
    // the middle.
    p.disc(c + std::cos(a) * (c - 34), c + std::sin(a) * (c - 34), 5,
           with_alpha(look.accent, 0.9f));
  }
  // A house in the middle says what the place is for.
  p.line(c - 16, c + 2, c, c - 14, 6, with_alpha(white, 0.8f));
  p.line(c, c - 14, c + 16, c + 2, 6, with_alpha(white, 0.8f));
  p.line(c - 11, c + 2, c - 11, c + 16, 6, with_alpha(white, 0.8f));
  p.line(c + 11, c + 2, c + 11, c + 16, 6, with_alpha(white, 0.8f));
  p.line(c - 11, c + 16, c + 11, c + 16, 6, with_alpha(white, 0.8f));
  return p.sprite("Skin" + std::to_string(skin + 1) + "Space", space_size);
}

eng::SpriteRef paint_free_tail() {
  Paint p(tail_px);
  const float c = tail_px / 2.0f;
  const Color cream{1, 0.96f, 0.86f, 1};
  const Color gold{1, 0.78f, 0.2f, 1};
  p.disc(c, c + 2, c - 2, with_alpha(ink, 0.22f));
  p.disc(c, c, c - 3, gold);
  p.disc(c, c, c - 8, cream);
  for (int i = 0; i < 5; ++i) {
    // Starts a quarter turn back, so the first of the five gold spokes points straight up.
    const float a = 2 * std::numbers::pi_v<float> * float(i) / 5 - std::numbers::pi_v<float> / 2;
    p.line(c, c, c + std::cos(a) * 11, c + std::sin(a) * 11, 6, gold);
  }
  return p.sprite("FreeTail", tail_size);
}

struct Set {
  std::array<SkinPictures, skin_count> skins;
  eng::SpriteRef free_tail;
  Set() {
    for (int i = 0; i < skin_count; ++i) {
      const SkinLook& look = skin_looks()[size_t(i)];
      // The order must follow the fields of SkinPictures. They share one type, so a swapped pair
      // would compile and show the wrong picture.
      skins[size_t(i)] = {paint_head(look, i, Eyes::opened), paint_head(look, i, Eyes::closed),
                          paint_head(look, i, Eyes::happy), paint_tail(look, i),
                          paint_space(look, i)};
    }
    free_tail = paint_free_tail();
  }
};

const Set& pictures() {
  // Built on the first call, once even if several threads arrive together. That call paints 76
  // sprites, five for each of the 15 skins and the free tail, so it costs far more than later
  // ones.
  static const Set set;
  return set;
}

}  // namespace

const std::array<SkinLook, skin_count>& skin_looks() {
  static constexpr std::array<SkinLook, skin_count> looks = {{
      {"小红", {0.93f, 0.3f, 0.3f, 1}, {1, 0.85f, 0.35f, 1}},
      {"橙子", {0.98f, 0.58f, 0.16f, 1}, {1, 0.93f, 0.6f, 1}},
      {"柠檬", {0.98f, 0.86f, 0.22f, 1}, {0.55f, 0.75f, 0.2f, 1}},
      {"青草", {0.38f, 0.8f, 0.32f, 1}, {0.9f, 1, 0.6f, 1}},
      {"薄荷", {0.25f, 0.82f, 0.72f, 1}, {1, 1, 1, 1}},
      {"天蓝", {0.3f, 0.62f, 0.98f, 1}, {1, 1, 1, 1}},
      {"深海", {0.16f, 0.3f, 0.72f, 1}, {0.4f, 0.85f, 1, 1}},
      {"葡萄", {0.6f, 0.34f, 0.88f, 1}, {0.95f, 0.8f, 1, 1}},
      {"樱花", {0.98f, 0.56f, 0.75f, 1}, {1, 1, 1, 1}},
      {"可可", {0.55f, 0.36f, 0.24f, 1}, {0.95f, 0.8f, 0.6f, 1}},
      {"雪球", {0.92f, 0.94f, 0.97f, 1}, {0.55f, 0.75f, 0.95f, 1}},
      {"乌云", {0.4f, 0.42f, 0.48f, 1}, {0.8f, 0.82f, 0.86f, 1}},
      {"熔岩", {0.78f, 0.18f, 0.1f, 1}, {1, 0.62f, 0.1f, 1}},
      {"森林", {0.14f, 0.48f, 0.26f, 1}, {0.75f, 0.9f, 0.4f, 1}},
      {"星空", {0.12f, 0.14f, 0.36f, 1}, {1, 0.9f, 0.35f, 1}},
  }};
  return looks;
}

const SkinPictures& skin_pictures(int index) {
  // Out-of-range indices land on the nearest skin: -1 gives the first, 20 the last.
  return pictures().skins[size_t(std::clamp(index, 0, skin_count - 1))];
}

const eng::SpriteRef& free_tail_picture() {
  return pictures().free_tail;
}

}  // namespace tail
