/*
 * Gathers the showing particles of emitters into one instance array and draws each emitter's run
 * of it with its own look and blending. The three draw methods differ in how they place particles
 * and set up depth and clipping; each hands its emitters to push and then calls flush once, which
 * uploads everything together. push records a batch only when it added instances, so both lists
 * are empty again after every draw. A batch keeps a plain pointer to its emitter, which must live
 * until that flush.
 */
#include "engine/render/gl_particles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/node.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/gl_util.h"

namespace eng {

namespace {

// These values reach the particle shader through u_mode, so renumbering them means changing the
// shader too.
enum Look { look_soft = 0, look_disc = 1, look_square = 2, look_picture = 3 };

}  // namespace

bool GlParticles::init(Textures textures, std::string& error) {
  textures_ = std::move(textures);
  // A square as a strip of two triangles.
  if (!pass_.init(gl_shaders::particle_vs, gl_shaders::particle_fs, {-1, -1, 1, -1, -1, 1, 1, 1},
                  error))
    return false;
  // Only the per-instance stepping is set here. The pointers for locations 1 and 2 move with each
  // batch, so flush sets them.
  for (GLuint loc : {1u, 2u}) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  const GLuint program = pass_.program;
  view_proj_ = glGetUniformLocation(program, "u_view_proj");
  right_ = glGetUniformLocation(program, "u_right");
  up_ = glGetUniformLocation(program, "u_up");
  mode_ = glGetUniformLocation(program, "u_mode");
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "u_image"), 0);
  return true;
}

template <class Place>
void GlParticles::push(const ParticleEmitter& e, Place place) {
  const size_t first = instances_.size();
  const Sprite* look = e.def().sprite.get();
  const Color tint = look ? look->color : Color{};
  for (const Particle& p : e.particles()) {
    if (!shows(p)) continue;
    const Vec4 at = place(p);  // centre and size
    instances_.push_back({{at.x, at.y, at.z},
                          at.w,
                          {to_byte(p.color.r * tint.r), to_byte(p.color.g * tint.g),
                           to_byte(p.color.b * tint.b), to_byte(p.color.a * tint.a)}});
  }
  if (instances_.size() > first) batches_.push_back({&e, first, instances_.size() - first});
}

void GlParticles::flush(const Mat4& view_proj, Vec3 right, Vec3 up, RenderStats& stats) {
  if (batches_.empty()) return;
  glUseProgram(pass_.program);
  glUniformMatrix4fv(view_proj_, 1, GL_FALSE, glm::value_ptr(view_proj));
  glUniform3f(right_, right.x, right.y, right.z);
  glUniform3f(up_, up.x, up.y, up.z);
  glBindVertexArray(pass_.vao);
  pass_.upload(instances_.data(), instances_.size() * sizeof(Instance));
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_BLEND);
  for (const Batch& b : batches_) {
    const ParticleEmitter::Def& d = b.emitter->def();
    const Sprite* s = d.sprite.get();
    Look look = !s                                           ? look_soft
                : s->shape == SpriteShape::circle            ? look_disc
                : s->shape == SpriteShape::image && s->image ? look_picture
                                                             : look_square;
    if (look == look_picture) glBindTexture(GL_TEXTURE_2D, textures_(s->image));
    glUniform1i(mode_, look);
    glBlendFunc(GL_SRC_ALPHA, d.blend == ParticleBlend::additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    // Each batch starts at its own place in the shared buffer, reached by shifting the pointers
    // instead of the draw call. An instance is 20 bytes, so a batch whose first is 100 starts at
    // byte 2000.
    const size_t base = b.first * sizeof(Instance);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          (void*)(base + offsetof(Instance, centre)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Instance),
                          (void*)(base + offsetof(Instance, color)));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, pass_.corner_count, GLsizei(b.count));
    stats.particles += int(b.count);
    ++stats.draw_calls;
  }
  // Back to ordinary alpha blending, since an additive batch may have been last and the renderer
  // sets this function only once, at the start of its frame.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(0);
  instances_.clear();
  batches_.clear();
}

void GlParticles::draw_world(const std::vector<const ParticleEmitter*>& emitters,
                             const Mat4& view_proj, Vec3 eye, Vec3 forward, Vec3 right, Vec3 up,
                             RenderStats& stats) {
  if (emitters.empty()) return;
  // A copy, because the caller's list is const; the member keeps its storage from one call to the
  // next.
  order_ = emitters;
  auto depth = [&](const ParticleEmitter* e) {
    return glm::dot(e->node().position() - eye, forward);
  };
  // Whole emitters are ordered by the depth of their nodes. Particles inside one emitter keep the
  // emitter's own order.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](auto* a, auto* b) { return depth(a) > depth(b); });
  for (const ParticleEmitter* e : order_)
    push(*e, [e](const Particle& p) { return Vec4(e->world_position(p), p.size); });
  // Behind shapes they hide; in front they cover without hiding each other.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  flush(view_proj, right, up, stats);
  // Depth writing has to come back on, because glClear leaves the depth buffer alone while the
  // mask is off.
  glDepthMask(GL_TRUE);
}

void GlParticles::draw_screen(const std::vector<const ParticleEmitter*>& emitters,
                              const Mat4& pixels, RenderStats& stats) {
  if (emitters.empty()) return;
  // There is no sorting here: emitters are drawn in list order, later ones on top.
  for (const ParticleEmitter* e : emitters)
    push(*e, [e](const Particle& p) {
      Vec3 at = e->world_position(p);
      return Vec4(at.x, at.y, 0, p.size);
    });
  glDisable(GL_DEPTH_TEST);
  flush(pixels, {1, 0, 0}, {0, 1, 0}, stats);
}

void GlParticles::draw_item(const ParticleEmitter& e, const DrawItem2D& item, const Mat4& pixels,
                            RenderStats& stats) {
  const glm::mat3& m = item.to_screen;
  // The square root of the area scale gives one factor for a map that stretches unevenly: 2 across
  // and 8 up makes particles 4 times as large. The absolute value keeps mirrored maps working.
  const float scale = std::sqrt(std::abs(m[0][0] * m[1][1] - m[0][1] * m[1][0]));
  const bool local = e.def().space == ParticleSpace::local;
  // World-space particles back into the node's own space, inverting its matrix once.
  const Mat4 to_own = local ? Mat4(1) : glm::inverse(e.node().world_matrix());
  // World-space particles lose the node's transform before to_screen is applied, as that map
  // starts from the node's own frame; local ones are already in it.
  push(e, [&](const Particle& p) {
    Vec3 own = local ? p.position : Vec3(to_own * Vec4(p.position, 1));
    Vec3 at = m * Vec3(own.x, own.y, 1);
    return Vec4(at.x, at.y, 0, p.size * scale);
  });
  clip_to(item.clipped, item.clip);
  glDisable(GL_DEPTH_TEST);
  flush(pixels, {1, 0, 0}, {0, 1, 0}, stats);
}

}  // namespace eng
