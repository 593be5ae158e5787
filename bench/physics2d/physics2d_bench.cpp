// The 2D physics' step cost: two fighters of three hinged parts each, with
// motors and limits kicked on a script, over N loose boxes in a walled pit,
// stepped at 1/60 s. The same scene runs through our wrapper (a World with
// nodes, Body2D, Shape2D, Hinge2D, contact delivery) and through bare Box2D.
// BM_SideBySide steps both in the same loop, reports their ratio and checks
// that they ran the very same simulation.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics2d/physics2d.h"

namespace {

constexpr float step = 1.0f / 60;
constexpr int steps_per_run = 600;  // ten seconds: boxes fall, pile and mostly settle
constexpr float friction = 0.4f;
constexpr float angular_drag = 0.05f;
constexpr float max_torque = 400;
constexpr float fighter_density = 12;  // about 10 kg a fighter: a kick is a hop, not a launch

struct Part {
  const char* name;
  b2Vec2 at;  // centre, relative to the fighter's x
  b2Vec2 size;
};
const Part parts[3] = {{"Body", {0, 1.6f}, {0.6f, 1.0f}},
                       {"UpLeg", {0, 0.85f}, {0.25f, 0.5f}},
                       {"DownLeg", {0, 0.35f}, {0.25f, 0.5f}}};
constexpr float fighter_x[2] = {-2, 2};
constexpr float anchor_up = 0.25f;  // hinge at the top of each leg part
constexpr float radians = b2_pi / 180;

struct Wall {
  b2Vec2 at, size;
};
const Wall walls[3] = {{{0, -0.5f}, {40, 1}}, {{-10, 5}, {1, 12}}, {{10, 5}, {1, 12}}};

b2Vec2 box_position(int i) {
  return {-8.5f + 0.6f * static_cast<float>(i % 28), 3.0f + 0.6f * static_cast<float>(i / 28)};
}

// The kick script shared by both: a press sets motors, limits and a force;
// 18 steps later the legs fold back.
template <class SetMotor, class SetLimits, class Push>
void script(int i, SetMotor set_motor, SetLimits set_limits, Push push) {
  for (int f = 0; f < 2; ++f) {
    int period = f == 0 ? 45 : 60;
    float side = f == 0 ? -1.0f : 1.0f;
    if (i % period == 0) {
      set_motor(f, -100.0f);
      set_limits(f, 0, 40 * side);
      set_limits(f, 1, -120 * side);
      push(f, b2Vec2(600 * side, 2000));
    } else if (i % period == 18) {
      set_motor(f, -5.0f);
      set_limits(f, 0, 0);
      set_limits(f, 1, 0);
    }
  }
}

// ---- bare Box2D ----

struct Bare {
  b2World world{b2Vec2(0, -9.81f)};
  b2RevoluteJoint* joints[2][2] = {};
  b2Body* shins[2] = {};
  int frame = 0;

  static void add_box_fixture(b2Body* b, b2Vec2 size, float density, int16 group) {
    b2PolygonShape shape;
    shape.SetAsBox(size.x / 2, size.y / 2);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = density;
    fd.friction = friction;
    fd.filter.groupIndex = static_cast<int16>(-group);
    b->CreateFixture(&fd);
  }
  b2Body* dynamic_body(b2Vec2 at) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = at;
    bd.angularDamping = angular_drag;
    return world.CreateBody(&bd);
  }

  // Made in the order the wrapper makes them (bodies as their components
  // start, shapes and hinges at the first step), so both simulate alike.
  explicit Bare(int boxes) {
    b2BodyDef anchor;  // the wrapper keeps one for hinges pinned to the scene
    world.CreateBody(&anchor);
    b2Body* body[2][3];
    for (int f = 0; f < 2; ++f)
      for (int p = 0; p < 3; ++p) body[f][p] = dynamic_body(parts[p].at + b2Vec2(fighter_x[f], 0));
    std::vector<b2Body*> loose;
    for (int i = 0; i < boxes; ++i) loose.push_back(dynamic_body(box_position(i)));

    for (const Wall& w : walls) {
      b2BodyDef bd;
      bd.position = w.at;
      add_box_fixture(world.CreateBody(&bd), w.size, 1, 0);
    }
    for (int f = 0; f < 2; ++f)
      for (int p = 0; p < 3; ++p)
        add_box_fixture(body[f][p], parts[p].size, fighter_density, int16(f + 1));
    for (b2Body* b : loose) add_box_fixture(b, {0.4f, 0.4f}, 1, 0);

    for (int f = 0; f < 2; ++f) {
      for (int j = 0; j < 2; ++j) {
        b2RevoluteJointDef jd;
        b2Body* child = body[f][j + 1];
        jd.Initialize(body[f][j], child, child->GetPosition() + b2Vec2(0, anchor_up));
        jd.enableMotor = true;
        jd.motorSpeed = -5 * radians;
        jd.maxMotorTorque = max_torque;
        jd.enableLimit = true;
        joints[f][j] = static_cast<b2RevoluteJoint*>(world.CreateJoint(&jd));
      }
      shins[f] = body[f][2];
    }
  }

  void run_step() {
    script(
        frame,
        [&](int f, float speed) {
          for (auto* j : joints[f]) j->SetMotorSpeed(speed * radians);
        },
        [&](int f, int j, float deg) {
          joints[f][j]->SetLimits(deg * radians, deg * radians);
          joints[f][j]->EnableLimit(true);
        },
        [&](int f, b2Vec2 force) { shins[f]->ApplyForceToCenter(force, true); });
    world.Step(step, 8, 3);
    ++frame;
  }
  int touching() const {
    int n = 0;
    for (const b2Contact* c = world.GetContactList(); c; c = c->GetNext()) n += c->IsTouching();
    return n;
  }
};

