/*
 * Holds the colour tables of the fighters and stages and turns them into sprites in two ways.
 * Fighters and stars become plain shape sprites, built anew at each call. The menus' pictures are
 * painted in software: the tables' colours go through the painter, which decides how much of each
 * pixel a shape covers and blends it into an image, and the finished image is wrapped in a sprite.
 * Both ways take their proportions from the same body sizes and the same shin outline, so a
 * portrait matches the fighter on the stage.
 */
#include "games/jump/looks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jump {

namespace {

using eng::Color;
using eng::Vec2;

constexpr Color portrait_back{0.93f, 0.95f, 0.98f, 1};

// ---- painter ---------------------------------------------------------------------

// Paints shapes into an RGBA image with 4 × 4 samples a pixel. Coordinates
// are pixels with y up from the bottom edge, as the rest of the program counts.
class Painter {
 public:
  Painter(int width, int height) : img_(std::make_shared<eng::Image>()) {
    img_->width = width;
    img_->height = height;
    // All zero means fully transparent, so whatever no shape covers stays see-through.
    img_->rgba.assign(size_t(width) * size_t(height) * 4, 0);
  }

  void gradient(Color top, Color bottom) {
    for (int y = 0; y < img_->height; ++y) {
      // Runs from 0 on the bottom row to 1 on the top one; a single row would divide by zero and
      // takes the bottom colour.
      float t = img_->height > 1 ? float(y) / float(img_->height - 1) : 0;
      Color c = eng::lerp(bottom, top, t);
      for (int x = 0; x < img_->width; ++x) put(x, y, c, 1);
    }
  }
  void rect(Vec2 lo, Vec2 hi, Color c) {
    fill(lo, hi, c,
         [&](Vec2 p) { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; });
  }
  void rounded(Vec2 lo, Vec2 hi, float r, Color c) {
    fill(lo, hi, c, [&](Vec2 p) {
      // The nearest point of the box shrunk by r on every side; p is in the shape if it lies
      // within r of it. With a 200 pixel square and r = 28, the corner (0, 0) clamps to (28, 28),
      // about 39.6 away, and is out, while (0, 100) clamps to (28, 100), exactly 28 away, and is
      // in. r may be at most half the shorter side, or the clamp's bounds cross.
      Vec2 q = glm::clamp(p, lo + r, hi - r);
      return glm::distance(p, q) <= r && p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
    });
  }
  void circle(Vec2 centre, float r, Color c) {
    fill(centre - r, centre + r, c, [&](Vec2 p) { return glm::distance(p, centre) <= r; });
  }
  /// A convex or concave outline, filled by the even-odd rule.
  void polygon(const std::vector<Vec2>& pts, Color c) {
    // Starts inside out so that the first point sets both bounds. An empty list leaves them
    // crossed: fill then visits no pixel, and the size() - 1 below is not reached.
    Vec2 lo(1e9f), hi(-1e9f);
    for (Vec2 p : pts) lo = glm::min(lo, p), hi = glm::max(hi, p);
    fill(lo, hi, c, [&](Vec2 p) {
      bool inside = false;
      // Casts a ray from p to the right and flips at each edge it crosses. j trails i and starts
      // at the last point, which closes the outline. Comparing both ends with the same strict test
      // skips level edges, so the division is never by zero, and counts a corner shared by two
      // edges once.
      for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
        if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
            p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
          inside = !inside;
      return inside;
    });
  }

  // Hands out the painter's own image, not a copy, so finish painting first: later strokes would
  // show in whatever holds it.
  std::shared_ptr<const eng::Image> image() const { return img_; }

