#include "engine/nav/navigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <string_view>

#include <glm/gtc/constants.hpp>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {

namespace {

constexpr int max_cells_across = 400;
constexpr float target_snap = 10;  // metres a target may lie off the mesh
constexpr int query_nodes = 2048;
constexpr int first_crowd_capacity = 64;
constexpr float infinity = std::numeric_limits<float>::infinity();

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, Freer<rcHeightfield, rcFreeHeightField>>;
using CompactPtr =
    std::unique_ptr<rcCompactHeightfield, Freer<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, Freer<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, Freer<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, Freer<rcPolyMeshDetail, rcFreePolyMeshDetail>>;
using NavMeshPtr = std::unique_ptr<dtNavMesh, Freer<dtNavMesh, dtFreeNavMesh>>;
using QueryPtr = std::unique_ptr<dtNavMeshQuery, Freer<dtNavMeshQuery, dtFreeNavMeshQuery>>;
using CrowdPtr = std::unique_ptr<dtCrowd, Freer<dtCrowd, dtFreeCrowd>>;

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

Vec3 to_vec(const float* p) {
  return {p[0], p[1], p[2]};
}

float distance_to_range(float v, float lo, float hi) {
  return v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
}

// Squared distance from a point to an axis-aligned box.
float box_distance2(Vec3 p, Vec3 lo, Vec3 hi) {
  float dx = distance_to_range(p.x, lo.x, hi.x);
  float dy = distance_to_range(p.y, lo.y, hi.y);
  float dz = distance_to_range(p.z, lo.z, hi.z);
  return dx * dx + dy * dy + dz * dz;
}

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

// ---- the mesh ------------------------------------------------------------------------

namespace {

// A built mesh, its query object, and an index for nearest-point questions:
// the polygons' bounding boxes binned on a grid over the ground plane.
struct Mesh {
  NavMeshPtr mesh;
  QueryPtr query;
  dtQueryFilter filter;
  std::vector<dtPolyRef> refs;
  std::vector<Vec3> lo, hi;  // per polygon
  float y_lo = 0, y_hi = 0;
  float grid_x = 0, grid_z = 0, cell = 1;
  int cols = 0, rows = 0;
  std::vector<int> cell_start;  // cols * rows + 1 offsets into cell_polys
  std::vector<int> cell_polys;
  mutable std::vector<uint32_t> seen;  // per polygon: the search that last looked at it
  mutable uint32_t search = 0;

  struct Hit {
    dtPolyRef ref = 0;
    Vec3 point{0};
  };

