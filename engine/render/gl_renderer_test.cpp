// Window tests: a real GL context under the private X server, pixels read back.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/render/canvas.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/views.h"
#include "engine/render/window.h"

namespace eng {
namespace {

// One pixel's colour channels, 0 to 255, copied from the frame's bytes; alpha is dropped.
struct Rgb {
  int r, g, b;
};

// Gives each test its own window, world, renderer and canvas. Tests build nodes in `world`, call
// `frame`, then probe the result with `at` and `count`, which both read the last frame held in
// `image`.
class GlScene : public ::testing::Test {
 protected:
  // A fatal failure in here makes GoogleTest skip the test body, so tests use `window` and
  // `renderer` without checking them. TearDown still runs then, and resetting an empty `world`
  // does nothing.
  void SetUp() override {
    std::string error;
    // The fixed 640 x 360 size matters: tests hard-code pixel rectangles and scales such as 360 /
    // 8 = 45 px a unit.
    window = Window::open(
        {.width = 640, .height = 360, .resizable = false, .vsync = false, .hidden = true}, error);
    ASSERT_TRUE(window) << error;
    auto r = GlRenderer::create(*window, {}, error);
    ASSERT_TRUE(r) << error;
    // Keep the raw pointer before ownership moves into the world below; afterwards `r` is null.
    // `renderer` stays usable until TearDown resets the world.
    renderer = r.get();
    world = std::make_unique<World>();
    world->install<Renderer>(std::move(r));
    // The canvas takes its text metrics from the renderer, so the renderer has to exist first.
    canvas = &world->install(std::make_unique<Canvas2D>(renderer->text_metrics()));
    world->screen() = window->screen();
  }
  void TearDown() override { world.reset(); }  // GL objects go before the context

  /// One frame: the world steps (the canvas empties), then `fill` draws the UI.
  Image frame(const std::function<void(DrawList2D&)>& fill = {}) {
    world->step(0.02f);
    // An empty std::function would throw if called, so a frame without UI skips it.
    if (fill) fill(canvas->list);
    renderer->render(*world);
    // The member copy serves `at` and `count`; the returned one lets a test hold on to an earlier
    // frame and compare it with a later one.
    image = renderer->read_pixels();
    return image;
  }
  /// A grey floor `size` wide at y 0, seen straight down (world x runs right
  /// on screen, world z up, 8 units tall), lit by the sun it returns.
  struct Overhead {
    // Both refer to objects owned by the world, so they must not be used after it is reset.
    Camera& camera;
    Node& sun;
  };
  Overhead overhead_floor(float size) {
    Node& cam_node = world->create("Main Camera");
    cam_node.set_position({0, 10, 0});
    cam_node.set_euler({90, 0, 0});
    // `ortho_size` is half the view's height: 360 px over 8 units is 45 px a unit, and 640 px
    // shows about 14.2 units across. A floor of 12 therefore leaves 50 px of black on either side.
    auto& cam = cam_node.add<Camera>(Camera::Def{
        .projection = Camera::Projection::orthographic, .ortho_size = 4, .clear = {0, 0, 0, 1}});
    Node& sun = world->create("Sun");
    // The sun is left unturned here; tests aim it through the returned node before they draw.
    sun.add<DirectionalLight>();
    world->create("Floor").add<ShapeView>(ShapeView::Def{
        .shape = Shape::plane, .size = {size, 1, size}, .color = {0.8f, 0.8f, 0.8f, 1}});
    return {cam, sun};
  }
  /// The pixel at a screen point (origin bottom-left, as cameras give it).
  Rgb at(Vec2 p) const {
    // Image rows run from the top while screen points run from the bottom, so y is flipped: y 0.5
    // reads row 359 of 360. Fractions are cut off, and the point must lie inside the frame because
    // nothing is clamped.
    int x = int(p.x), y = image.height - 1 - int(p.y);
    const uint8_t* px = &image.rgba[(size_t(y) * image.width + x) * 4];
    return {px[0], px[1], px[2]};
  }
  // Counts the pixels of `r` that satisfy `pred`. The far edges are excluded, so a 120 x 60
  // rectangle tests 7200 pixels. Pixels are probed at their centres, and `r` must lie inside the
  // frame, as for `at`.
  int count(const Rect& r, const std::function<bool(Rgb)>& pred) const {
    int n = 0;
    for (int y = int(r.y); y < int(r.y + r.h); ++y)
      for (int x = int(r.x); x < int(r.x + r.w); ++x) n += pred(at({x + 0.5f, y + 0.5f}));
    return n;
  }

