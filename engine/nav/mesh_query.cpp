// Nearest mesh points: rings of grid cells outward from the point, each
// cell listing the polygons whose bounds reach into it, so a question looks
// at a handful of polygons rather than all of them.
#include <DetourCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/nav/internal.h"

namespace eng {
namespace navmesh {

namespace {

// Squared distance from a point to an axis-aligned box.
float box_distance2(Vec3 p, Vec3 lo, Vec3 hi) {
  float dx = distance_to_range(p.x, lo.x, hi.x);
  float dy = distance_to_range(p.y, lo.y, hi.y);
  float dz = distance_to_range(p.z, lo.z, hi.z);
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Fills refs, lo and hi in parallel, then lists the polygons per cell in one flat array: cell c
// owns cell_polys from cell_start[c] up to cell_start[c + 1]. The three lists are appended to, not
// cleared, so this runs once on a fresh Mesh.
void Mesh::index() {
  const dtNavMesh& m = *mesh;
  for (int t = 0; t < m.getMaxTiles(); ++t) {
    const dtMeshTile* tile = m.getTile(t);
    if (!tile || !tile->header) continue;
    const dtPolyRef base = m.getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i) {
      const dtPoly& poly = tile->polys[i];
      // Off-mesh connections are links between places, not ground to stand on. The index i still
      // counts them, so the refs below stay right.
      if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
      Vec3 a(infinity), b(-infinity);
      for (int k = 0; k < poly.vertCount; ++k) {
        Vec3 v = to_vec(&tile->verts[poly.verts[k] * 3]);
        a = glm::min(a, v);
        b = glm::max(b, v);
      }
      // Detail vertices can lie above or below the polygon's own corners. Without them the bounds
      // would be too tight and a search could reject a polygon that is in fact nearest.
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
  // An extent of 20 by 20 holding 100 polygons gives sqrt(400 / 100) = 2 per cell. The 0.5 inside
  // the upper bound keeps it from falling below the lower one on a tiny mesh, which std::clamp
  // does not allow.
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
    // The far edge needs the clamp: with an extent of 20 and cells of 2, x = 20 gives column 10,
    // but the last is 9.
    x0 = std::clamp(int((lo[i].x - grid_x) / cell), 0, cols - 1);
    x1 = std::clamp(int((hi[i].x - grid_x) / cell), 0, cols - 1);
    z0 = std::clamp(int((lo[i].z - grid_z) / cell), 0, rows - 1);
    z1 = std::clamp(int((hi[i].z - grid_z) / cell), 0, rows - 1);
  };
  // Counts first and fills later; both passes must use the same spans, or the fill would run into
  // the next cell's entries.
  for (size_t i = 0; i < refs.size(); ++i) {
    int x0, x1, z0, z1;
    span_of(i, x0, x1, z0, z1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) ++count[size_t(z) * cols + x];
  }
  cell_start.assign(count.size(), 0);
  // Running sum: counts 2, 0, 3 give starts 0, 2, 2, 5, the last being the total.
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
std::optional<Mesh::Hit> Mesh::nearest(Vec3 p, float max_distance) const {
  if (refs.empty() || !(max_distance >= 0)) return std::nullopt;
  // A new search number makes the old marks in seen stale without clearing them; only a wrap to
  // zero needs the clear. Searches on one Mesh share these marks, so they must not overlap.
  if (++search == 0) {
    std::fill(seen.begin(), seen.end(), 0);
    search = 1;
  }
  float best2 = max_distance * max_distance;
  Hit hit;
  bool found = false;
  const float dy = distance_to_range(p.y, y_lo, y_hi);
  // A point off the grid starts from the nearest border cell.
  const int cx = std::clamp(int(std::floor((p.x - grid_x) / cell)), 0, cols - 1);
  const int cz = std::clamp(int(std::floor((p.z - grid_z) / cell)), 0, rows - 1);
  const int rings = std::max(cols, rows);
  for (int r = 0; r < rings; ++r) {
    // Cells of ring r lie outside the square of rings below it.
    const float x0 = grid_x + (cx - r + 1) * cell, x1 = grid_x + (cx + r) * cell;
    const float z0 = grid_z + (cz - r + 1) * cell, z1 = grid_z + (cz + r) * cell;
    // The bound holds only for a point inside the inner square. With cx = 3, r = 2 and cells of 1
    // from 0, that square runs from 2 to 5. For a point outside it, visit_cell's own box test
    // limits the work.
    if (r > 0 && p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1) {
      float h = std::min({p.x - x0, x1 - p.x, p.z - z0, z1 - p.z});
      if (h * h + dy * dy > best2) break;
    }
    for (int z = cz - r; z <= cz + r; ++z) {
      if (z < 0 || z >= rows) continue;
      const bool edge_row = z == cz - r || z == cz + r;
      // The first and last rows are walked whole, the rows between only at their two ends: for r =
      // 2, five cells or two.
      for (int x = cx - r; x <= cx + r; x += edge_row ? 1 : 2 * r) {
        if (x >= 0 && x < cols) visit_cell(x, z, p, best2, hit, found);
        if (r == 0) break;
      }
    }
  }
  if (!found) return std::nullopt;
  return hit;
}

void Mesh::visit_cell(int x, int z, Vec3 p, float& best2, Hit& hit, bool& found) const {
  const Vec3 clo(grid_x + x * cell, y_lo, grid_z + z * cell);
  const Vec3 chi(clo.x + cell, y_hi, clo.z + cell);
  // Skipping the cell loses nothing: a polygon reaching into nearer cells is listed there too.
  if (box_distance2(p, clo, chi) > best2) return;
  const size_t c = size_t(z) * cols + x;
  for (int k = cell_start[c]; k < cell_start[c + 1]; ++k) {
    const int i = cell_polys[size_t(k)];
    // A polygon spanning several cells is measured once. One rejected by its box stays rejected,
    // since best2 only shrinks.
    if (seen[size_t(i)] == search) continue;
    seen[size_t(i)] = search;
    if (box_distance2(p, lo[size_t(i)], hi[size_t(i)]) > best2) continue;
    float closest[3];
    const float at[3] = {p.x, p.y, p.z};
    if (dtStatusFailed(query->closestPointOnPoly(refs[size_t(i)], at, closest, nullptr))) continue;
    const Vec3 q = to_vec(closest);
    const Vec3 d = q - p;
    const float dist2 = glm::dot(d, d);
    // Equality counts, so a point at exactly max_distance is found.
    if (dist2 <= best2) {
      best2 = dist2;
      hit = {refs[size_t(i)], q};
      found = true;
    }
  }
}

}  // namespace navmesh
}  // namespace eng