  void index() {
    const dtNavMesh& m = *mesh;
    for (int t = 0; t < m.getMaxTiles(); ++t) {
      const dtMeshTile* tile = m.getTile(t);
      if (!tile || !tile->header) continue;
      const dtPolyRef base = m.getPolyRefBase(tile);
      for (int i = 0; i < tile->header->polyCount; ++i) {
        const dtPoly& poly = tile->polys[i];
        if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
        Vec3 a(infinity), b(-infinity);
        for (int k = 0; k < poly.vertCount; ++k) {
          Vec3 v = to_vec(&tile->verts[poly.verts[k] * 3]);
          a = glm::min(a, v);
          b = glm::max(b, v);
        }
        const dtPolyDetail& pd = tile->detailMeshes[i];
        for (int k = 0; k < pd.vertCount; ++k) {
          Vec3 v = to_vec(&tile->detailVerts[(pd.vertBase + k) * 3]);
          a = glm::min(a, v);
          b = glm::max(b, v);
        }
        refs.push_back(base | dtPolyRef(i));
        lo.push_back(a);
        hi.push_back(b);
      }
    }
    if (refs.empty()) return;
    Vec3 all_lo(infinity), all_hi(-infinity);
    for (size_t i = 0; i < refs.size(); ++i) {
      all_lo = glm::min(all_lo, lo[i]);
      all_hi = glm::max(all_hi, hi[i]);
    }
    y_lo = all_lo.y;
    y_hi = all_hi.y;
    const float w = all_hi.x - all_lo.x, d = all_hi.z - all_lo.z;
    // About one polygon per cell.
    cell = std::clamp(std::sqrt(std::max(w * d, 1e-6f) / float(refs.size())), 0.5f,
                      std::max({w, d, 0.5f}));
    grid_x = all_lo.x;
    grid_z = all_lo.z;
    cols = std::max(1, int(std::ceil(w / cell)));
    rows = std::max(1, int(std::ceil(d / cell)));
    std::vector<int> count(size_t(cols) * rows + 1, 0);
    auto span_of = [&](size_t i, int& x0, int& x1, int& z0, int& z1) {
      x0 = std::clamp(int((lo[i].x - grid_x) / cell), 0, cols - 1);
      x1 = std::clamp(int((hi[i].x - grid_x) / cell), 0, cols - 1);
      z0 = std::clamp(int((lo[i].z - grid_z) / cell), 0, rows - 1);
      z1 = std::clamp(int((hi[i].z - grid_z) / cell), 0, rows - 1);
    };
    for (size_t i = 0; i < refs.size(); ++i) {
      int x0, x1, z0, z1;
      span_of(i, x0, x1, z0, z1);
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) ++count[size_t(z) * cols + x];
    }
    cell_start.assign(count.size(), 0);
    for (size_t c = 1; c < count.size(); ++c) cell_start[c] = cell_start[c - 1] + count[c - 1];
    cell_polys.resize(size_t(cell_start.back()));
    std::vector<int> fill(cell_start.begin(), cell_start.end() - 1);
    for (size_t i = 0; i < refs.size(); ++i) {
      int x0, x1, z0, z1;
      span_of(i, x0, x1, z0, z1);
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) cell_polys[size_t(fill[size_t(z) * cols + x]++)] = int(i);
    }
    seen.assign(refs.size(), 0);
  }

  // Rings of cells outward from the point's cell; a ring is skipped once even
  // its nearest possible point is farther than the best found so far.
  std::optional<Hit> nearest(Vec3 p, float max_distance) const {
    if (refs.empty() || !(max_distance >= 0)) return std::nullopt;
    if (++search == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      search = 1;
    }
    float best2 = max_distance * max_distance;
    Hit hit;
    bool found = false;
    const float dy = distance_to_range(p.y, y_lo, y_hi);
    const int cx = std::clamp(int(std::floor((p.x - grid_x) / cell)), 0, cols - 1);
    const int cz = std::clamp(int(std::floor((p.z - grid_z) / cell)), 0, rows - 1);
    const int rings = std::max(cols, rows);
    for (int r = 0; r < rings; ++r) {
      // Cells of ring r lie outside the square of rings below it.
      const float x0 = grid_x + (cx - r + 1) * cell, x1 = grid_x + (cx + r) * cell;
      const float z0 = grid_z + (cz - r + 1) * cell, z1 = grid_z + (cz + r) * cell;
      if (r > 0 && p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1) {
        float h = std::min({p.x - x0, x1 - p.x, p.z - z0, z1 - p.z});
        if (h * h + dy * dy > best2) break;
      }
      for (int z = cz - r; z <= cz + r; ++z) {
        if (z < 0 || z >= rows) continue;
        const bool edge_row = z == cz - r || z == cz + r;
        for (int x = cx - r; x <= cx + r; x += edge_row ? 1 : 2 * r) {
          if (x >= 0 && x < cols) visit_cell(x, z, p, best2, hit, found);
          if (r == 0) break;
        }
      }
    }
    if (!found) return std::nullopt;
    return hit;
  }

  void visit_cell(int x, int z, Vec3 p, float& best2, Hit& hit, bool& found) const {
    const Vec3 clo(grid_x + x * cell, y_lo, grid_z + z * cell);
    const Vec3 chi(clo.x + cell, y_hi, clo.z + cell);
    if (box_distance2(p, clo, chi) > best2) return;
    const size_t c = size_t(z) * cols + x;
    for (int k = cell_start[c]; k < cell_start[c + 1]; ++k) {
      const int i = cell_polys[size_t(k)];
      if (seen[size_t(i)] == search) continue;
      seen[size_t(i)] = search;
      if (box_distance2(p, lo[size_t(i)], hi[size_t(i)]) > best2) continue;
      float closest[3];
      const float at[3] = {p.x, p.y, p.z};
      if (dtStatusFailed(query->closestPointOnPoly(refs[size_t(i)], at, closest, nullptr)))
        continue;
      const Vec3 q = to_vec(closest);
      const Vec3 d = q - p;
      const float dist2 = glm::dot(d, d);
      if (dist2 <= best2) {
        best2 = dist2;
        hit = {refs[size_t(i)], q};
        found = true;
      }
    }
  }
};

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

