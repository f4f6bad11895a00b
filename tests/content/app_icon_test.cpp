/*
 * Checks drawn shapes as plain triangle lists: that the app icon stays within its square at
 * several sizes, and that SpriteToSvg turns triangles into the right SVG text. The SVG tests build
 * a small SpriteDef, convert it and count marks in the result, where one "Z" stands for one closed
 * triangle.
 */
#include "content/app_icon.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "content/shapes.h"
#include "content/sprite_svg.h"

TEST(AppIconTest, StaysInsideItsSquareAtEverySize) {
  for (float size : {16.0f, 24.0f, 48.0f, 512.0f}) {
    SpriteDef d = AppIcon(size);
    EXPECT_EQ(d.width, size);
    EXPECT_EQ(d.height, size);
    // Without this an icon with no triangles could pass the border checks below.
    ASSERT_FALSE(d.indices.empty());
    for (const ShapeVertex& v : d.vertices) {
      // Soft edges (shadow, glow) may reach the border, never past it.
      EXPECT_GE(v.x, -0.01f) << size;
      EXPECT_LE(v.x, size + 0.01f) << size;
      EXPECT_GE(v.y, -0.01f) << size;
      EXPECT_LE(v.y, size + 0.01f) << size;
    }
  }
  // The small icons leave out details, so they are lighter than the large one.
  EXPECT_LT(AppIcon(16).indices.size(), AppIcon(512).indices.size());
}

namespace {
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Moves on by one character after a hit, so overlapping matches count too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

TEST(SpriteSvgTest, OneGradientFanIsOnePathWithOneGradient) {
  SpriteDef d = MakeSprite("t", 200, 100);
  ShapeBuilder b(d);
  // A fan of 40 triangles whose colours all come from one vertical gradient.
  b.FillGradient(RoundRectPath(10, 10, 180, 80, 20, 8), Color::Hex(0x336699), Color::Hex(0x112233));
  std::string svg = SpriteToSvg(d);
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"", 0),
            0u);
  EXPECT_EQ(Count(svg, "<linearGradient"), 1) << svg;
  EXPECT_EQ(Count(svg, "<path"), 1) << svg;
  // The triangles share one path, yet each must still be closed in it, three indices apiece.
  EXPECT_EQ(Count(svg, "Z"), static_cast<int>(d.indices.size() / 3));
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST(SpriteSvgTest, SolidAndInvisibleAndBrokenTriangles) {
  SpriteDef d = MakeSprite("t", 10, 10);
  Color red = Color::Hex(0xff0000, 0.5f);
  // Four vertices, so index 9 below points past the end. The expected opacity 0.502 is 128 / 255,
  // a half rounded to an 8-bit step.
  d.vertices = {{0, 0, red}, {10, 0, red}, {0, 10, red}, {5, 5, Color::Hex(0, 0)}};
  d.indices = {0, 1, 2,   // half-transparent red
               3, 3, 3,   // no area
               0, 1, 9};  // an index past the vertices
  std::string svg = SpriteToSvg(d);
  EXPECT_NE(
      svg.find("<path fill=\"#ff0000\" fill-opacity=\"0.502\" d=\"M0.0 0.0L10.0 0.0L0.0 10.0Z\"/>"),
      std::string::npos)
      << svg;
  // Only the first triangle is drawn; the flat one and the one with the bad index leave no trace.
  EXPECT_EQ(Count(svg, "Z"), 1);
}

TEST(SpriteSvgTest, ThreeUnrelatedColoursAreSplitIntoNearlyFlatPieces) {
  SpriteDef d = MakeSprite("t", 100, 100);
  d.vertices = {
      {0, 0, Color::Hex(0xff0000)}, {100, 0, Color::Hex(0x00ff00)}, {0, 100, Color::Hex(0x0000ff)}};
  d.indices = {0, 1, 2};
  std::string svg = SpriteToSvg(d);
  EXPECT_EQ(Count(svg, "<linearGradient"), 0);
  // One gradient cannot blend three unrelated corner colours, so the single triangle must come out
  // as more than 16 pieces.
  EXPECT_GT(Count(svg, "Z"), 16);
  EXPECT_NE(svg.find("#"), std::string::npos);
}
