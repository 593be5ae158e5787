/*
 * Runs a Box2D world beside the node world. Each step takes node poses in, settles waiting shapes
 * and hinges, steps Box2D, writes poses back and only then delivers contact events. Box2D's
 * callbacks just record events, because its world is locked while it steps and game hooks may
 * change anything. Events hold weak references and the epoch of each shape, so one that has left
 * or joined anew is not told about an old contact. Point queries settle first, so they see shapes
 * that were still waiting.
 */
#include "engine/physics2d/physics2d.h"

#include <algorithm>

#include "engine/core/camera.h"
#include "engine/physics2d/internal.h"

namespace eng {

bool detail::SeenPose::moved(Vec3 p, Quat q) {
  // Comparing bits makes 0.0 and -0.0 differ, so such a change counts as a move although == would
  // call them equal.
  if (p2d::same_bits(p, position) && p2d::same_bits(q, rotation)) return false;
  note(p, q);
  return true;
}

using namespace p2d;

namespace {

Shape2D* shape_of(b2Fixture* f) {
  // Depends on every fixture carrying its Shape2D in the user data; the callers use the result
  // without a null check.
  return reinterpret_cast<Shape2D*>(f->GetUserData().pointer);
}

float normal_impulse(const b2Contact& c) {
  const b2Manifold* m = c.GetManifold();
  float sum = 0;
  for (int i = 0; i < m->pointCount; ++i) sum += m->points[i].normalImpulse;
  return sum;
}

// First contact point and the normal from fixture A towards B.
void geometry(b2Contact& c, Vec2& point, Vec2& normal) {
  // Without contact points the caller's values stay as they are, which is zero for a fresh event.
  if (c.GetManifold()->pointCount == 0) return;
  b2WorldManifold wm;
  c.GetWorldManifold(&wm);
  point = from_b2(wm.points[0]);
  normal = from_b2(wm.normal);
}

}  // namespace

Physics2D::Impl::Impl(World& w, Def d) : world(w), def(d), b2(to_b2(d.gravity)) {
  // All bits set: every layer collides with every other until set_layers_collide clears a pair.
  masks.fill(0xFFFFFFFFu);
  b2.SetContactListener(this);
  b2.SetContactFilter(this);
  b2.SetDestructionListener(this);
  b2BodyDef anchor;
  anchor.type = b2_staticBody;
  scene_anchor = b2.CreateBody(&anchor);
}

Physics2D::Impl::~Impl() {
  // The world destroys its nodes before its systems, so every component has
  // left by now; the listeners go first so tearing down reports nothing.
  b2.SetContactListener(nullptr);
  b2.SetContactFilter(nullptr);
  b2.SetDestructionListener(nullptr);
}

void Physics2D::Impl::BeginContact(b2Contact* c) {
  Event e;
  e.kind = Event::begin;
  e.sensor = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
  e.a = shape_of(c->GetFixtureA());
  e.b = shape_of(c->GetFixtureB());
  e.epoch_a = shape_of(c->GetFixtureA())->epoch_;
  e.epoch_b = shape_of(c->GetFixtureB())->epoch_;
  // The solver has not run yet, so there are no impulses to read. step uses this pointer to fill
  // them in after Box2D is done.
  e.contact = c;
  events.push_back(e);
}

void Physics2D::Impl::EndContact(b2Contact* c) {
  Event e;
  e.kind = Event::end;
  e.sensor = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
  e.a = shape_of(c->GetFixtureA());
  e.b = shape_of(c->GetFixtureB());
  e.epoch_a = shape_of(c->GetFixtureA())->epoch_;
  e.epoch_b = shape_of(c->GetFixtureB())->epoch_;
  // Shapes that moved apart have no contact points left, so point and normal stay zero. A contact
  // destroyed while still touching keeps its last ones.
  if (!e.sensor) geometry(*c, e.point, e.normal);
  events.push_back(e);
}

void Physics2D::Impl::SayGoodbye(b2Joint* j) {
  // A body went and took the joint with it; the hinge waits for the body.
  auto* h = reinterpret_cast<Hinge2D*>(j->GetUserData().pointer);
  if (!h) return;
  // Box2D frees the joint itself after this call, so the hinge must forget it or release would
  // destroy it twice.
  h->joint_ = nullptr;
  if (staying(*h)) pend(*h);
}

void Physics2D::Impl::add_body(Body2D& b) {
  b.index_ = bodies.size();
  bodies.push_back(&b);
  depth_stale = true;
}

void Physics2D::Impl::remove_body(Body2D& b) {
  // The slot check makes a second removal harmless. The slot is set to null rather than erased so
  // that the indices of the other bodies stay right until compact renumbers them.
  if (b.index_ < bodies.size() && bodies[b.index_] == &b) {
    bodies[b.index_] = nullptr;
    bodies_have_holes = true;
  }
  depth_stale = true;
}

void Physics2D::Impl::add_fixed(Shape2D& s) {
  s.fixed_index_ = fixed_shapes.size();
  fixed_shapes.push_back(&s);
}

void Physics2D::Impl::remove_fixed(Shape2D& s) {
  if (s.fixed_index_ < fixed_shapes.size() && fixed_shapes[s.fixed_index_] == &s) {
    fixed_shapes[s.fixed_index_] = nullptr;
    fixed_have_holes = true;
  }
}

void Physics2D::Impl::pend(Shape2D& s) {
  // The flag keeps a shape from being queued twice while it waits.
  if (s.pending_) return;
  s.pending_ = true;
  pending_shapes.emplace_back(&s);
}

void Physics2D::Impl::pend(Hinge2D& h) {
  if (h.pending_) return;
  h.pending_ = true;
  pending_hinges.emplace_back(&h);
}

void Physics2D::Impl::compact() {
  if (bodies_have_holes) {
    bodies.erase(std::remove(bodies.begin(), bodies.end(), nullptr), bodies.end());
    for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->index_ = i;
    bodies_have_holes = false;
  }
  if (fixed_have_holes) {
    fixed_shapes.erase(std::remove(fixed_shapes.begin(), fixed_shapes.end(), nullptr),
                       fixed_shapes.end());
    for (size_t i = 0; i < fixed_shapes.size(); ++i) fixed_shapes[i]->fixed_index_ = i;
    fixed_have_holes = false;
  }
  if (depth_stale) {
    by_depth = bodies;
    auto depth = [](const Body2D* b) {
      int d = 0;
      for (const Node* n = b->node().parent(); n; n = n->parent()) ++d;
      return d;
    };
    // Stable, so bodies at the same depth keep their creation order. The copy is taken after the
    // holes are gone, so depth never meets a null.
    std::stable_sort(by_depth.begin(), by_depth.end(),
                     [&](const Body2D* x, const Body2D* y) { return depth(x) < depth(y); });
    depth_stale = false;
  }
}

void Physics2D::Impl::settle() {
  if (!pending_shapes.empty()) {
    // Attaching never runs game code, so the list cannot grow meanwhile.
    auto waiting = std::move(pending_shapes);
    pending_shapes.clear();
    for (auto& ref : waiting)
      if (Shape2D* s = ref.get(); s && s->pending_) {
        s->pending_ = false;
        s->attach();
      }
  }
  if (!pending_hinges.empty()) {
    // Hinges that must wait go into the emptied member list, not the one being walked, so each
    // call tries them once instead of looping on a body that is not there.
    auto waiting = std::move(pending_hinges);
    pending_hinges.clear();
    for (auto& ref : waiting)
      if (Hinge2D* h = ref.get(); h && h->pending_) {
        // Cleared before join, since pend ignores a hinge whose flag is still set.
        h->pending_ = false;
        if (!h->join()) pend(*h);
      }
  }
}

b2Filter Physics2D::Impl::filter_for(const Shape2D& s) const {
  // Box2D's own filter has only 16 category bits, so the filter data carries
  // the layer number and the group, and ShouldCollide reads our matrix.
  b2Filter f;
  // Layers outside 0..31 are pulled to the nearest end, so 40 acts as 31.
  f.categoryBits = static_cast<uint16_t>(std::clamp(s.node().layer(), 0, 31));
  f.maskBits = 0xFFFF;
  // The sign of the group is dropped: -3 and 3 are the same group.
  f.groupIndex = static_cast<int16_t>(std::clamp(std::abs(s.def_.group), 0, 32767));
  return f;
}

bool Physics2D::Impl::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const b2Filter& fa = a->GetFilterData();
  const b2Filter& fb = b->GetFilterData();
  // A shared group other than 0 rules the pair out before the layers are looked at.
  if (fa.groupIndex != 0 && fa.groupIndex == fb.groupIndex) return false;
  // For layers 2 and 5 this reads bit 5 of row 2. Reading one row is enough because
  // set_layers_collide writes both.
  return (masks[fa.categoryBits & 31] >> (fb.categoryBits & 31)) & 1u;
}