std::unique_ptr<Mesh> build_mesh(const NavInput& in, const NavBuildSettings& s, Log& log) {
  BuildContext ctx(log);
  // Triangles as Recast takes them, tilted boxes included.
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> blocked;
  verts.reserve(in.vertices.size() * 3);
  for (Vec3 v : in.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
  tris.assign(in.indices.begin(), in.indices.end());
  blocked.assign(in.obstacle.begin(), in.obstacle.end());
  blocked.resize(tris.size() / 3, 0);
  std::vector<const NavInput::Box*> flat_boxes;
  for (const auto& b : in.boxes) {
    if (upright(b.to_world))
      flat_boxes.push_back(&b);
    else
      add_box_triangles(b, verts, tris, blocked);
  }

  Vec3 lo(infinity), hi(-infinity);
  for (size_t i = 0; i + 2 < verts.size(); i += 3) {
    lo = glm::min(lo, to_vec(&verts[i]));
    hi = glm::max(hi, to_vec(&verts[i]));
  }
  for (const auto* b : flat_boxes)
    for (Vec3 c : box_corners(*b)) {
      lo = glm::min(lo, c);
      hi = glm::max(hi, c);
    }
  if (!(lo.x <= hi.x)) {
    log.warn("navigation build: no geometry to build from");
    return nullptr;
  }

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
  for (size_t t = 0; t < tris.size() / 3; ++t) {
    auto& into = blocked[t] ? obstacle_tris : ground_tris;
    into.insert(into.end(), {tris[t * 3], tris[t * 3 + 1], tris[t * 3 + 2]});
    if (blocked[t]) continue;
    Vec3 a = to_vec(&verts[size_t(tris[t * 3]) * 3]);
    Vec3 b = to_vec(&verts[size_t(tris[t * 3 + 1]) * 3]);
    Vec3 c = to_vec(&verts[size_t(tris[t * 3 + 2]) * 3]);
    Vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    ground_areas.push_back(len > 0 && n.y / len > up ? RC_WALKABLE_AREA : RC_NULL_AREA);
  }
  const std::vector<unsigned char> obstacle_areas(obstacle_tris.size() / 3, RC_NULL_AREA);
  constexpr int no_merge = -1;
  for (const auto* b : flat_boxes)
    if (!b->obstacle) add_box_spans(ctx, *hf, *b, cfg.walkableClimb);
  const int nverts = int(verts.size() / 3);
  if (!ground_areas.empty() &&
      !rcRasterizeTriangles(&ctx, verts.data(), nverts, ground_tris.data(), ground_areas.data(),
                            int(ground_areas.size()), *hf, cfg.walkableClimb))
    return nullptr;
  for (const auto* b : flat_boxes)
    if (b->obstacle) add_box_spans(ctx, *hf, *b, no_merge);
  if (!obstacle_areas.empty() &&
      !rcRasterizeTriangles(&ctx, verts.data(), nverts, obstacle_tris.data(), obstacle_areas.data(),
                            int(obstacle_areas.size()), *hf, no_merge))
    return nullptr;
  // The ledge filter is left out: the erosion below keeps the mesh a radius
  // from every drop already, and the filter costs as much as the rest.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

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
  ContoursPtr cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return nullptr;
  PolyMeshPtr pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return nullptr;
  DetailPtr dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                       cfg.detailSampleMaxError, *dmesh))
    return nullptr;
  if (pmesh->npolys == 0) {
    log.warn("navigation build: nothing walkable in the input");
    return nullptr;
  }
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

// ---- the system ----------------------------------------------------------------------