  // Declared before `world`, so it is destroyed after it: members go in reverse order, and the
  // renderer inside the world needs its window to outlive it.
  std::unique_ptr<Window> window;
  std::unique_ptr<World> world;
  GlRenderer* renderer = nullptr;
  Canvas2D* canvas = nullptr;
  Image image;
};

// The channels sum to 765 at white. Below 200 means an average under 67, so the half-covered edge
// pixels of black letters on white, at about 382, are not counted as ink.
bool dark(Rgb c) {
  return c.r + c.g + c.b < 200;
}

TEST_F(GlScene, ShapesLandWhereTheCameraProjectsThemAndChineseTextInksItsBox) {
  Node& cam_node = world->create("Main Camera");
  cam_node.set_position({0, 1, -8});
  cam_node.look_at({0, 0, 0});
  auto& cam = cam_node.add<Camera>(Camera::Def{.clear = {0.8f, 0.8f, 0.8f, 1}});
  Node& box = world->create("Box");
  box.set_position({-2.5f, 0, 1});
  box.set_euler({10, 15, 0});
  box.add<ShapeView>(
      ShapeView::Def{.shape = Shape::box, .size = Vec3(1.5f), .color = {1, 0, 0, 1}});
  world->create("Sun").set_euler({90, 0, 0});  // shining straight down
  world->find("Sun")->add<DirectionalLight>();
  Node& ball = world->create("Ball");
  ball.set_position({2.5f, 0.5f, -1});
  ball.add<ShapeView>(ShapeView::Def{.shape = Shape::sphere, .color = {0, 0, 1, 1}});

  // Out of view: behind the camera, and far to the side.
  world->create("Behind").add<ShapeView>().node().set_position({0, 1, -12});
  // Starts a run of objects for the culling check: this one sits 40 units to the right, while the
  // previous one is at z -12, behind the camera at z -8.
  world->create("Aside").add<ShapeView>().node().set_position({40, 0, 0});
  // Its centre is off screen, its edge is not.
  Node& edge = world->create("Edge");
  edge.add<ShapeView>(ShapeView::Def{.shape = Shape::sphere, .size = Vec3(3), .unlit = true});
  // The centre lands 20 px left of the window at mid-height. Skipping shapes by their centre alone
  // would lose this one, so the test has to find it drawn.
  edge.set_position(cam.screen_to_world({-20, 180, 8}));

  // Spans x 20 to 320 and y 20 to 100, so centred text has its middle at (170, 60). The ink checks
  // below are worked out from this.
  const Rect panel{20, 20, 300, 80};
  frame([&](DrawList2D& list) {
    // Items are pushed back to front: the panel goes first so that the letters lie over it.
    list.items.push_back({.kind = DrawItem2D::Kind::quad, .rect = panel});
    list.items.push_back(
        {.kind = DrawItem2D::Kind::text, .rect = panel, .text = "开始游戏", .style = {.size = 40}});
  });

  Rgb red = at(Vec2(cam.world_to_screen(box.position())));
  Rgb blue = at(Vec2(cam.world_to_screen(ball.position())));
  // Shading scales the colour, so the checks ask for a clear lead of the main channel over the
  // other two, not for an exact value.
  EXPECT_GT(red.r, 100);
  EXPECT_LT(red.g + red.b, red.r / 2);
  EXPECT_GT(blue.b, 100);
  EXPECT_LT(blue.r + blue.g, blue.b / 2);
  // Lit from above: the ball's top is bright, its underside only ambient.
  Rgb top = at(Vec2(cam.world_to_screen(ball.position() + Vec3(0, 0.4f, -0.2f))));
  // Subtracting (0, 0.4, 0.2) lowers the probe and also brings it 0.2 towards the camera, as the
  // top probe does, so both points lie on the side that is seen.
  Rgb bottom = at(Vec2(cam.world_to_screen(ball.position() - Vec3(0, 0.4f, 0.2f))));
  EXPECT_GT(top.b, bottom.b + 80);
  // Between the shapes only the clear colour shows.
  Rgb gap = at(Vec2(cam.world_to_screen({0, 2, 0})));
  // The clear colour is 0.8, and 0.8 x 255 = 204.
  EXPECT_NEAR(gap.r, 204, 2);

  // Four 40 px letters, centred: inked in the middle, blank at the ends.
  EXPECT_GT(count({100, 30, 120, 60}, dark), 400);
  // Four 40 px letters are 160 px wide and centred on 170, so they reach from about 90 to 250. The
  // strips at 22 to 62 and 278 to 318 stay clear of them, 2 px inside the panel's edges.
  EXPECT_EQ(count({22, 22, 40, 76}, dark), 0);
  EXPECT_EQ(count({278, 22, 40, 76}, dark), 0);
  EXPECT_EQ(renderer->stats().glyphs_rasterised, 4u);
  // Five shapes exist. The ones behind and aside are skipped, which leaves the box, the ball and
  // the edge sphere.
  EXPECT_EQ(renderer->stats().shapes, 3);
  EXPECT_GT(at({2, 180}).r, 230);  // the white edge sphere shows at the window's edge
}

// The counter runs on across frames, so the checks compare it with its earlier value. Two lines of
// text place 14 letters a frame, yet add 7 glyphs in the first frame and none in the second.
TEST_F(GlScene, UnchangedTextIsRasterisedOnce) {
  auto ui = [](DrawList2D& list) {
    for (float y : {50.0f, 150.0f})  // the same letters twice in one frame
      list.items.push_back({.kind = DrawItem2D::Kind::text,
                            .rect = {0, y, 640, 60},
                            .text = "开始游戏 Go",
                            .style = {.size = 32}});
  };
  frame(ui);
  uint64_t first = renderer->stats().glyphs_rasterised;
  EXPECT_EQ(first, 7u);  // 开 始 游 戏, the space, G, o
  frame(ui);
  EXPECT_EQ(renderer->stats().glyphs_rasterised, first);
  frame([](DrawList2D& list) {
    list.items.push_back({.kind = DrawItem2D::Kind::text,
                          .rect = {0, 0, 640, 60},
                          .text = "开始游戏 Go",
                          .style = {.size = 33}});
  });
  EXPECT_EQ(renderer->stats().glyphs_rasterised, first + 7);  // a new size is new glyphs
}

// The atlas fills up in the middle of a frame, after the first letters were queued. Those letters
// must still show their own glyphs, not whatever takes their place in the restarted atlas.
TEST_F(GlScene, TextDrawnBeforeTheGlyphAtlasFillsUpKeepsItsLetters) {
  const Rect first{20, 20, 200, 100};
  const DrawItem2D text{.kind = DrawItem2D::Kind::text,
                        .rect = first,
                        .text = "开始",
                        .style = {.size = 48, .color = {1, 1, 1, 1}}};
  // The reference frame: the same text with nothing else to disturb the atlas.
  Image alone = frame([&](DrawList2D& list) { list.items.push_back(text); });
  frame([&](DrawList2D& list) {
    list.items.push_back(text);
    // Off-screen letters, big enough to fill the atlas several times over.
    for (int size = 150; size <= 256; size += 2)
      list.items.push_back({.kind = DrawItem2D::Kind::text,
                            .rect = {-2000, 0, 1000, 300},
                            .text = "游戏大战",
                            .style = {.size = float(size)}});
  });
  // Sizes 150 to 256 in steps of 2 are 54 sizes; with four letters each they make 216 glyphs, plus
  // the 2 of the first text.
  EXPECT_GT(renderer->stats().glyphs_rasterised, 200u);
  EXPECT_LT(renderer->stats().glyphs_cached, 150u);  // the atlas was started afresh
  // Guards the comparison below, which two blank frames would also pass.
  EXPECT_GT(count(first, [](Rgb p) { return p.r > 128; }), 600);
  // The whole frame can be compared byte for byte because the large letters sit in a rectangle
  // ending at x -1000 and leave no pixels on screen.
  EXPECT_TRUE(image.rgba == alone.rgba) << "the first letters changed when the atlas filled";
}

TEST_F(GlScene, FilledImagesShowTheirShare) {
  auto white = std::make_shared<Sprite>(Sprite{.shape = SpriteShape::rect});
  struct Case {
    FillMethod method;
    // Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0
    // bottom, 1 right, 2 top, 3 left.
    int origin;
    // Matters for radial fills alone; the shader's straight fills ignore it.
    bool clockwise;
    // The fragment shader draws nothing at 0 or less and the whole item at 1 or more, before it
    // looks at the origin.
    float amount;
    int expected;     // of the 100 x 100 pixels
    // A negative x means there is no such point: an empty fill has nothing lit, a full one nothing
    // unlit. Radial from the bottom, clockwise, by half: (25, 50) lies at angle pi, a quarter turn
    // from the start, so it is drawn; (75, 50) lies at angle 0, three quarters of a turn on, so it
    // is not.
    Vec2 lit, unlit;  // points that must and must not be drawn (item coordinates)
  } cases[] = {
      {FillMethod::horizontal, 0, true, 0, 0, {-1, -1}, {50, 50}},
      {FillMethod::horizontal, 0, true, 0.5f, 5000, {25, 50}, {75, 50}},
      {FillMethod::horizontal, 1, true, 0.5f, 5000, {75, 50}, {25, 50}},
      {FillMethod::horizontal, 0, true, 1, 10000, {99, 99}, {-1, -1}},
      {FillMethod::vertical, 0, true, 0.5f, 5000, {50, 25}, {50, 75}},
      {FillMethod::vertical, 1, true, 0.5f, 5000, {50, 75}, {50, 25}},
      {FillMethod::radial, 0, true, 0, 0, {-1, -1}, {50, 50}},
      // From the bottom, clockwise half a turn: the left half.
      {FillMethod::radial, 0, true, 0.5f, 5000, {25, 50}, {75, 50}},
      {FillMethod::radial, 2, false, 0.25f, 2500, {25, 75}, {75, 75}},
      {FillMethod::radial, 0, true, 1, 10000, {99, 1}, {-1, -1}},
  };
  for (const Case& c : cases) {
    const Rect r{200, 100, 100, 100};
    frame([&](DrawList2D& list) {
      list.items.push_back({.kind = DrawItem2D::Kind::sprite,
                            .rect = r,
                            .sprite = white,
                            .fill = c.method,
                            .fill_amount = c.amount,
                            .fill_origin = c.origin,
                            .fill_clockwise = c.clockwise});
    });
    auto lit = [](Rgb p) { return p.r > 128; };  // no camera: black behind
    SCOPED_TRACE(::testing::Message()
                 << int(c.method) << " origin " << c.origin << " amount " << c.amount);
    // 150 pixels is one and a half rows or columns of the 100 x 100 rectangle, enough slack for
    // how pixels on the fill's edge are rounded.
    EXPECT_NEAR(count(r, lit), c.expected, 150);
    if (c.lit.x >= 0) {
      EXPECT_TRUE(lit(at(Vec2(r.x, r.y) + c.lit)));
    }
    if (c.unlit.x >= 0) {
      EXPECT_FALSE(lit(at(Vec2(r.x, r.y) + c.unlit)));
    }
  }
}

TEST_F(GlScene, SpriteShapesCoverTheirShareOfTheRect) {
  struct Case {
    Sprite sprite;
    // The covered part of the rectangle. A circle covers pi / 4. The rounded rectangle loses r * r
    // * (4 - pi) at its corners, with r a fifth of the side: 0.04 x 0.858, leaving about 0.966.
    // The L-shaped outline fills three of the four unit squares in its bounds.
    float share;
  } cases[] = {
      {{.shape = SpriteShape::rect}, 1},
      {{.shape = SpriteShape::circle}, 0.785f},
      {{.shape = SpriteShape::triangle}, 0.5f},
      {{.shape = SpriteShape::rounded_rect}, 1 - 0.04f * (4 - 3.1416f)},
      {{.shape = SpriteShape::polygon, .outline = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
       0.75f},
  };
  for (const Case& c : cases) {
    auto s = std::make_shared<Sprite>(c.sprite);
    const Rect r{100, 100, 120, 120};
    frame([&](DrawList2D& list) {
      list.items.push_back(
          {.kind = DrawItem2D::Kind::sprite, .rect = r, .color = {0, 1, 0, 1}, .sprite = s});
    });
    // Smooth edges blend into black, so the half-way threshold counts a pixel when about half of
    // it is covered, and the sum stays near the true area.
    int covered = count(r, [](Rgb p) { return p.g > 128; });
    EXPECT_NEAR(covered / (120.0f * 120.0f), c.share, 0.02f) << int(c.sprite.shape);
  }
}

TEST_F(GlScene, ScreenItemsAreClippedTurnedOffsetAndTexturedAsAsked) {
  // An image with a red top row and a blue bottom row.
  auto picture = std::make_shared<Image>(
      Image{2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255}});
  // This local hides the fixture's `image` by name within the test; `count` is a member function
  // and still reads the frame.
  auto image = std::make_shared<Sprite>(Sprite{.shape = SpriteShape::image, .image = picture});
  using K = DrawItem2D::Kind;
  struct Case {
    const char* what;
    DrawItem2D item;
    // For the turned bar, centre (200, 160) and size 200 x 20, a right angle gives x 190 to 210
    // and y 60 to 260: `inked` lies within that, `blank` where its left end was. The letter is
    // centred at (150, 150), and its offset lifts it to (150, 210).
    Rect inked, blank;  // regions that must hold some and no red ink
  } cases[] = {
      {"clip",
       {.kind = K::quad,
        .rect = {100, 100, 100, 100},
        .color = {1, 0, 0, 1},
        .clipped = true,
        .clip = {100, 100, 50, 100}},
       {100, 100, 50, 100},
       {150, 100, 50, 100}},
      {"turn",
       {.kind = K::quad,
        .rect = {100, 150, 200, 20},
        .rotation_degrees = 90,
        .color = {1, 0, 0, 1}},
       {195, 70, 10, 180},
       {100, 150, 80, 20}},
      {"offset",
       {.kind = K::text,
        .rect = {100, 100, 100, 100},
        .text = "开",
        .style = {.size = 40, .color = {1, 0, 0, 1}},
        .letter_offsets = {{0, 60}}},
       {120, 180, 60, 60},
       {120, 120, 60, 60}},
      {"image rows",
       {.kind = K::sprite, .rect = {100, 100, 100, 100}, .sprite = image},
       {110, 160, 80, 30},
       {110, 110, 80, 30}},
  };
  // The blue limit keeps white out, as well as the mix of red and blue where the image's two rows
  // meet.
  auto red = [](Rgb p) { return p.r > 128 && p.b < 64; };
  for (const Case& c : cases) {
    frame([&](DrawList2D& list) { list.items.push_back(c.item); });
    EXPECT_GT(count(c.inked, red), 40) << c.what;
    EXPECT_EQ(count(c.blank, red), 0) << c.what;
  }
}

TEST_F(GlScene, WorldSpritesDrawWhereTheCameraLooksAndByOrder) {
  Node& cam_node = world->create("Main Camera");
  cam_node.set_position({0, 0, -10});
  auto& cam = cam_node.add<Camera>(
      Camera::Def{.projection = Camera::Projection::orthographic, .clear = {0, 0, 0, 1}});
  auto square = std::make_shared<Sprite>(Sprite{.size = {2, 2}, .color = {1, 0, 0, 1}});
  auto disc = std::make_shared<Sprite>(
      Sprite{.shape = SpriteShape::circle, .size = {2, 2}, .color = {0, 0, 1, 1}});
  auto wedge = std::make_shared<Sprite>(Sprite{.shape = SpriteShape::polygon,
                                               .color = {0, 1, 0, 1},
                                               .outline = {{-1, -1}, {1, -1}, {-1, 1}}});
  Node& top = world->create("Top");
  // The square covers x -1 to 1 and the disc x 0 to 2, so they overlap between 0 and 1, where draw
  // order decides what shows.
  top.add<SpriteView>(SpriteView::Def{.sprite = square, .order = 1});
  Node& under = world->create("Under");  // nearer the camera, yet under by order
  under.set_position({1, 0, -1});
  under.add<SpriteView>(SpriteView::Def{.sprite = disc});
  Node& left = world->create("Left");
  left.set_position({-4, 0, 0});
  left.add<SpriteView>(SpriteView::Def{.sprite = wedge});
  frame();

  // With an orthographic camera looking along z, depth does not move a point on screen, so probes
  // at z 0 also hit the disc at z -1.
  auto px = [&](Vec3 p) { return at(Vec2(cam.world_to_screen(p))); };
  EXPECT_GT(px({0.5f, 0, 0}).r, 200);       // the overlap shows the higher order
  EXPECT_GT(px({1.6f, 0, 0}).b, 200);       // the disc beyond the square
  // From the disc's centre at (1, 0) this point is about 1.27 away, past the radius of 1 but still
  // inside the 2 x 2 square around it, so a disc drawn as a plain square would fail.
  EXPECT_LT(px({1.9f, 0.9f, 0}).b, 50);     // outside the disc's round edge
  // Relative to the wedge's node this is (-0.5, -0.5). The slanted side is the line x + y = 0, so
  // a sum of -1 is inside and the next probe's sum of 1 is outside.
  EXPECT_GT(px({-4.5f, -0.5f, 0}).g, 200);  // inside the wedge
  EXPECT_LT(px({-3.5f, 0.5f, 0}).g, 50);    // past its slanted side
}

// Each case compares a frame without the burst to one with it and sorts every changed pixel by its
// distance from where the burst should be.
TEST_F(GlScene, ParticleBurstsChangeThePixelsWhereTheyAreEmittedAndNowhereElse) {
  Node& cam_node = world->create("Main Camera");
  cam_node.set_position({0, 0, -10});
  auto& cam = cam_node.add<Camera>(Camera::Def{.clear = {0.3f, 0.3f, 0.3f, 1}});
  // A wall hides what is emitted behind it.
  Node& wall = world->create("Wall");
  wall.set_position({-3, 0, 0});
  wall.add<ShapeView>(ShapeView::Def{.size = {2, 2, 0.2f}, .color = {0, 0, 1, 1}});
  auto disc = std::make_shared<Sprite>(Sprite{.shape = SpriteShape::circle});

  using Def = ParticleEmitter::Def;
  // Still particles, all sent out in the first frame, within `radius` of the node.
  auto burst = [](ParticleLayer layer, ParticleBlend blend, float radius, float size) {
    // With no rate and no loop the single burst is the sole source of particles. They live 10
    // seconds against a step of 0.02 and do not move, so the frame shows all 80 where they were
    // emitted.
    return Def{.loop = false,
               .rate = 0,
               .bursts = {{.count = 80}},
               .lifetime = {10, 10},
               .speed = {0, 0},
               .size = {size, size},
               .start_color = {1, 0.8f, 0.2f, 0.9f},
               .shape = EmitShape::sphere,
               .radius = radius,
               .space = ParticleSpace::local,
               .layer = layer,
               .blend = blend};
  };
  struct Case {
    const char* what;
    Def def;
    Vec3 at;                  // the emitter node's position
    bool item = false;        // placed by a UI item at (400, 250), at half the size
    Vec2 centre;              // where the burst shows, pixels
    // For screen layers this is the radius plus half a particle, 30 + 6, and 3 px of slack; the
    // item's half scale turns 36 into 18. World cases leave it unset and have it computed from the
    // camera.
    float reach;              // how far from there it may change pixels
    bool hidden = false;      // behind the wall: nothing changes
    float clip_right = 1e9f;  // the item is clipped to pixels left of this
  } cases[] = {
      {"world, additive",
       burst(ParticleLayer::world, ParticleBlend::additive, 0.6f, 0.5f),
       {2, 0, 0}},
      {"world, alpha disc",
       burst(ParticleLayer::world, ParticleBlend::alpha, 0.6f, 0.5f),
       {0, 1.5f, 0}},
      {"world, behind the wall",
       burst(ParticleLayer::world, ParticleBlend::additive, 0.3f, 0.3f),
       {-3, 0, 2},
       false,
       {},
       0,
       true},
      {"screen, alpha",
       burst(ParticleLayer::screen, ParticleBlend::alpha, 30, 12),
       {150, 90, 0},
       false,
       {150, 90},
       36 + 3},
      {"screen through a clipped item",
       burst(ParticleLayer::screen, ParticleBlend::additive, 30, 12),
       {100, 250, 0},
       true,
       {400, 250},
       18 + 3,
       false,
       400},
  };
  // `burst` takes no sprite, so the disc is added here. The index must keep pointing at the
  // "world, alpha disc" row.
  cases[1].def.sprite = disc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image before = frame();
    Node& fx = world->create("Burst");
    fx.set_position(c.at);
    auto& emitter = fx.add<ParticleEmitter>(c.def);
    // glm matrices are given column by column: this one halves x and y, then moves by (400, 250),
    // so (30, 0) in the emitter's space lands on (415, 250).
    auto ui = [&](DrawList2D& list) {
      if (c.item)
        list.items.push_back({.kind = DrawItem2D::Kind::particles,
                              .emitter = &emitter,
                              .to_screen = glm::mat3(0.5f, 0, 0, 0, 0.5f, 0, 400, 250, 1),
                              .clipped = c.clip_right < 1e9f,
                              .clip = {0, 0, c.clip_right, 360}});
    };
    frame(ui);
    // Without particles, the checks that nothing changed would pass for the wrong reason.
    ASSERT_EQ(emitter.particle_count(), 80u);
    Vec2 centre = c.centre;
    float reach = c.reach;
    if (c.def.layer == ParticleLayer::world) {
      centre = Vec2(cam.world_to_screen(c.at));
      // Projects the burst's outermost point, its radius plus half a particle to the side, to turn
      // world units into pixels at that depth.
      Vec2 edge(cam.world_to_screen(c.at + Vec3(c.def.radius + c.def.size.max / 2, 0, 0)));
      reach = glm::distance(centre, edge) + 3;
    }
    int near = 0, far = 0, clipped = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        size_t i = (size_t(y) * image.width + x) * 4;
        // Compares red, green and blue; the end of the range is excluded, so alpha is left out.
        if (std::equal(&image.rgba[i], &image.rgba[i + 3], &before.rgba[i])) continue;
        // The centre of the pixel, with the row flipped to count from the bottom: row 0 becomes y
        // 359.5.
        Vec2 p(x + 0.5f, image.height - y - 0.5f);
        if (glm::distance(p, centre) > reach)
          ++far;
        else if (p.x > c.clip_right)
          ++clipped;
        else
          ++near;
      }
    EXPECT_EQ(far, 0) << "pixels changed away from the burst";
    EXPECT_EQ(clipped, 0) << "pixels changed outside the item's clip";
    if (c.hidden) {
      EXPECT_EQ(near, 0) << "the wall hides the burst";
    } else {
      // Most of the disc the burst fills (the clipped one shows its left half).
      float area = 3.1416f * reach * reach * (c.clip_right < 1e9f ? 0.5f : 1);
      // For the clipped item, half a disc of reach 21 is about 693 pixels, so more than 231 must
      // have changed.
      EXPECT_GT(near, area / 3);
    }
    // Removed so that the next case's `before` frame does not contain this burst.
    fx.destroy();
  }
  EXPECT_GT(renderer->stats().particles, 0);
}

