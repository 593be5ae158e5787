// The step and its events: the library's manifolds after a step become
// touching pairs, compared with the last step's to find what began, stayed
// and ended; then every hook hears its events, after the solver is done.
#include <algorithm>
#include <typeinfo>

#include "engine/physics3d/internal.h"

namespace eng {

using namespace p3d;

Side Physics3D::Impl::side_of(const Piece& p) {
  Side s;
  s.node = p.node();
  if (p.owner && &p.owner->node() != p.node()) s.owner = &p.owner->node();
  return s;
}

void Physics3D::Impl::collect_touches() {
  touches.clear();
  for (auto& [object, list] : manifolds_of) list.clear();
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int count = m->getNumContacts();
    if (count == 0) continue;
    manifolds_of[m->getBody0()].push_back(m);
    manifolds_of[m->getBody1()].push_back(m);
    Piece* a = piece_of(m->getBody0());
    Piece* b = piece_of(m->getBody1());
    if (!a || !b || !a->in_world || !b->in_world) continue;
    const bool trigger = a->trigger || b->trigger;
    int deepest = 0;
    float impulse = 0;
    for (int k = 0; k < count; ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      impulse += pt.getAppliedImpulse();
      if (pt.getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
    }
    const btManifoldPoint& pt = m->getContactPoint(deepest);
    // Triggers report overlap itself; solid contacts follow the library's
    // contact hysteresis so resting bodies do not flicker.
    if (trigger && pt.getDistance() > 0) continue;
    Vec3 normal = to_vec(pt.m_normalWorldOnB);  // from body1 towards body0
    if (a->id > b->id) {
      std::swap(a, b);
      normal = -normal;
    }
    touches.push_back({(uint64_t(a->id) << 32) | b->id, a, b, trigger,
                       to_vec(pt.getPositionWorldOnB()), normal, impulse, pt.getDistance()});
  }
  std::sort(touches.begin(), touches.end(),
            [](const Touch& x, const Touch& y) { return x.key < y.key; });
  // Shapes made of several parts may touch in several manifolds: one pair.
  size_t out = 0;
  for (size_t i = 0; i < touches.size(); ++i) {
    if (out > 0 && touches[out - 1].key == touches[i].key) {
      Touch& t = touches[out - 1];
      t.impulse += touches[i].impulse;
      if (touches[i].depth < t.depth) {
        t.point = touches[i].point;
        t.normal = touches[i].normal;
        t.depth = touches[i].depth;
      }
      continue;
    }
    touches[out++] = touches[i];
  }
  touches.resize(out);
}

void Physics3D::Impl::diff_pairs() {
  next_pairs.clear();
  events.clear();
  size_t i = 0, j = 0;
  auto fill = [](PairRecord& r, const Touch& t) {
    r.point = t.point;
    r.normal = t.normal;
    r.impulse = t.impulse;
  };
  while (i < pairs.size() || j < touches.size()) {
    if (j == touches.size() || (i < pairs.size() && pairs[i].key < touches[j].key)) {
      events.push_back({Phase::end, int(i++)});
      continue;
    }
    const Touch& t = touches[j++];
    const bool known = i < pairs.size() && pairs[i].key == t.key;
    if (known && pairs[i].trigger == t.trigger) {
      next_pairs.push_back(pairs[i++]);
      fill(next_pairs.back(), t);
      events.push_back({Phase::stay, int(next_pairs.size() - 1)});
      continue;
    }
    if (known) events.push_back({Phase::end, int(i++)});
    PairRecord r;
    r.key = t.key;
    r.trigger = t.trigger;
    r.side[0] = side_of(*t.a);
    r.side[1] = side_of(*t.b);
    fill(r, t);
    next_pairs.push_back(std::move(r));
    events.push_back({Phase::begin, int(next_pairs.size() - 1)});
  }
}

void Physics3D::Impl::call(Component& c, Phase phase, bool trigger, const Contact& contact) {
  if (trigger) {
    if (phase == Phase::begin) c.on_trigger_enter(*contact.other);
    if (phase == Phase::stay) c.on_trigger_stay(*contact.other);
    if (phase == Phase::end) c.on_trigger_exit(*contact.other);
  } else {
    if (phase == Phase::begin) c.on_contact_begin(contact);
    if (phase == Phase::stay) c.on_contact_stay(contact);
    if (phase == Phase::end) c.on_contact_end(contact);
  }
}

// Every check is redone before each hook: the previous one may have
// destroyed either node (even at once, by clearing the scene). A node whose
// body or collider was turned off still hears the end of what it began.
void Physics3D::Impl::deliver_to(const Ref<Node>& target, const Side& me, const Side& other,
                                 Phase phase, const PairRecord& r, Vec3 normal) {
  Node* n = target.get();
  Node* self = me.node.get();
  Node* o = other.node.get();
  for (size_t k = 0;; ++k) {
    if (!n || !self || !o || n->destroying() || self->destroying()) return;
    if (k >= n->components().size()) return;
    Component* c = n->components()[k].get();
    // Our own components have nothing to say; skipping them keeps piles of
    // plain bodies cheap.
    if (typeid(*c) == typeid(Body) || typeid(*c) == typeid(Collider) || !c->live()) continue;
    call(*c, phase, r.trigger, Contact{o, r.point, normal, r.impulse});
    n = target.get();
    self = me.node.get();
    o = other.node.get();
  }
}

void Physics3D::Impl::step_once(float dt) {
  step = dt;
  sync_structure();
  read_nodes();
  world.stepSimulation(dt, 0, dt);
  write_nodes();
  collect_touches();
  diff_pairs();
  // From here `pairs` holds this step's records and `next_pairs` the last
  // step's, which the ends point into. Hooks never change either list.
  pairs.swap(next_pairs);
  for (auto [phase, index] : events) {
    const PairRecord& r = phase == Phase::end ? next_pairs[index] : pairs[index];
    for (int s = 0; s < 2; ++s) {
      const Side& me = r.side[s];
      const Side& other = r.side[1 - s];
      const Vec3 normal = s == 0 ? r.normal : -r.normal;
      deliver_to(me.node, me, other, phase, r, normal);
      if (me.owner.get()) deliver_to(me.owner, me, other, phase, r, normal);
    }
  }
}

}  // namespace eng