struct NavAgent::State {
  Navigation* nav = nullptr;  // set while registered
  int index = -1;             // in the crowd, while on the mesh
  bool has_target = false;
  Vec3 target{0};
  bool halted = false;
  bool arrived = false;  // stopped within the stopping distance
  bool failed = false;   // the target has no mesh point near it
  Route last = Route::none;
  Vec3 snapped{0};  // the mesh point the target was snapped to
  Vec3 seen_position{0};
};

struct Navigation::Impl {
  explicit Impl(World& w) : world(w) {}

  World& world;
  NavBuildSettings settings;
  std::unique_ptr<Mesh> mesh;
  CrowdPtr crowd;
  int capacity = 0;
  std::vector<NavAgent*> agents;  // registered, in order; nulls compacted away
  bool holes = false;
  std::vector<Source> sources;
  std::optional<NavBuildSettings> after_load;

  void compact() {
    if (!holes) return;
    agents.erase(std::remove(agents.begin(), agents.end(), nullptr), agents.end());
    holes = false;
  }

  static dtCrowdAgentParams params_of(const NavAgent& a) {
    const NavAgent::Def& d = a.def_;
    dtCrowdAgentParams p{};
    p.radius = std::max(d.radius, 0.01f);
    p.height = std::max(d.height, 0.01f);
    p.maxAcceleration = std::max(d.acceleration, 0.0f);
    p.maxSpeed = std::max(d.speed, 0.0f);
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (d.avoid_others) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = const_cast<NavAgent*>(&a);
    return p;
  }