TEST_F(GlScene, ShapesCastSoftShadowsOfTheirOutlineOnTheFloorBeneath) {
  auto [cam, sun] = overhead_floor(12);

  const Vec3 overhead{90, 0, 0}, slanting{60, 0, 0};  // the latter shines towards +z
  const ShapeView::Def ball{.shape = Shape::sphere, .size = Vec3(1)};
  struct Case {
    const char* what;
    ShapeView::Def view;
    Vec3 at;
    Vec3 sun;
    bool shadow;
    // Zero marks a slanting sun or a case without shadow; for a slanting sun the shadow's
    // displacement is checked instead.
    float aspect = 0;  // of the darkened rim round the shape: across x over across z
  } cases[] = {
      {"a long box on the floor",
       {.shape = Shape::box, .size = {3, 0.5f, 1}},
       {0, 0.25f, 0},
       overhead,
       true,
       3},
      {"a ball on the floor", ball, {0, 0.5f, 0}, overhead, true, 1},
      {"a ball under a slanting sun", ball, {0, 0.5f, 0}, slanting, true},
      {"a ball far above the floor", ball, {0, 4, 0}, slanting, false},
      {"a ball past the floor's edge", ball, {6.6f, 0.5f, 0}, overhead, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sun.set_euler(c.sun);
    Node& n = world->create("Caster");
    n.set_position(c.at);
    auto& view = n.add<ShapeView>(c.view);
    // The caster stands in both frames and the shadow flag alone differs, so the shape's own
    // pixels cancel out and what changes is the shadow.
    view.def.casts_shadow = false;
    Image without = frame();
    view.def.casts_shadow = true;
    frame();
    // Where pixels darkened, and how far they spread along x and along z.
    const Vec2 centre(cam.world_to_screen(c.at));
    const float px_per_unit = 360 / 8.0f;
    // Half the shape's diagonal, widened by 1.6 for the soft rim, plus its height, as a slanting
    // sun moves the shadow further the higher the shape is. The ball on the floor gets (0.866 x
    // 1.6 + 0.5) x 45, about 85 px.
    const float reach = (0.5f * glm::length(c.view.size) * 1.6f + c.at.y) * px_per_unit;
    int darker = 0, lighter = 0, far = 0;
    // Running sums of positions and of their squares, from which the mean and the spread are taken
    // without storing the pixels.
    Vec2 sum(0), sum2(0);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        size_t i = (size_t(y) * image.width + x) * 4;
        // Red alone is enough here: the floor is grey and the shadow black, so a shadowed floor
        // pixel changes in red too.
        if (image.rgba[i] == without.rgba[i]) continue;
        if (image.rgba[i] > without.rgba[i]) ++lighter;
        Vec2 p(x + 0.5f, image.height - y - 0.5f);
        if (glm::distance(p, centre) > reach) ++far;
        ++darker;
        sum += p;
        sum2 += p * p;
      }
    EXPECT_EQ(lighter, 0) << "a shadow only darkens";
    EXPECT_EQ(far, 0) << "pixels changed away from the shape";
    if (!c.shadow) {
      EXPECT_EQ(darker, 0);
    } else {
      // Fatal on purpose: the mean and spread below divide by this count.
      ASSERT_GT(darker, 200);
      const Vec2 mean = sum / float(darker);
      // The standard deviation along each screen axis. World x runs across and z up, so x over y
      // compares the shadow's length with its width.
      const Vec2 spread = glm::sqrt(sum2 / float(darker) - mean * mean);
      if (c.aspect > 0) {
        EXPECT_NEAR(spread.x / spread.y, c.aspect, 0.25f * c.aspect);
        EXPECT_NEAR(mean.y, centre.y, spread.y / 2) << "straight down under an overhead sun";
      } else {
        EXPECT_GT(mean.y, centre.y + 5) << "thrown the way the light shines";
      }
    }
    n.destroy();
  }
}

