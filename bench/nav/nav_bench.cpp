// Navigation through our module beside bare Recast, Detour and DetourCrowd
// doing the same work, on a 200 × 200 m floor with 40 box obstacles:
//   - building the mesh (the bare side makes the same choices: cell size,
//     boxes as solid spans, obstacles overriding ground, monotone regions,
//     no ledge filter);
//   - N agents walking to goals, each sent to its next goal once within 3 m
//     of the current one (both sides walk the same mesh and goal lists);
//   - 1,000 nearest-point samples the way the arenas draw them: a point in a
//     sphere of radius 30 to 70 round a place on the mesh, that radius as
//     the distance allowed.
// Both sides take turns and are timed in thread CPU time, so a busy machine
// slows both alike; counters give each side's milliseconds and the ratio.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/nav/navigation.h"

namespace {

using eng::Vec3;

// One simulated step is 0.02 s for both crowds, so 250 frames make the five seconds of an agent
// run.
constexpr float frame = 1.0f / 50;
// In metres. bare_build turns these into cells for Recast but hands them to Detour unchanged, and
// BareCrowd gives its agents the same radius and height.
constexpr float radius = 0.5f, height = 2, climb = 0.4f;
constexpr float cell = 0.5f, cell_h = 0.2f;  // what the module picks for this floor
constexpr int goal_count = 256;

// CPU time of the calling thread in milliseconds. Time spent waiting, or work done on another
// thread, does not show up in it.
double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Obstacle {
  Vec3 centre, size;
};

// The fixed seed makes every call return the same 40 boxes, which is what lets module_input and
// bare_build describe one floor without sharing a list. The braces evaluate left to right, so the
// random draws also fall in a fixed order. A centre height of 1 and a size of 2 stand each box on
// the floor, from y = 0 to y = 2.
std::vector<Obstacle> obstacles() {
  std::mt19937 rng(40);
  std::uniform_real_distribution<float> at(-90, 90), side(1, 6);
  std::vector<Obstacle> out;
  for (int i = 0; i < 40; ++i) out.push_back({{at(rng), 1, at(rng)}, {side(rng), 2, side(rng)}});
  return out;
}

eng::NavInput module_input() {
  eng::NavInput in;
  // The floor is 1 m thick and centred at -0.5, so its top is at y = 0, as in the box that
  // bare_build lays down. The last argument marks obstacles.
  in.add_box(eng::Mat4(1), {0, -0.5f, 0}, {200, 1, 200}, false);
  for (const Obstacle& o : obstacles()) in.add_box(eng::Mat4(1), o.centre, o.size, true);
  return in;
}

// ---- the bare build ------------------------------------------------------------------

struct BareMesh {
  // Owned and freed by the destructor, so a BareMesh must not be copied. It is passed around by
  // unique_ptr.
  dtNavMesh* mesh = nullptr;
  int polygons = 0;
  ~BareMesh() { dtFreeNavMesh(mesh); }
};

// Fills the columns under an axis-aligned box with one solid span each, without going through
// triangles. Heights count in cells from the bottom of the field: with the bottom at -1 and cells
// of 0.2, the floor from -1 to 0 becomes span 0 to 5 and an obstacle from 0 to 2 becomes 5 to 15.
void bare_box(rcContext& ctx, rcHeightfield& hf, Vec3 lo, Vec3 hi, unsigned char area, int merge) {
  const int smin = std::max(0, int(std::floor((lo.y - hf.bmin[1]) / hf.ch)));
  // At least one cell thick, so that even a flat box leaves a span.
  const int smax = std::max(smin + 1, int(std::ceil((hi.y - hf.bmin[1]) / hf.ch)));
  // The column range is clamped to the grid, so a box that sticks out over the edge is cut off
  // there.
  const int x0 = std::max(0, int(std::floor((lo.x - hf.bmin[0]) / hf.cs)));
  const int x1 = std::min(hf.width - 1, int(std::floor((hi.x - hf.bmin[0]) / hf.cs)));
  const int z0 = std::max(0, int(std::floor((lo.z - hf.bmin[2]) / hf.cs)));
  const int z1 = std::min(hf.height - 1, int(std::floor((hi.z - hf.bmin[2]) / hf.cs)));
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) {
      float cx = hf.bmin[0] + (x + 0.5f) * hf.cs, cz = hf.bmin[2] + (z + 0.5f) * hf.cs;
      // A column counts when its centre lies inside the footprint. A box from x = 10.3 to 11.2
      // touches columns 220 to 222, whose centres are 10.25, 10.75 and 11.25, and so fills just
      // column 221.
      if (cx < lo.x || cx > hi.x || cz < lo.z || cz > hi.z) continue;
      rcAddSpan(&ctx, hf, x, z, (unsigned short)smin, (unsigned short)smax, area, merge);
    }
}