  bool make_crowd(int agents_wanted) {
    crowd.reset();
    if (!mesh) return false;
    capacity = first_crowd_capacity;
    while (capacity < agents_wanted) capacity *= 2;
    crowd.reset(dtAllocCrowd());
    if (!crowd ||
        !crowd->init(capacity, std::max(settings.agent_radius, 0.5f) * 2, mesh->mesh.get())) {
      world.log().error("navigation: no crowd for {} agents", capacity);
      crowd.reset();
      return false;
    }
    // Medium quality avoidance: enough to part agents that meet head on.
    dtObstacleAvoidanceParams ap = *crowd->getObstacleAvoidanceParams(0);
    ap.adaptiveDivs = 5;
    ap.adaptiveRings = 2;
    ap.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &ap);
    return true;
  }

  // A bigger crowd with every placed agent moved over where it stood.
  void grow_crowd() {
    struct Kept {
      NavAgent* agent;
      Vec3 pos, vel;
    };
    std::vector<Kept> kept;
    for (NavAgent* a : agents)
      if (a && a->state_->index >= 0) {
        const dtCrowdAgent* ag = crowd->getAgent(a->state_->index);
        kept.push_back({a, to_vec(ag->npos), to_vec(ag->vel)});
        a->state_->index = -1;
      }
    if (!make_crowd(capacity * 2)) return;
    for (auto& k : kept) {
      if (!add_to_crowd(*k.agent, k.pos)) continue;
      dtCrowdAgent* ag = crowd->getEditableAgent(k.agent->state_->index);
      dtVcopy(ag->vel, &k.vel.x);
    }
  }

  bool add_to_crowd(NavAgent& a, Vec3 on_mesh) {
    if (!crowd) return false;
    const dtCrowdAgentParams p = params_of(a);
    int index = crowd->addAgent(&on_mesh.x, &p);
    if (index < 0) {  // every slot taken
      grow_crowd();
      if (!crowd) return false;
      index = crowd->addAgent(&on_mesh.x, &p);
    }
    if (index < 0) return false;
    a.state_->index = index;
    if (a.state_->has_target && !a.state_->halted) send_target(a);
    return true;
  }

  void remove_from_crowd(NavAgent& a) {
    if (a.state_->index >= 0 && crowd) crowd->removeAgent(a.state_->index);
    a.state_->index = -1;
  }

  std::optional<Mesh::Hit> nearest(Vec3 p, float max_distance) const {
    return mesh ? mesh->nearest(p, max_distance) : std::nullopt;
  }

  Vec3 foot_of(const NavAgent& a) const {
    return a.node().position() - Vec3(0, a.def_.base_offset, 0);
  }

  float placement_reach(const NavAgent& a) const {
    return std::max({a.def_.height, a.def_.radius * 2, 1.0f});
  }

  // Puts an agent that is not in the crowd on the mesh under its node.
  void try_place(NavAgent& a) {
    if (!crowd) return;
    auto hit = nearest(foot_of(a), placement_reach(a));
    if (hit) add_to_crowd(a, hit->point);
    a.state_->seen_position = a.node().position();
  }

  bool send_target(NavAgent& a) {
    auto& st = *a.state_;
    auto hit = nearest(st.target, target_snap);
    st.failed = !hit;
    if (!hit) return false;
    st.arrived = false;
    st.snapped = hit->point;
    if (st.index >= 0) crowd->requestMoveTarget(st.index, hit->ref, &hit->point.x);
    return true;
  }

  // Code moved the node: slide the agent there along the mesh, keeping its
  // route, or jump when the slide falls short (a teleport, a wall between).
  void follow_node(NavAgent& a) {
    auto& st = *a.state_;
    dtCrowdAgent* ag = crowd->getEditableAgent(st.index);
    const Vec3 want = foot_of(a);
    if (ag->corridor.getPathCount() > 0 &&
        ag->corridor.movePosition(&want.x, mesh->query.get(), &mesh->filter))
      dtVcopy(ag->npos, ag->corridor.getPos());
    const float dx = ag->npos[0] - want.x, dz = ag->npos[2] - want.z;
    const float slack = std::max(a.def_.radius, 0.1f);
    if (dx * dx + dz * dz > slack * slack) {
      auto hit = nearest(want, placement_reach(a));
      remove_from_crowd(a);
      if (hit) add_to_crowd(a, hit->point);
    }
    st.seen_position = a.node().position();
  }

  void write_node(NavAgent& a, float dt) {
    auto& st = *a.state_;
    const dtCrowdAgent* ag = crowd->getAgent(st.index);
    Node& n = a.node();
    n.set_position(to_vec(ag->npos) + Vec3(0, a.def_.base_offset, 0));
    const Vec2 v(ag->vel[0], ag->vel[2]);
    if (a.def_.turn_node && glm::dot(v, v) > 1e-4f) {
      const Vec3 f = n.forward();
      const float have = std::atan2(f.x, f.z), want = std::atan2(v.x, v.y);
      float turn = std::remainder(want - have, glm::two_pi<float>());
      const float most = glm::radians(a.def_.angular_speed) * dt;
      turn = std::clamp(turn, -most, most);
      n.set_rotation(glm::angleAxis(have + turn, Vec3(0, 1, 0)));
    }
    st.seen_position = n.position();
    st.last = route_of(a);
    if (st.has_target && !st.halted && !st.arrived && a.def_.stopping_distance > 0 &&
        st.last == NavAgent::Route::complete && distance_left(a) <= a.def_.stopping_distance) {
      crowd->resetMoveTarget(st.index);
      st.arrived = true;
    }
  }

  NavAgent::Route route_of(const NavAgent& a) const {
    const auto& st = *a.state_;
    if (!st.has_target) return NavAgent::Route::none;
    if (st.failed) return NavAgent::Route::failed;
    if (st.index < 0) return NavAgent::Route::pending;
    if (st.halted || st.arrived) return st.last;
    const dtCrowdAgent* ag = crowd->getAgent(st.index);
    switch (ag->targetState) {
      case DT_CROWDAGENT_TARGET_VALID:
        return ag->partial ? NavAgent::Route::partial : NavAgent::Route::complete;
      case DT_CROWDAGENT_TARGET_FAILED:
        return NavAgent::Route::failed;
      case DT_CROWDAGENT_TARGET_REQUESTING:
      case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
      case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
        return NavAgent::Route::pending;
      default:
        return st.last;
    }
  }

  float distance_left(const NavAgent& a) const {
    const auto& st = *a.state_;
    if (!st.has_target) return 0;
    if (st.index < 0) return infinity;
    const dtCrowdAgent* ag = crowd->getAgent(st.index);
    const Vec3 pos = to_vec(ag->npos);
    if (st.halted || st.arrived || ag->targetState != DT_CROWDAGENT_TARGET_VALID) {
      if (route_of(a) == NavAgent::Route::pending) return infinity;
      return glm::distance(pos, st.snapped);
    }
    float d = 0;
    Vec3 at = pos;
    for (int i = 0; i < ag->ncorners; ++i) {
      Vec3 c = to_vec(&ag->cornerVerts[i * 3]);
      d += glm::distance(at, c);
      at = c;
    }
    if (ag->ncorners == 0 || !(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END))
      d += glm::distance(at, to_vec(ag->corridor.getTarget()));
    return d;
  }

  void update(float dt) {
    compact();
    if (!crowd || dt <= 0) return;
    for (NavAgent* a : agents) {
      if (a->state_->index < 0)
        try_place(*a);
      else if (a->node().position() != a->state_->seen_position)
        follow_node(*a);
    }
    crowd->update(dt, nullptr);
    for (NavAgent* a : agents)
      if (a->state_->index >= 0) write_node(*a, dt);
  }

  void drop_mesh() {
    for (NavAgent* a : agents)
      if (a) a->state_->index = -1;
    crowd.reset();
    mesh.reset();
  }

  void adopt(std::unique_ptr<Mesh> m, const NavBuildSettings& s) {
    drop_mesh();
    mesh = std::move(m);
    settings = s;
    compact();
    if (!make_crowd(int(agents.size()))) return;
    for (NavAgent* a : agents) try_place(*a);
  }
};

