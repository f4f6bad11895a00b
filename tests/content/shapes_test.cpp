#include "content/shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Distance from a point to a closed outline.
float DistanceToOutline(const Path& p, Vec2 q) {
  float best = 1e30f;
  for (size_t i = 0; i < p.size(); ++i) {
    Vec2 a = p[i], b = p[(i + 1) % p.size()];
    Vec2 ab = b - a;
    float len2 = ab.x * ab.x + ab.y * ab.y;
    float t =
        len2 > 0 ? std::clamp(((q.x - a.x) * ab.x + (q.y - a.y) * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
    best = std::min(best, (q - (a + ab * t)).Length());
  }
  return best;
}

// Inside a convex outline of either winding.
bool InsideConvex(const Path& p, Vec2 q) {
  float sign = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    Vec2 a = p[i], b = p[(i + 1) % p.size()];
    if ((b - a).Length() < 1e-3f) continue;  // a repeated point
    float cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    if (std::abs(cross) < 1e-4f) continue;
    if (sign == 0) sign = cross;
    if ((cross > 0) != (sign > 0)) return false;
  }
  return true;
}

// Offsetting must move every point by the same distance, including where two arcs meet at a
// repeated point (a full pill) and on either winding.
TEST(ShapesTest, OffsetKeepsAnEvenDistance) {
  struct Case {
    std::string name;
    Path path;
  };
  Path hex = RoundCorners(HexPath({50, 43.3f}, 45), 8, 6);
  Path reversed(hex.rbegin(), hex.rend());
  for (const Case& c :
       {Case{"pill", RoundRectPath(10, 10, 180, 66, 33, 10)}, Case{"rounded hex", hex},
        Case{"reversed hex", reversed}, Case{"circle", CirclePath({0, 0}, 20, 32)}}) {
    SCOPED_TRACE(c.name);
    for (float d : {-4.0f, 3.0f}) {
      Path o = OffsetPath(c.path, d);
      ASSERT_EQ(o.size(), c.path.size());
      for (Vec2 v : o) {
        EXPECT_NEAR(DistanceToOutline(c.path, v), std::abs(d), 0.25f);
        EXPECT_EQ(InsideConvex(c.path, v), d < 0) << v.x << ", " << v.y;
      }
    }
  }
}

TEST(ShapesTest, RoundedCornersStayInsideAndTouchTheEdges) {
  Path hex = HexPath({0, 0}, 40);
  Path rounded = RoundCorners(hex, 8, 6);
  EXPECT_EQ(rounded.size(), 6u * 7u);
  for (Vec2 v : rounded)
    EXPECT_TRUE(InsideConvex(hex, v) || DistanceToOutline(hex, v) < 1e-3f) << v.x << ", " << v.y;
  // The arcs start and end on the hexagon's edges.
  EXPECT_NEAR(DistanceToOutline(hex, rounded.front()), 0, 1e-3f);
  EXPECT_NEAR(DistanceToOutline(hex, rounded[6]), 0, 1e-3f);
  // A radius too big for short edges shrinks instead of overshooting.
  for (Vec2 v : RoundCorners({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 10, 4)) {
    EXPECT_GE(v.x, -1e-3f);
    EXPECT_LE(v.x, 4 + 1e-3f);
  }
}

TEST(ShapesTest, ClipKeepsThePartOnOneSide) {
  Path square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Path top = ClipAbove(square, 4), bottom = ClipBelow(square, 4);
  EXPECT_NEAR(std::abs(SignedArea(top)), 40, 1e-3f);
  EXPECT_NEAR(std::abs(SignedArea(bottom)), 60, 1e-3f);
  for (Vec2 v : top) EXPECT_LE(v.y, 4);
  EXPECT_TRUE(ClipAbove(square, -1).empty());
}

TEST(ShapesTest, BuilderWritesValidTriangles) {
  SpriteDef d = MakeSprite("test", 100, 100);
  ShapeBuilder b(d);
  Path hex = RoundCorners(HexPath({50, 50}, 30), 5, 4);
  b.Shadow(hex, {0, 3}, 6, Color(0, 0, 0, 0.4f));
  b.FillGradient(hex, Color(1, 0, 0), Color(0, 0, 1));
  b.Ring(hex, 2, Color::White());
  b.Line({10, 10}, {90, 10}, 4, Color::White());
  b.Arc({50, 50}, 40, 4, 0, kPi, Color::White(), true);
  ASSERT_EQ(d.indices.size() % 3, 0u);
  for (int i : d.indices) ASSERT_LT(static_cast<size_t>(i), d.vertices.size());
  // The gradient runs from the top colour at the top to the bottom colour at the bottom.
  float topY = 1e9f, bottomY = -1e9f;
  Color top, bottom;
  for (const ShapeVertex& v : d.vertices) {
    if (v.color.a != 1 || v.color == Color::White()) continue;
    if (v.y < topY) topY = v.y, top = v.color;
    if (v.y > bottomY) bottomY = v.y, bottom = v.color;
  }
  EXPECT_EQ(top, Color(1, 0, 0));
  EXPECT_EQ(bottom, Color(0, 0, 1));
  // The shadow fades to nothing at its outer edge.
  float minAlpha = 1;
  for (const ShapeVertex& v : d.vertices) minAlpha = std::min(minAlpha, v.color.a);
  EXPECT_FLOAT_EQ(minAlpha, 0);
}

}  // namespace
