// White shapes the sandbox ad networks tint to draw their test ads: a card, a pill, a
// circle and a flat-topped hexagon.
#include <functional>
#include <string>

#include "content/content_parts.h"
#include "content/shapes.h"

namespace {

const Color kWhite = Color::White();

SpriteDef AdCard() {
  SpriteDef d = MakeSprite("ad_card", 200, 200, 100, 48);
  ShapeBuilder b(d);
  Path body = RoundRectPath(4, 4, 192, 192, 40, 10);
  b.Fill(body, kWhite);
  return d;
}

SpriteDef AdPill() {
  SpriteDef d = MakeSprite("ad_pill", 200, 100, 100, 48);
  ShapeBuilder b(d);
  b.Fill(RoundRectPath(2, 2, 196, 96, 48, 12), kWhite);
  return d;
}

// The "Test Ad" mark: drawn at its own proportions, never sliced.
SpriteDef AdBadge() {
  SpriteDef d = MakeSprite("ad_badge", 230, 76);
  ShapeBuilder b(d);
  b.Fill(RoundRectPath(1, 1, 228, 74, 37, 12), kWhite);
  return d;
}

SpriteDef AdCircle() {
  SpriteDef d = MakeSprite("ad_circle", 100, 100);
  ShapeBuilder b(d);
  b.Fill(CirclePath({50, 50}, 48, 48), kWhite);
  return d;
}

SpriteDef AdHex() {
  SpriteDef d = MakeSprite("ad_hex", 200, 174);
  ShapeBuilder b(d);
  Path hex = RoundCorners(HexPath({100, 87}, 98), 12, 4);
  b.FillGradient(hex, kWhite, Color(0.86f, 0.86f, 0.86f));
  b.Ring(hex, 6, Color(1, 1, 1, 0.55f));
  return d;
}

}  // namespace

void LoadAdSprites() {
  AddSpriteOnce("ad_card", AdCard);
  AddSpriteOnce("ad_pill", AdPill);
  AddSpriteOnce("ad_badge", AdBadge);
  AddSpriteOnce("ad_circle", AdCircle);
  AddSpriteOnce("ad_hex", AdHex);
}
