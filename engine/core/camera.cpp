#include "engine/core/camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "engine/core/world.h"

namespace eng {

Mat4 Camera::view_matrix() const {
  // Our camera looks along +z; flipping z turns its space into the usual
  // right-handed one that looks along -z.
  const Quat turn = node().rotation();
  Mat4 unscaled = glm::translate(Mat4(1), node().position() + turn * shake) * glm::mat4_cast(turn);
  return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(unscaled);
}

Mat4 Camera::projection_matrix(const Screen& s) const {
  if (def.projection == Projection::orthographic) {
    float h = def.ortho_size, w = h * s.aspect();
    return glm::ortho(-w, w, -h, h, def.near_plane, def.far_plane);
  }
  return glm::perspective(glm::radians(def.fov_degrees), s.aspect(), def.near_plane, def.far_plane);
}

Vec3 Camera::world_to_screen(Vec3 p) const {
  const Screen& s = world().screen();
  Vec4 eye = view_matrix() * Vec4(p, 1);
  Vec4 clip = projection_matrix(s) * eye;
  float depth = -eye.z;
  if (clip.w == 0) return {0, 0, depth};
  Vec3 ndc = Vec3(clip) / clip.w;
  if (def.projection == Projection::perspective && clip.w < 0) ndc = -ndc;
  return {(ndc.x * 0.5f + 0.5f) * s.width, (ndc.y * 0.5f + 0.5f) * s.height, depth};
}

Vec3 Camera::screen_to_world(Vec3 sp) const {
  Ray r = screen_to_ray(Vec2(sp));
  // The ray starts on the near plane; z counts from the camera itself.
  if (def.projection == Projection::orthographic) return r.at(sp.z - def.near_plane);
  // Distance along the forward axis, not along the slanted ray.
  float along = glm::dot(r.direction, node().forward());
  return node().position() + r.direction * (along != 0 ? sp.z / along : sp.z);
}

Ray Camera::screen_to_ray(Vec2 sp) const {
  const Screen& s = world().screen();
  Vec2 ndc(sp.x / s.width * 2 - 1, sp.y / s.height * 2 - 1);
  Mat4 inv = glm::inverse(projection_matrix(s) * view_matrix());
  Vec4 a = inv * Vec4(ndc, -1, 1);
  Vec4 b = inv * Vec4(ndc, 1, 1);
  Vec3 near_p = Vec3(a) / a.w, far_p = Vec3(b) / b.w;
  return {near_p, glm::normalize(far_p - near_p)};
}

namespace {
// The live cameras of a world, in the order they became live.
struct LiveCameras {
  std::vector<Camera*> list;
};
}  // namespace

void Camera::on_enable() {
  world().state<LiveCameras>().list.push_back(this);
}

void Camera::on_disable() {
  auto& list = world().state<LiveCameras>().list;
  std::erase(list, this);
}

Camera* Camera::main(World& w) {
  Camera* first = nullptr;
  for (Camera* cam : w.state<LiveCameras>().list) {
    if (!cam->live()) continue;
    if (cam->node().tag() == "MainCamera") return cam;
    if (!first) first = cam;
  }
  return first;
}

}  // namespace eng