void Physics2D::Impl::refilter_all() {
  for (Body2D* b : bodies)
    if (b)
      for (Shape2D* s : b->shapes_)
        for (b2Fixture* f : s->fixtures_) f->SetFilterData(filter_for(*s));
  for (Shape2D* s : fixed_shapes)
    if (s)
      for (b2Fixture* f : s->fixtures_) f->SetFilterData(filter_for(*s));
}

void Physics2D::Impl::step(float dt) {
  compact();
  for (Body2D* b : bodies)
    if (b) b->pull_node(dt);
  for (Shape2D* s : fixed_shapes)
    if (s) s->pull_node();
  settle();
  // by_depth is walked after the step, so it has to reflect whatever pulling and settling added or
  // removed.
  compact();

  // Events may already be queued, such as the end of a contact whose fixture was destroyed between
  // steps. The loop below handles those added by this step.
  size_t first = events.size();
  b2.Step(dt, def.velocity_iterations, def.position_iterations);

  begun.clear();
  for (size_t i = first; i < events.size(); ++i) {
    Event& e = events[i];
    if (e.kind != Event::begin) continue;
    // The contact lives at least until the next step; its manifold now
    // holds this step's points and impulses.
    if (!e.sensor) {
      geometry(*e.contact, e.point, e.normal);
      e.impulse = normal_impulse(*e.contact);
    }
    begun.push_back(e.contact);
    // Delivery may run after the contact has been freed, so the event must not keep the pointer.
    e.contact = nullptr;
  }
  // Sorted for the binary search below, which keeps a contact that began in this step from also
  // being reported as staying.
  std::sort(begun.begin(), begun.end());

  // Poses are written before events go out, so hooks see the nodes where this step left them.
  for (Body2D* b : by_depth)
    if (b) b->push_node();

  if (def.report_stay) {
    for (b2Contact* c = b2.GetContactList(); c; c = c->GetNext()) {
      if (!c->IsTouching()) continue;
      if (!c->GetFixtureA()->GetBody()->IsAwake() && !c->GetFixtureB()->GetBody()->IsAwake())
        continue;
      if (std::binary_search(begun.begin(), begun.end(), c)) continue;
      Shape2D* sa = shape_of(c->GetFixtureA());
      Shape2D* sb = shape_of(c->GetFixtureB());
      if (!heard(*sa) && !heard(*sb)) continue;
      Event e;
      e.kind = Event::stay;
      e.sensor = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
      e.a = sa;
      e.b = sb;
      e.epoch_a = sa->epoch_;
      e.epoch_b = sb->epoch_;
      if (!e.sensor) {
        geometry(*c, e.point, e.normal);
        e.impulse = normal_impulse(*c);
      }
      events.push_back(e);
    }
  }
  deliver();
}

