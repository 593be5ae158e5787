// What a scene shows: components that games add to nodes so the renderer
// draws them. They hold only appearance; where they are is the node's
// transform. The renderer gathers the live ones each frame, so adding,
// disabling or destroying one needs no further call.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/sprite.h"

namespace eng {

enum class Shape { box, sphere, capsule, cylinder, plane };

/// A procedural 3D shape around the node's origin, lit by the scene's light.
class ShapeView : public Component {
 public:
  struct Def {
    Shape shape = Shape::box;
    /// Extent in local units before the node's scale: box edges; sphere
    /// diameter x; capsule and cylinder diameter x, full height y (along
    /// local y); plane x by z, facing local +y and seen from that side only.
    Vec3 size{1, 1, 1};
    Color color{1, 1, 1, 1};  ///< alpha below 1 blends, drawn after opaque shapes
    bool unlit = false;       ///< flat colour, ignores the light (and casts no shadow)
    /// A soft shadow on the floor beneath (an upward plane, or the top of
    /// an upright box or cylinder).
    bool casts_shadow = true;
  };
  ShapeView() = default;
  explicit ShapeView(Def d) : def(d) {}
  Def def;
};

/// A Sprite drawn flat in the node's local xy plane (facing -z, towards a
/// camera that looks along +z), sprite.size world units before the node's
/// scale. Sprites draw after the opaque shapes, by `order` and then far to near.
class SpriteView : public Component {
 public:
  struct Def {
    SpriteRef sprite;
    Color color{1, 1, 1, 1};  ///< multiplies the sprite's colour
    int order = 0;            ///< higher draws on top
    bool flip_x = false;
  };
  SpriteView() = default;
  explicit SpriteView(Def d) : def(std::move(d)) {}
  Def def;
};

/// The scene's one directional light, shining along the node's forward().
/// The first live one is used; without any, a light from above and behind
/// the default camera with the default ambient is used.
class DirectionalLight : public Component {
 public:
  struct Def {
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    Color ambient{0.38f, 0.4f, 0.45f, 1};  ///< added to every lit surface
  };
  DirectionalLight() = default;
  explicit DirectionalLight(Def d) : def(d) {}
  Def def;
};

}  // namespace eng
