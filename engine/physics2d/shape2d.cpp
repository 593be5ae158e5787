/*
 * Turns a collider definition into Box2D fixtures and keeps them matched to the scene node.
 * Enabling or changing a shape only queues it through pend; attach later builds the fixtures,
 * either on the nearest simulated Body2D at or above the node or on a static body of the shape's
 * own, kept in holder_. Outlines, and boxes that the node's scale skews, go through the convex
 * split first, with a bounding box as the fallback. detach undoes attach in either case and must
 * run before the shape is freed, since each fixture carries a raw pointer back to it.
 */
#include <algorithm>

#include "engine/physics2d/convex_split.h"
#include "engine/physics2d/internal.h"

namespace eng {

using namespace p2d;

namespace {

// Box2D refuses pieces whose points it would weld together (half its
// linear slop) and needs some area to find a centre of mass.
const ConvexSplitDef box2d_limits{.max_vertices = b2_maxPolygonVertices,
                                  .weld_distance = 0.5f * b2_linearSlop,
                                  .min_area = 4 * b2_linearSlop * b2_linearSlop};

// The smallest half extent of a fallback box or a circle's radius.
constexpr float min_extent = b2_linearSlop;

}  // namespace

Shape2D::~Shape2D() {
  if (sys_ && (holder_ || !fixtures_.empty())) detach();
}

Shape2D::Def Shape2D::from_sprite(const Sprite& sprite) {
  return from_sprite(sprite, Def{});
}

// An outline wins over the sprite's shape. Only the kind and its measurements are overwritten, so
// density, offset, sensor and the rest of base survive.
Shape2D::Def Shape2D::from_sprite(const Sprite& sprite, Def base) {
  Def d = std::move(base);
  Vec2 h = sprite.size * 0.5f;
  if (!sprite.outline.empty()) {
    d.kind = Kind::polygon;
    d.outline = sprite.outline;
  } else if (sprite.shape == SpriteShape::circle) {
    d.kind = Kind::circle;
    // The longer side decides: a 2 by 1 sprite gets radius 1, so the circle reaches past its short
    // side.
    d.radius = std::max(h.x, h.y);
  } else if (sprite.shape == SpriteShape::triangle) {
    d.kind = Kind::polygon;
    d.outline = {{-h.x, -h.y}, {h.x, -h.y}, {0, h.y}};
  } else {
    d.kind = Kind::box;
    d.size = sprite.size;
  }
  return d;
}

void Shape2D::on_enable() {
  sys_ = &Physics2D::install(world());
  sys_->impl_->pend(*this);
}

void Shape2D::on_disable() {
  // Cleared first, because detach ends by running hooks that may free this component.
  pending_ = false;
  detach();
}

void Shape2D::set_def(Def d) {
  def_ = std::move(d);
  refresh();
}

// Does nothing unless live. The old fixtures go at once, the new ones come when the queue is
// worked off.
void Shape2D::refresh() {
  if (!sys_ || !live()) return;
  detach();
  sys_->impl_->pend(*this);
}

void Shape2D::attach() {
  if (!staying(*this) || holder_ || !fixtures_.empty()) return;
  Physics2D::Impl& impl = *sys_->impl_;
  ++epoch_;
  Body2D* body = nullptr;
  // The nearest node with a simulated body wins. The break leaves only the inner loop; the !body
  // test ends the climb.
  for (Node* n = &node(); n && !body; n = n->parent())
    for (Body2D* b : n->get_all<Body2D>())
      if (b->simulated()) {
        body = b;
        break;
      }
  Pose2 frame = pose_of(body ? body->node() : node());
  if (!std::isfinite(frame.p.x) || !std::isfinite(frame.p.y) || !std::isfinite(frame.a)) {
    world().log().warn("physics2d: shape '{}' sits at a position that is not finite; not made",
                       node().path());
    return;
  }
  b2Body* target = body ? body->body_ : nullptr;
  if (!body) {
    b2BodyDef bd;
    bd.type = b2_staticBody;
    bd.position = frame.p;
    bd.angle = frame.a;
    holder_ = impl.b2.CreateBody(&bd);
    target = holder_;
    // The starting pose that pull_node compares against to tell whether the node has moved.
    seen_.note(node().position(), node().rotation());
    impl.add_fixed(*this);
  }

  // Points of the node (its scale included) in the frame of the body. On
  // the body's own node only the scale is between them; applying just that
  // keeps sizes exact instead of passing them through two transforms.
  const bool own_frame = !body || &body->node() == &node();
  const Vec2 scale = Vec2(node().lossy_scale());
  auto in_frame = [&](Vec2 local) {
    if (own_frame) return to_b2(local * scale);
    Vec3 w = node().transform_point(Vec3(local, 0));
    return into_frame(frame, Vec2(w));
  };
  b2FixtureDef fd;
  // An infinite or NaN value becomes 0 and a negative one is raised to 0, so Box2D sees only
  // finite, non-negative numbers.
  fd.density = std::isfinite(def_.density) ? std::max(0.0f, def_.density) : 0;
  fd.friction = std::isfinite(def_.friction) ? std::max(0.0f, def_.friction) : 0;
  fd.restitution = std::isfinite(def_.restitution) ? std::max(0.0f, def_.restitution) : 0;
  fd.isSensor = def_.sensor;
  fd.filter = impl.filter_for(*this);
  fd.userData.pointer = reinterpret_cast<uintptr_t>(this);
  auto make = [&](const b2Shape& shape) {
    fd.shape = &shape;
    // Box2D copies the shape, so the callers may pass one from their stack.
    fixtures_.push_back(target->CreateFixture(&fd));
  };
  auto make_polygon = [&](const std::vector<Vec2>& piece) {
    // The array cannot overflow as long as pieces come from a split made with box2d_limits, which
    // caps their vertices at this same size.
    b2Vec2 v[b2_maxPolygonVertices];
    for (size_t i = 0; i < piece.size(); ++i) v[i] = to_b2(piece[i]);
    b2PolygonShape poly;
    poly.Set(v, static_cast<int32>(piece.size()));
    make(poly);
  };
  // Points that are not finite are skipped. With none left, lo and hi stay 0 and the result is a
  // tiny box at the frame's origin.
  auto make_bounds = [&](const std::vector<Vec2>& pts) {
    Vec2 lo(0), hi(0);
    bool any = false;
    for (Vec2 p : pts)
      if (finite(p)) {
        lo = any ? glm::min(lo, p) : p;
        hi = any ? glm::max(hi, p) : p;
        any = true;
      }
    Vec2 half = glm::max((hi - lo) * 0.5f, Vec2(min_extent));
    b2PolygonShape box;
    box.SetAsBox(half.x, half.y, to_b2((lo + hi) * 0.5f), 0);
    make(box);
  };

  if (def_.kind == Kind::circle) {
    Vec3 s = node().lossy_scale();
    // A circle cannot become an ellipse, so the larger scale counts: radius 0.5 at scale (2, -3)
    // gives 1.5.
    float r = def_.radius * std::max(std::abs(s.x), std::abs(s.y));
    // Written as a negated comparison so that a NaN radius is replaced too.
    if (!(r >= min_extent)) {
      world().log().warn("physics2d: circle on '{}' has radius {}; made {}", node().path(), r,
                         min_extent);
      r = min_extent;
    }
    b2CircleShape circle;
    circle.m_p = in_frame(def_.offset);
    circle.m_radius = r;
    make(circle);
  } else if (Vec2 half = glm::abs(def_.size * scale) * 0.5f;
             def_.kind == Kind::box && own_frame && half.x >= min_extent && half.y >= min_extent &&
             (def_.angle == 0 || std::abs(scale.x) == std::abs(scale.y))) {
    // A box the node does not skew stays Box2D's own box.
    bool mirrored = (scale.x < 0) != (scale.y < 0);
    // Mirroring one axis reverses the turn: at scale (-1, 1) an angle of 30 becomes -30. Mirroring
    // both is a half turn, which leaves a box's angle as it was.
    b2PolygonShape box;
    box.SetAsBox(half.x, half.y, in_frame(def_.offset),
                 (mirrored ? -def_.angle : def_.angle) * to_radians);
    make(box);
  } else {
    // Corners are turned and offset in node space before the scale applies, so a turned box under
    // uneven scale becomes the right parallelogram. Outline points take neither def_.offset nor
    // def_.angle.
    std::vector<Vec2> pts;
    if (def_.kind == Kind::box) {
      Vec2 h = def_.size * 0.5f;
      float c = std::cos(def_.angle * to_radians), s = std::sin(def_.angle * to_radians);
      for (Vec2 corner : {Vec2(-h.x, -h.y), Vec2(h.x, -h.y), Vec2(h.x, h.y), Vec2(-h.x, h.y)})
        pts.push_back(from_b2(in_frame(
            def_.offset + Vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y))));
    } else {
      for (Vec2 p : def_.outline) pts.push_back(from_b2(in_frame(p)));
    }
    ConvexSplit split = split_convex(pts, box2d_limits);
    if (split.ok()) {
      for (const auto& piece : split.pieces) make_polygon(piece);
    } else {
      world().log().warn("physics2d: shape on '{}': {}; using its bounding box", node().path(),
                         split.error);
      make_bounds(pts);
    }
  }

