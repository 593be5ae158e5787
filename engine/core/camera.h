// Camera: how the world is seen. Lives in core because the renderer, the
// UI's world-space pointer routing and the physics ray casts must all agree
// on the same projection.
//
// Conventions: world units are metres; +x right, +y up, +z forward (a node's
// forward()). Screen points are pixels with the origin at the bottom-left of
// the window; screen z is the distance in front of the camera.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {

class World;

/// The window's drawable size in pixels, set by the window (or the harness).
struct Screen {
  int width = 1280;
  int height = 720;
  float aspect() const { return height > 0 ? float(width) / float(height) : 1.0f; }
};

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};  ///< unit length
  Vec3 at(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  enum class Projection { perspective, orthographic };
  struct Def {
    Projection projection = Projection::perspective;
    float fov_degrees = 60;  ///< vertical field of view
    float ortho_size = 5;    ///< half the visible height, orthographic only
    float near_plane = 0.3f;
    float far_plane = 1000;
    Color clear{0.19f, 0.3f, 0.47f, 1};
    int depth = 0;  ///< cameras draw in increasing depth
  };
  Camera() = default;
  explicit Camera(Def d) : def(d) {}
  Def def;
  /// Drawn offset in the camera's own axes (a screen shake): it moves what
  /// is drawn and picked, never the camera's node.
  Vec3 shake{0};

  Mat4 view_matrix() const;
  Mat4 projection_matrix(const Screen& s) const;
  /// Screen pixel position of a world point; z is its distance along the
  /// camera's forward axis (negative: behind the camera).
  Vec3 world_to_screen(Vec3 world_point) const;
  /// The world point at screen (x, y) and distance z in front of the camera.
  Vec3 screen_to_world(Vec3 screen_point) const;
  /// The ray from the camera through a screen point.
  Ray screen_to_ray(Vec2 screen_point) const;

  /// The first live camera on a node tagged "MainCamera", else the first
  /// live camera, else null ("first" in the order they became live). Cheap:
  /// live cameras keep a short list of their own.
  static Camera* main(World& w);

  void on_enable() override;
  void on_disable() override;
};

}  // namespace eng