TEST_F(GlScene, SmallBallsAndCapsulesAreDrawnAsQuadsWithTheirOwnOutlineAndDepth) {
  // Looking along +z at a wall whose face is the plane z = 0, 45 px a unit.
  Node& cam_node = world->create("Main Camera");
  cam_node.set_position({0, 0, -10});
  auto& cam = cam_node.add<Camera>(Camera::Def{
      .projection = Camera::Projection::orthographic, .ortho_size = 4, .clear = {0, 0, 0, 1}});
  world->create("Sun").add<DirectionalLight>().node().set_euler({30, 20, 0});
  Node& wall = world->create("Wall");
  wall.set_position({0, 0, 1});
  wall.add<ShapeView>(
      ShapeView::Def{.shape = Shape::box, .size = {20, 20, 2}, .color = {0.2f, 0.2f, 0.8f, 1}});
  const float px = 45;
  constexpr float pi = 3.14159265f;
  struct Case {
    const char* what;
    ShapeView::Def view;
    Vec3 at, euler, scale;
    // The buried ball shows the circle where the wall cuts it: 0.3 squared less 0.18 squared is
    // 0.24 squared, about 366 pixels. A flat quad at the ball's centre would be wholly behind the
    // wall, so this checks the depth written by each fragment. The capsule is a 0.7 x 0.5 bar plus
    // two half discs of radius 0.25.
    float area;  // expected pixels, from the outline's own geometry
    // Uneven scale makes the ball an ellipsoid, which the quad's shader cannot trace: it knows one
    // radius and a straight segment.
    bool quad;
  } cases[] = {
      {"a ball half in the wall: its front half shows whole",
       {.shape = Shape::sphere, .size = Vec3(0.6f)},
       {0, 0, 0},
       {0, 0, 0},
       Vec3(1),
       pi * 0.3f * 0.3f * px * px,
       true},
      {"a ball mostly in the wall: only the cap in front of the face",
       {.shape = Shape::sphere, .size = Vec3(0.6f)},
       {0, 0, 0.18f},
       {0, 0, 0},
       Vec3(1),
       pi * (0.09f - 0.18f * 0.18f) * px * px,
       true},
      {"a capsule lying across the view",
       {.shape = Shape::capsule, .size = {0.5f, 1.2f, 0.5f}},
       {0, 0, -0.3f},
       {0, 0, 90},
       Vec3(1),
       (0.7f * 0.5f + pi * 0.25f * 0.25f) * px * px,
       true},
      {"a capsule pointing at the eye shows its round end",
       {.shape = Shape::capsule, .size = {0.5f, 1.2f, 0.5f}},
       {0, 0, -0.7f},
       {90, 0, 0},
       Vec3(1),
       pi * 0.25f * 0.25f * px * px,
       true},
      {"a squashed ball keeps its mesh",
       {.shape = Shape::sphere, .size = Vec3(0.6f)},
       {0, 0, -0.5f},
       {0, 0, 0},
       {1, 1.5f, 1},
       pi * 0.3f * 0.45f * px * px,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the shape exists, so the difference is its whole visible outline.
    Image without = frame();
    Node& n = world->create("Round");
    n.set_position(c.at);
    n.set_euler(c.euler);
    n.set_local_scale(c.scale);
    n.add<ShapeView>(c.view).def.color = {0.9f, 0.3f, 0.1f, 1};
    frame();
    EXPECT_EQ(renderer->stats().impostors, c.quad ? 1 : 0);
    int changed = 0;
    const Vec2 centre(cam.world_to_screen(c.at));
    // Half the longest extent in pixels, plus 2 px of slack: 15.5 px for the plain balls and 29
    // for the capsules.
    const float reach = 0.5f * c.view.size.y * std::max(c.scale.y, 1.0f) * px + 2;
    int astray = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        size_t i = (size_t(y) * image.width + x) * 4;
        if (std::equal(&image.rgba[i], &image.rgba[i + 3], &without.rgba[i])) continue;
        ++changed;
        if (glm::distance(Vec2(x + 0.5f, image.height - y - 0.5f), centre) > reach) ++astray;
      }
    if (c.quad) {
      EXPECT_NEAR(changed, c.area, 0.08f * c.area);
    } else {  // a coarse mesh's outline lies inside the round one
      EXPECT_GT(changed, 0.7f * c.area);
      EXPECT_LT(changed, 1.05f * c.area);
    }
    EXPECT_EQ(astray, 0);
    const Rgb mid = at(centre);
    EXPECT_GT(mid.r, mid.b) << "the shape's own colour in the middle";
    n.destroy();
  }
}