Navigation& Navigation::install(World& w) {
  if (auto* n = w.find_system<Navigation>()) return *n;
  return w.install(std::make_unique<Navigation>(w));
}

Navigation& Navigation::of(World& w) {
  return w.get<Navigation>();
}

Navigation::Navigation(World& w) : world_(w), impl_(std::make_unique<Impl>(w)) {}

Navigation::~Navigation() {
  impl_->drop_mesh();
  for (NavAgent* a : impl_->agents)
    if (a) a->state_->nav = nullptr;
}

void Navigation::add_source(Source source) {
  impl_->sources.push_back(std::move(source));
}

NavInput Navigation::scene_input() const {
  NavInput in;
  for (Component* c : world_.components())
    if (auto* shape = dynamic_cast<NavShape*>(c); shape && shape->live()) shape->add_to(in);
  for (const Source& s : impl_->sources) s(world_, in);
  return in;
}

bool Navigation::build(const NavBuildSettings& settings) {
  return build(scene_input(), settings);
}

bool Navigation::build(const NavInput& input, const NavBuildSettings& settings) {
  auto mesh = build_mesh(input, settings, world_.log());
  if (!mesh) return false;
  impl_->adopt(std::move(mesh), settings);
  return true;
}

void Navigation::build_after_load(const NavBuildSettings& settings) {
  impl_->after_load = settings;
}

void Navigation::clear() {
  impl_->drop_mesh();
}

bool Navigation::has_mesh() const {
  return impl_->mesh != nullptr;
}

const NavBuildSettings& Navigation::settings() const {
  return impl_->settings;
}

int Navigation::polygon_count() const {
  return impl_->mesh ? int(impl_->mesh->refs.size()) : 0;
}

std::optional<Vec3> Navigation::nearest_point(Vec3 point, float max_distance) const {
  auto hit = impl_->nearest(point, max_distance);
  if (!hit) return std::nullopt;
  return hit->point;
}

void Navigation::update(float dt) {
  impl_->update(dt);
}

void Navigation::on_frame(World& w, float dt) {
  impl_->update(dt);
}

void Navigation::on_scene_unload(World& w) {
  impl_->drop_mesh();
}

void Navigation::on_scene_loaded(World& w) {
  if (!impl_->after_load) return;
  NavBuildSettings s = *impl_->after_load;
  impl_->after_load.reset();
  build(s);
}

// ---- agents ------------------------------------------------------------------------

NavAgent::NavAgent(Def d) : def_(d), state_(std::make_unique<State>()) {}

NavAgent::~NavAgent() {
  if (auto* nav = state_->nav) {
    nav->impl_->remove_from_crowd(*this);
    auto& list = nav->impl_->agents;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) *it = nullptr, nav->impl_->holes = true;
  }
}

void NavAgent::on_enable() {
  auto* nav = world().find_system<Navigation>();
  assert(nav && "a NavAgent needs the Navigation system: call Navigation::install(world) first");
  if (!nav) return;
  state_->nav = nav;
  nav->impl_->agents.push_back(this);
  nav->impl_->try_place(*this);
}