 private:
  // A pixel whose four corners agree is taken as wholly in or out; only
  // pixels on an edge are sampled finely. No shape is thinner than a pixel.
  template <class Inside>
  void fill(Vec2 lo, Vec2 hi, Color c, const Inside& inside) {
    // Clipping to the image here lets shapes hang over its edges, as the outer hills of the stage
    // pictures do; put itself checks no bounds.
    const int x0 = std::max(0, int(std::floor(lo.x))), x1 = std::min(img_->width - 1, int(hi.x));
    const int y0 = std::max(0, int(std::floor(lo.y))), y1 = std::min(img_->height - 1, int(hi.y));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float fx = float(x), fy = float(y);
        const int corners = inside(Vec2{fx, fy}) + inside(Vec2{fx + 1, fy}) +
                            inside(Vec2{fx, fy + 1}) + inside(Vec2{fx + 1, fy + 1});
        if (corners == 0) continue;
        if (corners == 4) {
          put(x, y, c, 1);
          continue;
        }
        int hits = 0;
        // The samples are the centres of a 4 by 4 grid, at 0.125, 0.375, 0.625 and 0.875 of the
        // pixel each way.
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            hits += inside(Vec2{fx + (float(sx) + 0.5f) / 4, fy + (float(sy) + 0.5f) / 4});
        // An edge on a whole coordinate can touch corners and yet cover nothing. A rectangle
        // ending at x = 40 also visits pixel 40, whose left corners are in, but its first samples
        // lie at 40.125 and none hits.
        if (hits) put(x, y, c, float(hits) / 16);
      }
  }
  // Blends `c` over the pixel by `coverage` (straight alpha).
  void put(int x, int y, Color c, float coverage) {
    // The image stores its top row first, so y is turned over: in a picture 180 high, y = 0 lands
    // in row 179.
    uint8_t* px = &img_->rgba[(size_t(img_->height - 1 - y) * size_t(img_->width) + size_t(x)) * 4];
    const float a = c.a * coverage;
    const float under = float(px[3]) / 255;
    const float out = a + under * (1 - a);
    const float channels[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
      const float was = float(px[k]) / 255;
      // Each colour is weighted by its alpha and divided by the resulting one. Half coverage over
      // an empty pixel gives out = 0.5 and keeps the full colour, so soft edges get no dark
      // fringe; over an opaque pixel it gives an even mix. The test avoids 0 / 0 when both are
      // transparent.
      const float v = out > 0 ? (channels[k] * a + was * under * (1 - a)) / out : 0;
      px[k] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    }
    px[3] = uint8_t(std::lround(std::clamp(out, 0.0f, 1.0f) * 255));
  }

  std::shared_ptr<eng::Image> img_;
};

eng::SpriteRef picture(std::string name, const Painter& p, Vec2 size) {
  auto s = std::make_shared<eng::Sprite>();
  s->name = std::move(name);
  s->shape = eng::SpriteShape::image;
  s->size = size;
  s->image = p.image();
  return s;
}

// The lower leg: a shin widening into a boot, one convex outline (a single
// collider piece, so one landing is one contact).
std::vector<Vec2> shin_outline() {
  // The points are centred on the origin, y from -0.4 to 0.4, and run counter-clockwise from the
  // sole's left end. The boot's sides rise straight for 0.18 m before narrowing to the knee.
  const float h = body::shin_height / 2;
  return {{-body::boot_width / 2, -h},        {body::boot_width / 2, -h},
          {body::boot_width / 2, -h + 0.18f}, {body::shin_top / 2, h},
          {-body::shin_top / 2, h},           {-body::boot_width / 2, -h + 0.18f}};
}

// A fighter standing, facing left, its feet at `foot` and `scale` pixels a metre.
void paint_fighter(Painter& p, const CharacterLook& look, Vec2 foot, float scale) {
  // The joints are stacked up from the sole, and the parts are painted from the boots up, each
  // over the one before.
  const float sole = foot.y;
  const float knee = sole + body::shin_height * scale;
  const float hip = knee + body::thigh.y * scale;
  const float shoulder = hip + body::torso.y * scale;
  std::vector<Vec2> shin;
  for (Vec2 v : shin_outline())
    shin.push_back({foot.x + v.x * scale, sole + (v.y + body::shin_height / 2) * scale});
  p.polygon(shin, look.boots);
  const float tw = body::thigh.x * scale / 2;
  // The four extra pixels at each end run the shorts over the boots and under the shirt, so the
  // rounded corners open no gap at the joints.
  p.rounded({foot.x - tw, knee - 4}, {foot.x + tw, hip + 4}, tw * 0.6f, look.shorts);
  const float bw = body::torso.x * scale / 2;
  p.rounded({foot.x - bw, hip}, {foot.x + bw, shoulder}, bw * 0.4f, look.shirt);
  const float r = body::head_radius * scale;
  const Vec2 head{foot.x, shoulder + r * 0.9f};
  p.circle(head, r, skin);
  p.rect({head.x - r * 0.98f, head.y + r * 0.25f}, {head.x + r * 0.98f, head.y + r * 0.55f},
         look.band);
  // The eyes sit at -0.45 r and +0.05 r, off centre to the left, which is what turns the face that
  // way.
  p.circle({head.x - r * 0.45f, head.y}, r * 0.14f, eye);
  p.circle({head.x + r * 0.05f, head.y}, r * 0.14f, eye);
}

}  // namespace