TEST_F(GlScene, AThinStripsShadowLiesAlongItUnderAnySun) {
  // A stage's rim: a strip far longer than the view, flat on the floor. Its
  // outline is so thin that a careless long axis points anywhere.
  auto [cam, sun] = overhead_floor(100);
  const float px_per_unit = 360 / 8.0f;
  for (bool along_z : {true, false})
    for (Vec3 light : {Vec3{60, 30, 0}, Vec3{55, -70, 0}, Vec3{75, 140, 0}}) {
      SCOPED_TRACE(std::string(along_z ? "along z, " : "along x, ") + "sun yaw " +
                   std::to_string(light.y));
      sun.set_euler(light);
      Node& n = world->create("Rim");
      // Half the strip's thickness of 0.02, so it rests on the floor without sinking in.
      n.set_position({0, 0.01f, 0});
      auto& view = n.add<ShapeView>(ShapeView::Def{
          .shape = Shape::box, .size = along_z ? Vec3{0.5f, 0.02f, 40} : Vec3{40, 0.02f, 0.5f}});
      view.def.casts_shadow = false;
      Image without = frame();
      view.def.casts_shadow = true;
      frame();
      const Vec2 centre(cam.world_to_screen(n.position()));
      int darker = 0, astray = 0;
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
          size_t i = (size_t(y) * image.width + x) * 4;
          if (image.rgba[i] >= without.rgba[i]) continue;
          ++darker;
          const Vec2 p(x + 0.5f, image.height - y - 0.5f);
          // One unit is 45 px. The strip reaches 0.25 from its axis, which leaves 0.75 for the
          // sun's slant and the soft rim. Distance along the strip is ignored, since at 40 units
          // it runs out of view at both ends.
          if (std::abs(along_z ? p.x - centre.x : p.y - centre.y) > 1.0f * px_per_unit) ++astray;
        }
      EXPECT_GT(darker, 100);
      EXPECT_EQ(astray, 0) << "darkened pixels away from the strip";
      n.destroy();
    }
}

