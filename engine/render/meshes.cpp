#include "engine/render/meshes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eng {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Divisions around the axis and from pole to pole (even, so the equator is
// a ring) for each level of detail, finest first: each keeps a round
// silhouette within about a pixel of a circle at the sizes it is used for.
struct Detail {
  int segments, rings;
};
constexpr Detail details[mesh_details] = {{40, 20}, {24, 12}, {16, 8}, {8, 4}};

void add_box(MeshData& m) {
  // One quad per face with its own normal, so edges stay sharp.
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    Vec3 v = glm::cross(n, u);
    auto base = uint32_t(m.vertices.size());
    for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
      m.vertices.push_back({0.5f * (n + float(a) * u + float(b) * v), n});
    // (u, v, n) is right-handed, so u then v turns counter-clockwise about n.
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

// A sphere of radius 0.5 whose upper half is lifted by `stretch` and lower
// half lowered by it: stretch 0 is a sphere, more is a capsule.
void add_round(MeshData& m, float stretch, Detail d) {
  const int rings = d.rings, segments = d.segments;
  auto base = uint32_t(m.vertices.size());
  int row_count = 0;
  for (int r = 0; r <= rings; ++r) {
    // The equator ring is repeated for capsules: one copy per hemisphere.
    int copies = (stretch > 0 && r == rings / 2) ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
      float phi = pi * float(r) / rings;  // from the top pole
      float y = std::cos(phi) * 0.5f, ring_r = std::sin(phi) * 0.5f;
      float lift = (r < rings / 2 || (r == rings / 2 && c == 0)) ? stretch : -stretch;
      for (int s = 0; s <= segments; ++s) {
        float theta = 2 * pi * float(s) / segments;
        Vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
        m.vertices.push_back(
            {Vec3(ring_r * std::cos(theta), y + lift, ring_r * std::sin(theta)), n});
      }
      ++row_count;
    }
  }
  const uint32_t stride = segments + 1;
  for (int r = 0; r + 1 < row_count; ++r)
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
      uint32_t a = base + uint32_t(r) * stride + s, b = a + stride;
      // At the poles one triangle of each quad has no area.
      if (r > 0) m.indices.insert(m.indices.end(), {a, a + 1, b});
      if (r + 2 < row_count) m.indices.insert(m.indices.end(), {a + 1, b + 1, b});
    }
}

void add_cylinder(MeshData& m, Detail d) {
  const int segments = d.segments;
  const uint32_t stride = segments + 1;
  auto side = uint32_t(m.vertices.size());
  for (int ring = 0; ring < 2; ++ring)
    for (int s = 0; s <= segments; ++s) {
      float theta = 2 * pi * float(s) / segments;
      Vec3 n(std::cos(theta), 0, std::sin(theta));
      m.vertices.push_back({Vec3(n.x * 0.5f, ring == 0 ? 0.5f : -0.5f, n.z * 0.5f), n});
    }
  for (uint32_t s = 0; s < uint32_t(segments); ++s) {
    uint32_t a = side + s, b = a + stride;
    m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
  }
  for (float y : {0.5f, -0.5f}) {
    auto centre = uint32_t(m.vertices.size());
    Vec3 n(0, y > 0 ? 1 : -1, 0);
    m.vertices.push_back({Vec3(0, y, 0), n});
    for (int s = 0; s <= segments; ++s) {
      float theta = 2 * pi * float(s) / segments;
      m.vertices.push_back({Vec3(std::cos(theta) * 0.5f, y, std::sin(theta) * 0.5f), n});
    }
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
      uint32_t a = centre + 1 + s;
      if (y > 0)
        m.indices.insert(m.indices.end(), {centre, a + 1, a});
      else
        m.indices.insert(m.indices.end(), {centre, a, a + 1});
    }
  }
}

}  // namespace

MeshData build_mesh(Shape shape, float capsule_height, int detail) {
  MeshData m;
  const Detail d = details[std::clamp(detail, 0, mesh_details - 1)];
  switch (shape) {
    case Shape::box:
      add_box(m);
      break;
    case Shape::sphere:
      add_round(m, 0, d);
      break;
    case Shape::capsule:
      add_round(m, std::max(capsule_height, 1.0f) / 2 - 0.5f, d);
      break;
    case Shape::cylinder:
      add_cylinder(m, d);
      break;
    case Shape::plane:
      for (auto [x, z] : {std::pair{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}})
        m.vertices.push_back({Vec3(x, 0, z), Vec3(0, 1, 0)});
      m.indices = {0, 1, 2, 0, 2, 3};
      break;
  }
  return m;
}

std::vector<uint32_t> triangulate(const std::vector<Vec2>& outline) {
  std::vector<uint32_t> out;
  size_t n = outline.size();
  if (n < 3) return out;
  double area = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 &a = outline[i], &b = outline[(i + 1) % n];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  std::vector<uint32_t> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = uint32_t(area >= 0 ? i : n - 1 - i);
  auto cross = [](Vec2 a, Vec2 b, Vec2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  auto inside = [&](Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
  };
  // Ear clipping; an outline that is not simple ends with whatever is left fanned.
  size_t guard = 0;
  while (left.size() > 3 && guard++ < n * n) {
    bool clipped = false;
    for (size_t i = 0; i < left.size(); ++i) {
      uint32_t ia = left[(i + left.size() - 1) % left.size()], ib = left[i],
               ic = left[(i + 1) % left.size()];
      Vec2 a = outline[ia], b = outline[ib], c = outline[ic];
      if (cross(a, b, c) <= 0) continue;
      bool ear = true;
      for (uint32_t j : left)
        if (j != ia && j != ib && j != ic && inside(outline[j], a, b, c)) {
          ear = false;
          break;
        }
      if (!ear) continue;
      out.insert(out.end(), {ia, ib, ic});
      left.erase(left.begin() + long(i));
      clipped = true;
      break;
    }
    if (!clipped) break;
  }
  for (size_t i = 1; i + 1 < left.size(); ++i)
    out.insert(out.end(), {left[0], left[i], left[i + 1]});
  return out;
}

}  // namespace eng