// Entry k dresses character k + 1, so reordering the rows changes what a stored character number
// looks like. Built on the first call; the reference stays good from then on.
const std::array<CharacterLook, character_count>& character_looks() {
  static const std::array<CharacterLook, character_count> looks = {{
      {{0.9f, 0.24f, 0.2f, 1},
       {0.16f, 0.2f, 0.4f, 1},
       {0.95f, 0.95f, 0.95f, 1},
       {1, 0.85f, 0.2f, 1}},
      {{0.2f, 0.48f, 0.92f, 1},
       {0.95f, 0.95f, 0.95f, 1},
       {0.14f, 0.2f, 0.42f, 1},
       {0.9f, 0.2f, 0.2f, 1}},
      {{0.28f, 0.72f, 0.3f, 1},
       {0.45f, 0.3f, 0.18f, 1},
       {0.98f, 0.82f, 0.2f, 1},
       {0.98f, 0.98f, 0.98f, 1}},
      {{0.98f, 0.8f, 0.16f, 1},
       {0.15f, 0.15f, 0.18f, 1},
       {0.88f, 0.22f, 0.18f, 1},
       {0.15f, 0.15f, 0.18f, 1}},
      {{0.58f, 0.32f, 0.85f, 1},
       {0.55f, 0.55f, 0.6f, 1},
       {0.98f, 0.98f, 0.98f, 1},
       {0.98f, 0.75f, 0.2f, 1}},
      {{0.98f, 0.55f, 0.12f, 1},
       {0.1f, 0.55f, 0.55f, 1},
       {0.2f, 0.18f, 0.2f, 1},
       {0.1f, 0.55f, 0.55f, 1}},
      {{0.98f, 0.55f, 0.72f, 1},
       {0.98f, 0.98f, 0.98f, 1},
       {0.8f, 0.3f, 0.5f, 1},
       {0.6f, 0.2f, 0.45f, 1}},
      {{0.2f, 0.82f, 0.85f, 1},
       {0.12f, 0.2f, 0.42f, 1},
       {0.98f, 0.98f, 0.98f, 1},
       {0.12f, 0.2f, 0.42f, 1}},
      {{0.16f, 0.16f, 0.2f, 1},
       {0.85f, 0.68f, 0.2f, 1},
       {0.85f, 0.68f, 0.2f, 1},
       {0.85f, 0.2f, 0.2f, 1}},
  }};
  return looks;
}

const std::array<StageLook, stage_set_count>& stage_looks() {
  static const std::array<StageLook, stage_set_count> looks = {{
      {"青青草原",
       {0.45f, 0.72f, 0.98f, 1},
       {0.8f, 0.92f, 1, 1},
       {1, 0.92f, 0.45f, 1},
       {0.46f, 0.74f, 0.42f, 1},
       {0.5f, 0.36f, 0.22f, 1},
       {0.44f, 0.31f, 0.19f, 1},
       {0.34f, 0.7f, 0.3f, 1}},
      {"冰雪雪原",
       {0.36f, 0.5f, 0.78f, 1},
       {0.78f, 0.86f, 0.96f, 1},
       {0.98f, 0.98f, 0.92f, 1},
       {0.86f, 0.9f, 0.98f, 1},
       {0.55f, 0.62f, 0.74f, 1},
       {0.5f, 0.57f, 0.7f, 1},
       {0.97f, 0.98f, 1, 1}},
      {"黄昏沙丘",
       {0.42f, 0.26f, 0.52f, 1},
       {0.98f, 0.62f, 0.38f, 1},
       {1, 0.82f, 0.4f, 1},
       {0.86f, 0.58f, 0.34f, 1},
       {0.86f, 0.66f, 0.38f, 1},
       {0.8f, 0.6f, 0.34f, 1},
       {0.95f, 0.8f, 0.5f, 1}},
  }};
  return looks;
}