std::unique_ptr<BareMesh> bare_build() {
  rcContext ctx(false);
  rcConfig c{};
  c.cs = cell;
  c.ch = cell_h;
  c.walkableSlopeAngle = 45;
  // Recast wants these in whole cells. Height and radius round up and climb rounds down, so
  // rounding cannot let an agent through where it does not fit: 2 m becomes 10 cells, 0.4 m
  // becomes 2 and the 0.5 m radius becomes 1.
  c.walkableHeight = int(std::ceil(height / c.ch));
  c.walkableClimb = int(std::floor(climb / c.ch));
  c.walkableRadius = int(std::ceil(radius / c.cs));
  c.maxEdgeLen = int(12 / c.cs);
  c.maxSimplificationError = 1.3f;
  // Region areas are in square cells: 4 square metres are 16 cells of 0.5 m, and 25 are 100.
  c.minRegionArea = int(4 / (c.cs * c.cs));
  c.mergeRegionArea = int(25 / (c.cs * c.cs));
  c.maxVertsPerPoly = 6;
  c.detailSampleDist = c.cs * 6;
  c.detailSampleMaxError = c.ch;
  // From the underside of the floor to the top of the obstacles. The 200 m sides give a grid of
  // 400 by 400 columns.
  const float lo[3] = {-100, -1, -100}, hi[3] = {100, 2, 100};
  rcVcopy(c.bmin, lo);
  rcVcopy(c.bmax, hi);
  rcCalcGridSize(c.bmin, c.bmax, c.cs, &c.width, &c.height);
  rcHeightfield* hf = rcAllocHeightfield();
  rcCreateHeightfield(&ctx, *hf, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch);
  // The floor has to go in before the obstacles. An obstacle starts at cell 5, where the floor
  // ends, so the two merge into one span, and the merge threshold of -1 makes the later span's
  // area win. The column then ends up as 0 to 15 and not walkable.
  bare_box(ctx, *hf, {-100, -1, -100}, {100, 0, 100}, RC_WALKABLE_AREA, c.walkableClimb);
  for (const Obstacle& o : obstacles())
    bare_box(ctx, *hf, o.centre - o.size * 0.5f, o.centre + o.size * 0.5f, RC_NULL_AREA, -1);
  rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *hf);
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  // The later steps read the compact field, so the span field can be freed right after this.
  rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *hf, *chf);
  rcFreeHeightField(hf);
  // Pulls the walkable area back by the agent radius before regions are made, so that a path for
  // an agent's centre keeps its body clear of walls.
  rcErodeWalkableArea(&ctx, c.walkableRadius, *chf);
  // Monotone partitioning needs no distance field, which is why none is built first. The border is
  // 0 because the whole floor is a single tile.
  rcBuildRegionsMonotone(&ctx, *chf, 0, c.minRegionArea, c.mergeRegionArea);
  rcContourSet* cset = rcAllocContourSet();
  rcBuildContours(&ctx, *chf, c.maxSimplificationError, c.maxEdgeLen, *cset);
  rcPolyMesh* pm = rcAllocPolyMesh();
  rcBuildPolyMesh(&ctx, *cset, c.maxVertsPerPoly, *pm);
  rcPolyMeshDetail* dm = rcAllocPolyMeshDetail();
  rcBuildPolyMeshDetail(&ctx, *pm, *chf, c.detailSampleDist, c.detailSampleMaxError, *dm);
  // A polygon without flags is rejected by the default dtQueryFilter, so with these left at zero
  // the queries and the crowd would find no mesh.
  for (int i = 0; i < pm->npolys; ++i) pm->flags[i] = 1;
  dtNavMeshCreateParams p{};
  p.verts = pm->verts;
  p.vertCount = pm->nverts;
  p.polys = pm->polys;
  p.polyAreas = pm->areas;
  p.polyFlags = pm->flags;
  p.polyCount = pm->npolys;
  p.nvp = pm->nvp;
  p.detailMeshes = dm->meshes;
  p.detailVerts = dm->verts;
  p.detailVertsCount = dm->nverts;
  p.detailTris = dm->tris;
  p.detailTriCount = dm->ntris;
  // Detour takes these three in metres, unlike the cell counts in rcConfig above.
  p.walkableHeight = height;
  p.walkableRadius = radius;
  p.walkableClimb = climb;
  rcVcopy(p.bmin, pm->bmin);
  rcVcopy(p.bmax, pm->bmax);
  p.cs = c.cs;
  p.ch = c.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  dtCreateNavMeshData(&p, &data, &size);
  auto out = std::make_unique<BareMesh>();
  out->mesh = dtAllocNavMesh();
  // DT_TILE_FREE_DATA hands the data block to the mesh, which frees it along with itself. The
  // Recast structures below can go because dtCreateNavMeshData has copied what it needs.
  out->mesh->init(data, size, DT_TILE_FREE_DATA);
  out->polygons = pm->npolys;
  rcFreeCompactHeightfield(chf);
  rcFreeContourSet(cset);
  rcFreePolyMesh(pm);
  rcFreePolyMeshDetail(dm);
  return out;
}

