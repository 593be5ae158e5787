// Ray casts and sphere overlaps against the world as of the last step, plus
// any collider made since.
#include <algorithm>
#include <vector>

#include "engine/physics3d/internal.h"

namespace eng {

using namespace p3d;

namespace {

// Runs ray and sphere queries on the Bullet world, turning its callbacks' hits into nodes. Every
// query that reaches the world calls sync_structure first, so pending collider and body changes
// are applied before the test. The callbacks apply the caller's filter per broadphase proxy,
// before any exact shape test. Sphere queries borrow the probe object, its shape and the found
// list from impl_, so each one overwrites what the last left there.
struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
  ClosestRay(const btVector3& from, const btVector3& to, QueryFilter f)
      : ClosestRayResultCallback(from, to), filter(f) {}
  QueryFilter filter;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return passes(proxy, filter); }
};

struct AllRay : btCollisionWorld::AllHitsRayResultCallback {
  AllRay(const btVector3& from, const btVector3& to, QueryFilter f)
      : AllHitsRayResultCallback(from, to), filter(f) {}
  QueryFilter filter;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return passes(proxy, filter); }
};

struct SphereContacts : btCollisionWorld::ContactResultCallback {
  SphereContacts(const btCollisionObject* probe, QueryFilter f, std::vector<Piece*>& out)
      : probe(probe), filter(f), out(out) {}
  const btCollisionObject* probe;
  QueryFilter filter;
  std::vector<Piece*>& out;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return passes(proxy, filter); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // A positive distance is a gap: Bullet also reports points that are near but not touching.
    if (cp.getDistance() > 0) return 0;
    const btCollisionObject* o =
        w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
    Piece* p = piece_of(o);
    // Comparing with the last entry only drops runs from one piece: A, A, B, A is stored as A, B,
    // A. nodes_in_sphere removes the rest.
    if (p && (out.empty() || out.back() != p)) out.push_back(p);
    return 0;
  }
};

// The fraction is relative to the whole cast, so length must be the clamped distance that placed
// the ray's end: 0.25 of a 40 long cast gives 10.
RayHit hit_of(const btCollisionObject* o, const btVector3& point, const btVector3& normal,
              float fraction, float length) {
  RayHit h;
  h.node = piece_of(o)->node();
  h.point = to_vec(point);
  h.normal = glm::normalize(to_vec(normal));
  h.distance = fraction * length;
  return h;
}

}  // namespace

std::optional<RayHit> Physics3D::ray_cast(const Ray& ray, float max_distance, QueryFilter filter) {
  impl_->sync_structure();
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!(max_distance > 0)) return std::nullopt;
  // Keeps the end point finite when the caller passes infinity.
  max_distance = std::min(max_distance, 1e6f);
  btVector3 from = to_bt(ray.origin), to = to_bt(ray.at(max_distance));
  ClosestRay cb(from, to, filter);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  return hit_of(cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                cb.m_closestHitFraction, max_distance);
}

std::vector<RayHit> Physics3D::ray_cast_all(const Ray& ray, float max_distance,
                                            QueryFilter filter) {
  impl_->sync_structure();
  std::vector<RayHit> hits;
  if (!(max_distance > 0)) return hits;
  max_distance = std::min(max_distance, 1e6f);
  btVector3 from = to_bt(ray.origin), to = to_bt(ray.at(max_distance));
  AllRay cb(from, to, filter);
  impl_->world.rayTest(from, to, cb);
  // Bullet gathers hits in no order of distance. Sorting pairs puts the nearest first and settles
  // equal fractions by index.
  std::vector<std::pair<float, int>> order;
  for (int i = 0; i < cb.m_collisionObjects.size(); ++i)
    order.emplace_back(cb.m_hitFractions[i], i);
  std::sort(order.begin(), order.end());
  std::vector<const btCollisionObject*> seen;
  for (auto [fraction, i] : order) {
    const btCollisionObject* o = cb.m_collisionObjects[i];
    // An object can be hit more than once, as with a compound's children. Hits A 0.2, B 0.3, A 0.5
    // yield A at 0.2, then B.
    if (std::find(seen.begin(), seen.end(), o) != seen.end()) continue;
    seen.push_back(o);
    hits.push_back(
        hit_of(o, cb.m_hitPointWorld[i], cb.m_hitNormalWorld[i], fraction, max_distance));
  }
  return hits;
}

std::optional<RayHit> Physics3D::ray_cast_screen(Vec2 screen_point, float max_distance,
                                                 QueryFilter filter, const Camera* camera) {
  if (!camera) camera = Camera::main(world_);
  if (!camera) return std::nullopt;
  return ray_cast(camera->screen_to_ray(screen_point), max_distance, filter);
}

std::vector<Node*> Physics3D::nodes_in_sphere(Vec3 centre, float radius, QueryFilter filter) {
  std::vector<Node*> out;
  nodes_in_sphere(centre, radius, out, filter);
  return out;
}

void Physics3D::nodes_in_sphere(Vec3 centre, float radius, std::vector<Node*>& out,
                                QueryFilter filter) {
  // Cleared before the radius check, so a refused query leaves no old results.
  out.clear();
  impl_->sync_structure();
  if (!(radius > 0)) return;
  btSphereShape& sphere = impl_->probe_shape;
  btCollisionObject& probe = impl_->probe;
  sphere.setUnscaledRadius(radius);
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
  std::vector<Piece*>& found = impl_->found;
  found.clear();
  SphereContacts cb(&probe, filter, found);
  impl_->world.contactTest(&probe, cb);
  // Ordering by id makes the result independent of Bullet's reporting order, and brings repeats
  // together as std::unique needs.
  std::sort(found.begin(), found.end(),
            [](const Piece* a, const Piece* b) { return a->id < b->id; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (Piece* p : found) {
    Node* n = p->node();
    // Several pieces may sit on one node; it is listed once, at its lowest id.
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
}

}  // namespace eng