void Physics2D::Impl::deliver() {
  ++delivering;
  // The position is shared by nested calls. If the hook of the first of three events delivers
  // again, the inner call handles the other two and the outer loop then finds nothing left.
  while (next_event < events.size()) {
    Event e = events[next_event++];  // a copy: hooks may add events
    dispatch(e);
  }
  // Only the outermost call empties the list, as the outer loops still compare against its size.
  if (--delivering == 0) {
    events.clear();
    next_event = 0;
  }
}

// Anyone on the shape's nodes besides the shape and its body, which ignore
// contacts: most loose bodies have no one, and skipping their stay reports
// keeps a settled heap cheap.
bool Physics2D::Impl::heard(const Shape2D& s) {
  auto listens = [&](const Node& n) {
    for (const auto& c : n.components())
      if (c.get() != &s && c.get() != s.body_) return true;
    return false;
  };
  return listens(s.node()) ||
         (s.body_ && &s.body_->node() != &s.node() && listens(s.body_->node()));
}

// A side hears an event only while its shape is still in the simulation in
// the join the event came from: a shape that left hears nothing more.
bool Physics2D::Impl::hears(const Shape2D& s, uint32_t epoch) {
  return !s.fixtures_.empty() && s.epoch_ == epoch;
}

void Physics2D::Impl::dispatch(const Event& e) {
  // The normal runs from a to b, so a gets it negated and each side sees it pointing towards
  // itself.
  if (Shape2D* a = e.a.get(); a && e.b && hears(*a, e.epoch_a))
    tell(*a, *e.b.get(), e, e.epoch_a, -e.normal);
  // Both references are read again because the hooks of the first side may have destroyed either
  // shape.
  if (Shape2D* b = e.b.get(); b && e.a && hears(*b, e.epoch_b))
    tell(*b, *e.a.get(), e, e.epoch_b, e.normal);
}

