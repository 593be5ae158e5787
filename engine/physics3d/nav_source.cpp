/*
 * Turns colliders that no moving body carries into triangles for the navigation build. A source
 * registered with Navigation walks the world's components, filters them, and sends each collider
 * through a switch on its shape. Boxes go in directly, round shapes become rings of twelve points,
 * and convex ones a Bullet hull; rings and hulls then share one function that settles the winding
 * and adds the mesh. No state is kept between builds: the results all go into the NavInput being
 * filled.
 */
#include "engine/physics3d/nav_source.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {

namespace {

// Convex shapes go in as world-space triangles, each turned to face away from
// the shape's middle, so no winding needs care where they are made.
void add_convex(NavInput& in, const std::vector<Vec3>& v, const std::vector<uint32_t>& tris,
                bool obstacle) {
  if (v.empty()) return;
  Vec3 mid(0);
  // The mean of the corners lies inside a convex solid, and the facing test below depends on that.
  for (Vec3 p : v) mid += p / float(v.size());
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    uint32_t a = tris[i], b = tris[i + 1], c = tris[i + 2];
    Vec3 n = glm::cross(v[b] - v[a], v[c] - v[a]);
    // A normal that points back towards `mid` is reversed by swapping two corners. With `mid` at
    // the origin, a triangle centred on (0, 1, 0) and n = (0, -2, 0), the dot product is -2, so b
    // and c swap.
    if (glm::dot(n, (v[a] + v[b] + v[c]) / 3.0f - mid) < 0) std::swap(b, c);
    out.insert(out.end(), {a, b, c});
  }
  // The identity matrix, because the points are already in world space.
  in.add_mesh(Mat4(1), v, out, obstacle);
}

// A round solid about `axis` through `centre`: rings of `radius_at(t)` at
// heights `height_at(t)` for t from 0 to 1, closed at both ends.
template <class Radius, class Height>
void add_round(NavInput& in, Vec3 centre, Quat rotation, int axis, int rings, Radius radius_at,
               Height height_at, bool obstacle) {
  constexpr int sides = 12;
  // `axis` must be 0 to 2, as it indexes the vectors. Axis 1 gives along = y, u = z and w = x.
  Vec3 along(0), u(0), w(0);
  along[axis] = 1;
  u[(axis + 1) % 3] = 1;
  w[(axis + 2) % 3] = 1;
  std::vector<Vec3> v;
  std::vector<uint32_t> tris;
  for (int r = 0; r <= rings; ++r) {
    float t = float(r) / float(rings);
    for (int s = 0; s < sides; ++s) {
      float a = glm::two_pi<float>() * float(s) / sides;
      Vec3 local = along * height_at(t) + (u * std::cos(a) + w * std::sin(a)) * radius_at(t);
      v.push_back(centre + rotation * local);
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < sides; ++s) {
      // The modulo closes the ring: at s = 11 the neighbour is corner 0 of the same ring, not
      // corner 0 of the next.
      uint32_t a = uint32_t(r * sides + s), b = uint32_t(r * sides + (s + 1) % sides);
      tris.insert(tris.end(), {a, b, a + sides, b, b + sides, a + sides});
    }
  // Each end is a fan of ten triangles from the ring's first corner. A sphere's end rings shrink
  // almost to a point, so its caps have next to no area.
  for (int end : {0, rings})
    for (int s = 1; s + 1 < sides; ++s)
      tris.insert(tris.end(), {uint32_t(end * sides), uint32_t(end * sides + s),
                               uint32_t(end * sides + s + 1)});
  add_convex(in, v, tris, obstacle);
}

void add_hull(NavInput& in, const std::vector<Vec3>& points, bool obstacle) {
  std::vector<float> coords;
  for (Vec3 p : points) coords.insert(coords.end(), {p.x, p.y, p.z});
  btConvexHullComputer hull;
  hull.compute(coords.data(), int(3 * sizeof(float)), int(points.size()), 0, 0);
  if (hull.faces.size() == 0) return;
  std::vector<Vec3> v;
  for (int i = 0; i < hull.vertices.size(); ++i)
    v.push_back({hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z()});
  std::vector<uint32_t> tris;
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace();
    const uint32_t a = uint32_t(first->getSourceVertex());
    // Fans the face from `a`, starting at its second edge and stopping at the edge that returns to
    // `a`. A face p0 p1 p2 p3 gives (p0, p1, p2) and (p0, p2, p3).
    while (e->getTargetVertex() != int(a)) {
      tris.insert(tris.end(), {a, uint32_t(e->getSourceVertex()), uint32_t(e->getTargetVertex())});
      e = e->getNextEdgeOfFace();
    }
  }
  add_convex(in, v, tris, obstacle);
}

