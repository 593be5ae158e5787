// GlParticles: the particle pass of the GL renderer. Each emitter is one
// instanced call of camera-facing squares, with the emitter's blending and
// look; the world layer is depth-tested against the shapes without hiding
// what lies behind it. Internal to engine/render.
#pragma once

#include <epoxy/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/fx/particle_emitter.h"
#include "engine/render/draw2d.h"
#include "engine/render/gl_util.h"
#include "engine/render/renderer.h"

namespace eng {

class GlParticles {
 public:
  /// The texture of a picture (the renderer keeps them).
  using Textures = std::function<GLuint(const std::shared_ptr<const Image>&)>;

  bool init(Textures textures, std::string& error);
  /// World-layer emitters seen from `eye` looking along `forward`, far to near.
  void draw_world(const std::vector<const ParticleEmitter*>& emitters, const Mat4& view_proj,
                  Vec3 eye, Vec3 forward, Vec3 right, Vec3 up, RenderStats& stats);
  /// Screen-layer emitters at their pixels; `pixels` projects the window.
  void draw_screen(const std::vector<const ParticleEmitter*>& emitters, const Mat4& pixels,
                   RenderStats& stats);
  /// The emitter of a particles item, placed and clipped by the item.
  void draw_item(const ParticleEmitter& emitter, const DrawItem2D& item, const Mat4& pixels,
                 RenderStats& stats);

 private:
  struct Instance {
    float centre[3];
    float size;
    uint8_t color[4];
  };
  struct Batch {
    const ParticleEmitter* emitter;
    size_t first, count;
  };
  /// Draws `batches_` over `instances_` and empties both.
  void flush(const Mat4& view_proj, Vec3 right, Vec3 up, RenderStats& stats);
  /// Adds the emitter's showing particles as one batch; `place` gives each
  /// one's centre and size (x, y, z, w).
  template <class Place>
  void push(const ParticleEmitter& e, Place place);

  Textures textures_;
  InstancedOutline pass_;
  GLint view_proj_ = -1, right_ = -1, up_ = -1, mode_ = -1;
  std::vector<Instance> instances_;
  std::vector<Batch> batches_;
  std::vector<const ParticleEmitter*> order_;
};

}  // namespace eng