void Physics2D::Impl::tell(Shape2D& self, Shape2D& other, const Event& e, uint32_t epoch,
                           Vec2 normal_to_self) {
  Ref<Shape2D> self_ref(&self), other_ref(&other);
  // Components on the shape's own node hear first, then those on the body's node if that is a
  // different one.
  Node* hearers[2] = {&self.node(), self.body_ ? &self.body_->node() : nullptr};
  if (hearers[1] == hearers[0]) hearers[1] = nullptr;
  Ref<Node> second(hearers[1]);
  Contact contact{.other = &other.node(),
                  .point = Vec3(e.point, 0),
                  .normal = Vec3(normal_to_self, 0),
                  .impulse = e.impulse};
  for (int k = 0; k < 2; ++k) {
    Node* hearer = k == 0 ? &self.node() : second.get();
    if (!hearer || going(*hearer)) continue;
    // Walks by index and reads the size each time, since a hook may add or remove components and
    // invalidate iterators.
    for (size_t i = 0; i < hearer->components().size(); ++i) {
      Component& c = *hearer->components()[i];
      if (&c == &self || &c == self.body_ || !c.live()) continue;
      Node& other_node = other.node();
      if (e.sensor) {
        switch (e.kind) {
          case Event::begin:
            c.on_trigger_enter(other_node);
            break;
          case Event::stay:
            c.on_trigger_stay(other_node);
            break;
          case Event::end:
            c.on_trigger_exit(other_node);
            break;
        }
      } else {
        switch (e.kind) {
          case Event::begin:
            c.on_contact_begin(contact);
            break;
          case Event::stay:
            c.on_contact_stay(contact);
            break;
          case Event::end:
            c.on_contact_end(contact);
            break;
        }
      }
      // A hook may have freed either side (a scene cleared) or taken this
      // shape out of the simulation; then the rest of its side hears nothing.
      if (!self_ref || !other_ref || !hears(self, epoch)) return;
      if (k == 1 && !second) break;
    }
  }
}

Physics2D& Physics2D::install(World& w) {
  return install(w, Def{});
}

Physics2D& Physics2D::install(World& w, Def def) {
  // A world has one such system; if it exists already, the def passed in is ignored.
  if (auto* existing = w.find_system<Physics2D>()) return *existing;
  auto& sys = w.install(std::make_unique<Physics2D>(w, def));
  Physics2D* self = &sys;
  std::weak_ptr<char> alive = sys.impl_->alive;
  w.add_picker([self, alive](Vec2 screen_point) -> World::PickHit {
    // The world keeps its pickers longer than its systems.
    if (alive.expired()) return {};
    float distance = 0;
    Node* n = self->pick(screen_point, &distance);
    return {n, distance};
  });
  return sys;
}

Physics2D::Physics2D(World& w, Def def) : impl_(std::make_unique<Impl>(w, def)) {}

Physics2D::~Physics2D() = default;

