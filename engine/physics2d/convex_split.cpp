/*
 * Works on the outline by stages, each relying on the one before. split_convex copies the points
 * while welding close ones, removes straight corners, refuses outlines that cross themselves or
 * hold too little area, and turns the rest counter-clockwise. From there on pieces are lists of
 * indices into that cleaned point list, so neighbours can be matched by comparing integers.
 * triangulate cuts, merge_pieces joins, and the loops become points again at the end. Every
 * convexity test rests on the sign of turn, so it holds for counter-clockwise order only.
 */
#include "engine/physics2d/convex_split.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

float cross(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}

// Turn at b on the way a -> b -> c: positive for a left (convex) turn.
float turn(Vec2 a, Vec2 b, Vec2 c) {
  return cross(b - a, c - b);
}

// A turn this small next to its edge lengths is a straight line; the scale
// keeps the test independent of the outline's size.
bool straight(Vec2 a, Vec2 b, Vec2 c) {
  // The turn equals both edge lengths times the sine of the angle, so this limits the sine to
  // 1e-5. An edge of zero length gives 0 <= 0 and counts as straight, as does a spike that doubles
  // back on itself.
  return std::abs(turn(a, b, c)) <= 1e-5f * glm::length(b - a) * glm::length(c - b);
}

int orientation(Vec2 a, Vec2 b, Vec2 c) {
  float t = turn(a, b, c);
  return t > 0 ? 1 : (t < 0 ? -1 : 0);
}

bool on_segment(Vec2 a, Vec2 b, Vec2 p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Closed segments ab and cd share a point.
bool segments_meet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  int o1 = orientation(a, b, c), o2 = orientation(a, b, d);
  int o3 = orientation(c, d, a), o4 = orientation(c, d, b);
  // An end lying on the other line has orientation 0, which differs from 1 and -1, so a mere touch
  // counts as meeting. If all four points are collinear the orientations are all 0 and the box
  // tests below decide.
  if (o1 != o2 && o3 != o4) return true;
  return (o1 == 0 && on_segment(a, b, c)) || (o2 == 0 && on_segment(a, b, d)) ||
         (o3 == 0 && on_segment(c, d, a)) || (o4 == 0 && on_segment(c, d, b));
}

bool self_intersecting(const std::vector<Vec2>& p) {
  size_t n = p.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      // Neighbouring edges share a corner and would be reported for every outline. The last and
      // first edge are neighbours too, across the wrap.
      bool adjacent = j == i + 1 || (i == 0 && j == n - 1);
      if (adjacent) continue;
      if (segments_meet(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
    }
  return false;
}

// Inside or on the border of the counter-clockwise triangle abc.
bool in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

void drop_straight(std::vector<Vec2>& p) {
  bool changed = true;
  // Removing a corner gives its neighbours new edges, and the step to the next i passes over the
  // point that slid into the gap, so passes repeat until one removes nothing. Four points on one
  // line shrink to two, which the caller refuses.
  while (changed && p.size() >= 3) {
    changed = false;
    for (size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
      size_t n = p.size();
      if (straight(p[(i + n - 1) % n], p[i], p[(i + 1) % n])) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
    }
  }
}

std::vector<int> drop_straight(std::vector<int> loop, const std::vector<Vec2>& p) {
  // Here i stays put after an erase so that the point sliding into its place is tested as well.
  // The loop stops at three corners, so a piece remains a triangle at least.
  for (size_t i = 0; i < loop.size() && loop.size() > 3;) {
    size_t n = loop.size();
    if (straight(p[loop[(i + n - 1) % n]], p[loop[i]], p[loop[(i + 1) % n]]))
      loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  return loop;
}

bool convex(const std::vector<int>& loop, const std::vector<Vec2>& p) {
  size_t n = loop.size();
  for (size_t i = 0; i < n; ++i)
    if (turn(p[loop[(i + n - 1) % n]], p[loop[i]], p[loop[(i + 1) % n]]) <= 0) return false;
  return true;
}

// Ear clipping; every vertex of a simple polygon ends in some triangle.
bool triangulate(const std::vector<Vec2>& p, std::vector<std::vector<int>>& out) {
  std::vector<int> idx(p.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
  while (idx.size() > 3) {
    size_t m = idx.size();
    bool clipped = false;
    for (size_t k = 0; k < m && !clipped; ++k) {
      int i0 = idx[(k + m - 1) % m], i1 = idx[k], i2 = idx[(k + 1) % m];
      if (turn(p[i0], p[i1], p[i2]) <= 0) continue;
      bool blocked = false;
      for (int other : idx) {
        if (other == i0 || other == i1 || other == i2) continue;
        // The border counts as inside, so a vertex that merely touches the candidate ear blocks it
        // too.
        if (in_triangle(p[other], p[i0], p[i1], p[i2])) {
          blocked = true;
          break;
        }
      }
      if (blocked) continue;
      out.push_back({i0, i1, i2});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(k));
      clipped = true;
    }
    // A full pass without an ear would repeat unchanged for ever, so give up.
    if (!clipped) return false;
  }
  out.push_back(idx);
  return true;
}

// Merges neighbours across shared edges while they stay convex and small.
void merge_pieces(std::vector<std::vector<int>>& pieces, const std::vector<Vec2>& p,
                  size_t max_vertices) {
  bool changed = true;
  // Each merge removes one piece, so this ends. The search restarts after a merge because the
  // indices and the reference to B no longer hold.
  while (changed) {
    changed = false;
    for (size_t a = 0; a < pieces.size() && !changed; ++a)
      for (size_t b = a + 1; b < pieces.size() && !changed; ++b) {
        const auto& A = pieces[a];
        const auto& B = pieces[b];
        for (size_t ia = 0; ia < A.size() && !changed; ++ia) {
          int u = A[ia], v = A[(ia + 1) % A.size()];
          for (size_t jb = 0; jb < B.size(); ++jb) {
            // Both loops run counter-clockwise, so the edge they share appears as u, v in A and as
            // v, u in B.
            if (B[jb] != v || B[(jb + 1) % B.size()] != u) continue;
            // A from v round to u, then B's vertices between u and v.
            std::vector<int> merged;
            // A gives all its vertices, ending at u; B leaves out v and u. With A = 0 1 2 and B =
            // 0 2 3, u is 2 and v is 0, and the result is 0 1 2 3.
            for (size_t k = 1; k <= A.size(); ++k) merged.push_back(A[(ia + k) % A.size()]);
            for (size_t k = 2; k < B.size(); ++k) merged.push_back(B[(jb + k) % B.size()]);
            // Joining can leave u or v in the middle of a straight side. Such a corner must go
            // before the tests, since convex rejects straight corners and the count would include
            // it.
            merged = drop_straight(std::move(merged), p);
            if (merged.size() <= max_vertices && convex(merged, p)) {
              pieces[a] = std::move(merged);
              pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(b));
              changed = true;
            }
            break;
          }
        }
      }
  }
}

// Pieces the physics library would collapse: after merging points closer
// than the weld distance fewer than three remain, or nearly no area does.
bool usable_piece(const std::vector<Vec2>& piece, const ConvexSplitDef& def) {
  // Each point is compared with all points kept so far, not just the previous one. The welded copy
  // serves for the verdict alone; the caller passes on the piece as it was.
  std::vector<Vec2> kept;
  for (Vec2 q : piece) {
    bool near = false;
    for (Vec2 k : kept)
      if (glm::length(q - k) <= def.weld_distance) near = true;
    if (!near) kept.push_back(q);
  }
  return kept.size() >= 3 && signed_area(kept) >= def.min_area;
}

}  // namespace