// ---- our wrapper ----

struct Wrapped {
  eng::World w;
  eng::Physics2D& physics;
  eng::Hinge2D* joints[2][2] = {};
  eng::Body2D* shins[2] = {};
  int frame = 0;

  eng::Node& node(const std::string& name, b2Vec2 at, eng::Node* parent = nullptr) {
    eng::Node& n = w.create(name, parent);
    n.set_position({at.x, at.y, 0});
    return n;
  }
  void fixed_box(b2Vec2 at, b2Vec2 size) {
    node("Wall", at)
        .add<eng::Shape2D>(eng::Shape2D::Def{.size = {size.x, size.y}, .friction = friction});
  }
  eng::Node& box(const std::string& name, b2Vec2 at, b2Vec2 size, float density, int group,
                 eng::Node* parent = nullptr) {
    eng::Node& n = node(name, at, parent);
    n.add<eng::Body2D>(eng::Body2D::Def{.angular_drag = angular_drag});
    n.add<eng::Shape2D>(eng::Shape2D::Def{
        .size = {size.x, size.y}, .density = density, .friction = friction, .group = group});
    return n;
  }

  explicit Wrapped(int boxes) : physics(eng::Physics2D::install(w)) {
    w.log().silence();
    w.time().fixed_step = step;
    for (const Wall& wall : walls) fixed_box(wall.at, wall.size);
    for (int f = 0; f < 2; ++f) {
      eng::Node& fighter = w.create(f == 0 ? "FighterOne" : "FighterTwo");
      eng::Node* body[3];
      for (int p = 0; p < 3; ++p)
        body[p] = &box(parts[p].name, parts[p].at + b2Vec2(fighter_x[f], 0), parts[p].size,
                       fighter_density, f + 1, &fighter);
      for (int j = 0; j < 2; ++j)
        joints[f][j] = &body[j + 1]->add<eng::Hinge2D>(
            eng::Hinge2D::Def{.connected = body[j]->get<eng::Body2D>(),
                              .anchor = {0, anchor_up},
                              .motor = true,
                              .motor_speed = -5,
                              .max_motor_torque = max_torque,
                              .limits = true});
      shins[f] = body[2]->get<eng::Body2D>();
    }
    for (int i = 0; i < boxes; ++i) box("Box", box_position(i), {0.4f, 0.4f}, 1, 0);
    w.step(0);  // starts the components; no physics step yet
  }

  /// One physics step: the whole frame of the world (`full_frame`), or only
  /// what the physics system does in it.
  void run_step(bool full_frame) {
    script(
        frame,
        [&](int f, float speed) {
          for (auto* j : joints[f]) j->set_motor_speed(speed);
        },
        [&](int f, int j, float deg) { joints[f][j]->set_limits(deg, deg); },
        [&](int f, b2Vec2 force) {
          shins[f]->add_force({force.x, force.y});
        });
    if (full_frame)
      w.step(step);
    else
      physics.on_physics_step(w, step);
    ++frame;
  }
};

void report(benchmark::State& state, int touching, int boxes) {
  state.counters["touching"] = touching;
  state.counters["bodies"] = 6 + boxes;
}

void BM_Box2DBare(benchmark::State& state) {
  const int boxes = static_cast<int>(state.range(0));
  Bare bare(boxes);
  for (auto _ : state) bare.run_step();
  report(state, bare.touching(), boxes);
}

void BM_Physics2D(benchmark::State& state) {
  const int boxes = static_cast<int>(state.range(0));
  Wrapped wrapped(boxes);
  for (auto _ : state) wrapped.run_step(true);
  report(state, static_cast<int>(wrapped.physics.touching_count()), boxes);
}

// Both in one loop, step for step, so they share the machine's state. The
// wrapper side is the physics system's step alone (node sync, contact
// collection and delivery included); BM_Physics2D adds the world's frame.
void BM_SideBySide(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const int boxes = static_cast<int>(state.range(0));
  Bare bare(boxes);
  Wrapped wrapped(boxes);
  double bare_s = 0, wrapped_s = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    bare.run_step();
    auto t1 = clock::now();
    wrapped.run_step(false);
    auto t2 = clock::now();
    bare_s += std::chrono::duration<double>(t1 - t0).count();
    wrapped_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  double n = static_cast<double>(state.iterations());
  state.counters["bare_us"] = bare_s / n * 1e6;
  state.counters["wrapper_us"] = wrapped_s / n * 1e6;
  state.counters["ratio"] = bare_s > 0 ? wrapped_s / bare_s : 0;
  // 1 when both ran the very same simulation (contacts and fighters match bit for bit).
  bool same = bare.touching() == static_cast<int>(wrapped.physics.touching_count());
  for (int f = 0; f < 2; ++f) {
    b2Vec2 p = bare.shins[f]->GetPosition();
    eng::Vec2 q = wrapped.shins[f]->position();
    same = same && p.x == q.x && p.y == q.y;
  }
  state.counters["identical"] = same;
  state.counters["touching"] = bare.touching();
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {0, 200, 1000}) b->Arg(n);
  b->Iterations(steps_per_run)->Repetitions(3)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Box2DBare)->Apply(sizes);
BENCHMARK(BM_Physics2D)->Apply(sizes);
BENCHMARK(BM_SideBySide)->Apply(sizes)->UseManualTime();

}  // namespace