// Edge pixels of a turned square, unlit red on black: multisampled edges
// blend; single-sampled ones are all or nothing.
TEST(GlWindow, MultisamplingBlendsEdgesAndARefusedSampleCountFallsBackToNone) {
  struct Case {
    // Passed as both `samples` and `software_samples` of the window.
    int asked;
    // 1 means no multisampling. A refused count still opens the window, and its `note` is then not
    // empty.
    int given;  // samples() of the window
    bool blended;
  } cases[] = {{0, 1, false}, {4, 4, true}, {64, 1, false}};  // no driver offers 64
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    std::string error;
    auto window = Window::open({.width = 320,
                                .height = 240,
                                .resizable = false,
                                .vsync = false,
                                .hidden = true,
                                .samples = c.asked,
                                .software_samples = c.asked},
                               error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->samples(), c.given);
    EXPECT_EQ(window->note().empty(), c.asked != 64) << window->note();
    // Declared after the window, so it is destroyed first. This test calls the renderer directly
    // instead of installing it in the world.
    auto renderer = GlRenderer::create(*window, {}, error);
    ASSERT_TRUE(renderer) << error;
    World w;
    w.screen() = window->screen();
    Node& cam = w.create("Camera");
    cam.set_position({0, 0, -5});
    cam.add<Camera>(Camera::Def{.clear = {0, 0, 0, 1}});
    Node& square = w.create("Square");
    // Turned so that the edges cut through pixels at many different offsets; an upright square's
    // could fall exactly between pixels and leave nothing to blend.
    square.set_euler({0, 0, 20});
    square.add<ShapeView>(
        ShapeView::Def{.size = {2, 2, 0.1f}, .color = {1, 0, 0, 1}, .unlit = true});
    w.step(0.02f);
    renderer->render(w);
    Image img = renderer->read_pixels();
    int partial = 0, full = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
      // The square is unlit pure red on black, so values in between can come from blended edges
      // alone.
      partial += img.rgba[i] > 30 && img.rgba[i] < 225;
      full += img.rgba[i] >= 225;
    }
    // Shows that the square was drawn at all; an empty frame would satisfy the cases that expect
    // no blended pixels.
    EXPECT_GT(full, 2000);
    if (c.blended)
      EXPECT_GT(partial, 200);
    else
      EXPECT_EQ(partial, 0);
  }
}

}  // namespace
}  // namespace eng
