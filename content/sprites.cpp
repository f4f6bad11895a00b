// The game's sprites, drawn from shapes: board tiles and blocks, markers, the blast's ring,
// flash, sparks and shards, stars, coins, buttons, icons, panels and bars.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/content_parts.h"
#include "content/shapes.h"

namespace {

constexpr Color kShadow{0.02f, 0.04f, 0.09f, 0.38f};
constexpr Color kWhite = Color::White();
// The centre is half of kHexWidth by kHexHeight. The height is 100 times 0.866, the ratio of a
// flat-topped regular hexagon, so a radius of 50 from centre to corner would just touch the
// sprite's edges.
constexpr Vec2 kHexCenter{50, 43.3f};
constexpr float kHexWidth = 100, kHexHeight = 86.6f;

Color Rgb(unsigned hex, float a = 1) { return Color::Hex(hex, a); }

// Path for a centre-relative design drawn at `scale` around `centre`.
Path Placed(const Path& p, Vec2 centre, float scale) {
  // Scaling comes before the shift, so `centre` is in sprite pixels and isn't scaled itself. Point
  // count and order are kept, which matters to callers that pair outlines point by point.
  Path out;
  out.reserve(p.size());
  for (Vec2 v : p) out.push_back(centre + v * scale);
  return out;
}

}  // namespace

// A raised hexagon block: darker base showing as a band below a lifted face, a light inner
// edge and a top gloss. Designed around the origin at 100-pixel cell size, drawn at `scale`.
void DrawBlockTile(ShapeBuilder& b, Vec2 centre, float scale, Color base, bool shadow,
                   int cornerSegments) {
  // At scale 1 the body's lower flat lies 45 * 0.866 = 39 below the centre, and the face's lies 43
  // * 0.866 - 2 = 35.2 below. That leaves a dark band of about 3.7 pixels, while the upper flats
  // almost coincide.
  Path body = Placed(RoundCorners(HexPath({0, 0}, 45), 8, cornerSegments), centre, scale);
  Path face = Placed(RoundCorners(HexPath({0, -2.0f}, 43), 7, cornerSegments), centre, scale);
  // The shadow goes in first because later shapes paint over earlier ones. Its offset and blur are
  // multiplied by `scale` like the outlines, so a small tile keeps the same proportions.
  if (shadow) b.Shadow(body, Vec2{0, 1.5f} * scale, 4 * scale, kShadow);
  b.FillGradient(body, Darker(base, 0.22f), Darker(base, 0.42f));
  b.FillGradient(face, Lighter(base, 0.2f), Darker(base, 0.03f));
  b.RingGradient(face, 1.6f * scale, WithAlpha(kWhite, 0.5f), WithAlpha(kWhite, 0.0f));
  // The face is shrunk by 4 and then cut 12 above the centre, so at scale 1 the gloss runs from
  // about 35 to 12 pixels above the centre and never touches the face's edge.
  Path gloss = ClipAbove(OffsetPath(face, -4 * scale), centre.y - 12 * scale);
  b.FillGradient(gloss, WithAlpha(kWhite, 0.34f), WithAlpha(kWhite, 0.04f));
}

