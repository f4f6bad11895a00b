/*
 * Draws the icon back to front on one sprite: backdrop, six outer tiles, glow, centre tile,
 * sparkles. Positions and lengths are written in units of a 512-unit canvas and multiplied by one
 * factor, so a single layout serves every size, with a simpler variant for small ones.
 */
#include "content/app_icon.h"

#include <algorithm>

#include "content/content.h"
#include "content/content_parts.h"
#include "content/shapes.h"

SpriteDef AppIcon(float size) {
  SpriteDef d = MakeSprite("app_icon", size, size);
  ShapeBuilder b(d);
  const bool small = size < 48;
  const float k = size / 512;  // designed on a 512-pixel canvas
  auto at = [&](float x, float y) { return Vec2{x * k, y * k}; };

  // Backdrop: the board's dark blue, lit from the top, with a faint light rim.
  float margin = small ? 8 : 24;
  // The margin is taken off both sides: at size 256 the factor is 0.5, so a margin of 24 becomes
  // 12 and the square is 232 wide.
  Path back = RoundRectPath(margin * k, margin * k, (512 - 2 * margin) * k, (512 - 2 * margin) * k,
                            104 * k, small ? 4 : 10);
  if (!small) b.Shadow(back, at(0, 8), 16 * k, Color::Hex(0x000000, 0.35f));
  b.FillGradient(back, Color::Hex(0x33405c), Color::Hex(0x161c2a));
  // Below about 102 pixels the scaled rim would be thinner than one pixel, so its width stops at
  // 1.
  b.RingGradient(back, std::max(1.0f, 5 * k), Color::Hex(0xffffff, 0.22f),
                 Color::Hex(0xffffff, 0.04f));
  if (!small)
    b.FillRadial(CirclePath(at(256, 256), 230 * k, 64), at(256, 256), Color::Hex(0xffd766, 0.20f),
                 Color::Hex(0xffd766, 0.0f));

  // The flower: flat-topped neighbours of the centre tile, clockwise from the top.
  const float s = small ? 84 : 76, tile = small ? 1.62f : 1.56f;
  // Drawing the centre tile after its neighbours and the glow keeps its face uncovered.
  const Vec2 c = at(256, 258);
  // Each offset has length 1.732 * s (the square root of 3), so all six neighbours are equally far
  // from the centre.
  const Vec2 around[6] = {{0, -1.732f * s}, {1.5f * s, -0.866f * s}, {1.5f * s, 0.866f * s},
                          {0, 1.732f * s},  {-1.5f * s, 0.866f * s}, {-1.5f * s, -0.866f * s}};
  const int numbers[6] = {1, 2, 4, 6, 8, 10};
  const int corners = small ? 2 : 5;
  for (int n = 0; n < 6; ++n)
    DrawBlockTile(b, c + around[n] * k, tile * k, NumberColor(numbers[n]), !small, corners);
  if (!small)
    b.Glow(RoundCorners(HexPath(c, 45 * tile * k), 8 * tile * k, corners), 14 * k,
           Color::Hex(0xffe27a, 0.75f));
  DrawBlockTile(b, c, tile * k, NumberColor(12), false, corners);
  if (!small) {
    b.Fill(StarPath(c + at(40, -36), 17 * k, 17 * k * 0.28f, 4), Color::Hex(0xffffff, 0.95f));
    b.Fill(StarPath(c + at(-46, 30), 10 * k, 10 * k * 0.28f, 4), Color::Hex(0xffffff, 0.7f));
  }
  return d;
}
