// The cost of a physics step through Physics3D beside bare Bullet doing the
// same work: a ground, N dynamic spheres dropped in a block so that they pile
// up, N/10 fixed boxes among them, a step of 1/50 s, and after every step one
// sphere query around every body. Both sides run the same steps from the same
// start, taking turns step by step and timed in thread CPU time, so a busy
// machine slows both alike; the counters give the milliseconds per step of
// each and their ratio.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <time.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/physics3d/physics3d.h"

namespace {

constexpr float step = 1.0f / 50;
constexpr int steps_per_run = 150;  // three seconds: the drop, the impact, the pile
constexpr float ball_radius = 0.5f;
constexpr float probe_radius = 1.0f;

struct Layout {
  std::vector<eng::Vec3> balls;
  std::vector<eng::Vec3> boxes;  // centres of 1 × 1 × 1 boxes on the ground
};

// Balls in layers of 10 × 10 above a 12 × 12 m patch, boxes in a ring-ish
// scatter around it; the same for both sides.
Layout make_layout(int n) {
  Layout l;
  for (int i = 0; i < n; ++i) {
    int layer = i / 100, in_layer = i % 100;
    float jitter = 0.05f * float((i * 37) % 7 - 3);  // breaks the perfect columns
    l.balls.push_back({(in_layer % 10) * 1.2f - 5.4f + jitter, 2.0f + layer * 1.2f,
                       (in_layer / 10) * 1.2f - 5.4f - jitter});
  }
  for (int i = 0; i < n / 10; ++i) {
    float a = float(i) * 2.399963f;  // golden angle
    float r = 3.0f + 0.35f * float(i % 23);
    l.boxes.push_back({r * std::cos(a), 0.5f, r * std::sin(a)});
  }
  return l;
}

// ---- through Physics3D -------------------------------------------------------------

struct WrapperScene {
  eng::World world{1};
  eng::Physics3D& physics = eng::Physics3D::install(world);
  std::vector<eng::Node*> balls;
  std::vector<eng::Node*> found;
  size_t touches = 0;

  explicit WrapperScene(const Layout& l) {
    world.time().fixed_step = step;
    eng::Node& ground = world.create("Ground");
    ground.set_position({0, -0.5f, 0});
    ground.add<eng::Collider>(eng::Collider::Def{.size = {200, 1, 200}});
    for (eng::Vec3 p : l.boxes) {
      eng::Node& box = world.create("Box");
      box.set_position(p);
      box.add<eng::Collider>();
    }
    for (eng::Vec3 p : l.balls) {
      eng::Node& ball = world.create("Ball");
      ball.set_position(p);
      ball.add<eng::Body>();
      ball.add<eng::Collider>(
          eng::Collider::Def{.shape = eng::Collider::Shape::sphere, .radius = ball_radius});
      balls.push_back(&ball);
    }
  }

  void step_once() {
    world.step(step);
    for (eng::Node* b : balls) {
      physics.nodes_in_sphere(b->position(), probe_radius, found);
      touches += found.size();
    }
  }
};

// ---- bare Bullet --------------------------------------------------------------------

struct Collect : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe = nullptr;
  std::vector<const btCollisionObject*>* out = nullptr;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0) return 0;
    const btCollisionObject* o =
        w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
    if (out->empty() || out->back() != o) out->push_back(o);
    return 0;
  }
};

struct BareScene {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape ground_shape{btVector3(100, 0.5f, 100)};
  btBoxShape box_shape{btVector3(0.5f, 0.5f, 0.5f)};
  btSphereShape ball_shape{ball_radius};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<btRigidBody*> balls;
  std::vector<btTransform> poses;  // what a game reads back every step
  std::vector<const btCollisionObject*> found;
  size_t touches = 0;

  btRigidBody* add(btCollisionShape* shape, float mass, btVector3 at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    info.m_friction = 0.6f;
    auto body = std::make_unique<btRigidBody>(info);
    body->setSleepingThresholds(0.1f, 0.1f);  // as Physics3D sets them
    world.addRigidBody(body.get());
    bodies.push_back(std::move(body));
    return bodies.back().get();
  }

  explicit BareScene(const Layout& l) {
    world.setGravity(btVector3(0, -9.81f, 0));
    add(&ground_shape, 0, btVector3(0, -0.5f, 0));
    for (eng::Vec3 p : l.boxes) add(&box_shape, 0, btVector3(p.x, p.y, p.z));
    // Angular drag 0.05 per second as Physics3D converts it for 1/50 s steps.
    const float angular = 1.0f - std::pow(1.0f + 0.05f * step, -1.0f / step);
    for (eng::Vec3 p : l.balls) {
      btRigidBody* b = add(&ball_shape, 1, btVector3(p.x, p.y, p.z));
      b->setDamping(0, angular);
      balls.push_back(b);
    }
    poses.resize(balls.size());
  }

  void step_once() {
    world.stepSimulation(step, 0, step);
    for (size_t i = 0; i < balls.size(); ++i)
      if (balls[i]->isActive()) poses[i] = balls[i]->getWorldTransform();
    btSphereShape probe_shape(probe_radius);
    btCollisionObject probe;
    probe.setCollisionShape(&probe_shape);
    Collect cb;
    cb.probe = &probe;
    cb.out = &found;
    for (size_t i = 0; i < balls.size(); ++i) {
      probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), poses[i].getOrigin()));
      found.clear();
      world.contactTest(&probe, cb);
      touches += found.size();
    }
  }
};

double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

template <class Scene>
double timed_step(Scene& s) {
  double t0 = cpu_ms();
  s.step_once();
  return cpu_ms() - t0;
}

void BM_PileThroughPhysics3DBesideBareBullet(benchmark::State& state) {
  const int n = int(state.range(0));
  const Layout layout = make_layout(n);
  double wrapper_ms = 0, bare_ms = 0;
  size_t wrapper_touches = 0, bare_touches = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto wrapper = std::make_unique<WrapperScene>(layout);
    auto bare = std::make_unique<BareScene>(layout);
    state.ResumeTiming();
    // Alternate which side goes first, so neither always meets a warm cache.
    for (int i = 0; i < steps_per_run; ++i) {
      if (i % 2 == 0) {
        wrapper_ms += timed_step(*wrapper);
        bare_ms += timed_step(*bare);
      } else {
        bare_ms += timed_step(*bare);
        wrapper_ms += timed_step(*wrapper);
      }
    }
    wrapper_touches += wrapper->touches;
    bare_touches += bare->touches;
    ++runs;
    state.PauseTiming();
    wrapper.reset();
    bare.reset();
    state.ResumeTiming();
  }
  const double per = double(runs) * steps_per_run;
  state.counters["wrapper_ms"] = wrapper_ms / per;
  state.counters["bare_ms"] = bare_ms / per;
  state.counters["ratio"] = wrapper_ms / bare_ms;
  // Both sides must have found about as much, or they did not do the same work.
  state.counters["touches_ratio"] = double(wrapper_touches) / double(bare_touches);
}
BENCHMARK(BM_PileThroughPhysics3DBesideBareBullet)
    ->Arg(100)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