void BM_BuildMeshBesideBareRecast(benchmark::State& state) {
  const eng::NavInput input = module_input();
  double module_ms = 0, bare_ms = 0;
  int runs = 0, module_polygons = 0, bare_polygons = 0;
  for (auto _ : state) {
    // A fresh world for each run, made before the clock is read, so that the module's time covers
    // the build alone.
    eng::World w;
    eng::Navigation& nav = eng::Navigation::install(w);
    double t0 = cpu_ms();
    if (!nav.build(input)) state.SkipWithError("build failed");
    double t1 = cpu_ms();
    auto bare = bare_build();
    double t2 = cpu_ms();
    module_ms += t1 - t0;
    bare_ms += t2 - t1;
    module_polygons = nav.polygon_count();
    bare_polygons = bare->polygons;
    ++runs;
  }
  state.counters["module_ms"] = module_ms / runs;
  state.counters["bare_ms"] = bare_ms / runs;
  state.counters["ratio"] = module_ms / bare_ms;
  state.counters["polygons"] = module_polygons;
  state.counters["bare_polygons"] = bare_polygons;
}
BENCHMARK(BM_BuildMeshBesideBareRecast)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- agents ------------------------------------------------------------------------

// Places spread over the floor: agents' starts and the samples' centres.
std::vector<Vec3> goals(const eng::Navigation& nav) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> at(-95, 95);
  std::vector<Vec3> out;
  // Draws with no mesh within 3 m are thrown away and drawn again, so the list has exactly
  // goal_count entries. The mesh must already be built, or nothing would be accepted.
  while (int(out.size()) < goal_count)
    if (auto p = nav.nearest_point({at(rng), 0, at(rng)}, 3)) out.push_back(*p);
  return out;
}

// Each agent patrols goals 6 to 10 m round its start, the same for both sides.
constexpr int patrol_length = 8;
std::vector<std::vector<Vec3>> patrols(const eng::Navigation& nav,
                                       const std::vector<Vec3>& starts) {
  std::vector<std::vector<Vec3>> out;
  for (size_t i = 0; i < starts.size(); ++i) {
    std::vector<Vec3> patrol;
    // Tries up to 64 places, turning about 2.4 radians between tries and cycling the distance from
    // 6 to 10 m. Agent 2 on try 4 looks 7 m away, since (2 + 4) % 5 is 1. Places with no mesh
    // within 2 m are skipped.
    for (int k = 0; patrol.size() < patrol_length && k < 64; ++k) {
      float a = float(i * 3 + k) * 2.399963f, r = 6 + float((i + k) % 5);
      if (auto p = nav.nearest_point(starts[i] + Vec3(r * std::cos(a), 0, r * std::sin(a)), 2))
        patrol.push_back(*p);
    }
    while (patrol.size() < patrol_length) patrol.push_back(starts[i]);
    // Filled up with the start where too few places were found, so indexing by next %
    // patrol_length is valid for each agent.
    out.push_back(std::move(patrol));
  }
  return out;
}

// Sends its agent on to the next goal of its patrol once within 3 m.
struct Retarget : eng::Component {
  // Borrowed from ModuleCrowd::goal_lists, which is not resized after the pointers are taken.
  const std::vector<Vec3>* goals = nullptr;
  // Counts goals reached as well as choosing the current one, so it is not wrapped: 10 means ten
  // reached and entry 2 ahead.
  int next = 0;
  eng::NavAgent* agent = nullptr;
  void on_frame(float) override {
    const Vec3 p = node().position();
    const Vec3 g = (*goals)[size_t(next % patrol_length)];
    if (agent->has_target() && glm::distance(p, g) >= 3) return;
    // The first call has no target yet and sends the agent to goal 0 without counting anything as
    // reached.
    if (agent->has_target()) ++next;
    agent->move_to((*goals)[size_t(next % patrol_length)]);
  }
};

using Patrols = std::vector<std::vector<Vec3>>;

