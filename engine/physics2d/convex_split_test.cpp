/*
 * Checks split_convex from outside through two tables of outlines. Accepted outlines must give
 * pieces of three to eight corners with left turns throughout, whose areas add up to the area of
 * the outline, and no more pieces than the case allows. Refused outlines must give an error and no
 * pieces. Helpers build the larger shapes counter-clockwise.
 */
#include "engine/physics2d/convex_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace eng {
namespace {

using Outline = std::vector<Vec2>;

// A comb: a spine with `teeth` upward teeth, so far more corners than one
// piece may hold and many notches.
Outline comb(int teeth) {
  // Gives 4 * teeth + 2 points, 26 for six teeth. The points at height 1 on the two outer sides
  // lie on straight runs, which leaves 24 real corners.
  Outline o{{0, 0}, {2.0f * teeth - 1, 0}};
  for (int t = teeth - 1; t >= 0; --t) {
    float x = 2.0f * t;
    o.push_back({x + 1, 1});
    o.push_back({x + 1, 3});
    o.push_back({x, 3});
    if (t > 0) o.push_back({x, 1});
  }
  o.push_back({0, 1});
  return o;
}

Outline star(int points) {
  Outline o;
  for (int i = 0; i < 2 * points; ++i) {
    float a = 3.14159265f * i / points;
    // Odd points sit at 0.4, well inside the line between neighbouring tips, so each one is a
    // notch.
    float r = i % 2 ? 0.4f : 1.0f;
    o.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return o;
}

Outline regular(int corners) {
  Outline o;
  for (int i = 0; i < corners; ++i) {
    float a = 2 * 3.14159265f * i / corners;
    o.push_back({std::cos(a), std::sin(a)});
  }
  return o;
}

TEST(ConvexSplit, PiecesAreConvexSmallAndCoverTheOutlineExactly) {
  struct Case {
    std::string name;
    Outline outline;
    size_t max_pieces;  // what merging should reach, not just triangles
  };
  // Merging has to work for these limits to hold: the L is four triangles before it and the
  // twelve-gon ten.
  const std::vector<Case> cases = {
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 2},
      {"U", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 3},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1},
      {"octagon with a repeated point and a straight run",
       {{1, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1.5f}, {0, 1}},
       1},
      {"six-pointed star", star(6), 12},
      {"round twelve-gon (more corners than a piece holds)", regular(12), 3},
      {"comb of six teeth", comb(6), 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConvexSplit split = split_convex(c.outline);
    ASSERT_TRUE(split.ok()) << split.error;
    EXPECT_LE(split.pieces.size(), c.max_pieces);
    float covered = 0;
    for (const auto& piece : split.pieces) {
      ASSERT_GE(piece.size(), 3u);
      ASSERT_LE(piece.size(), 8u);
      for (size_t i = 0, n = piece.size(); i < n; ++i) {
        Vec2 a = piece[(i + n - 1) % n], b = piece[i], d = piece[(i + 1) % n];
        Vec2 e1 = b - a, e2 = d - b;
        EXPECT_GT(e1.x * e2.y - e1.y * e2.x, 0) << "corner " << i << " is not a left turn";
      }
      covered += signed_area(piece);
    }
    // The clockwise square has a negative area while its piece has a positive one, hence the
    // absolute value.
    EXPECT_NEAR(covered, std::abs(signed_area(c.outline)), 1e-4f);
  }
}

TEST(ConvexSplit, UnusableOutlinesAreRefusedWithAReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string name;
    Outline outline;
  };
  // The speck has sides of 0.005, above the weld distance, so its corners survive and its area of
  // 0.000025 is what gets it refused.
  const std::vector<Case> cases = {
      {"two points", {{0, 0}, {1, 0}}},
      {"all on one line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
      {"edge touching a corner", {{0, 0}, {2, 0}, {2, 2}, {1, 0}, {0, 2}}},
      {"a speck", {{0, 0}, {0.005f, 0}, {0.005f, 0.005f}, {0, 0.005f}}},
      {"not a number", {{0, 0}, {1, 0}, {nan, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConvexSplit split = split_convex(c.outline);
    EXPECT_FALSE(split.ok());
    EXPECT_TRUE(split.pieces.empty());
  }
}

}  // namespace
}  // namespace eng