  if (body) {
    body_ = body;
    body->shapes_.push_back(this);
    body->apply_mass();
  }
}

void Shape2D::detach() {
  if (!sys_ || (!holder_ && fixtures_.empty() && !body_)) return;
  Physics2D::Impl& impl = *sys_->impl_;
  // The fields are emptied before anything is destroyed, so a nested detach finds nothing left to
  // do.
  auto fixtures = std::move(fixtures_);
  fixtures_.clear();
  Body2D* body = body_;
  body_ = nullptr;
  b2Body* holder = holder_;
  holder_ = nullptr;
  if (body && body->body_) {
    auto& list = body->shapes_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    for (b2Fixture* f : fixtures) body->body_->DestroyFixture(f);
    body->apply_mass();
  } else if (holder) {
    impl.remove_fixed(*this);
    // Destroying the body destroys its fixtures with it, so they are not destroyed one by one
    // here.
    impl.b2.DestroyBody(holder);
  }
  // The shapes this one touched hear the ends now, while its node still
  // exists. Last, as hooks may free this very component.
  impl.deliver();
}

// Needs holder_, so it is for shapes without a simulated body. Only position and angle are carried
// over; scale is baked into the fixtures by attach.
void Shape2D::pull_node() {
  Vec3 p = node().position();
  Quat q = node().rotation();
  if (!seen_.moved(p, q)) return;
  float a = z_angle(q);
  if (!finite(p) || !std::isfinite(a)) return;
  holder_->SetTransform(b2Vec2(p.x, p.y), a);
}

void Shape2D::refilter() {
  if (!sys_) return;
  // Box2D flags the fixture's existing contacts for filtering again, so the fixtures need not be
  // rebuilt.
  for (b2Fixture* f : fixtures_) f->SetFilterData(sys_->impl_->filter_for(*this));
}

bool Shape2D::contains(Vec2 world_point) {
  if (!sys_ || !finite(world_point)) return false;
  // Must come before fixtures_ is read, as a recent change may still be queued. Where attach fell
  // back to a bounding box, that box is what gets tested.
  sys_->impl_->settle();
  for (b2Fixture* f : fixtures_)
    if (f->TestPoint(to_b2(world_point))) return true;
  return false;
}

}  // namespace eng