Vec2 Physics2D::gravity() const {
  return from_b2(impl_->b2.GetGravity());
}

void Physics2D::set_gravity(Vec2 g) {
  if (!finite(g)) {
    impl_->world.log().warn("physics2d: gravity ({}, {}) is not finite; kept", g.x, g.y);
    return;
  }
  impl_->b2.SetGravity(to_b2(g));
}

void Physics2D::set_layers_collide(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    impl_->world.log().warn("physics2d: layers {} and {} are outside 0..31", a, b);
    return;
  }
  // Both rows are written so that the answer does not depend on which fixture Box2D names first.
  auto set = [&](int row, int col) {
    if (collide)
      impl_->masks[row] |= 1u << col;
    else
      impl_->masks[row] &= ~(1u << col);
  };
  set(a, b);
  set(b, a);
  impl_->refilter_all();
}

bool Physics2D::layers_collide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (impl_->masks[a] >> b) & 1u;
}

namespace {

struct PointQuery final : b2QueryCallback {
  b2Vec2 point;
  std::vector<Shape2D*> hits;
  bool ReportFixture(b2Fixture* f) override {
    if (f->TestPoint(point)) {
      Shape2D* s = shape_of(f);
      // A shape can have several fixtures, and a point on the border between two would otherwise
      // list it twice.
      if (std::find(hits.begin(), hits.end(), s) == hits.end()) hits.push_back(s);
    }
    return true;
  }
};

std::vector<Shape2D*> shapes_under(b2World& b2, Vec2 p) {
  PointQuery q;
  q.point = to_b2(p);
  b2AABB box;
  // The small box merely finds candidates in Box2D's tree; TestPoint then decides on the exact
  // point.
  box.lowerBound = q.point - b2Vec2(0.001f, 0.001f);
  box.upperBound = q.point + b2Vec2(0.001f, 0.001f);
  b2.QueryAABB(&q, box);
  return q.hits;
}

}  // namespace

Node* Physics2D::shape_at(Vec2 point) {
  if (!finite(point)) return nullptr;
  impl_->settle();
  auto hits = shapes_under(impl_->b2, point);
  // Where shapes overlap, this is the one Box2D's tree reports first, with no regard to depth.
  return hits.empty() ? nullptr : &hits.front()->node();
}

Node* Physics2D::pick(Vec2 screen_point, float* distance) {
  Camera* cam = Camera::main(impl_->world);
  if (!cam) return nullptr;
  Ray ray = cam->screen_to_ray(screen_point);
  if (std::abs(ray.direction.z) < 1e-6f) return nullptr;
  // Where the ray meets the plane z = 0: from z 10 with direction z -0.5, t is 20. A negative t
  // means the plane lies behind the camera.
  float t = -ray.origin.z / ray.direction.z;
  if (t < 0) return nullptr;
  Vec3 on_plane = ray.at(t);
  impl_->settle();
  Node* best = nullptr;
  float best_distance = 0;
  for (Shape2D* s : shapes_under(impl_->b2, Vec2(on_plane))) {
    Node& n = s->node();
    // All hits share the same point on the plane, so the position of the node along the ray
    // decides. Seen straight on from z 10, a node at z 1 is 9 away and beats one at z 0; on a tie
    // the first stays.
    float d = glm::dot(n.position() - ray.origin, ray.direction);
    if (!best || d < best_distance) {
      best = &n;
      best_distance = d;
    }
  }
  // A miss on the plane writes 0, while the early returns above leave the caller's value alone.
  if (distance) *distance = best_distance;
  return best;
}

size_t Physics2D::body_count() const {
  size_t n = 0;
  for (Body2D* b : impl_->bodies)
    if (b) ++n;
  return n;
}

size_t Physics2D::touching_count() const {
  size_t n = 0;
  for (const b2Contact* c = impl_->b2.GetContactList(); c; c = c->GetNext())
    if (c->IsTouching()) ++n;
  return n;
}

void Physics2D::on_physics_step(World& w, float step) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative steps.
  if (!(step > 0) || !std::isfinite(step)) return;
  impl_->step(step);
}

}  // namespace eng