struct ModuleCrowd {
  eng::World world{1};
  eng::Navigation& nav = eng::Navigation::install(world);
  Patrols goal_lists;

  explicit ModuleCrowd(const std::vector<Vec3>& starts, const Patrols& g) : goal_lists(g) {
    nav.build(module_input());
    for (size_t i = 0; i < starts.size(); ++i) {
      eng::Node& node = world.create("Agent");
      node.set_position(starts[i]);
      // No size or speed is set, so the agent runs on the module's defaults. BareCrowd spells its
      // values out, and the two have to agree for the comparison to be fair.
      auto& agent = node.add<eng::NavAgent>();
      auto& r = node.add<Retarget>();
      r.goals = &goal_lists[i];
      r.agent = &agent;
    }
  }
  void frame_once() { world.step(frame); }
  int goals_reached() const {
    int sum = 0;
    for (auto& root : world.roots())
      if (auto* r = root->get<Retarget>()) sum += r->next;
    return sum;
  }
};

struct BareCrowd {
  // Declared before the query and the crowd, which both refer to it.
  std::unique_ptr<BareMesh> mesh = bare_build();
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  dtCrowd* crowd = dtAllocCrowd();
  dtQueryFilter filter;
  Patrols goal_lists;
  std::vector<int> next;
  std::vector<bool> moving;
  std::vector<Vec3> positions;  // what a game reads back every frame

  BareCrowd(const std::vector<Vec3>& starts, const Patrols& g) : goal_lists(g) {
    const int n = int(starts.size());
    query->init(mesh->mesh, 2048);
    // Doubles from 64 until the agents fit: 50 agents get 64 places, 200 get 256 and 1,000 get
    // 1,024.
    int capacity = 64;
    while (capacity < n) capacity *= 2;
    crowd->init(capacity, 1.0f, mesh->mesh);
    // The getter gives read-only access, so the settings are copied, changed and written back.
    // Agents use slot 0 because their zeroed parameters leave the avoidance type at 0.
    dtObstacleAvoidanceParams ap = *crowd->getObstacleAvoidanceParams(0);
    ap.adaptiveDivs = 5;
    ap.adaptiveRings = 2;
    ap.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &ap);
    for (int i = 0; i < n; ++i) {
      dtCrowdAgentParams p{};
      p.radius = radius;
      p.height = height;
      p.maxAcceleration = 8;
      p.maxSpeed = 3.5f;
      p.collisionQueryRange = radius * 12;
      p.pathOptimizationRange = radius * 30;
      p.separationWeight = 2;
      p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                      DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
      // An empty crowd hands out indices in order, so agent i matches goal_lists[i], next[i] and
      // moving[i].
      crowd->addAgent(&starts[size_t(i)].x, &p);
      next.push_back(0);
      moving.push_back(false);
    }
    positions.resize(size_t(n));
  }
  int goals_reached() const {
    int sum = 0;
    for (int n : next) sum += n;
    return sum;
  }
  ~BareCrowd() {
    // Runs before the members are destroyed, so the crowd and the query are gone before their
    // mesh.
    dtFreeCrowd(crowd);
    dtFreeNavMeshQuery(query);
  }
  void send(int i) {
    const Vec3 g = goal_lists[size_t(i)][size_t(next[size_t(i)] % patrol_length)];
    const float ext[3] = {2, 4, 2};
    dtPolyRef ref = 0;
    float on[3];
    query->findNearestPoly(&g.x, ext, &filter, &ref, on);
    // The crowd needs a polygon as well as a point. Where none is found the agent keeps what it
    // was doing, yet still counts as moving, as a target that was set would.
    if (ref) crowd->requestMoveTarget(i, ref, on);
    moving[size_t(i)] = true;
  }
  void frame_once() {
    const int n = int(next.size());
    // The same rule as Retarget::on_frame, with moving in place of has_target. Goals are settled
    // from last frame's positions, before the crowd moves.
    for (int i = 0; i < n; ++i) {
      const Vec3 g = goal_lists[size_t(i)][size_t(next[size_t(i)] % patrol_length)];
      const float* p = crowd->getAgent(i)->npos;
      if (moving[size_t(i)] && glm::distance(Vec3(p[0], p[1], p[2]), g) >= 3) continue;
      if (moving[size_t(i)]) ++next[size_t(i)];
      send(i);
    }
    crowd->update(frame, nullptr);
    for (int i = 0; i < n; ++i) {
      const float* p = crowd->getAgent(i)->npos;
      positions[size_t(i)] = Vec3(p[0], p[1], p[2]);
    }
  }
};

