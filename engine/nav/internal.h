// What the navigation sources share; the only header of the module that sees
// Recast and Detour, included by the module's own sources.
//
// mesh_build.cpp turns a NavInput into a Mesh (Recast's stages, then
// Detour's mesh), mesh_query.cpp answers nearest-point questions over a
// built Mesh, navigation.cpp keeps the crowd of agents on it.
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/log.h"
#include "engine/nav/navigation.h"

namespace eng {
namespace navmesh {

inline constexpr float infinity = std::numeric_limits<float>::infinity();

/// Frees a library object with the library's own function.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using NavMeshPtr = std::unique_ptr<dtNavMesh, Freer<dtNavMesh, dtFreeNavMesh>>;
using QueryPtr = std::unique_ptr<dtNavMeshQuery, Freer<dtNavMeshQuery, dtFreeNavMeshQuery>>;

inline Vec3 to_vec(const float* p) {
  return {p[0], p[1], p[2]};
}

inline float distance_to_range(float v, float lo, float hi) {
  return v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
}

/// A built mesh, its query object, and an index for nearest-point questions:
/// the polygons' bounding boxes binned on a grid over the ground plane.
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

  /// Fills the index from the built mesh; once, after the build.
  void index();
  /// The mesh point nearest `p` within `max_distance`, if any.
  std::optional<Hit> nearest(Vec3 p, float max_distance) const;

 private:
  void visit_cell(int x, int z, Vec3 p, float& best2, Hit& hit, bool& found) const;
};

/// The mesh built from `in`, or null (logged) when nothing walkable comes of it.
std::unique_ptr<Mesh> build_mesh(const NavInput& in, const NavBuildSettings& s, Log& log);

}  // namespace navmesh
}  // namespace eng