namespace {

// A four-pointed sparkle.
void DrawSparkle(ShapeBuilder& b, Vec2 at, float size, Color color) {
  // The notches sit at 0.28 of the tip radius, so a size of 13 gives notches at 3.64. A larger
  // ratio makes the points fatter.
  b.Fill(StarPath(at, size, size * 0.28f, 4), color);
}

// An arrowhead whose base is centred on `at`, pointing along `dir` (unit).
void DrawArrowHead(ShapeBuilder& b, Vec2 at, Vec2 dir, float length, float width, Color color) {
  // `side` is `dir` turned a quarter turn. Both have length 1 only if `dir` does; otherwise length
  // and width would be stretched by the same factor.
  Vec2 side{-dir.y, dir.x};
  Path head{at + dir * length, at + side * (width / 2), at - side * (width / 2)};
  b.Fill(RoundCorners(head, width * 0.06f, 3), color);
}

// An arc with an arrowhead at its end (a1), pointing the way the arc runs.
void DrawCurvedArrow(ShapeBuilder& b, Vec2 centre, float r, float width, float a0, float a1,
                     float headLength, float headWidth, Color color) {
  b.Arc(centre, r, width, a0, a1, color);
  // This disc rounds off the start of the arc. The far end needs none, because the arrowhead's
  // wider base covers it.
  b.Fill(CirclePath(centre + Vec2{std::cos(a0), std::sin(a0)} * r, width / 2, 12), color);
  float dirSign = a1 > a0 ? 1.0f : -1.0f;
  Vec2 end = centre + Vec2{std::cos(a1), std::sin(a1)} * r;
  // The derivative of (cos, sin) is (-sin, cos), which points towards growing angles. Multiplying
  // by the sign turns it round for an arc that runs backwards, so the head follows the direction
  // of travel.
  Vec2 dir = Vec2{-std::sin(a1), std::cos(a1)} * dirSign;
  // The base is set back one pixel into the arc so the two shapes overlap and no hairline shows
  // between them. The tip therefore reaches headLength - 1 past a1, and callers must leave that
  // much room.
  DrawArrowHead(b, end - dir * 1.0f, dir, headLength, headWidth, color);
}

// A five-pointed star with flat facets lit from the top left.
void DrawFacetedStar(ShapeBuilder& b, Vec2 centre, float outer, float inner, Color light,
                     Color dark) {
  // The star is a fan of flat triangles from the centre, one for each edge of the rounded outline,
  // the last edge wrapping back to the first point. The rounding adds short edges at the corners,
  // which are shaded like the rest.
  Path p = RoundCorners(StarPath(centre, outer, inner), 3.5f, 4);
  // Y grows downwards, so two negative parts point up and to the left. The length is about 1,
  // which lets the dot product below act as a cosine.
  const Vec2 lightDir{-0.45f, -0.89f};
  size_t n = p.size();
  for (size_t k = 0; k < n; ++k) {
    Vec2 a = p[k], c = p[(k + 1) % n];
    Vec2 mid = (a + c) * 0.5f - centre;
    float len = mid.Length();
    // `lit` runs from about -1 for an edge facing away from the light to 1 for one facing it. An
    // edge whose middle falls on the centre has no direction and gets the neutral 0 instead of a
    // division by zero.
    float lit = len > 0 ? (mid.x * lightDir.x + mid.y * lightDir.y) / len : 0;
    // Facets alternate either side of each tip's ridge; add the ridge side to the lighting.
    float ang = std::atan2(mid.y, mid.x) + kPi / 2;                        // 0 at the top tip
    // `ang` can be as low as -pi/2, and fmod keeps the sign of its input, so 4 pi is added first.
    // That is exactly ten tip widths of 2 pi / 5, so the position within a tip doesn't change.
    float sector = std::fmod(ang + 4 * kPi, 2 * kPi / 5) / (2 * kPi / 5);  // 0..1 across a tip
    // Angles grow clockwise on screen, so values just above 0 lie to the right of a tip and values
    // near 1 lie to the left of the next one.
    bool leftOfRidge = sector > 0.5f;
    // The terms give at most 0.5 + 0.3 + 0.18 = 0.98 and at least 0.02, so the clamp takes effect
    // only if these weights are raised. The ridge term puts a step of 0.36 between the two sides
    // of a tip.
    float t = std::clamp(0.5f + 0.3f * lit + (leftOfRidge ? 0.18f : -0.18f), 0.0f, 1.0f);
    b.Triangle(centre, a, c, Mix(dark, light, t));
  }
}

// ---- Board -----------------------------------------------------------------------------

SpriteDef Cell() {
  SpriteDef d = MakeSprite("cell", kHexWidth, kHexHeight);
  ShapeBuilder b(d);
  // The larger hexagon shows only as a rim round the face painted over it. The face sits 0.6
  // lower, which makes the rim about 3.6 pixels at the top and 2.4 at the bottom.
  Path outer = RoundCorners(HexPath(kHexCenter, 48.5f), 7, 5);
  b.FillGradient(outer, Rgb(0x46536b), Rgb(0x252e3f));
  Path face = RoundCorners(HexPath(kHexCenter + Vec2{0, 0.6f}, 45), 6, 5);
  b.FillGradient(face, Rgb(0x37435a), Rgb(0x2e384b));
  b.RingGradient(face, 2.0f, WithAlpha(kWhite, 0.0f), WithAlpha(kWhite, 0.07f));
  b.RingGradient(face, 3.0f, Rgb(0x000000, 0.18f), Rgb(0x000000, 0.0f));
  return d;
}

// The name built here must match the one LoadSprites registers for the same number, and the family
// must match the "block" passed there.
SpriteDef Block(int number) {
  std::string name = "block_" + std::to_string(number);
  SpriteDef d = MakeSprite(name.c_str(), kHexWidth, kHexHeight);
  d.family = "block";
  ShapeBuilder b(d);
  Color base = NumberColor(number);
  bool top = number == 12;
  if (top) {
    // The glow goes under the tile, so just the part outside the body shows. The flats are 39 from
    // the centre, and 39 + 4.2 = 43.2 just fits the half height of 43.3; a wider glow would be cut
    // off.
    b.Glow(RoundCorners(HexPath(kHexCenter, 45), 8, 6), 4.2f, Rgb(0xffe27a, 0.75f));
  }
  DrawBlockTile(b, kHexCenter, 1, base, true, 6);
  if (top) {
    // This repeats the face outline DrawBlockTile uses at scale 1: lifted by 2, radius 43,
    // rounding 7. Change both together, or the gold ring will no longer run parallel to the face's
    // edge.
    Path face = RoundCorners(HexPath(kHexCenter + Vec2{0, -2}, 43), 7, 6);
    b.Ring(OffsetPath(face, -3), 1.6f, Rgb(0xfff3b8, 0.8f));
    DrawSparkle(b, kHexCenter + Vec2{24, -22}, 7, WithAlpha(kWhite, 0.95f));
    DrawSparkle(b, kHexCenter + Vec2{-27, 18}, 4, WithAlpha(kWhite, 0.7f));
  }
  return d;
}

SpriteDef Highlight() {
  SpriteDef d = MakeSprite("highlight", kHexWidth, kHexHeight);
  ShapeBuilder b(d);
  Color glow = Rgb(0xfff2b0);
  Path ring = RoundCorners(HexPath(kHexCenter, 45), 8, 6);
  // Same corner segments throughout, so the outlines pair up point by point.
  Path inside = RoundCorners(HexPath(kHexCenter, 41.5f), 6, 6);
  b.Fill(inside, WithAlpha(kWhite, 0.10f));
  // The band fades from nothing at radius 30 to its strongest at the inside edge, leaving the
  // middle of the cell readable under the highlight.
  b.Band(RoundCorners(HexPath(kHexCenter, 30), 4, 6), inside, WithAlpha(glow, 0.0f),
         WithAlpha(glow, 0.35f));
  b.Glow(ring, 4.0f, WithAlpha(glow, 0.6f));
  b.Ring(ring, 3.5f, WithAlpha(glow, 0.95f));
  return d;
}

// The blast's pieces are drawn at the largest size they show at: the effect only ever makes
// them smaller, which the window draws from the one raster it made with the scene.

// The blast's shock ring: a bright hexagon ring (white, tinted by its renderer) with a soft
// glow on both sides, 2.7 cells across.
SpriteDef BlastRing() {
  // The outline radii grow with k, but the glow, the ring width and the inset of 16 are plain
  // pixels. Changing k therefore resizes the hexagon without thickening its line.
  constexpr float k = 2.7f;
  SpriteDef d = MakeSprite("blast_ring", kHexWidth * k, kHexHeight * k);
  ShapeBuilder b(d);
  Vec2 c = kHexCenter * k;
  Path ring = RoundCorners(HexPath(c, 42 * k), 8 * k, 6);
  // The inner outline has the same 6 corner segments as `ring`, because Band joins the two point
  // by point. With different counts the points would no longer pair up.
  Path inside = RoundCorners(HexPath(c, 42 * k - 16), 8 * k - 4, 6);
  b.Band(inside, ring, WithAlpha(kWhite, 0.0f), WithAlpha(kWhite, 0.5f));
  b.Glow(ring, 9, WithAlpha(kWhite, 0.45f));
  b.Ring(ring, 5, kWhite);
  return d;
}

// The flash where the 12 stood: a soft round glow (white, tinted).
SpriteDef BlastFlash() {
  SpriteDef d = MakeSprite("blast_flash", 110, 110);
  ShapeBuilder b(d);
  Vec2 c{55, 55};
  // Both discs fade to zero alpha at their rims, so neither shows an edge. Where they overlap, the
  // smaller one lifts the middle to full white.
  b.FillRadial(CirclePath(c, 54, 40), c, WithAlpha(kWhite, 0.9f), WithAlpha(kWhite, 0.0f));
  b.FillRadial(CirclePath(c, 22, 24), c, kWhite, WithAlpha(kWhite, 0.0f));
  return d;
}

// A spark of the blast: a small glow with a four-pointed glint (white, tinted).
SpriteDef Spark() {
  SpriteDef d = MakeSprite("spark", 30, 30);
  ShapeBuilder b(d);
  Vec2 c{15, 15};
  b.FillRadial(CirclePath(c, 14.5f, 24), c, WithAlpha(kWhite, 0.7f), WithAlpha(kWhite, 0.0f));
  DrawSparkle(b, c, 13, kWhite);
  b.Fill(CirclePath(c, 3, 12), kWhite);
  return d;
}

// A shard of the 12: a small tile in its colour.
SpriteDef BlastShard() {
  // At 0.36 the sprite is 36 by about 31 pixels. DrawBlockTile shrinks its rounding and edge
  // widths along with the outline, and three corner segments are enough at this size.
  constexpr float k = 0.36f;
  SpriteDef d = MakeSprite("blast_shard", kHexWidth * k, kHexHeight * k);
  ShapeBuilder b(d);
  DrawBlockTile(b, kHexCenter * k, k, NumberColor(12), false, 3);
  return d;
}

SpriteDef Lock() {
  SpriteDef d = MakeSprite("lock", 50, 50);
  ShapeBuilder b(d);
  Path body = RoundRectPath(10, 22, 30, 23, 5, 4);
  b.Shadow(body, {0, 1.5f}, 3, kShadow);
  // Shackle: a steel arch with a darker back edge.
  b.Arc({25, 21}, 9.5f, 5.5f, kPi, 2 * kPi, Rgb(0x7d8799));
  // The legs stand at 25 - 9.5 = 15.5 and 25 + 9.5 = 34.5, exactly under the arch's ends. They run
  // down to 25, past the body's top at 22, and the body painted later hides their ends.
  b.Line({15.5f, 21}, {15.5f, 25}, 5.5f, Rgb(0x7d8799), false);
  b.Line({34.5f, 21}, {34.5f, 25}, 5.5f, Rgb(0x7d8799), false);
  b.Arc({25, 21}, 9.5f, 3.0f, kPi, 2 * kPi, Rgb(0xd6dde8));
  b.Line({15.5f, 21}, {15.5f, 24}, 3.0f, Rgb(0xd6dde8), false);
  b.Line({34.5f, 21}, {34.5f, 24}, 3.0f, Rgb(0xd6dde8), false);
  b.FillGradient(body, Rgb(0xd99b2b), Rgb(0xb9791c));
  // The face has the same top as the body but is 2.5 pixels shorter, so the darker body shows as a
  // lower edge.
  Path face = RoundRectPath(10, 22, 30, 20.5f, 5, 4);
  b.FillGradient(face, Rgb(0xffd76a), Rgb(0xf0aa35));
  b.FillGradient(RoundRectPath(13, 24, 24, 6, 3, 3), WithAlpha(kWhite, 0.45f),
                 WithAlpha(kWhite, 0.08f));
  Color hole = Rgb(0x6b4510);
  b.Fill(CirclePath({25, 31}, 3.2f, 16), hole);
  b.Line({25, 32}, {25, 37}, 2.6f, hole);
  return d;
}

SpriteDef Token() {
  SpriteDef d = MakeSprite("token", 40, 40);
  ShapeBuilder b(d);
  Vec2 c{20, 19};
  Path disc = CirclePath(c, 17, 40);
  b.Shadow(disc, {0, 1.5f}, 3, kShadow);
  b.FillGradient(disc, Rgb(0x5a63d0), Rgb(0x3c43a8));
  Path face = CirclePath(c + Vec2{0, -0.8f}, 15.5f, 40);
  b.FillGradient(face, Rgb(0x8c96f5), Rgb(0x5f69dc));
  b.RingGradient(face, 1.2f, WithAlpha(kWhite, 0.55f), WithAlpha(kWhite, 0.0f));
  Vec2 ac = c + Vec2{0, -0.8f};
  // The second arrow's angles are these less pi, which makes the pair symmetric under a half turn.
  // Each arc stops 0.8 radians short of the half turn; the head, 6 long at radius 9.5, takes about
  // 0.63 of that.
  DrawCurvedArrow(b, ac, 9.5f, 3.2f, kPi + 0.4f, 2 * kPi - 0.8f, 6, 9.5f, kWhite);
  DrawCurvedArrow(b, ac, 9.5f, 3.2f, 0.4f, kPi - 0.8f, 6, 9.5f, kWhite);
  return d;
}

// A pointing hand for the first-play hint; its fingertip is at (49, 6) of 130 x 120.
SpriteDef HintHand() {
  SpriteDef d = MakeSprite("hint_hand", 130, 120);
  ShapeBuilder b(d);
  // The order matters: the cuff must stay last, since the fill passes below pick it out by
  // position to give it its own colour, and later parts cover earlier ones.
  const Path parts[] = {RoundRectPath(38, 6, 22, 66, 11, 6),   // index finger
                        RoundRectPath(30, 50, 52, 50, 15, 6),  // palm
                        RoundRectPath(58, 46, 18, 32, 9, 5),   // curled fingers
                        RoundRectPath(70, 52, 16, 30, 8, 5),
                        RoundRectPath(16, 60, 24, 34, 12, 5),  // thumb
                        RoundRectPath(36, 92, 42, 22, 6, 4)};  // cuff
  // Tilted a little, as a right hand reaching in from below.
  Path tilted[std::size(parts)];
  // A turn of -0.3 radians is about 17 degrees anticlockwise on screen. The fingertip is the
  // pivot, so it stays at (49, 6) whatever the angle, while a point 60 below it moves to about
  // (66.7, 63.3).
  const float a = -0.3f, ca = std::cos(a), sa = std::sin(a);
  const Vec2 tip{49, 6};
  for (size_t i = 0; i < std::size(parts); ++i)
    for (Vec2 v : parts[i]) {
      Vec2 r = v - tip;
      tilted[i].push_back(tip + Vec2{r.x * ca - r.y * sa, r.x * sa + r.y * ca});
    }
  for (const Path& p : tilted) b.Shadow(p, {2, 3}, 5, kShadow);
  // Shadows, outlines and fills are separate passes over the parts. The fills then cover the
  // outlines wherever parts overlap, leaving one dark line round the whole hand; part by part,
  // each outline would cut across its neighbours.
  for (const Path& p : tilted) b.Fill(OffsetPath(p, 3.5f), Rgb(0x273044));
  for (size_t i = 0; i + 1 < std::size(tilted); ++i)
    b.FillGradient(tilted[i], Rgb(0xfffaf2), Rgb(0xf1dcc4));
  b.FillGradient(tilted[std::size(tilted) - 1], Rgb(0x6fa8ff), Rgb(0x3f74d6));
  return d;
}

// ---- Rewards ---------------------------------------------------------------------------

SpriteDef Coin() {
  SpriteDef d = MakeSprite("coin", 80, 80);
  ShapeBuilder b(d);
  // The coin sits 2 pixels above the middle to make room for its shadow: 38 + 34 + 2.5 + 5 = 79.5,
  // just inside the 80-pixel sprite.
  Vec2 c{40, 38};
  Path rim = CirclePath(c, 34, 56);
  b.Shadow(rim, {0, 2.5f}, 5, kShadow);
  b.FillGradient(rim, Rgb(0xf0b23a), Rgb(0xb8700f));
  Path face = CirclePath(c + Vec2{0, -1}, 28, 56);
  b.FillGradient(face, Rgb(0xffe58a), Rgb(0xf2b33a));
  b.RingGradient(face, 2.5f, Rgb(0xc98417, 0.9f), Rgb(0xffeeb0, 0.9f));
  Path hex = RoundCorners(HexPath(c + Vec2{0, -1}, 15), 3, 3);
  b.FillGradient(hex, Rgb(0xe59a1f), Rgb(0xf7c24c));
  b.RingGradient(rim, 1.5f, WithAlpha(kWhite, 0.6f), WithAlpha(kWhite, 0.0f));
  b.FillGradient(EllipsePath(c + Vec2{-6, -14}, 15, 8, 24), WithAlpha(kWhite, 0.55f),
                 WithAlpha(kWhite, 0.0f));
  return d;
}

// An upright star reaches 47 above its centre but only 47 * cos 36 = 38 below it. Placing the
// centre at 64.5 instead of 60 leaves an equal margin of 17.5 at the top and bottom. StarOn and
// StarOff share these values, so one can replace the other without a jump.
constexpr Vec2 kStarCentre{60, 64.5f};
constexpr float kStarOuter = 47, kStarInner = 21;

SpriteDef StarOn() {
  SpriteDef d = MakeSprite("star_on", 120, 120);
  ShapeBuilder b(d);
  b.FillRadial(CirclePath({60, 60}, 58, 48), {60, 60}, Rgb(0xffd54f, 0.45f), Rgb(0xffd54f, 0.0f));
  Path star = RoundCorners(StarPath(kStarCentre, kStarOuter, kStarInner), 5, 5);
  b.Shadow(star, {0, 3}, 6, Rgb(0x5a2d00, 0.35f));
  b.Fill(star, Rgb(0xd9801a));
  // The faceted star is 4 smaller at the tips, 2 smaller at the notches and 1.5 higher than the
  // flat one beneath, which stays visible as a darker rim, thicker along the lower edges.
  DrawFacetedStar(b, kStarCentre + Vec2{0, -1.5f}, kStarOuter - 4, kStarInner - 2, Rgb(0xfff0a0),
                  Rgb(0xf2a31c));
  DrawSparkle(b, {86, 30}, 8, WithAlpha(kWhite, 0.9f));
  return d;
}

SpriteDef StarOff() {
  SpriteDef d = MakeSprite("star_off", 120, 120);
  ShapeBuilder b(d);
  Path star = RoundCorners(StarPath(kStarCentre, kStarOuter, kStarInner), 5, 5);
  b.Fill(star, Rgb(0x2a3141, 0.75f));
  b.Fill(Translate(OffsetPath(star, -5), {0, 2}), Rgb(0x1c2230, 0.5f));
  b.RingGradient(star, 4, Rgb(0x9aa4b6), Rgb(0x6c7689));
  return d;
}

SpriteDef Splash() {
  SpriteDef d = MakeSprite("splash", 600, 600);
  ShapeBuilder b(d);
  const Vec2 c{300, 300};
  b.FillRadial(CirclePath(c, 290, 64), c, Rgb(0xffd766, 0.18f), Rgb(0xffd766, 0.0f));
  // One wide shadow serves the whole cluster, which is why the tiles are drawn with their own
  // shadows off; those would darken the neighbours.
  b.Shadow(CirclePath(c + Vec2{0, 6}, 232, 64), {0, 14}, 40, Rgb(0x000000, 0.35f));
  // Flat-topped neighbours of the centre tile, clockwise from the top.
  const float s = 100;
  // Centres of touching hexagons of radius s are sqrt(3) * s = 173.2 apart. The tiles have radius
  // 45 * 2.05 = 92.25 and flats at 79.9, so a gap of about 13 pixels remains between them.
  const Vec2 around[6] = {{0, -1.732f * s}, {1.5f * s, -0.866f * s}, {1.5f * s, 0.866f * s},
                          {0, 1.732f * s},  {-1.5f * s, 0.866f * s}, {-1.5f * s, -0.866f * s}};
  const int numbers[6] = {1, 2, 4, 6, 8, 10};
  for (int k = 0; k < 6; ++k)
    DrawBlockTile(b, c + around[k], 2.05f, NumberColor(numbers[k]), false, 4);
  // The glow comes after the neighbours and before the centre tile. At 16 pixels it is wider than
  // the gap, so it spills a little onto the surrounding tiles. Its outline must match
  // DrawBlockTile's body at the same scale.
  b.Glow(Placed(RoundCorners(HexPath({0, 0}, 45), 8, 4), c, 2.05f), 16, Rgb(0xffe27a, 0.7f));
  DrawBlockTile(b, c, 2.05f, NumberColor(12), false, 4);
  DrawSparkle(b, c + Vec2{52, -46}, 20, WithAlpha(kWhite, 0.95f));
  DrawSparkle(b, c + Vec2{-60, 40}, 11, WithAlpha(kWhite, 0.7f));
  return d;
}

SpriteDef BadgeNew() {
  SpriteDef d = MakeSprite("badge_new", 200, 90);
  ShapeBuilder b(d);
  Path base = RoundRectPath(10, 10, 180, 66, 33, 10);
  b.Shadow(base, {0, 4}, 8, kShadow);
  b.FillGradient(base, Rgb(0xd8453c), Rgb(0xb3302b));
  // Each radius is half its shape's height, 33 of 66 and 30.5 of 61, which keeps the ends fully
  // round. A new height needs a new radius.
  Path face = RoundRectPath(10, 10, 180, 61, 30.5f, 10);
  b.FillGradient(face, Rgb(0xff7a62), Rgb(0xec4f43));
  b.Ring(OffsetPath(face, -4), 2, WithAlpha(kWhite, 0.55f));
  b.FillGradient(RoundRectPath(26, 15, 148, 22, 11, 6), WithAlpha(kWhite, 0.4f),
                 WithAlpha(kWhite, 0.03f));
  return d;
}

// ---- Buttons ---------------------------------------------------------------------------

struct ButtonColor {
  // The name becomes the end of the sprite names, as in "btn_round_green", so renaming a colour
  // renames both of its buttons.
  const char* name;
  unsigned rgb;
};
constexpr ButtonColor kButtonColors[] = {{"green", 0x52c06a},
                                         {"blue", 0x4a8fe2},
                                         {"orange", 0xf59e3a},
                                         {"red", 0xe65a5a},
                                         {"grey", 0x8d97a8}};

SpriteDef RoundButton(const ButtonColor& bc) {
  std::string name = std::string("btn_round_") + bc.name;
  SpriteDef d = MakeSprite(name.c_str(), 160, 160);
  ShapeBuilder b(d);
  Color base = Rgb(bc.rgb);
  Path rim = CirclePath({80, 80}, 66, 64);
  b.Shadow(rim, {0, 4}, 10, kShadow);
  b.FillGradient(rim, Darker(base, 0.32f), Darker(base, 0.48f));
  // The body is smaller than the rim and 4 pixels higher, so the rim shows 2 pixels at the top (14
  // to 16) and 10 at the bottom (136 to 146), giving the button its depth.
  Path body = CirclePath({80, 76}, 60, 64);
  b.FillGradient(body, Lighter(base, 0.16f), Darker(base, 0.06f));
  b.RingGradient(body, 2.5f, WithAlpha(kWhite, 0.4f), WithAlpha(kWhite, 0.0f));
  b.FillGradient(EllipsePath({80, 48}, 42, 21, 40), WithAlpha(kWhite, 0.42f),
                 WithAlpha(kWhite, 0.04f));
  return d;
}

// Nine-slice border 60: every corner curve stays within 60 pixels of its edges, and the
// middle columns are the same from left to right so the pill stretches sideways.
SpriteDef PillButton(const ButtonColor& bc) {
  std::string name = std::string("btn_pill_") + bc.name;
  SpriteDef d = MakeSprite(name.c_str(), 420, 140, 100, 60);
  ShapeBuilder b(d);
  Color base = Rgb(bc.rgb);
  // The corner curves end at 8 + 41 = 49 here, 11 + 38 = 49 for the body and 26 + 19 = 45 for the
  // gloss, all within the border of 60. Check these sums when changing a radius or an inset.
  Path rim = RoundRectPath(8, 8, 404, 120, 41, 10);
  b.Shadow(rim, {0, 4}, 8, kShadow);
  b.FillGradient(rim, Darker(base, 0.32f), Darker(base, 0.48f));
  Path body = RoundRectPath(11, 10, 398, 108, 38, 10);
  b.FillGradient(body, Lighter(base, 0.16f), Darker(base, 0.06f));
  b.RingGradient(body, 2.5f, WithAlpha(kWhite, 0.4f), WithAlpha(kWhite, 0.0f));
  b.FillGradient(RoundRectPath(26, 17, 368, 38, 19, 8), WithAlpha(kWhite, 0.4f),
                 WithAlpha(kWhite, 0.04f));
  return d;
}

// ---- Panels and bars -------------------------------------------------------------------

SpriteDef Panel() {
  SpriteDef d = MakeSprite("panel", 400, 400, 100, 80);
  ShapeBuilder b(d);
  // The corners end at 14 + 44 = 58, inside the nine-slice border of 80, so stretching the panel
  // leaves them undistorted.
  Path frame = RoundRectPath(14, 12, 372, 368, 44, 10);
  b.Shadow(frame, {0, 8}, 16, Rgb(0x000000, 0.4f));
  b.FillGradient(frame, Rgb(0xdcd5c7), Rgb(0xc4bba9));
  Path body = RoundRectPath(18, 14, 364, 356, 40, 10);
  b.FillGradient(body, Rgb(0xfcfaf5), Rgb(0xf0ebe0));
  b.RingGradient(body, 3, WithAlpha(kWhite, 0.9f), WithAlpha(kWhite, 0.0f));
  return d;
}

SpriteDef PanelHeader() {
  SpriteDef d = MakeSprite("panel_header", 400, 140, 100, 60);
  ShapeBuilder b(d);
  Color base = Rgb(0x4f86d9);
  Color tail = Darker(base, 0.35f);
  // Swallow-tailed ends behind the band, inside the side borders.
  b.Shadow({{4, 36}, {54, 36}, {54, 116}, {4, 116}}, {0, 3}, 6, kShadow);
  b.Shadow({{346, 36}, {396, 36}, {396, 116}, {346, 116}}, {0, 3}, 6, kShadow);
  // The point at (20, 76) is halfway down the outer edge and cuts a notch 16 pixels deep. The band
  // starts at x = 24 and covers most of the tail's inner part; the tail also shows for 10 pixels
  // below the band.
  b.FillGradient({{4, 36}, {54, 36}, {54, 116}, {4, 116}, {20, 76}}, Lighter(tail, 0.1f), tail);
  b.FillGradient({{346, 36}, {396, 36}, {380, 76}, {396, 116}, {346, 116}}, Lighter(tail, 0.1f),
                 tail);
  Path band = RoundRectPath(24, 14, 352, 92, 16, 6);
  b.Shadow(band, {0, 4}, 8, kShadow);
  b.FillGradient(band, Darker(base, 0.3f), Darker(base, 0.45f));
  // The face is 7 pixels shorter than the band beneath, which leaves the darker colour as a lower
  // edge.
  Path face = RoundRectPath(24, 14, 352, 85, 16, 6);
  b.FillGradient(face, Lighter(base, 0.15f), Darker(base, 0.04f));
  b.RingGradient(face, 2, WithAlpha(kWhite, 0.45f), WithAlpha(kWhite, 0.0f));
  b.FillGradient(RoundRectPath(36, 20, 328, 30, 12, 6), WithAlpha(kWhite, 0.3f),
                 WithAlpha(kWhite, 0.03f));
  return d;
}

// Bars: nine-slice border 23, just under half their height so a middle row remains; the
// corner curves end within it.
SpriteDef BarBack() {
  SpriteDef d = MakeSprite("bar_back", 600, 48, 100, 23);
  ShapeBuilder b(d);
  // The curves end at 3 + 20 = 23 here and at 5 + 18 = 23 for the inner track, exactly on the
  // border. Two rows of the 48 remain in the middle, so a larger radius would run into the
  // stretched part.
  Path track = RoundRectPath(2, 3, 596, 42, 20, 8);
  b.Fill(track, Rgb(0x3b4760));
  track = RoundRectPath(4, 5, 592, 38, 18, 8);
  b.FillGradient(track, Rgb(0x0f141f), Rgb(0x1a2232));
  b.RingGradient(track, 4, Rgb(0x000000, 0.45f), Rgb(0x000000, 0.0f));
  b.RingGradient(track, 1.5f, WithAlpha(kWhite, 0.0f), WithAlpha(kWhite, 0.14f));
  return d;
}

SpriteDef BarFill() {
  SpriteDef d = MakeSprite("bar_fill", 600, 48, 100, 23);
  ShapeBuilder b(d);
  // The fill lies one pixel inside the back's inner track on each side: 5 to 595 within 4 to 596,
  // and 6 to 42 within 5 to 43. Its curves also end on the border, at 6 + 17 = 23.
  Path bar = RoundRectPath(5, 6, 590, 36, 17, 8);
  b.FillGradient(bar, Rgb(0xffd95a), Rgb(0xf0961c));
  b.RingGradient(bar, 2, Rgb(0xffffff, 0.0f), Rgb(0x9a5a08, 0.45f));
  b.FillGradient(RoundRectPath(12, 9, 576, 12, 6, 4), WithAlpha(kWhite, 0.5f),
                 WithAlpha(kWhite, 0.1f));
  return d;
}

// ---- Icons (white, tinted by the UI) ---------------------------------------------------

struct IconDraw {
  const char* name;
  // This is a plain function pointer, so the lambdas in kIcons can't capture anything; what they
  // draw must come from constants.
  void (*draw)(ShapeBuilder&);
};

SpriteDef Icon(const IconDraw& icon) {
  SpriteDef d = MakeSprite(icon.name, 96, 96);
  ShapeBuilder b(d);
  icon.draw(b);
  return d;
}

// Both sound icons draw this same speaker, so it stays put when one replaces the other. The cone
// starts at 27, three pixels inside the box that ends at 30, which hides the join between their
// rounded corners.
void DrawSpeaker(ShapeBuilder& b) {
  b.Fill(RoundRectPath(12, 36, 18, 24, 3, 3), kWhite);
  b.Fill(RoundCorners({{27, 36}, {46, 19}, {46, 77}, {27, 60}}, 3, 3), kWhite);
}

const IconDraw kIcons[] = {
    {"icon_pause",
     [](ShapeBuilder& b) {
       b.Fill(RoundRectPath(25, 20, 17, 56, 5, 4), kWhite);
       b.Fill(RoundRectPath(54, 20, 17, 56, 5, 4), kWhite);
     }},
    {"icon_map",
     [](ShapeBuilder& b) {
       // The three panels slant in alternate directions, like a folded sheet, and are kept apart
       // by gaps of 4 pixels (34 to 38 and 58 to 62).
       b.Fill(RoundCorners({{12, 24}, {34, 15}, {34, 72}, {12, 81}}, 3, 3), kWhite);
       b.Fill(RoundCorners({{38, 15}, {58, 24}, {58, 81}, {38, 72}}, 3, 3), kWhite);
       b.Fill(RoundCorners({{62, 24}, {84, 15}, {84, 72}, {62, 81}}, 3, 3), kWhite);
     }},
    {"icon_sound_on",
     [](ShapeBuilder& b) {
       DrawSpeaker(b);
       b.Arc({46, 48}, 15, 7, -0.8f, 0.8f, kWhite, true);
       b.Arc({46, 48}, 29, 7, -0.85f, 0.85f, kWhite, true);
     }},
    {"icon_sound_off",
     [](ShapeBuilder& b) {
       DrawSpeaker(b);
       b.Line({59, 37}, {81, 59}, 8, kWhite);
       b.Line({81, 37}, {59, 59}, 8, kWhite);
     }},
    {"icon_swap",
     [](ShapeBuilder& b) {
       // As on the token, the second arrow is the first turned by pi. The head, 18 long at radius
       // 26, takes about 0.69 radians of the 0.75 left free at the arc's end.
       DrawCurvedArrow(b, {48, 48}, 26, 10, kPi + 0.45f, 2 * kPi - 0.75f, 18, 28, kWhite);
       DrawCurvedArrow(b, {48, 48}, 26, 10, 0.45f, kPi - 0.75f, 18, 28, kWhite);
     }},
    {"icon_play",
     [](ShapeBuilder& b) {
       b.Fill(RoundCorners({{30, 18}, {79, 48}, {30, 78}}, 7, 6), kWhite);
     }},
    {"icon_close",
     [](ShapeBuilder& b) {
       b.Line({26, 26}, {70, 70}, 13, kWhite);
       b.Line({70, 26}, {26, 70}, 13, kWhite);
     }},
    {"icon_video",
     [](ShapeBuilder& b) {
       b.Ring(RoundRectPath(8, 25, 58, 46, 10, 6), 7, kWhite);
       b.Fill(RoundCorners({{30, 36}, {47, 48}, {30, 60}}, 2.5f, 3), kWhite);
       b.Fill(RoundCorners({{70, 42}, {88, 30}, {88, 66}, {70, 54}}, 3, 3), kWhite);
     }},
    {"icon_replay",
     [](ShapeBuilder& b) {
       // The arc starts just right of the top and runs clockwise, leaving 0.25 + 0.85 = 1.1
       // radians open. The head fills about 0.7 of that, so its tip stops short of the rounded
       // start.
       DrawCurvedArrow(b, {48, 52}, 27, 11, -kPi / 2 + 0.25f, 1.5f * kPi - 0.85f, 19, 30, kWhite);
     }},
    {"icon_back",
     [](ShapeBuilder& b) {
       // The three strokes share the point (28, 48), so the shaft and both barbs meet in one tip.
       b.Line({28, 48}, {74, 48}, 12, kWhite);
       b.Line({28, 48}, {48, 28}, 12, kWhite);
       b.Line({28, 48}, {48, 68}, 12, kWhite);
     }},
};

// Registers a sprite unless one of that name is already there.
}  // namespace

