// Procedural meshes of the 3D shapes, built on the CPU once per kind and
// kept by the GL renderer. Internal to engine/render.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/views.h"

namespace eng {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  ///< triangles, counter-clockwise seen from outside
};

/// Levels of detail of the round shapes: 0 finest.
inline constexpr int mesh_details = 4;

/// The unit mesh of `shape`: box edges 1, sphere diameter 1, cylinder
/// diameter 1 and height 1, plane 1 by 1 facing +y; a capsule of diameter 1
/// and full height `capsule_height` (at least 1), all centred on the origin.
MeshData build_mesh(Shape shape, float capsule_height = 2, int detail = 0);

/// Counter-clockwise triangles (index triples) covering a simple polygon.
std::vector<uint32_t> triangulate(const std::vector<Vec2>& outline);

}  // namespace eng
