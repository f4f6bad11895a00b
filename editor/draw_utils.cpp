/*
 * Turns a centre, a size and a corner index into points, then joins neighbouring points with
 * overlay lines. Both outline styles share one drawing template and differ in the corner function
 * passed to it. InitValues has to run first: the zero-initialised tables would put each corner on
 * the centre.
 */
#include "editor/draw_utils.h"

#include <cmath>

#include "platform/graphics.h"

float DrawUtils::angleCoses[12];
float DrawUtils::angleSines[12];

void DrawUtils::FillAngleTables(float coses[12], float sines[12]) {
  constexpr float kDegToRad = 3.14159265358979f / 180.f;
  for (int k = 0; k < 12; ++k) {
    // The angle is rounded to float first, as the corner tables have always been.
    float radians = static_cast<float>(k * 30) * kDegToRad;
    coses[k] = std::cos(radians);
    sines[k] = std::sin(radians);
  }
}

void DrawUtils::InitValues() { FillAngleTables(angleCoses, angleSines); }

Vec2 DrawUtils::FlatHexCorner(Vec2 center, float size, int i) {
  return {center.x + size * angleCoses[2 * i], center.y + size * angleSines[2 * i]};
}

Vec2 DrawUtils::PointyHexCorner(Vec2 center, float size, int i) {
  // Odd entries lie 30 degrees past the flat corners: i = 1 reads entry 3, which is 90 degrees.
  return {center.x + size * angleCoses[2 * i + 1], center.y + size * angleSines[2 * i + 1]};
}

namespace {

template <class CornerFn>
void Outline(Vec2 center, float size, Color color, CornerFn corner) {
  // Five edges join corners 0-1 to 4-5; the closing edge follows separately, as corner 6 would
  // index past the tables.
  for (int i = 0; i < 5; ++i) {
    Vec2 a = corner(center, size, i), b = corner(center, size, i + 1);
    Lines::Draw({a.x, a.y, 0}, {b.x, b.y, 0}, color);
  }
  Vec2 first = corner(center, size, 0), last = corner(center, size, 5);
  Lines::Draw({first.x, first.y, 0}, {last.x, last.y, 0}, color);
}

}  // namespace

void DrawUtils::DrawFlatHexa(Vec2 center, float size, Color color) {
  Outline(center, size, color, &DrawUtils::FlatHexCorner);
}

void DrawUtils::DrawPointyHexa(Vec2 center, float size, Color color) {
  Outline(center, size, color, &DrawUtils::PointyHexCorner);
}
