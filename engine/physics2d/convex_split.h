// Convex split: turns a sprite's outline (any simple polygon, concave ones
// included) into convex pieces small enough for the physics library, which
// only takes convex polygons of at most eight vertices.
//
// The outline is cleaned first (repeated and collinear points dropped, either
// winding accepted), cut into triangles by ear clipping, and neighbouring
// pieces are merged again while the result stays convex and small enough
// (Hertel-Mehlhorn), so an L comes back as two pieces, not four triangles.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

struct ConvexSplitDef {
  int max_vertices = 8;
  /// Points closer than this (units) count as one; the physics library
  /// merges such points itself and would then see a degenerate piece.
  float weld_distance = 0.0025f;
  /// Outlines with less area (units²) are refused; pieces with less are dropped.
  float min_area = 1e-4f;
};

struct ConvexSplit {
  /// Counter-clockwise convex pieces covering the outline.
  std::vector<std::vector<Vec2>> pieces;
  /// Why the outline was refused (pieces is then empty); empty on success.
  std::string error;
  bool ok() const { return error.empty(); }
};

/// Splits a closed outline (last point joins the first) into convex pieces.
/// Refuses fewer than three distinct points, crossing edges and tiny areas.
ConvexSplit split_convex(std::span<const Vec2> outline, const ConvexSplitDef& def = {});

/// Signed area of a closed outline, positive when counter-clockwise.
float signed_area(std::span<const Vec2> outline);

}  // namespace eng
