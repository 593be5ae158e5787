// GlImpostors: small balls and capsules drawn as one camera-facing quad
// each, whose fragments work out the round outline, the normal and the
// depth of the shape itself. A mesh small enough on screen costs most of its
// time in triangles of a pixel or two (a thousand followers of a crowd cost
// a software rasteriser milliseconds); a quad costs two triangles, and its
// outline is exact at any size. Only shapes whose axes are square and of
// one length qualify; the rest keep their meshes. Internal to engine/render.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gl_util.h"
#include "engine/render/renderer.h"

namespace eng {

class GlImpostors {
 public:
  /// Below this many pixels across, a round shape is drawn here.
  static constexpr float most_pixels = 32;

  bool init(std::string& error);
  /// Starts a camera's list: `eye` its position, `towards` the way it looks,
  /// `orthographic` whether every shape is seen along `towards`.
  void begin(Vec3 eye, Vec3 towards, bool orthographic);
  /// Takes the shape when it is a ball or a capsule of `capsule_ratio`
  /// (length over width) whose `model` keeps it round; false leaves it to
  /// the meshes.
  bool add(const Mat4& model, bool capsule, float capsule_ratio, Color color, bool unlit);
  /// Draws the camera's list, lit as the meshes are, into the depth buffer.
  void draw(const Mat4& view_proj, Vec3 light_dir, Color light, Color ambient, RenderStats& stats);

 private:
  struct Instance {
    float centre[3];
    float across[3], along[3], towards_eye[3], axis[3];
    // World units: the capsule's radius and half its axis; the quad reaches
    // +-reach along its on-screen length.
    float radius, half_segment, reach;
    float color[4];
    float unlit;
  };
  std::vector<Instance> list_;
  Vec3 eye_{0}, towards_{0, 0, -1};
  bool orthographic_ = false;
  InstancedOutline pass_;
  GLint view_proj_ = -1, light_dir_ = -1, light_color_ = -1, ambient_ = -1;
};

}  // namespace eng
