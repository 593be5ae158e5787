// GlShadows: soft shadows on the floor under every shape. Each lit ShapeView
// (unless its Def says not) finds the highest level top beneath its centre
// (an upward plane, an upright box or cylinder) and darkens an ellipse
// there, thrown by the scene's light: the outline of its shape as the light
// lays it on the floor, so a long box casts a long ellipse and a ball a
// disc. The higher above the floor, the fainter and softer it gets.
// Internal to engine/render.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gl_util.h"
#include "engine/render/renderer.h"
#include "engine/render/views.h"

namespace eng {

class GlShadows {
 public:
  /// A shape as drawn: `model` takes its unit mesh to the world, and the
  /// mesh is `height` units tall along its y (capsules: their proportion).
  struct Shape {
    const ShapeView* view;
    Mat4 model;
    float height = 1;
  };
  /// Where a shadow falls: an ellipse of half axes `u` and `v` (world x, z)
  /// around `centre`, darkest in the middle, fading out over `softness`
  /// (a share of the half axes) at the rim.
  struct Blob {
    Vec3 centre;
    Vec2 u, v;
    float opacity, softness;
  };

  bool init(std::string& error);
  /// Finds the frame's shadows, thrown along `light_dir` (the way the light
  /// shines); once a frame, before the cameras draw.
  void gather(const std::vector<Shape>& shapes, Vec3 light_dir);
  /// Draws them over the opaque shapes, under everything drawn later.
  void draw(const Mat4& view_proj, RenderStats& stats);

 private:
  struct Floor {
    float top;
    Vec2 centre, u, v;  // the footprint: centre + a u + b v with |a|, |b| <= 1
    bool round;         // a cylinder's disc inside that square
  };
  std::vector<Floor> floors_;
  std::vector<Blob> blobs_;
  bool uploaded_ = false;  // this frame's blobs are in the instance buffer
  InstancedOutline pass_;
  GLint view_proj_ = -1;
};

}  // namespace eng
