// Collider shapes as the library's shapes: primitives of equal measurements
// are made once and shared; convex hulls belong to their collider.
#include <algorithm>
#include <cmath>

#include "engine/physics3d/internal.h"

namespace eng {

using namespace p3d;

namespace {

// A rounded edge of at most 4 cm (the library's usual margin), never more than a
// quarter of the smallest extent, so tiny shapes keep their size.
float margin_for(Vec3 half) {
  return std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z}));
}

ShapeKey key_of(const Collider::Def& d, Vec3 scale) {
  const Vec3 a = glm::max(glm::abs(scale), Vec3(1e-4f));
  const int k = std::clamp(d.axis, 0, 2);
  const float across = std::max(a[(k + 1) % 3], a[(k + 2) % 3]);
  switch (d.shape) {
    case Collider::Shape::sphere:
      return {d.shape, 1, {std::max(d.radius * std::max({a.x, a.y, a.z}), 1e-4f), 0, 0}};
    case Collider::Shape::capsule: {
      float r = std::max(d.radius * across, 1e-4f);
      return {d.shape, k, {r, std::max(d.height * a[k] - 2 * r, 0.0f), 0}};
    }
    case Collider::Shape::cylinder: {
      float r = std::max(d.radius * across, 1e-4f);
      Vec3 half(r);
      half[k] = std::max(d.height * a[k] * 0.5f, 1e-4f);
      return {d.shape, k, {half.x, half.y, half.z}};
    }
    case Collider::Shape::convex:
    case Collider::Shape::box:
      break;
  }
  Vec3 half = glm::max(d.size * a * 0.5f, Vec3(1e-4f));
  return {Collider::Shape::box, 1, {half.x, half.y, half.z}};
}

std::shared_ptr<btCollisionShape> build_primitive(const ShapeKey& s) {
  const Vec3 dims(s.dims[0], s.dims[1], s.dims[2]);
  switch (s.shape) {
    case Collider::Shape::sphere:
      return std::make_shared<btSphereShape>(dims.x);
    case Collider::Shape::capsule:
      if (s.axis == 0) return std::make_shared<btCapsuleShapeX>(dims.x, dims.y);
      if (s.axis == 2) return std::make_shared<btCapsuleShapeZ>(dims.x, dims.y);
      return std::make_shared<btCapsuleShape>(dims.x, dims.y);
    case Collider::Shape::cylinder: {
      std::shared_ptr<btCylinderShape> c;
      if (s.axis == 0)
        c = std::make_shared<btCylinderShapeX>(to_bt(dims));
      else if (s.axis == 2)
        c = std::make_shared<btCylinderShapeZ>(to_bt(dims));
      else
        c = std::make_shared<btCylinderShape>(to_bt(dims));
      c->setMargin(margin_for(dims));
      return c;
    }
    default: {
      auto box = std::make_shared<btBoxShape>(to_bt(dims));
      box->setMargin(margin_for(dims));
      return box;
    }
  }
}

std::shared_ptr<btCollisionShape> build_hull(const Collider::Def& d, Vec3 scale) {
  auto hull = std::make_shared<btConvexHullShape>();
  for (Vec3 p : d.points) hull->addPoint(to_bt(p * scale), false);
  hull->recalcLocalAabb();
  // The hull grows by its margin; keep that to a centimetre.
  hull->setMargin(0.01f);
  return hull;
}

}  // namespace

std::shared_ptr<btCollisionShape> Physics3D::Impl::shape_for(const Collider::Def& d, Vec3 scale) {
  if (d.shape == Collider::Shape::convex) {
    if (d.points.size() >= 4) return build_hull(d, scale);
    log().warn("convex collider with {} points (needs 4 or more): using its box size",
               d.points.size());
  }
  const ShapeKey key = key_of(d, scale);
  auto& slot = shapes[key];
  if (auto shared = slot.lock()) return shared;
  auto made = build_primitive(key);
  slot = made;
  // Scales that change every step leave many dead entries behind.
  if (shapes.size() > 2 * shapes_purged_at) {
    std::erase_if(shapes, [](const auto& e) { return e.second.expired(); });
    shapes_purged_at = std::max<size_t>(64, shapes.size());
  }
  return made;
}

void Physics3D::Impl::build_collider_shape(Collider& c, Vec3 scale) {
  auto& st = *c.state_;
  st.shape = shape_for(c.def_, scale);
  st.scale = scale;
  st.shape_dirty = false;
}

}  // namespace eng
