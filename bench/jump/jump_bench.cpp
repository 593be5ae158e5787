// The jump duel headless.
//
// BM_StageFrame: one frame (1/60 s, physics steps of 0.02 s from the
// accumulator) of a stage while the AI plays both fighters, round after
// round; a finished match starts again from a fresh stage.
//
// BM_StagePhysics: the stage's 2D physics step through our wrapper (node
// sync, contact collection and delivery to the game's components) beside
// bare Box2D stepping the same bodies, shapes and hinges, read from the
// built stage and made in the order the wrapper makes them. Both get the
// same kicks on a script; "identical" is 1 when they ran the very same
// simulation, "ratio" is wrapper time over bare time.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "engine/physics2d/physics2d.h"
#include "games/hub/keys.h"
#include "games/jump/duel_fixture.h"
#include "games/jump/looks.h"

namespace {

using jump::test::Duel;

constexpr float step = 0.02f;
constexpr float to_radians = 3.14159265358979f / 180;
// What the stage makes its fighters of that the built nodes do not tell.
constexpr float angular_drag = 3;
constexpr float hinge_torque = 2;

std::unique_ptr<Duel> stage_under_way(uint64_t seed) {
  auto d = std::make_unique<Duel>(jump::StageSetup{.ai_player_one = true},
                                  eng::Harness::Options{.seed = seed});
  d->w().log().silence();
  d->open_stage("S3-3", 1);
  d->h.run_for(1);
  return d;
}

void BM_StageFrame(benchmark::State& state) {
  uint64_t seed = 1;
  auto d = stage_under_way(seed);
  int rounds = 0;
  for (auto _ : state) {
    if (d->score(true) == jump::winning_score || d->score(false) == jump::winning_score) {
      state.PauseTiming();
      rounds += d->score(true) + d->score(false);
      d = stage_under_way(++seed);
      state.ResumeTiming();
    }
    d->h.frame();
  }
  state.counters["rounds"] = rounds + d->score(true) + d->score(false);
  state.counters["bodies"] = double(d->w().get<eng::Physics2D>().body_count());
  state.counters["nodes"] = double(d->w().node_count());
}
BENCHMARK(BM_StageFrame)
    ->Iterations(6000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// ---- the same stage in bare Box2D ----

float z_angle(eng::Quat q) {
  eng::Vec3 r = q * eng::Vec3(1, 0, 0);
  return std::atan2(r.y, r.x);
}
b2Vec2 in_frame(b2Body* body, eng::Vec3 world) {
  return b2MulT(body->GetTransform(), b2Vec2(world.x, world.y));
}

struct Bare {
  b2World world{b2Vec2(0, -9.81f)};
  std::vector<b2RevoluteJoint*> joints;  // hip and knee of player one, then of player two
  std::vector<b2Body*> shins;

  explicit Bare(eng::World& w) {
    b2BodyDef anchor;  // the wrapper keeps one for hinges pinned to the scene
    world.CreateBody(&anchor);
    std::map<const eng::Body2D*, b2Body*> bodies;
    // Bodies as their components became live.
    for (eng::Component* c : w.components())
      if (auto* b = dynamic_cast<eng::Body2D*>(c); b && b->live()) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position = b2Vec2(b->node().position().x, b->node().position().y);
        bd.angle = z_angle(b->node().rotation());
        bd.angularDamping = angular_drag;
        bodies[b] = world.CreateBody(&bd);
      }
    // Shapes and hinges as the first step joins them.
    for (eng::Component* c : w.components())
      if (auto* s = dynamic_cast<eng::Shape2D*>(c); s && s->live()) {
        eng::Body2D* owner = s->node().get_in_parent<eng::Body2D>();
        b2Body* body = owner ? bodies[owner] : nullptr;
        if (!body) {
          b2BodyDef bd;
          bd.position = b2Vec2(s->node().position().x, s->node().position().y);
          bd.angle = z_angle(s->node().rotation());
          body = world.CreateBody(&bd);
        }
        add_fixture(*s, body, !owner || &owner->node() == &s->node());
      }
    for (eng::Component* c : w.components())
      if (auto* h = dynamic_cast<eng::Hinge2D*>(c); h && h->live()) {
        b2Body* self = bodies[h->node().get<eng::Body2D>()];
        eng::Node& parent_part = *h->node().parent()->child(h->node().sibling_index() - 1);
        b2Body* other = bodies[parent_part.get<eng::Body2D>()];
        b2RevoluteJointDef jd;
        // The hinge sits at the top of its part.
        const eng::Vec3 top = h->node().transform_point(eng::Vec3(
            0, (h->node().sibling_index() == 1 ? jump::body::thigh.y : jump::body::shin_height) / 2,
            0));
        jd.bodyA = other;
        jd.bodyB = self;
        jd.localAnchorA = in_frame(other, top);
        jd.localAnchorB = in_frame(self, top);
        jd.referenceAngle = self->GetAngle() - other->GetAngle();
        jd.enableLimit = true;
        jd.enableMotor = true;
        jd.motorSpeed = jump::FighterController::fold_speed * to_radians;
        jd.maxMotorTorque = hinge_torque;
        joints.push_back(static_cast<b2RevoluteJoint*>(world.CreateJoint(&jd)));
        if (h->node().sibling_index() == 2) shins.push_back(self);
      }
  }

  static void add_fixture(eng::Shape2D& s, b2Body* body, bool own_frame) {
    const eng::Shape2D::Def& d = s.def();
    b2FixtureDef fd;
    fd.density = d.density;
    fd.friction = d.friction;
    fd.restitution = d.restitution;
    fd.filter.groupIndex = int16(-d.group);
    auto at = [&](eng::Vec2 local) {
      if (own_frame) return b2Vec2(local.x, local.y);
      return in_frame(body, s.node().transform_point(eng::Vec3(local, 0)));
    };
    b2PolygonShape poly;
    b2CircleShape circle;
    if (d.kind == eng::Shape2D::Kind::circle) {
      circle.m_radius = d.radius;
      circle.m_p = at(d.offset);
      fd.shape = &circle;
    } else if (d.kind == eng::Shape2D::Kind::box) {
      poly.SetAsBox(d.size.x / 2, d.size.y / 2, at(d.offset), d.angle * to_radians);
      fd.shape = &poly;
    } else {
      std::vector<b2Vec2> v;
      for (eng::Vec2 p : d.outline) v.push_back(at(p));
      poly.Set(v.data(), int32(v.size()));
      fd.shape = &poly;
    }
    body->CreateFixture(&fd);
  }

  int touching() const {
    int n = 0;
    for (const b2Contact* c = world.GetContactList(); c; c = c->GetNext()) n += c->IsTouching();
    return n;
  }
};

// The wrapper's apply(): every setter, in its order.
void set_joint(b2RevoluteJoint& j, float speed, float angle) {
  j.EnableMotor(true);
  j.SetMotorSpeed(speed * to_radians);
  j.SetMaxMotorTorque(hinge_torque);
  j.SetLimits(angle * to_radians, angle * to_radians);
  j.EnableLimit(true);
}

void BM_StagePhysics(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  Duel d;
  d.w().log().silence();
  d.open_stage("S3-3", 2);  // no AI: the script below does all the kicking
  eng::World& w = d.w();
  Bare bare(w);
  eng::Physics2D& physics = w.get<eng::Physics2D>();
  jump::FighterController* fighters[2] = {&d.controller(true), &d.controller(false)};
  const float pose[2][2] = {{-40, 120}, {40, -120}};
  const eng::Vec2 push[2] = {{-600, 2000}, {600, 2000}};
  double bare_s = 0, wrapped_s = 0;
  int i = 0;
  for (auto _ : state) {
    // Both fighters kick every 1.5 s and 1.2 s, folding after 15 steps (0.3 s).
    for (int f = 0; f < 2; ++f) {
      const int period = f == 0 ? 75 : 60;
      const bool kick = i % period == 0, fold = i % period == 15;
      if (!kick && !fold) continue;
      for (int j = 0; j < 2; ++j) {
        const float speed =
            kick ? jump::FighterController::kick_speed : jump::FighterController::fold_speed;
        const float angle = kick ? pose[f][j] : 0;
        eng::Hinge2D* h =
            j == 0 ? fighters[f]->UpperLegJoint.get() : fighters[f]->LowerLegJoint.get();
        h->set_motor_speed(speed);
        h->set_limits(angle, angle);
        b2RevoluteJoint& bj = *bare.joints[size_t(2 * f + j)];
        set_joint(bj, speed, angle);
      }
      if (kick && fighters[f]->InContact) {
        fighters[f]->node().child(2)->get<eng::Body2D>()->add_force(push[f]);
        bare.shins[size_t(f)]->ApplyForceToCenter(b2Vec2(push[f].x, push[f].y), true);
      }
    }
    auto t0 = clock::now();
    bare.world.Step(step, 8, 3);
    auto t1 = clock::now();
    physics.on_physics_step(w, step);
    auto t2 = clock::now();
    bare_s += std::chrono::duration<double>(t1 - t0).count();
    wrapped_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    ++i;
  }
  const double n = double(state.iterations());
  state.counters["bare_us"] = bare_s / n * 1e6;
  state.counters["wrapper_us"] = wrapped_s / n * 1e6;
  state.counters["ratio"] = bare_s > 0 ? wrapped_s / bare_s : 0;
  bool same = bare.touching() == int(physics.touching_count());
  for (int f = 0; f < 2; ++f) {
    const b2Vec2 p = bare.shins[size_t(f)]->GetPosition();
    const eng::Vec2 q = fighters[f]->node().child(2)->get<eng::Body2D>()->position();
    same = same && p.x == q.x && p.y == q.y;
  }
  state.counters["identical"] = same;
  state.counters["touching"] = bare.touching();
  state.counters["bodies"] = double(physics.body_count());
}
BENCHMARK(BM_StagePhysics)
    ->Iterations(3000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
