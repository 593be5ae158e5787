/*
 * Collects round shapes as instance records for one camera and draws them all in a single
 * instanced call. After init has built the program and its attributes, each camera goes through
 * begin, then add for every candidate, then draw. The records hold directions worked out from the
 * eye that begin stored, so a list fits only the camera it was begun for. draw leaves the list as
 * it is; the next begin empties it.
 */
#include "engine/render/gl_impostors.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_shaders.h"

namespace eng {

namespace {

// How far from square and from one length the model's axes may be.
constexpr float slack = 1e-3f;

void put(float* to, Vec3 v) {
  to[0] = v.x, to[1] = v.y, to[2] = v.z;
}

}  // namespace

bool GlImpostors::init(std::string& error) {
  const std::vector<float> quad = {-1, -1, 1, -1, 1, 1, -1, 1};  // a fan
  if (!pass_.init(gl_shaders::impostor_vs, gl_shaders::impostor_fs, quad, error)) return false;
  view_proj_ = glGetUniformLocation(pass_.program, "u_view_proj");
  light_dir_ = glGetUniformLocation(pass_.program, "u_light_dir");
  light_color_ = glGetUniformLocation(pass_.program, "u_light_color");
  ambient_ = glGetUniformLocation(pass_.program, "u_ambient");
  InstancedOutline::per_instance<Instance>(1, 3, offsetof(Instance, centre));
  InstancedOutline::per_instance<Instance>(2, 3, offsetof(Instance, across));
  InstancedOutline::per_instance<Instance>(3, 3, offsetof(Instance, along));
  InstancedOutline::per_instance<Instance>(4, 3, offsetof(Instance, towards_eye));
  InstancedOutline::per_instance<Instance>(5, 3, offsetof(Instance, axis));
  // Three components starting at radius, so this attribute also carries half_segment and reach;
  // the three floats must stay next to each other in this order.
  InstancedOutline::per_instance<Instance>(6, 3, offsetof(Instance, radius));
  InstancedOutline::per_instance<Instance>(7, 4, offsetof(Instance, color));
  InstancedOutline::per_instance<Instance>(8, 1, offsetof(Instance, unlit));
  glBindVertexArray(0);
  return true;
}

void GlImpostors::begin(Vec3 eye, Vec3 towards, bool orthographic) {
  list_.clear();
  eye_ = eye;
  towards_ = glm::normalize(towards);
  orthographic_ = orthographic;
}

bool GlImpostors::add(const Mat4& model, bool capsule, float capsule_ratio, Color color,
                      bool unlit) {
  const Vec3 a(model[0]), b(model[1]), c(model[2]), o(model[3]);
  const float la = glm::length(a), lb = glm::length(b), lc = glm::length(c);
  if (la <= 0) return false;
  // A dot product of two axes grows with the square of their length, so its tolerance does too:
  // axes of length 2 may differ by 0.002 in length but by 0.004 here.
  const float square = slack * la * la;
  if (std::abs(la - lb) > slack * la || std::abs(la - lc) > slack * la ||
      std::abs(glm::dot(a, b)) > square || std::abs(glm::dot(a, c)) > square ||
      std::abs(glm::dot(b, c)) > square)
    return false;
  // As the meshes are built: radius half a unit, a capsule's halves pushed
  // apart along y until it is `capsule_ratio` units long.
  const float radius = 0.5f * la;
  // With a ratio of 2 and axes of length 1 this is 0.5; adding the radius of 0.5 at each end gives
  // a length of 2. Ratios under 1 count as 1, which leaves a ball.
  const float half_segment = capsule ? (std::max(capsule_ratio, 1.0f) / 2 - 0.5f) * lb : 0;
  const Vec3 axis = b / lb;
  const Vec3 to_eye = orthographic_ ? -towards_ : glm::normalize(eye_ - o);
  // The axis as the eye sees it: its part square to the line of sight.
  Vec3 seen = axis - to_eye * glm::dot(axis, to_eye);
  // The sine of the angle between the axis and the line of sight: 1 from the side, 0 end on.
  const float seen_length = glm::length(seen);
  if (seen_length > 1e-4f) {
    seen /= seen_length;
  } else {  // looking along the axis: a disc, any way up
    // The helper axis is switched when the line of sight lies close to x, since the cross product
    // of parallel vectors is zero and cannot be normalised.
    seen = glm::normalize(
        glm::cross(to_eye, std::abs(to_eye.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0)));
  }
  const Vec3 across = glm::cross(to_eye, seen);
  Instance in{};
  put(in.centre, o);
  put(in.across, across);
  put(in.along, seen);
  put(in.towards_eye, to_eye);
  put(in.axis, axis);
  in.radius = radius;
  in.half_segment = half_segment;
  // A tilted capsule looks shorter: with half_segment and radius 0.5 and a seen_length of 0.5, the
  // quad reaches 0.75 instead of 1.
  in.reach = half_segment * seen_length + radius;
  in.color[0] = color.r, in.color[1] = color.g, in.color[2] = color.b, in.color[3] = color.a;
  in.unlit = unlit ? 1.0f : 0.0f;
  list_.push_back(in);
  return true;
}

void GlImpostors::draw(const Mat4& view_proj, Vec3 light_dir, Color light, Color ambient,
                       RenderStats& stats) {
  if (list_.empty()) return;
  glUseProgram(pass_.program);
  glUniformMatrix4fv(view_proj_, 1, GL_FALSE, glm::value_ptr(view_proj));
  glUniform3f(light_dir_, light_dir.x, light_dir.y, light_dir.z);
  glUniform3f(light_color_, light.r, light.g, light.b);
  glUniform3f(ambient_, ambient.r, ambient.g, ambient.b);
  glBindVertexArray(pass_.vao);
  pass_.upload(list_.data(), list_.size() * sizeof(Instance));
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDrawArraysInstanced(GL_TRIANGLE_FAN, 0, pass_.corner_count, GLsizei(list_.size()));
  glBindVertexArray(0);
  stats.impostors += int(list_.size());
  stats.triangles += int(2 * list_.size());
  ++stats.draw_calls;
}

}  // namespace eng
