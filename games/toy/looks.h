// How the toy arena looks: the toys as small models built of shapes, the
// contestants' bodies with faces, plates behind texts (the name tags'
// pills, the banners' ribbons) and the dressing of the arena (floor lines,
// wall trims, the land beyond the walls). Every
// part is drawn only: it sits on nodes marked decor, which the world digest
// passes by and no rule reads, so a level plays out the same whatever the
// look.
//
// A toy's picture is a sprite (the game's data, chosen by the rings); the
// sprite's name says which model shows it (`toy_kind_name`), its colour
// paints the model's main parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace eng {
class Node;
class World;
}  // namespace eng

namespace arena {
struct WalledFloor;
}

namespace toy {

enum class ToyKind { ball, bear, duck, car, rocket, robot, train, turtle };
inline constexpr int toy_kinds = 8;

/// The name a toy sprite carries to be drawn as that kind ("ball", "bear"...).
const char* toy_kind_name(ToyKind kind);

/// A toy's picture, on child 0 of the toy: draws its sprite's model on a
/// decor child "Model" (a plain ball in the sprite's colour for a sprite no
/// model is named after), built at the end of a frame while the toy is near
/// what the main camera shows and dropped when it is far from it. The rings
/// and the menu tip the picture over as they lay their toys out (a flat
/// picture facing up); the model stands upright and faces the way the toy
/// faces, its front towards -z.
class ToyPicture final : public eng::Component {
 public:
  explicit ToyPicture(eng::SpriteRef sprite = nullptr) : sprite_(std::move(sprite)) {}
  const eng::SpriteRef& sprite() const { return sprite_; }
  /// Draws `sprite` from now on; the model is built again only when it differs.
  void set_sprite(eng::SpriteRef sprite);
  /// The decor node the model's parts hang on; null while none is built.
  eng::Node* model() const { return model_.get(); }
  void on_after_frame() override;

 private:
  struct View;
  eng::Node& build();
  void seat(eng::Node& model, float toy_height);

  eng::SpriteRef sprite_;
  View* view_ = nullptr;  // the world's, made at the first frame
  uint64_t turn_ = 0;     // which of the frames it looks on
  eng::Ref<eng::Node> model_;
  bool stale_ = true;             // the model shows another sprite
  eng::Quat undone_{1, 0, 0, 0};  // the picture's turn the model last took back
};

/// A contestant's drawn body on a decor child "Figure" of `body` (a child
/// of the contestant's `root`), standing on the root's feet: a round body of
/// `color` as wide as `width` and `height` tall, eyes and hands; the
/// player's wears a crown. The figure turns to face the way `root` moves.
void dress_contestant(eng::Node& root, eng::Node& body, eng::Color color, float width, float height,
                      bool player);

/// Turns its node (a figure) about the vertical to face the way `root` moves,
/// easing round at `turn_rate` (per second); front is -z.
class FaceHeading final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Node> root;
    float turn_rate = 10;
  };
  explicit FaceHeading(Def d) : def_(d) {}
  void on_start() override;
  void on_frame(float dt) override;

 private:
  Def def_;
  eng::Vec3 last_{0};
  float yaw_ = 0;     // radians
  float target_ = 0;  // radians
};

/// A rounded plate behind what its node shows. A node's elements draw in
/// the order they were added, its children after them: add it before the
/// node's Text, so the text draws over it. With no `size` it is a pill as
/// wide as the node's text.
class Backing final : public eng::UiElement {
 public:
  struct Def {
    eng::Color color{0, 0, 0, 0.5f};
    eng::Vec2 size{0};    ///< reference pixels; 0: fitted to the text
    eng::Vec2 offset{0};  ///< reference pixels from the node's centre
    float padding = 14;   ///< fitted: reference pixels either side of the letters
  };
  explicit Backing(Def d) : def(d) {}
  Def def;

 protected:
  void draw(DrawContext& dc) override;

 private:
  eng::Ref<eng::Text> text_;
  eng::MeasuredWidth measured_;  // the node's text's width at the size it is drawn
};

/// How the arena is dressed; its size, floor height and wall colour are
/// those it was built with.
struct ArenaDress {
  float line_step = 5;
  eng::Color line{1, 1, 1, 0.5f};
  float wall_height = 2.4f;     ///< drawn, above the floor
  float wall_thickness = 2.4f;  ///< drawn, outwards from the collider's inner face
  eng::Color trim{0.98f, 0.96f, 0.9f, 1};
  float block = 8;  ///< length of the coloured blocks along the wall tops
  eng::Color land{0.36f, 0.6f, 0.32f, 1};
  float land_size = 400;
  int trees = 60;
};

/// Dresses the floor that arena::walled_floor built from `built` (a root
/// tagged "Arena" whose children are its tiles) and its walls (the other
/// roots tagged "Arena") with decor: lines over the tiles every `line_step`,
/// solid walls of the built walls' colour, taller than their colliders, with
/// a trim of coloured blocks along the top, and land with trees beyond them.
void dress_arena(eng::World& w, eng::Node& floor, const arena::WalledFloor& built,
                 const ArenaDress& dress = {});

}  // namespace toy
