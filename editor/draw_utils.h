// Hexagon outlines drawn as one-frame segments into the line overlay, for the editor's
// grid and the development scenes.
#pragma once
#include "platform/math.h"

class DrawUtils {
 public:
  // cos and sin of k * 30 degrees, k = 0..11, in single precision. Even entries are the
  // corners of flat-topped hexes, odd entries those of pointy-topped ones.
  static float angleCoses[12];
  static float angleSines[12];

  // Fills the tables; call before the first drawing.
  static void InitValues();

  // Outlines a hexagon around `center`; `size` is the distance from centre to corner.
  static void DrawFlatHexa(Vec2 center, float size, Color color);
  static void DrawPointyHexa(Vec2 center, float size, Color color);

  // Corner i (0..5) of a flat-topped or pointy-topped hexagon.
  static Vec2 FlatHexCorner(Vec2 center, float size, int i);
  static Vec2 PointyHexCorner(Vec2 center, float size, int i);

  // Fills a pair of tables with the same values as angleCoses / angleSines.
  static void FillAngleTables(float coses[12], float sines[12]);
};
