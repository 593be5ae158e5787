// Every scene of every game laid out at the screen shapes players have:
// no control or text leaves the screen, and none covers another.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "engine/core/node.h"
#include "engine/render/canvas.h"
#include "engine/render/draw2d.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/testing/harness.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/joystick.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"
#include "games/hub/keys.h"
#include "games/hub/name_tags.h"

namespace app {
namespace {

struct Shape {
  const char* name;
  int width, height;
};
constexpr Shape shapes[] = {{"4:3", 1024, 768},
                            {"16:10", 1920, 1200},
                            {"16:9", 1280, 720},
                            {"21:9", 2560, 1080},
                            {"portrait", 720, 1280}};
constexpr Shape reference = shapes[2];

// What a player sees and touches on one node: its box on screen.
struct Piece {
  std::string path;
  eng::Rect box;
  bool control;  // a button, toggle, text field or joystick
};

bool is_control(const eng::Node& n) {
  return n.get<eng::Button>() || n.get<eng::TextInput>() || n.get<eng::Joystick>();
}

bool live_element(const eng::UiElement* e) {
  return e && e->live() && e->geometry().valid;
}

// The box of the letters a text draws, inside its rect as it is aligned.
std::optional<eng::Rect> drawn_text(const eng::Text& t, const eng::TextMetrics& m) {
  if (t.text().empty() || t.color().a <= 0.05f) return std::nullopt;
  const eng::UiGeometry& g = t.geometry();
  const eng::Rect r = g.screen_bounds();
  eng::TextStyle style = t.def.style;
  if (t.def.min_size > 0 && !style.wrap && g.canvas_scale > 0)
    style.size = t.fitted_size(m, g.rect.w / g.canvas_scale);
  const eng::Vec2 k = g.node_scale() * g.canvas_scale;
  style.size *= k.y;
  style.letter_spacing *= k.x;
  const eng::TextLayout l = eng::layout_text(m, t.text(), style, r.w, r.h);
  float x = r.x, y = r.y;
  if (style.halign == eng::HAlign::centre) x += (r.w - l.size.x) / 2;
  if (style.halign == eng::HAlign::right) x += r.w - l.size.x;
  if (style.valign == eng::VAlign::middle) y += (r.h - l.size.y) / 2;
  if (style.valign == eng::VAlign::bottom) y += r.h - l.size.y;
  return eng::Rect{x, y, l.size.x, l.size.y};
}

bool inside_scroll_view(const eng::Node& n) {
  for (const eng::Node* p = n.parent(); p; p = p->parent())
    if (p->get<eng::ScrollView>()) return true;
  return false;
}

void collect(const eng::Node& n, const eng::TextMetrics& m, eng::Rect screen,
             std::vector<Piece>& out) {
  if (!n.active() || n.destroying()) return;
  // The cards of a scroll view lie partly outside its window by design, and
  // name tags go where their players are.
  if (n.get<eng::ScrollView>() || n.get<hub::NameTagBase>()) return;
  const auto* layout = n.get<eng::RectLayout>();
  if (live_element(layout) && !inside_scroll_view(n)) {
    const eng::Rect b = layout->geometry().screen_bounds();
    // Catchers and backdrops of a whole screen or half of it (a player's
    // side) are the floor the controls stand on, not controls.
    const bool floor = b.w * b.h >= 0.25f * screen.w * screen.h;
    if (is_control(n) && !floor) out.push_back({n.path(), b, true});
    if (auto* t = n.get<eng::Text>(); live_element(t) && !floor)
      if (auto box = drawn_text(*t, m); box && box->w > 0) out.push_back({n.path(), *box, false});
  }
  for (size_t i = 0; i < n.child_count(); ++i) collect(*n.child(i), m, screen, out);
}

// A piece and what it holds or stands in (a button and its label).
bool related(const Piece& a, const Piece& b) {
  auto within = [](const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
  };
  return a.path == b.path || within(a.path, b.path) || within(b.path, a.path);
}

float overlap(eng::Rect a, eng::Rect b) {
  const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? std::min(w, h) : 0;
}

std::string describe(const Piece& p) {
  return fmt::format("{} {} [{:.0f},{:.0f} {:.0f}x{:.0f}]", p.control ? "control" : "text", p.path,
                     p.box.x, p.box.y, p.box.w, p.box.h);
}

// One scene laid out at one shape, on the values of a player who has played
// long: balances of ten digits must still fit their boxes.
std::vector<Piece> lay_out(const std::string& scene, const Shape& shape) {
  eng::Harness h;
  h.world().log().silence();
  register_games(h.world());
  h.store().set_int(hub::keys::Coin, std::numeric_limits<int32_t>::max());
  h.store().set_int(hub::keys::CoinNumber, std::numeric_limits<int32_t>::max());
  h.world().screen() = {.width = shape.width, .height = shape.height};
  h.load(scene);
  h.run_for(0.8);  // opening animations settle
  const eng::TextMetrics& m = h.world().get<eng::Canvas2D>().metrics();
  const eng::Rect screen{0, 0, float(shape.width), float(shape.height)};
  std::vector<Piece> pieces;
  for (auto& r : h.world().roots()) collect(*r, m, screen, pieces);
  return pieces;
}

TEST(Layout, EveryScreenKeepsItsControlsAndTextsOnScreenAndApartAtEveryShape) {
  std::vector<std::string> scenes;
  {
    eng::Harness h;
    register_games(h.world());
    scenes = h.scenes().names();
  }
  constexpr float slack = 2;  // pixels of rounding either way
  int checked = 0;
  for (const std::string& scene : scenes) {
    // What is on screen at 16:9, the shape the screens were drawn for, must
    // be on screen at every shape; what lies wholly off it there is put away
    // (a curtain that is up, a panel waiting to slide in).
    const std::vector<Piece> at_reference = lay_out(scene, reference);
    std::set<std::string> shown;
    for (const Piece& p : at_reference)
      if (overlap(p.box, {0, 0, float(reference.width), float(reference.height)}) > 0)
        shown.insert(p.path);
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(fmt::format("{} at {} ({}x{})", scene, shape.name, shape.width, shape.height));
      const eng::Rect screen{0, 0, float(shape.width), float(shape.height)};
      std::vector<Piece> pieces =
          std::string_view(shape.name) == reference.name ? at_reference : lay_out(scene, shape);
      std::erase_if(pieces, [&](const Piece& p) {
        return overlap(p.box, screen) <= 0 && !shown.contains(p.path);
      });
      for (const Piece& p : pieces) {
        const eng::Rect& b = p.box;
        EXPECT_TRUE(b.x >= -slack && b.y >= -slack && b.x + b.w <= screen.w + slack &&
                    b.y + b.h <= screen.h + slack)
            << describe(p) << " leaves the screen";
      }
      ++checked;
      for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j) {
          const Piece &a = pieces[i], &b = pieces[j];
          if (related(a, b)) continue;
          EXPECT_LE(overlap(a.box, b.box), slack) << describe(a) << " overlaps " << describe(b);
        }
    }
  }
  EXPECT_EQ(checked, int(scenes.size() * std::size(shapes)));
  EXPECT_GE(scenes.size(), 10u) << "every game's scenes are registered";
}

}  // namespace
}  // namespace app