// The collider's shape, measured as the physics module measures it.
void add_collider(NavInput& in, const Collider& c, bool obstacle) {
  const Node& n = c.node();
  const Collider::Def& d = c.def();
  // Sizes need the scale without its sign, or a mirrored node would give negative radii. The
  // centre below uses the signed scale, so the offset is mirrored too.
  const Vec3 s = glm::abs(n.lossy_scale());
  const Quat q = n.rotation();
  const Vec3 centre = n.position() + q * (d.centre * n.lossy_scale());
  const int k = std::clamp(d.axis, 0, 2);
  // A round section stays round by taking the larger scale across the axis: with scale (2, 3, 1)
  // and axis y, the radius doubles and the height triples.
  const float across = std::max(s[(k + 1) % 3], s[(k + 2) % 3]);
  switch (d.shape) {
    case Collider::Shape::box:
      in.add_box(n.world_matrix(), d.centre, d.size, obstacle);
      return;
    case Collider::Shape::sphere: {
      const float r = d.radius * std::max({s.x, s.y, s.z});
      add_round(
          in, centre, q, 1, 6, [r](float t) { return r * std::sin(t * glm::pi<float>()); },
          [r](float t) { return -r * std::cos(t * glm::pi<float>()); }, obstacle);
      return;
    }
    case Collider::Shape::cylinder: {
      const float r = d.radius * across, h = d.height * s[k];
      add_round(
          in, centre, q, k, 1, [r](float) { return r; }, [h](float t) { return (t - 0.5f) * h; },
          obstacle);
      return;
    }
    case Collider::Shape::capsule: {
      // Close enough for a walkable mesh: the cylinder the capsule fills.
      const float r = d.radius * across, h = std::max(d.height * s[k], 2 * r);
      // Height runs from tip to tip, so h was raised to at least two radii: radius 0.5 with height
      // 0.6 gives 1.
      add_round(
          in, centre, q, k, 1, [r](float) { return r; }, [h](float t) { return (t - 0.5f) * h; },
          obstacle);
      return;
    }
    case Collider::Shape::convex: {
      std::vector<Vec3> world_points;
      for (Vec3 p : d.points) world_points.push_back(n.transform_point(p + d.centre));
      // Fewer than four points cannot enclose a volume, so the box given by `size` stands in.
      if (world_points.size() >= 4)
        add_hull(in, world_points, obstacle);
      else
        in.add_box(n.world_matrix(), d.centre, d.size, obstacle);
      return;
    }
  }
}

}  // namespace

void add_static_colliders(World& w, NavInput& input, StaticColliderNav options) {
  for (Component* comp : w.components()) {
    auto* c = dynamic_cast<Collider*>(comp);
    if (!c || !c->live() || c->trigger()) continue;
    // The search also goes up the parents, so a collider on a child of a dynamic or kinematic body
    // is left out as well.
    const Body* b = c->attached_body();
    if (b && b->type() != Body::Type::fixed) continue;
    const bool obstacle = !(options.walkable_layers & layer_bit(c->node().layer() & 31));
    add_collider(input, *c, obstacle);
  }
}

void use_static_colliders(Navigation& nav, StaticColliderNav options) {
  // The options are captured by value because the source runs during later builds, after this call
  // has returned.
  nav.add_source([options](World& w, NavInput& in) { add_static_colliders(w, in, options); });
}

}  // namespace eng
