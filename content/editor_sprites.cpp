// The level editor's extra looks: a locked cell (the board's cell with its lock mark), a
// random block (a block of many colours with a question mark) and "no cell" (a dashed
// outline, crossed out) for the palette. The locked cell is put together from the
// registered "cell" and "lock" sprites, so LoadSprites must have run.
#include <cmath>
#include <string>

#include "content/content.h"
#include "content/content_parts.h"
#include "content/shapes.h"
#include "platform/graphics.h"

namespace {

constexpr Vec2 kHexCenter{50, 43.3f};
constexpr float kHexWidth = 100, kHexHeight = 86.6f;
constexpr Color kWhite = Color::White();

// Appends the triangles of `from`, scaled by `scale` and moved by `offset`.
void AppendSprite(SpriteDef& to, const SpriteDef& from, Vec2 offset, float scale) {
  int base = static_cast<int>(to.vertices.size());
  for (const ShapeVertex& v : from.vertices)
    to.vertices.push_back({offset.x + v.x * scale, offset.y + v.y * scale, v.color});
  for (int i : from.indices) to.indices.push_back(base + i);
}

SpriteDef LockedCell() {
  SpriteDef d = MakeSprite("cell_locked", kHexWidth, kHexHeight);
  if (const SpriteDef* cell = Sprites::Shape(Sprites::Find("cell")))
    AppendSprite(d, *cell, {0, 0}, 1);
  if (const SpriteDef* lock = Sprites::Shape(Sprites::Find("lock"))) {
    float scale = 1.2f;
    AppendSprite(d, *lock, {kHexCenter.x - 25 * scale, kHexCenter.y - 27 * scale}, scale);
  }
  return d;
}

SpriteDef RandomBlock() {
  SpriteDef d = MakeSprite("block_random", kHexWidth, kHexHeight);
  ShapeBuilder b(d);
  Path body = RoundCorners(HexPath(kHexCenter, 45), 8, 6);
  b.Shadow(body, {0, 1.5f}, 4, Color{0.02f, 0.04f, 0.09f, 0.38f});
  b.FillGradient(body, Color::Hex(0x4b4f6b), Color::Hex(0x2f3247));
  // Six wedges in the colours of the numbers a random block may carry.
  Path face = HexPath(kHexCenter + Vec2{0, -2}, 41);
  Vec2 c = kHexCenter + Vec2{0, -2};
  const int numbers[6] = {2, 4, 5, 7, 8, 10};
  for (int i = 0; i < 6; ++i)
    b.Triangle(c, face[static_cast<size_t>(i)], face[static_cast<size_t>((i + 1) % 6)],
               Lighter(NumberColor(numbers[i]), 0.08f));
  b.RingGradient(face, 1.6f, WithAlpha(kWhite, 0.5f), WithAlpha(kWhite, 0.0f));
  Path gloss = ClipAbove(OffsetPath(face, -4), c.y - 10);
  b.FillGradient(gloss, WithAlpha(kWhite, 0.30f), WithAlpha(kWhite, 0.04f));
  // A question mark, dark edged so that it reads on every wedge.
  Color ink = Color::Hex(0x1d2433, 0.85f);
  b.Fill(CirclePath(c, 20, 32), Color::Hex(0x1d2433, 0.35f));
  Vec2 q = c + Vec2{0, -6};
  for (int pass = 0; pass < 2; ++pass) {
    float w = pass == 0 ? 9.5f : 5.5f;
    Color col = pass == 0 ? ink : kWhite;
    b.Arc(q, 8, w, kPi, 2.5f * kPi, col, true);
    b.Line(q + Vec2{0, 8}, q + Vec2{0, 13}, w, col);
    b.Fill(CirclePath(q + Vec2{0, 21}, w * 0.55f, 16), col);
  }
  return d;
}

SpriteDef NoCell() {
  SpriteDef d = MakeSprite("cell_none", kHexWidth, kHexHeight);
  ShapeBuilder b(d);
  Path hex = HexPath(kHexCenter, 44);
  Color grey{0.5f, 0.5f, 0.5f, 1};
  // A dashed outline: two dashes along every side.
  for (size_t i = 0; i < 6; ++i) {
    Vec2 a = hex[i], e = hex[(i + 1) % 6];
    for (int k = 0; k < 2; ++k) {
      float t0 = 0.08f + 0.5f * static_cast<float>(k), t1 = t0 + 0.3f;
      b.Line(a + (e - a) * t0, a + (e - a) * t1, 3.5f, grey, false);
    }
  }
  b.Line(kHexCenter + Vec2{-18, 18}, kHexCenter + Vec2{18, -18}, 6, Color::Hex(0xe65a5a));
  return d;
}

}  // namespace

void LoadEditorSprites() {
  AddSpriteOnce("cell_locked", LockedCell);
  AddSpriteOnce("block_random", RandomBlock);
  AddSpriteOnce("cell_none", NoCell);
}
