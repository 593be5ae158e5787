// The mesh build: a NavInput becomes a Detour mesh in named stages, each
// one of Recast's steps or a few of them: the input as triangles, the grid
// it is voxelised on, the heightfield, its walkable regions, their
// polygons, and the Detour mesh with its nearest-point index.
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/core/node.h"
#include "engine/nav/internal.h"

namespace eng {

using namespace navmesh;

namespace {

constexpr int max_cells_across = 400;
constexpr int query_nodes = 2048;

using HeightfieldPtr = std::unique_ptr<rcHeightfield, Freer<rcHeightfield, rcFreeHeightField>>;
using CompactPtr =
    std::unique_ptr<rcCompactHeightfield, Freer<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, Freer<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, Freer<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, Freer<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// Recast reports problems through its context; they go to the world's log.
class BuildContext : public rcContext {
 public:
  explicit BuildContext(Log& log) : log_(log) {}

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    std::string_view text(msg, size_t(std::max(len, 0)));
    if (category == RC_LOG_ERROR)
      log_.error("navigation build: {}", text);
    else if (category == RC_LOG_WARNING)
      log_.warn("navigation build: {}", text);
  }

 private:
  Log& log_;
};

// A box's corners, bit 0 choosing x, bit 1 y and bit 2 z.
std::array<Vec3, 8> box_corners(const NavInput::Box& b) {
  std::array<Vec3, 8> c;
  for (int i = 0; i < 8; ++i) {
    Vec3 s((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    c[i] = Vec3(b.to_world * Vec4(b.centre + s * b.size, 1));
  }
  return c;
}

// Upright: the box's own vertical stays vertical, so its top is flat and
// its footprint is the same at every height.
bool upright(const Mat4& m) {
  auto level = [](Vec3 axis, float along) {
    float len = glm::length(axis);
    return len > 0 && std::abs(along) <= 1e-4f * len;
  };
  Vec3 x(m[0]), y(m[1]), z(m[2]);
  return level(x, x.y) && level(z, z.y) && level(y, y.x) && level(y, y.z) && y.y > 0;
}

}  // namespace

// ---- input --------------------------------------------------------------------------

void NavInput::add_box(const Mat4& to_world, Vec3 centre, Vec3 size, bool is_obstacle) {
  boxes.push_back({to_world, centre, size, is_obstacle});
}

void NavInput::add_mesh(const Mat4& to_world, std::span<const Vec3> local_vertices,
                        std::span<const uint32_t> triangle_indices, bool is_obstacle) {
  const uint32_t base = uint32_t(vertices.size());
  for (Vec3 v : local_vertices) vertices.push_back(Vec3(to_world * Vec4(v, 1)));
  // A mirroring transform turns every triangle round: turn it back.
  const bool mirrored = glm::determinant(glm::mat3(to_world)) < 0;
  for (size_t i = 0; i + 2 < triangle_indices.size(); i += 3) {
    uint32_t a = triangle_indices[i], b = triangle_indices[i + 1], c = triangle_indices[i + 2];
    if (a >= local_vertices.size() || b >= local_vertices.size() || c >= local_vertices.size())
      continue;
    if (mirrored) std::swap(b, c);
    indices.insert(indices.end(), {base + a, base + b, base + c});
    obstacle.push_back(is_obstacle ? 1 : 0);
  }
}

void NavShape::add_to(NavInput& input) const {
  const Mat4& m = node().world_matrix();
  if (def.vertices.empty())
    input.add_box(m, def.centre, def.size, obstacle());
  else
    input.add_mesh(m, def.vertices, def.indices, obstacle());
}

// ---- the build -----------------------------------------------------------------------

namespace {

void add_box_spans(rcContext& ctx, rcHeightfield& hf, const NavInput::Box& b, int merge) {
  const auto corners = box_corners(b);
  float ymin = infinity, ymax = -infinity;
  float xmin = infinity, xmax = -infinity, zmin = infinity, zmax = -infinity;
  for (Vec3 c : corners) {
    ymin = std::min(ymin, c.y), ymax = std::max(ymax, c.y);
    xmin = std::min(xmin, c.x), xmax = std::max(xmax, c.x);
    zmin = std::min(zmin, c.z), zmax = std::max(zmax, c.z);
  }
  // The footprint as centre + u·ax + v·az with |u|, |v| ≤ 1.
  const Vec3 centre(b.to_world * Vec4(b.centre, 1));
  const Vec2 c(centre.x, centre.z);
  const Vec3 ax3 = Vec3(b.to_world[0]) * (b.size.x * 0.5f);
  const Vec3 az3 = Vec3(b.to_world[2]) * (b.size.z * 0.5f);
  const glm::mat2 basis(Vec2(ax3.x, ax3.z), Vec2(az3.x, az3.z));
  if (std::abs(glm::determinant(basis)) < 1e-12f) return;
  const glm::mat2 inverse = glm::inverse(basis);
  const float ics = 1.0f / hf.cs, ich = 1.0f / hf.ch;
  const int smin = std::clamp(int(std::floor((ymin - hf.bmin[1]) * ich)), 0, RC_SPAN_MAX_HEIGHT);
  const int smax =
      std::clamp(int(std::ceil((ymax - hf.bmin[1]) * ich)), smin + 1, RC_SPAN_MAX_HEIGHT);
  const int x0 = std::max(0, int(std::floor((xmin - hf.bmin[0]) * ics)));
  const int x1 = std::min(hf.width - 1, int(std::floor((xmax - hf.bmin[0]) * ics)));
  const int z0 = std::max(0, int(std::floor((zmin - hf.bmin[2]) * ics)));
  const int z1 = std::min(hf.height - 1, int(std::floor((zmax - hf.bmin[2]) * ics)));
  const unsigned char area = b.obstacle ? RC_NULL_AREA : RC_WALKABLE_AREA;
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) {
      Vec2 q(hf.bmin[0] + (x + 0.5f) * hf.cs, hf.bmin[2] + (z + 0.5f) * hf.cs);
      Vec2 uv = inverse * (q - c);
      if (std::abs(uv.x) > 1 || std::abs(uv.y) > 1) continue;
      rcAddSpan(&ctx, hf, x, z, (unsigned short)smin, (unsigned short)smax, area, merge);
    }
}

// A box that is not upright goes in as its twelve triangles, each turned to
// face out of the box.
void add_box_triangles(const NavInput::Box& b, std::vector<float>& verts, std::vector<int>& tris,
                       std::vector<unsigned char>& obstacle) {
  static constexpr int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  const auto c = box_corners(b);
  Vec3 mid(0);
  for (Vec3 v : c) mid += v / 8.0f;
  const int base = int(verts.size() / 3);
  for (Vec3 v : c) verts.insert(verts.end(), {v.x, v.y, v.z});
  for (auto& f : faces) {
    for (int t = 0; t < 2; ++t) {
      int a = f[0], p = f[1 + t], q = f[2 + t];
      Vec3 n = glm::cross(c[p] - c[a], c[q] - c[a]);
      if (glm::dot(n, (c[a] + c[p] + c[q]) / 3.0f - mid) < 0) std::swap(p, q);
      tris.insert(tris.end(), {base + a, base + p, base + q});
      obstacle.push_back(b.obstacle ? 1 : 0);
    }
  }
}

// The input as Recast takes it: triangles (tilted boxes among them) with
// an obstacle flag each, and the upright boxes, which go in as spans.
struct Triangles {
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> blocked;  // per triangle
  std::vector<const NavInput::Box*> flat_boxes;
};

Triangles gather_triangles(const NavInput& in) {
  Triangles t;
  t.verts.reserve(in.vertices.size() * 3);
  for (Vec3 v : in.vertices) t.verts.insert(t.verts.end(), {v.x, v.y, v.z});
  t.tris.assign(in.indices.begin(), in.indices.end());
  t.blocked.assign(in.obstacle.begin(), in.obstacle.end());
  t.blocked.resize(t.tris.size() / 3, 0);
  for (const auto& b : in.boxes) {
    if (upright(b.to_world))
      t.flat_boxes.push_back(&b);
    else
      add_box_triangles(b, t.verts, t.tris, t.blocked);
  }
  return t;
}

// The box around all of the input; empty (lo above hi) when there is none.
void bounds_of(const Triangles& t, Vec3& lo, Vec3& hi) {
  lo = Vec3(infinity);
  hi = Vec3(-infinity);
  for (size_t i = 0; i + 2 < t.verts.size(); i += 3) {
    lo = glm::min(lo, to_vec(&t.verts[i]));
    hi = glm::max(hi, to_vec(&t.verts[i]));
  }
  for (const auto* b : t.flat_boxes)
    for (Vec3 c : box_corners(*b)) {
      lo = glm::min(lo, c);
      hi = glm::max(hi, c);
    }
}

// The voxel grid over the bounds, and Recast's limits in its cells.
rcConfig grid_for(const NavBuildSettings& s, Vec3 lo, Vec3 hi) {
  rcConfig cfg{};
  const float extent = std::max(hi.x - lo.x, hi.z - lo.z);
  cfg.cs = s.cell_size > 0 ? s.cell_size
                           : std::max(s.agent_radius * 0.5f, extent / float(max_cells_across));
  cfg.cs = std::max(cfg.cs, 0.01f);
  cfg.ch = std::max(s.cell_height, 0.01f);
  cfg.walkableSlopeAngle = s.max_slope;
  cfg.walkableHeight = std::max(3, int(std::ceil(s.agent_height / cfg.ch)));
  cfg.walkableClimb = std::max(0, int(std::floor(s.agent_climb / cfg.ch)));
  cfg.walkableRadius = std::max(0, int(std::ceil(s.agent_radius / cfg.cs)));
  cfg.maxEdgeLen = int(12 / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Islands under 4 m² go; regions under 25 m² merge into neighbours.
  cfg.minRegionArea = int(4 / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = int(25 / (cfg.cs * cfg.cs));
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  rcVcopy(cfg.bmin, &lo.x);
  rcVcopy(cfg.bmax, &hi.x);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  return cfg;
}

// The input voxelised, and the spans an agent could not stand on filtered out.
HeightfieldPtr voxelise(rcContext& ctx, const rcConfig& cfg, const NavBuildSettings& s,
                        const Triangles& in) {
  HeightfieldPtr hf(rcAllocHeightfield());
  if (!hf ||
      !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return nullptr;
  // Ground goes in first, as Recast usually merges it: a span whose top is
  // within a step of another's keeps whichever is walkable. Obstacles come
  // after with no such merge, so wherever one reaches, it blocks.
  const float up = std::cos(glm::radians(s.max_slope));
  std::vector<int> ground_tris, obstacle_tris;
  std::vector<unsigned char> ground_areas;
  for (size_t t = 0; t < in.tris.size() / 3; ++t) {
    auto& into = in.blocked[t] ? obstacle_tris : ground_tris;
    into.insert(into.end(), {in.tris[t * 3], in.tris[t * 3 + 1], in.tris[t * 3 + 2]});
    if (in.blocked[t]) continue;
    Vec3 a = to_vec(&in.verts[size_t(in.tris[t * 3]) * 3]);
    Vec3 b = to_vec(&in.verts[size_t(in.tris[t * 3 + 1]) * 3]);
    Vec3 c = to_vec(&in.verts[size_t(in.tris[t * 3 + 2]) * 3]);
    Vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    ground_areas.push_back(len > 0 && n.y / len > up ? RC_WALKABLE_AREA : RC_NULL_AREA);
  }
  const std::vector<unsigned char> obstacle_areas(obstacle_tris.size() / 3, RC_NULL_AREA);
  constexpr int no_merge = -1;
  for (const auto* b : in.flat_boxes)
    if (!b->obstacle) add_box_spans(ctx, *hf, *b, cfg.walkableClimb);
  const int nverts = int(in.verts.size() / 3);
  if (!ground_areas.empty() &&
      !rcRasterizeTriangles(&ctx, in.verts.data(), nverts, ground_tris.data(), ground_areas.data(),
                            int(ground_areas.size()), *hf, cfg.walkableClimb))
    return nullptr;
  for (const auto* b : in.flat_boxes)
    if (b->obstacle) add_box_spans(ctx, *hf, *b, no_merge);
  if (!obstacle_areas.empty() &&
      !rcRasterizeTriangles(&ctx, in.verts.data(), nverts, obstacle_tris.data(),
                            obstacle_areas.data(), int(obstacle_areas.size()), *hf, no_merge))
    return nullptr;
  // The ledge filter is left out: the erosion of the next stage keeps the mesh a radius
  // from every drop already, and the filter costs as much as the rest.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
  return hf;
}

// The walkable spans, kept a radius from every edge, split into regions.
CompactPtr regions(rcContext& ctx, const rcConfig& cfg, HeightfieldPtr hf) {
  CompactPtr chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf))
    return nullptr;
  hf.reset();
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return nullptr;
  // Watershed regions give the best polygons but grow costly on big grids;
  // past that, monotone regions build many times faster.
  const bool big = size_t(cfg.width) * size_t(cfg.height) > 100000;
  if (big) {
    if (!rcBuildRegionsMonotone(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
      return nullptr;
  } else if (!rcBuildDistanceField(&ctx, *chf) ||
             !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
    return nullptr;
  }
  return chf;
}

// The regions' outlines as convex polygons, with the detail that follows
// the ground's height inside them.
struct Polygons {
  PolyMeshPtr mesh;
  DetailPtr detail;
};

bool polygons(rcContext& ctx, const rcConfig& cfg, rcCompactHeightfield& chf, Polygons& out) {
  ContoursPtr cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return false;
  out.mesh.reset(rcAllocPolyMesh());
  if (!out.mesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *out.mesh)) return false;
  out.detail.reset(rcAllocPolyMeshDetail());
  return out.detail && rcBuildPolyMeshDetail(&ctx, *out.mesh, chf, cfg.detailSampleDist,
                                             cfg.detailSampleMaxError, *out.detail);
}

// The polygons as Detour's one-tile mesh, its query object and our index.
std::unique_ptr<Mesh> detour_mesh(Polygons& polys, const rcConfig& cfg, const NavBuildSettings& s,
                                  Log& log) {
  rcPolyMesh* pmesh = polys.mesh.get();
  rcPolyMeshDetail* dmesh = polys.detail.get();
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;

  dtNavMeshCreateParams p{};
  p.verts = pmesh->verts;
  p.vertCount = pmesh->nverts;
  p.polys = pmesh->polys;
  p.polyAreas = pmesh->areas;
  p.polyFlags = pmesh->flags;
  p.polyCount = pmesh->npolys;
  p.nvp = pmesh->nvp;
  p.detailMeshes = dmesh->meshes;
  p.detailVerts = dmesh->verts;
  p.detailVertsCount = dmesh->nverts;
  p.detailTris = dmesh->tris;
  p.detailTriCount = dmesh->ntris;
  p.walkableHeight = s.agent_height;
  p.walkableRadius = s.agent_radius;
  p.walkableClimb = s.agent_climb;
  rcVcopy(p.bmin, pmesh->bmin);
  rcVcopy(p.bmax, pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) {
    log.error("navigation build: the mesh is too large for one tile ({} polygons)", pmesh->npolys);
    return nullptr;
  }
  auto out = std::make_unique<Mesh>();
  out->mesh.reset(dtAllocNavMesh());
  if (!out->mesh || dtStatusFailed(out->mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    log.error("navigation build: the mesh could not be set up");
    return nullptr;
  }
  out->query.reset(dtAllocNavMeshQuery());
  if (!out->query || dtStatusFailed(out->query->init(out->mesh.get(), query_nodes))) {
    log.error("navigation build: the query could not be set up");
    return nullptr;
  }
  out->index();
  return out;
}

}  // namespace

namespace navmesh {

std::unique_ptr<Mesh> build_mesh(const NavInput& in, const NavBuildSettings& s, Log& log) {
  BuildContext ctx(log);
  const Triangles tris = gather_triangles(in);
  Vec3 lo, hi;
  bounds_of(tris, lo, hi);
  if (!(lo.x <= hi.x)) {
    log.warn("navigation build: no geometry to build from");
    return nullptr;
  }
  const rcConfig cfg = grid_for(s, lo, hi);
  HeightfieldPtr hf = voxelise(ctx, cfg, s, tris);
  if (!hf) return nullptr;
  CompactPtr chf = regions(ctx, cfg, std::move(hf));
  if (!chf) return nullptr;
  Polygons polys;
  if (!polygons(ctx, cfg, *chf, polys)) return nullptr;
  if (polys.mesh->npolys == 0) {
    log.warn("navigation build: nothing walkable in the input");
    return nullptr;
  }
  return detour_mesh(polys, cfg, s, log);
}

}  // namespace navmesh
}  // namespace eng
