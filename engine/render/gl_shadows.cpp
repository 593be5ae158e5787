#include "engine/render/gl_shadows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "engine/render/gl_shaders.h"
#include "engine/render/gl_util.h"

namespace eng {

namespace {

// How far from level a floor's top, and from upright its side, may be.
constexpr float tilt = 1e-3f;
// A shadow reaches this far past the shape's outline before it is gone; a
// box's further, towards its corners (the ellipse through them is wider by
// the root of two than the one that fits inside; the soft rim makes up the
// rest).
constexpr float spread = 1.1f;
constexpr float box_spread = spread * 1.3f;
constexpr float darkest = 0.55f;
// A shape this many of its own sizes above the floor casts no shadow any
// more: it pales away as it rises, and a pale shadow is not worth its
// pixels (the software rasteriser blends every one).
constexpr float highest = 2.0f;
// Above the floor's top, against the depth of the floor itself.
constexpr float lift = 0.003f;
// A low sun would throw shadows far off; they go no further aside than this
// for each unit of height.
constexpr float max_slope = 1.2f;
constexpr int octagon = 8;

bool level(Vec3 axis) {
  return std::abs(axis.y) <= tilt * glm::length(axis);
}
bool upright(Vec3 axis) {
  return glm::length(Vec2(axis.x, axis.z)) <= tilt * std::abs(axis.y);
}

}  // namespace

bool GlShadows::init(std::string& error) {
  // An octagon round the unit circle (a fan): a sixth fewer pixels than a square.
  std::vector<float> corners;
  const float reach = 1 / std::cos(glm::pi<float>() / octagon);
  for (int i = 0; i < octagon; ++i) {
    const float a = (i + 0.5f) * 2 * glm::pi<float>() / octagon;
    corners.insert(corners.end(), {reach * std::cos(a), reach * std::sin(a)});
  }
  if (!pass_.init(gl_shaders::shadow_vs, gl_shaders::shadow_fs, corners, error)) return false;
  view_proj_ = glGetUniformLocation(pass_.program, "u_view_proj");
  // A blob goes to the shader as it is; opacity and softness are one pair.
  InstancedOutline::per_instance<Blob>(1, 3, offsetof(Blob, centre));
  InstancedOutline::per_instance<Blob>(2, 2, offsetof(Blob, u));
  InstancedOutline::per_instance<Blob>(3, 2, offsetof(Blob, v));
  InstancedOutline::per_instance<Blob>(4, 2, offsetof(Blob, opacity));
  glBindVertexArray(0);
  return true;
}

void GlShadows::gather(const std::vector<Shape>& shapes, Vec3 light_dir) {
  floors_.clear();
  blobs_.clear();
  uploaded_ = false;
  for (const Shape& s : shapes) {
    const eng::Shape kind = s.view->def.shape;
    if (kind != eng::Shape::box && kind != eng::Shape::plane && kind != eng::Shape::cylinder)
      continue;
    const Vec3 a(s.model[0]), b(s.model[1]), c(s.model[2]), o(s.model[3]);
    if (!level(a) || !level(c)) continue;
    float top = o.y;
    if (kind == eng::Shape::plane) {
      if (glm::cross(c, a).y <= 0) continue;  // seen from above only when it faces up
    } else {
      if (!upright(b)) continue;
      top += 0.5f * std::abs(b.y);
    }
    floors_.push_back({top,
                       {o.x, o.z},
                       Vec2(a.x, a.z) * 0.5f,
                       Vec2(c.x, c.z) * 0.5f,
                       kind == eng::Shape::cylinder});
  }
  if (floors_.empty()) return;
  // Highest first: the first floor under a shape is the one it stands over.
  std::sort(floors_.begin(), floors_.end(),
            [](const Floor& x, const Floor& y) { return x.top > y.top; });
  // How far aside the light throws a shadow for each unit of height.
  Vec2 slope(0);
  if (light_dir.y < -1e-3f) {
    slope = Vec2(light_dir.x, light_dir.z) / -light_dir.y;
    if (glm::length(slope) > max_slope) slope *= max_slope / glm::length(slope);
  }
  auto on_floor = [&](Vec3 v) { return Vec2(v.x, v.z) + v.y * slope; };

  for (const Shape& s : shapes) {
    const ShapeView::Def& d = s.view->def;
    if (!d.casts_shadow || d.unlit || d.shape == eng::Shape::plane || d.color.a <= 0) continue;
    const Vec3 a(s.model[0]), b = Vec3(s.model[1]) * s.height, c(s.model[2]), o(s.model[3]);
    // How far the shape reaches below its centre: a box by its corners, the
    // round shapes as the ellipsoid they fit in.
    const float below = d.shape == eng::Shape::box
                            ? 0.5f * (std::abs(a.y) + std::abs(b.y) + std::abs(c.y))
                            : 0.5f * std::sqrt(a.y * a.y + b.y * b.y + c.y * c.y);
    const float bottom = o.y - below;
    // A shape resting on a floor, or sunk into it a little, still casts on it.
    const float slack = 0.05f + 0.1f * below;
    const Vec2 q(o.x, o.z);
    float floor = -std::numeric_limits<float>::infinity();
    for (const Floor& f : floors_) {
      if (f.top > bottom + slack) continue;
      const Vec2 p = q - f.centre;
      const float i = glm::dot(p, f.u) / glm::dot(f.u, f.u);
      const float j = glm::dot(p, f.v) / glm::dot(f.v, f.v);
      if (f.round ? i * i + j * j <= 1 : std::abs(i) <= 1 && std::abs(j) <= 1) {
        floor = f.top;
        break;
      }
    }
    if (!std::isfinite(floor)) continue;

    // The outline the light throws: the ellipse of the shape's axes as the
    // light lays them on the floor (under a high sun a standing axis adds
    // little, a lying one its length).
    const Vec2 pa = on_floor(a), pb = on_floor(b), pc = on_floor(c);
    const float xx = pa.x * pa.x + pb.x * pb.x + pc.x * pc.x;
    const float xz = pa.x * pa.y + pb.x * pb.y + pc.x * pc.y;
    const float zz = pa.y * pa.y + pb.y * pb.y + pc.y * pc.y;
    const float half_trace = 0.5f * (xx + zz);
    const float gap_of_roots =
        std::sqrt(std::max(half_trace * half_trace - (xx * zz - xz * xz), 0.0f));
    const float long_axis = half_trace + gap_of_roots,
                short_axis = std::max(half_trace - gap_of_roots, 0.0f);
    // The long axis points along either of two equal forms; take the larger:
    // for a thin outline the other is a difference of near-equal numbers, and
    // its rounding would turn a strip's shadow across the floor.
    const Vec2 from_z(long_axis - zz, xz), from_x(xz, long_axis - xx);
    const Vec2 axis = glm::dot(from_z, from_z) >= glm::dot(from_x, from_x) ? from_z : from_x;
    const Vec2 along = glm::dot(axis, axis) > 1e-20f ? glm::normalize(axis) : Vec2(1, 0);
    const float r1 = 0.5f * std::sqrt(long_axis);
    const float r2 = std::max(0.5f * std::sqrt(short_axis), 0.02f);
    const float size = std::max(0.5f * (r1 + r2), 0.05f);
    // Higher up, the shadow spreads, pales and blurs.
    const float height = std::max(bottom - floor, 0.0f) / size;
    const float opacity = darkest * std::min(d.color.a, 1.0f) * (1 - height / highest);
    if (opacity < 0.02f) continue;
    const float grow = (d.shape == eng::Shape::box ? box_spread : spread) * (1 + 0.1f * height);
    const Vec2 at = Vec2(o.x, o.z) + (o.y - floor) * slope;
    blobs_.push_back({{at.x, floor + lift, at.y},
                      along * (r1 * grow),
                      Vec2(-along.y, along.x) * (r2 * grow),
                      opacity,
                      std::min(0.45f + 0.2f * height, 0.9f)});
  }
}

void GlShadows::draw(const Mat4& view_proj, RenderStats& stats) {
  if (blobs_.empty()) return;
  glUseProgram(pass_.program);
  glUniformMatrix4fv(view_proj_, 1, GL_FALSE, glm::value_ptr(view_proj));
  glBindVertexArray(pass_.vao);
  if (!uploaded_) {
    pass_.upload(blobs_.data(), blobs_.size() * sizeof(Blob));
    uploaded_ = true;
  }
  // On the floor's own depth: drawn where the floor shows, pulled just in
  // front of it so the two do not fight.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -2);
  glDrawArraysInstanced(GL_TRIANGLE_FAN, 0, pass_.corner_count, GLsizei(blobs_.size()));
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  stats.shadows += int(blobs_.size());
  ++stats.draw_calls;
}

}  // namespace eng