std::shared_ptr<eng::Sprite> shape_sprite(const char* name, eng::SpriteShape shape, Vec2 size,
                                          Color color) {
  // Members not named here keep the defaults of Sprite. The names have to follow its declaration
  // order, or this does not compile.
  return std::make_shared<eng::Sprite>(
      eng::Sprite{.name = name, .shape = shape, .size = size, .color = color});
}

FighterSprites fighter_sprites() {
  FighterSprites out;
  // The four lists grow in step, so one index means the same character in all of them.
  for (const CharacterLook& look : character_looks()) {
    out.UpBody.push_back(
        shape_sprite("UpBody", eng::SpriteShape::rounded_rect, body::torso, look.shirt));
    out.UpLeg.push_back(
        shape_sprite("UpLeg", eng::SpriteShape::rounded_rect, body::thigh, look.shorts));
    auto shin = shape_sprite("DownLeg", eng::SpriteShape::polygon,
                             {body::boot_width, body::shin_height}, look.boots);
    shin->outline = shin_outline();
    out.DownLeg.push_back(std::move(shin));
    out.HeadBand.push_back(shape_sprite("HeadBand", eng::SpriteShape::rect,
                                        {2 * body::head_radius * 0.96f, body::head_radius * 0.28f},
                                        look.band));
  }
  return out;
}

namespace {
MenuPictures paint_menu_pictures() {
  MenuPictures pics;
  constexpr int portrait = 200;
  for (const CharacterLook& look : character_looks()) {
    Painter p(portrait, portrait);
    p.rounded({0, 0}, {portrait, portrait}, 28, portrait_back);
    p.rect({0, 0}, {portrait, 22}, {0.8f, 0.84f, 0.9f, 1});
    // The feet stand on the strip's top edge. At 42 pixels a metre the shoulders come to about 142
    // and the top of the head to about 175, within the 200.
    paint_fighter(p, look, {100, 22}, 42);
    pics.portraits.push_back(picture("Portrait", p, {portrait, portrait}));
  }
  constexpr int pw = 320, ph = 180;
  for (int set = 0; set < stage_set_count; ++set) {
    const StageLook& s = stage_looks()[size_t(set)];
    Painter p(pw, ph);
    p.gradient(s.sky_top, s.sky_bottom);
    p.circle({250, 130}, 22, s.sun);
    // The centres lie below the top of the ground, which is painted later, so only the upper arcs
    // show as hills. Their radii alternate between 55 and 65.
    for (int k = 0; k < 4; ++k) p.circle({float(40 + 90 * k), 40}, 55 + 10 * float(k % 2), s.hills);
    p.rect({0, 0}, {pw, 46}, s.ground);
    // Eight stripes, 20 pixels on and 20 off, fill the width of 320 exactly.
    for (int k = 0; k < 8; ++k)
      p.rect({float(k * 40), 0}, {float(k * 40 + 20), 40}, s.ground_stripe);
    p.rect({0, 40}, {pw, 48}, s.ground_top);
    const auto& looks = character_looks();
    paint_fighter(p, looks[1], {110, 48}, 16);
    paint_fighter(p, looks[0], {210, 48}, 16);
    pics.stages.push_back(picture("Stage", p, {pw, ph}));
  }
  return pics;
}
}  // namespace

const MenuPictures& menu_pictures() {
  // The pictures depend on nothing but the looks above, and are never
  // changed once painted, so every world shares one set.
  static const MenuPictures pics = paint_menu_pictures();
  return pics;
}

eng::SpriteRef star_sprite(Color color) {
  auto s = std::make_shared<eng::Sprite>();
  s->name = "Star";
  s->shape = eng::SpriteShape::polygon;
  s->color = color;
  for (int k = 0; k < 10; ++k) {
    // Starts straight up and turns 36 degrees a step, with tips at radius 0.5 and notches at 0.2:
    // k = 0 gives (0, 0.5), k = 1 about (-0.12, 0.16).
    const float a = std::numbers::pi_v<float> / 2 + float(k) * std::numbers::pi_v<float> / 5;
    const float r = k % 2 ? 0.2f : 0.5f;
    s->outline.push_back({std::cos(a) * r, std::sin(a) * r});
  }
  return s;
}

}  // namespace jump