// Sums the cross product of each edge's ends. The unit square 0 0, 1 0, 1 1, 0 1 gives 0 + 1 + 1 +
// 0 = 2, halved to 1; clockwise it gives -1, and an empty outline 0.
float signed_area(std::span<const Vec2> outline) {
  float twice = 0;
  for (size_t i = 0, n = outline.size(); i < n; ++i)
    twice += cross(outline[i], outline[(i + 1) % n]);
  return twice * 0.5f;
}

ConvexSplit split_convex(std::span<const Vec2> outline, const ConvexSplitDef& def) {
  ConvexSplit result;
  std::vector<Vec2> p;
  for (Vec2 q : outline) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
      result.error = "outline has a point that is not a finite number";
      return result;
    }
    if (p.empty() || glm::length(q - p.back()) > def.weld_distance) p.push_back(q);
  }
  while (p.size() > 1 && glm::length(p.front() - p.back()) <= def.weld_distance) p.pop_back();
  drop_straight(p);
  if (p.size() < 3) {
    result.error = "outline has fewer than three distinct corners";
    return result;
  }
  if (self_intersecting(p)) {
    result.error = "outline crosses or touches itself";
    return result;
  }
  float area = signed_area(p);
  if (std::abs(area) < def.min_area) {
    result.error = "outline encloses almost no area";
    return result;
  }
  // Past this point a left turn means convex, so a clockwise outline is reversed.
  if (area < 0) std::reverse(p.begin(), p.end());

  std::vector<std::vector<int>> pieces;
  if (!triangulate(p, pieces)) {
    result.error = "outline could not be cut into triangles";
    return result;
  }
  // The lower bound of 3 also keeps a negative setting from becoming a huge limit in the cast to
  // size_t.
  merge_pieces(pieces, p, static_cast<size_t>(std::max(3, def.max_vertices)));
  for (const auto& loop : pieces) {
    std::vector<Vec2> piece;
    for (int i : loop) piece.push_back(p[i]);
    // A piece that is too small is left out without an error as long as another one remains.
    if (usable_piece(piece, def)) result.pieces.push_back(std::move(piece));
  }
  if (result.pieces.empty()) result.error = "outline left no piece with area";
  return result;
}

}  // namespace eng