void NavAgent::on_disable() {
  auto* nav = state_->nav;
  if (!nav) return;
  nav->impl_->remove_from_crowd(*this);
  auto& list = nav->impl_->agents;
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) *it = nullptr, nav->impl_->holes = true;
  state_->nav = nullptr;
}

bool NavAgent::move_to(Vec3 target) {
  auto& st = *state_;
  Navigation::Impl* nav = st.nav ? st.nav->impl_.get() : nullptr;
  if (nav && nav->mesh && !nav->nearest(target, target_snap)) return false;
  st.has_target = true;
  st.target = target;
  st.arrived = false;
  st.failed = false;
  if (nav && st.index >= 0 && !st.halted) nav->send_target(*this);
  st.last = st.index >= 0 ? nav->route_of(*this) : Route::pending;
  return true;
}

void NavAgent::clear_target() {
  auto& st = *state_;
  st.has_target = false;
  st.arrived = st.failed = false;
  st.last = Route::none;
  if (st.nav && st.index >= 0) st.nav->impl_->crowd->resetMoveTarget(st.index);
}

bool NavAgent::has_target() const {
  return state_->has_target;
}

Vec3 NavAgent::target() const {
  return state_->target;
}

NavAgent::Route NavAgent::route() const {
  if (!state_->nav) return state_->has_target ? Route::pending : Route::none;
  return state_->nav->impl_->route_of(*this);
}

float NavAgent::distance_left() const {
  if (!state_->nav) return state_->has_target ? infinity : 0;
  return state_->nav->impl_->distance_left(*this);
}

Vec3 NavAgent::velocity() const {
  if (!state_->nav || state_->index < 0) return Vec3(0);
  return to_vec(state_->nav->impl_->crowd->getAgent(state_->index)->vel);
}

namespace {
void refresh_params(NavAgent& a, NavAgent::State& st, Navigation::Impl* nav) {
  if (!nav || st.index < 0) return;
  const dtCrowdAgentParams p = Navigation::Impl::params_of(a);
  nav->crowd->updateAgentParameters(st.index, &p);
}
}  // namespace

void NavAgent::set_speed(float metres_per_second) {
  def_.speed = metres_per_second;
  refresh_params(*this, *state_, state_->nav ? state_->nav->impl_.get() : nullptr);
}

void NavAgent::set_acceleration(float metres_per_second2) {
  def_.acceleration = metres_per_second2;
  refresh_params(*this, *state_, state_->nav ? state_->nav->impl_.get() : nullptr);
}

void NavAgent::set_angular_speed(float degrees_per_second) {
  def_.angular_speed = degrees_per_second;
}

void NavAgent::set_stopping_distance(float metres) {
  def_.stopping_distance = metres;
}

void NavAgent::set_halted(bool halted) {
  auto& st = *state_;
  if (st.halted == halted) return;
  Navigation::Impl* nav = st.nav ? st.nav->impl_.get() : nullptr;
  if (halted && nav && st.index >= 0) st.last = nav->route_of(*this);
  st.halted = halted;
  if (!nav || st.index < 0) return;
  if (halted) {
    const float still[3] = {0, 0, 0};
    nav->crowd->requestMoveVelocity(st.index, still);
  } else if (st.has_target) {
    nav->send_target(*this);
  } else {
    nav->crowd->resetMoveTarget(st.index);
  }
}

bool NavAgent::halted() const {
  return state_->halted;
}

bool NavAgent::place_at(Vec3 point) {
  auto& st = *state_;
  Navigation::Impl* nav = st.nav ? st.nav->impl_.get() : nullptr;
  if (!nav || !nav->crowd) return false;
  auto hit = nav->nearest(point - Vec3(0, def_.base_offset, 0), nav->placement_reach(*this));
  if (!hit) return false;
  nav->remove_from_crowd(*this);
  node().set_position(hit->point + Vec3(0, def_.base_offset, 0));
  st.seen_position = node().position();
  return nav->add_to_crowd(*this, hit->point);
}

bool NavAgent::on_mesh() const {
  return state_->index >= 0;
}

}  // namespace eng
