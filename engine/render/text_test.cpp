/*
 * Checks text layout, UTF-8 decoding, font loading and the counters of the headless renderer,
 * without opening a window. The layout tests feed fixed letter widths to layout_text, so expected
 * pen positions can be worked out by hand. The font tests compare real glyphs with each other
 * rather than with stored images. The renderer tests build a small world, step it, render it and
 * then read stats(), in that order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/render/canvas.h"
#include "engine/render/renderer.h"
#include "engine/render/text.h"
#include "engine/render/views.h"

namespace eng {
namespace {

// Every letter 10 px wide, CJK letters 20, lines 20 px with the baseline at 16.
struct GridMetrics : TextMetrics {
  // The size is ignored, so no expected position depends on a style's text size.
  float advance(char32_t c, float) const override { return c < 0x80 ? 10.0f : 20.0f; }
  float line_height(float) const override { return 20; }
  float ascent(float) const override { return 16; }
};

// Splits glyphs into lines wherever the pen's y changes, so it needs them in line order. The empty
// check opens the first line whatever its y, and a line without glyphs leaves no entry.
std::vector<std::u32string> lines_of(const TextLayout& l) {
  std::vector<std::u32string> out;
  float y = -1;
  for (const auto& g : l.glyphs) {
    if (out.empty() || g.pen.y != y) out.emplace_back(), y = g.pen.y;
    out.back().push_back(g.letter);
  }
  return out;
}

// The pen sits on the baseline, 16 below the line's top. Centred, x is (100 - 20) / 2 = 40 and y
// is (50 - 20) / 2 + 16 = 31; at the bottom, y is 50 - 20 + 16 = 46.
TEST(TextLayout, AlignsTheBlockInItsBox) {
  struct Case {
    HAlign h;
    VAlign v;
    Vec2 first_pen;  // "ab": 20 px wide, one 20 px line, in a 100 x 50 box
  } cases[] = {
      {HAlign::left, VAlign::top, {0, 16}},      {HAlign::centre, VAlign::middle, {40, 31}},
      {HAlign::right, VAlign::bottom, {80, 46}}, {HAlign::right, VAlign::top, {80, 16}},
      {HAlign::left, VAlign::bottom, {0, 46}},
  };
  GridMetrics m;
  for (const Case& c : cases) {
    TextLayout l = layout_text(m, "ab", {.halign = c.h, .valign = c.v}, 100, 50);
    // Stops here on a wrong count, because the next lines index both glyphs.
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(l.glyphs[0].pen, c.first_pen) << int(c.h) << "," << int(c.v);
    EXPECT_EQ(l.glyphs[1].pen.x, c.first_pen.x + 10);
    EXPECT_EQ(l.size, Vec2(20, 20));
  }
}

// In a 50 px line "开始" takes 40 and "，" would reach 60. The comma may not begin a line, so "始"
// moves down with it and "开" stays alone.
TEST(TextLayout, WrapsAtSpacesAndBetweenChineseLetters) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::u32string> lines;
  } cases[] = {
      {"ab cd ef", 55, {U"ab cd", U"ef"}},            // the space at the break is dropped
      {"ab cd", 30, {U"ab", U"cd"}},                  // an overflowing space ends the line
      {"abcdefgh", 35, {U"abc", U"def", U"gh"}},      // a word wider than the line
      {"开始游戏", 50, {U"开始", U"游戏"}},           // any two CJK letters may part
      {"开始，游戏", 50, {U"开", U"始，", U"游戏"}},  // never before "，"
      {"go 开始", 55, {U"go 开", U"始"}},
      {"ab\ncd", 100, {U"ab", U"cd"}},
      {"ab cd ef", 0, {U"ab cd ef"}},  // no width: no wrapping
  };
  GridMetrics m;
  for (const Case& c : cases) {
    TextLayout l = layout_text(m, c.text, {.halign = HAlign::left, .wrap = true}, c.width, 100);
    EXPECT_EQ(lines_of(l), c.lines) << c.text;
    for (const auto& g : l.glyphs) {
      // Width 0 means no limit, so there is no right edge to hold the glyphs to.
      if (c.width > 0) {
        EXPECT_LE(g.pen.x + g.advance, c.width) << c.text;
      }
    }
  }
}

// Gaps count only between letters and between lines: 3 * 10 + 2 * 5 = 40 px fits exactly.
// Baselines lie 20 * 1.5 = 30 px apart, while the last line adds its plain 20 to the height.
TEST(TextLayout, SpacesLettersAndLines) {
  GridMetrics m;
  TextStyle st{.halign = HAlign::left,
               .valign = VAlign::top,
               .wrap = true,
               .letter_spacing = 5,
               .line_spacing = 1.5f};
  // 10 + 5 per letter: three letters need 40 px, so a 40 px box holds three.
  TextLayout l = layout_text(m, "abcdef", st, 40, 100);
  ASSERT_EQ(lines_of(l), (std::vector<std::u32string>{U"abc", U"def"}));
  EXPECT_EQ(l.glyphs[1].pen, Vec2(15, 16));
  EXPECT_EQ(l.glyphs[3].pen, Vec2(0, 16 + 30));
  EXPECT_EQ(l.size, Vec2(40, 30 + 20));
}

// Each byte that can't be part of a valid sequence becomes its own U+FFFD, so a three-byte
// surrogate gives three, and decoding resumes at the next byte: the "z" after FF survives.
TEST(Utf8, DecodesLettersAndReplacesBadBytes) {
  struct Case {
    std::string in;
    std::u32string out;
  } cases[] = {
      {"a开", U"a开"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"a\xFFz", U"a\uFFFDz"},
      {"\xE5\xBC", U"\uFFFD\uFFFD"},            // cut short
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong '/'
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF8\x80\x80", U"\uFFFD\uFFFD\uFFFD"},  // no lead byte past F4
      {"\xFE\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_u32(c.in), c.out) << c.in;
}

TEST(Font, MissingFileIsAnErrorNamingThePath) {
  std::string error;
  EXPECT_EQ(Font::open("/no/such/font.ttc", error), nullptr);
  EXPECT_NE(error.find("/no/such/font.ttc"), std::string::npos) << error;

  std::string note;
  auto fallback = open_text_metrics("/no/such/font.ttc", note);
  // The fallback gives any letter outside ASCII a full em, hence 20 at size 20.
  EXPECT_EQ(fallback->advance(U'开', 20), 20);
  EXPECT_NE(note.find("/no/such/font.ttc"), std::string::npos);
}

TEST(Font, HeadlessRendererMeasuresWithTheSystemFont) {
  if (!std::filesystem::exists(default_font_path)) GTEST_SKIP() << "fonts-wqy-microhei missing";
  NullRenderer headless(default_font_path);
  const TextMetrics& m = *headless.text_metrics();
  // A real font: ideographs are a full em, Latin letters narrower and unequal.
  EXPECT_NEAR(m.advance(U'开', 40), 40, 2);
  EXPECT_LT(m.advance(U'i', 40), m.advance(U'W', 40));
  EXPECT_GT(m.line_height(40), 40);
  // Advances are measured at one size and scaled linearly, so doubling the size doubles them
  // exactly, with no hinting differences between sizes.
  EXPECT_DOUBLE_EQ(m.advance(U'W', 80), 2 * m.advance(U'W', 40));

  std::string error;
  auto font = Font::open(default_font_path, error);
  GlyphBitmap g = font->rasterise(U'开', 40, false);
  EXPECT_GT(g.width, 20);
  EXPECT_GT(g.top, 20);
  // A space has no inked pixel, so the search for the inked box finds nothing and the bitmap stays
  // empty.
  EXPECT_TRUE(font->rasterise(U' ', 40, false).coverage.empty());
}

// The font resizes one face per weight as sizes are asked for; a glyph must
// come out as a font opened afresh at that size draws it, whatever sizes and
// weights were drawn before.
TEST(Font, AGlyphIsTheSameWhateverSizesWereDrawnBefore) {
  std::string error;
  auto used = Font::open(default_font_path, error);
  ASSERT_TRUE(used) << error;
  // Takes the regular face through 12, 90 and 33 and the bold one through 13, 91 and 34, so both
  // have grown and shrunk before the comparison.
  for (int px : {12, 90, 33}) {
    used->rasterise(U'字', px, false);
    used->rasterise(U'字', px + 1, true);
  }
  // The reused font must resize for each of these: bold goes from 34 to 40 to 17, regular from 33
  // to 40 to 64.
  for (auto [px, bold] : {std::pair{40, false}, {40, true}, {17, true}, {64, false}}) {
    auto fresh = Font::open(default_font_path, error);
    GlyphBitmap a = used->rasterise(U'开', px, bold), b = fresh->rasterise(U'开', px, bold);
    EXPECT_EQ(a.width, b.width) << px << (bold ? " bold" : "");
    EXPECT_EQ(a.height, b.height) << px;
    EXPECT_EQ(a.top, b.top) << px;
    EXPECT_EQ(a.coverage, b.coverage) << px << (bold ? " bold" : "");
  }
  // Same letter and size, so only the weight can differ; equal coverage would mean the two weights
  // share a face or a style.
  EXPECT_NE(used->rasterise(U'开', 40, true).coverage, used->rasterise(U'开', 40, false).coverage);
}

TEST(NullRenderer, CountsWhatAWindowWouldDraw) {
  World w;
  NullRenderer r("/no/such/font.ttc");
  auto& canvas = w.install(std::make_unique<Canvas2D>(r.text_metrics()));
  w.create("Camera").add<Camera>();
  w.create("Box").add<ShapeView>();
  Node& hidden = w.create("Hidden");
  hidden.add<ShapeView>();
  // An inactive node's shape must not count, which is why one shape is expected from two.
  hidden.set_active(false);
  w.step(0.02f);
  canvas.list.items.push_back({.kind = DrawItem2D::Kind::text, .text = "开始"});
  r.render(w);
  EXPECT_EQ(r.stats().cameras, 1);
  EXPECT_EQ(r.stats().shapes, 1);
  EXPECT_EQ(r.stats().items_2d, 1);
  EXPECT_TRUE(r.read_pixels().rgba.empty());
}

// World particles count once per camera, 2 * 10 = 20. Screen particles are drawn once over all
// cameras, so they stay at 10.
TEST(NullRenderer, CountsParticlesOnceForTheLayerTheyAreDrawnOn) {
  struct Case {
    const char* what;
    ParticleLayer layer;
    bool item;     // a UI item draws the emitter
    int expected;  // of 10 particles, seen by two cameras
  } cases[] = {
      {"world: by each camera", ParticleLayer::world, false, 20},
      {"screen: once, under the UI", ParticleLayer::screen, false, 10},
      {"screen: once, by the item", ParticleLayer::screen, true, 10},
      {"own: not by the renderer", ParticleLayer::own, false, 0},
  };
  for (const Case& c : cases) {
    World w;
    NullRenderer r("/no/such/font.ttc");
    auto& canvas = w.install(std::make_unique<Canvas2D>(r.text_metrics()));
    w.create("Camera").add<Camera>();
    w.create("Second camera").add<Camera>();
    // With a rate of 0 the single burst is the only source, which keeps the count at exactly 10
    // after the step.
    auto& fx = w.create("Burst").add<ParticleEmitter>(
        ParticleEmitter::Def{.rate = 0, .bursts = {{.count = 10}}, .layer = c.layer});
    w.step(0.02f);
    // The emitter is now both on the screen layer and in an item; counting both would give 20
    // instead of 10.
    if (c.item) canvas.list.items.push_back({.kind = DrawItem2D::Kind::particles, .emitter = &fx});
    r.render(w);
    EXPECT_EQ(r.stats().particles, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace eng