void BM_AgentsBesideBareDetourCrowd(benchmark::State& state) {
  const int n = int(state.range(0));
  constexpr int frames = 250;  // five seconds
  eng::World probe_world;
  eng::Navigation& probe = eng::Navigation::install(probe_world);
  // This mesh serves to choose the starts and patrols once. Both crowds then build their own and
  // get the same lists.
  probe.build(module_input());
  const std::vector<Vec3> spread = goals(probe);
  std::vector<Vec3> starts;
  // 13 shares no factor with 256, so the first 256 agents start at different places. With 1,000
  // agents, three or four share each place.
  for (int i = 0; i < n; ++i) starts.push_back(spread[size_t((i * 13 + 5) % goal_count)]);
  const Patrols g = patrols(probe, starts);
  double module_ms = 0, bare_ms = 0;
  int runs = 0, module_goals = 0, bare_goals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto module = std::make_unique<ModuleCrowd>(starts, g);
    auto bare = std::make_unique<BareCrowd>(starts, g);
    state.ResumeTiming();
    for (int f = 0; f < frames; ++f) {
      double t0 = cpu_ms();
      // The sides swap order every frame, so neither profits from running second. The first
      // interval therefore belongs to the bare crowd on even frames and to the module on odd ones,
      // and the sums below follow the same switch.
      if (f % 2)
        module->frame_once();
      else
        bare->frame_once();
      double t1 = cpu_ms();
      if (f % 2)
        bare->frame_once();
      else
        module->frame_once();
      double t2 = cpu_ms();
      (f % 2 ? module_ms : bare_ms) += t1 - t0;
      (f % 2 ? bare_ms : module_ms) += t2 - t1;
    }
    ++runs;
    module_goals += module->goals_reached();
    bare_goals += bare->goals_reached();
    state.PauseTiming();
    module.reset();
    bare.reset();
    state.ResumeTiming();
  }
  // Milliseconds per frame: two runs of 250 frames divide by 500.
  state.counters["module_ms"] = module_ms / (runs * frames);
  state.counters["bare_ms"] = bare_ms / (runs * frames);
  state.counters["ratio"] = module_ms / bare_ms;
  // Goals reached per run: both crowds must have walked alike.
  state.counters["goals"] = double(module_goals) / runs;
  state.counters["bare_goals"] = double(bare_goals) / runs;
}
BENCHMARK(BM_AgentsBesideBareDetourCrowd)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// ---- nearest points ---------------------------------------------------------------------

void BM_ThousandNearestPointsBesideBareDetour(benchmark::State& state) {
  eng::World w;
  eng::Navigation& nav = eng::Navigation::install(w);
  nav.build(module_input());
  auto bare = bare_build();
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  query->init(bare->mesh, 2048);
  dtQueryFilter filter;
  const std::vector<Vec3> around = goals(nav);
  struct Sample {
    Vec3 p;
    float r;
  };
  std::vector<Sample> samples;
  eng::Random random(3);
  for (int i = 0; i < 1000; ++i) {
    float r = random.range(30.0f, 70.0f);
    // The offset is at most r long, so the place it starts from lies within the distance allowed.
    samples.push_back({around[size_t(i % goal_count)] + random.inside_unit_sphere() * r, r});
  }
  double module_ms = 0, bare_ms = 0;
  int runs = 0, module_found = 0, bare_found = 0;
  for (auto _ : state) {
    double t0 = cpu_ms();
    for (const Sample& s : samples) module_found += nav.nearest_point(s.p, s.r).has_value();
    double t1 = cpu_ms();
    for (const Sample& s : samples) {
      // Detour searches a box, whose corners lie farther off than r: about 52 m for an r of 30.
      // The distance check below cuts the result back to the sphere, and tests ref first because
      // the point is not set when nothing was found.
      const float ext[3] = {s.r, s.r, s.r};
      dtPolyRef ref = 0;
      float on[3];
      query->findNearestPoly(&s.p.x, ext, &filter, &ref, on);
      bare_found += ref && glm::distance(Vec3(on[0], on[1], on[2]), s.p) <= s.r;
    }
    double t2 = cpu_ms();
    module_ms += t1 - t0;
    bare_ms += t2 - t1;
    ++runs;
  }
  dtFreeNavMeshQuery(query);
  state.counters["module_ms"] = module_ms / runs;
  state.counters["bare_ms"] = bare_ms / runs;
  state.counters["ratio"] = module_ms / bare_ms;
  state.counters["found"] = double(module_found) / runs;
  state.counters["bare_found"] = double(bare_found) / runs;
}
BENCHMARK(BM_ThousandNearestPointsBesideBareDetour)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