// A name that is already registered keeps its sprite, so one added earlier takes the place of the
// drawing here. The names passed must equal those the drawing functions give to MakeSprite.
void LoadSprites() {
  AddSpriteOnce("cell", Cell);
  // `n` is captured by value because the loop changes it; by reference, a builder run later would
  // see a variable that has moved on or no longer exists.
  for (int n = 1; n <= 12; ++n) AddSpriteOnce("block_" + std::to_string(n), [n] { return Block(n); }, "block");
  AddSpriteOnce("highlight", Highlight);
  AddSpriteOnce("blast_ring", BlastRing);
  AddSpriteOnce("blast_flash", BlastFlash);
  AddSpriteOnce("spark", Spark);
  AddSpriteOnce("blast_shard", BlastShard);
  AddSpriteOnce("lock", Lock);
  AddSpriteOnce("token", Token);
  AddSpriteOnce("hint_hand", HintHand);
  AddSpriteOnce("coin", Coin);
  AddSpriteOnce("star_on", StarOn);
  AddSpriteOnce("star_off", StarOff);
  AddSpriteOnce("splash", Splash);
  AddSpriteOnce("badge_new", BadgeNew);
  for (const ButtonColor& bc : kButtonColors) {
    // Capturing by reference works here because `bc` refers to an element of kButtonColors, which
    // lives as long as the program. The same holds for kIcons below; a temporary list would need a
    // copy.
    AddSpriteOnce(std::string("btn_round_") + bc.name, [&bc] { return RoundButton(bc); });
    AddSpriteOnce(std::string("btn_pill_") + bc.name, [&bc] { return PillButton(bc); });
  }
  AddSpriteOnce("panel", Panel);
  AddSpriteOnce("panel_header", PanelHeader);
  AddSpriteOnce("bar_back", BarBack);
  AddSpriteOnce("bar_fill", BarFill);
  for (const IconDraw& icon : kIcons) AddSpriteOnce(icon.name, [&icon] { return Icon(icon); });
}
