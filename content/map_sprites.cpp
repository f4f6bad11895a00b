// The level map's sprites: four landscape pages (meadow, lagoon, autumn wood, snowfield)
// that stack seamlessly with a winding trail through the level positions, the walking
// character, the trail dots, the frontier glow, the coin marker's plate, the locked-level
// bubble and the maker's splash mark.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "content/content_parts.h"
#include "content/map_art.h"
#include "content/shapes.h"

namespace {

constexpr Color kWhite = Color::White();
constexpr Color kShadow{0.02f, 0.05f, 0.08f, 0.30f};

Color Rgb(unsigned hex, float a = 1) { return Color::Hex(hex, a); }

// A small fixed random sequence, so that every run draws the same pages.
struct Scatter {
  unsigned state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>((state >> 8) & 0xffff) / 65535.0f;
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

// World units of the page to sprite pixels (y down).
constexpr float kPpu = 100;
Vec2 ToPx(Vec2 world) {
  return {(world.x + MapArt::kPageWidth / 2) * kPpu, (MapArt::kPageHeight / 2 - world.y) * kPpu};
}

// The trail through the level positions of a page and into the pages below and above.
std::vector<Vec2> TrailPoints() {
  std::vector<Vec2> pts;
  for (int k = -2; k <= MapArt::kLevelsPerPage + 1; ++k) {
    Vec2 p = MapArt::LevelSpot(((k % MapArt::kLevelsPerPage) + MapArt::kLevelsPerPage) %
                               MapArt::kLevelsPerPage);
    int page = k < 0 ? -1 : (k >= MapArt::kLevelsPerPage ? 1 : 0);
    p.y += page * MapArt::kPageHeight;
    pts.push_back(ToPx(p));
  }
  return pts;
}

// Catmull-Rom samples of the trail.
std::vector<Vec2> TrailCurve() {
  std::vector<Vec2> p = TrailPoints(), out;
  for (size_t i = 1; i + 2 < p.size(); ++i)
    for (int s = 0; s < 10; ++s) {
      float t = s / 10.0f, t2 = t * t, t3 = t2 * t;
      Vec2 a = p[i - 1], b = p[i], c = p[i + 1], d = p[i + 2];
      out.push_back(
          (b * 2 + (c - a) * t + (a * 2 - b * 5 + c * 4 - d) * t2 + (b * 3 - a - c * 3 + d) * t3) *
          0.5f);
    }
  out.push_back(p[p.size() - 2]);
  return out;
}

// A band of `width` along a smooth polyline, one quad a segment (no overdraw).
void Band(ShapeBuilder& b, const std::vector<Vec2>& curve, float width, Color color) {
  size_t n = curve.size();
  if (n < 2) return;
  std::vector<Vec2> left(n), right(n);
  for (size_t i = 0; i < n; ++i) {
    Vec2 d = curve[std::min(i + 1, n - 1)] - curve[i == 0 ? 0 : i - 1];
    float len = d.Length();
    Vec2 normal = len > 0 ? Vec2{-d.y / len, d.x / len} : Vec2{1, 0};
    left[i] = curve[i] + normal * (width / 2);
    right[i] = curve[i] - normal * (width / 2);
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    b.Triangle(left[i], right[i], left[i + 1], color);
    b.Triangle(right[i], right[i + 1], left[i + 1], color);
  }
}

float DistanceToCurve(const std::vector<Vec2>& curve, Vec2 q) {
  float best = 1e9f;
  for (Vec2 v : curve) best = std::min(best, (v - q).Length());
  return best;
}

struct Theme {
  const char* name;
  unsigned ground;  // the page's own colour; it blends into its neighbours' near the edges
  unsigned trail, trailEdge;
  int kind;  // 0 meadow, 1 lagoon, 2 autumn, 3 snow
};

const Theme kThemes[MapArt::kPageThemes] = {
    {"map_page_0", 0x5fb65a, 0xe9d3a0, 0xc5a56a, 0},
    {"map_page_1", 0x66bb8c, 0xf3e2b0, 0xcdb27a, 1},
    {"map_page_2", 0xc9a04e, 0xead2a2, 0xa9824a, 2},
    {"map_page_3", 0xdde8f0, 0xfbfdff, 0x9fb3c4, 3},
};

// The colour where page k meets the page above it.
Color SeamAbove(int k) {
  return Mix(Color::Hex(kThemes[k].ground),
             Color::Hex(kThemes[(k + 1) % MapArt::kPageThemes].ground), 0.5f);
}

void Tree(ShapeBuilder& b, Vec2 at, float s, Color leaf) {
  b.Fill(EllipsePath(at + Vec2{0, 6 * s}, 30 * s, 10 * s, 20), WithAlpha(kShadow, 0.25f));
  b.Line(at, at + Vec2{0, -22 * s}, 9 * s, Rgb(0x7a5230), false);
  Vec2 c = at + Vec2{0, -42 * s};
  b.FillGradient(CirclePath(c, 30 * s, 24), Lighter(leaf, 0.12f), Darker(leaf, 0.25f));
  b.FillGradient(CirclePath(c + Vec2{-12 * s, -10 * s}, 14 * s, 16), WithAlpha(kWhite, 0.22f),
                 WithAlpha(kWhite, 0.0f));
}

void Pine(ShapeBuilder& b, Vec2 at, float s, Color leaf, bool snow) {
  b.Fill(EllipsePath(at + Vec2{0, 4 * s}, 26 * s, 8 * s, 20), WithAlpha(kShadow, 0.25f));
  b.Line(at, at + Vec2{0, -16 * s}, 8 * s, Rgb(0x6b4a2c), false);
  for (int k = 0; k < 3; ++k) {
    float y = -14 * s - k * 22 * s, w = (34 - k * 8) * s;
    Path tri{at + Vec2{-w, y}, at + Vec2{w, y}, at + Vec2{0, y - 34 * s}};
    b.FillGradient(tri, Lighter(leaf, 0.1f), Darker(leaf, 0.2f));
    if (snow) {
      Path cap{at + Vec2{-w * 0.45f, y - 19 * s}, at + Vec2{w * 0.45f, y - 19 * s},
               at + Vec2{0, y - 34 * s}};
      b.Fill(cap, Rgb(0xffffff, 0.95f));
    }
  }
}

void Bush(ShapeBuilder& b, Vec2 at, float s, Color leaf) {
  for (int k = -1; k <= 1; ++k)
    b.FillGradient(
        CirclePath(at + Vec2{k * 14 * s, -std::fabs(static_cast<float>(k)) * -4 * s}, 15 * s, 16),
        Lighter(leaf, 0.1f), Darker(leaf, 0.2f));
}

void Flower(ShapeBuilder& b, Vec2 at, float s, Color petal) {
  for (int k = 0; k < 5; ++k) {
    float a = k * 2 * kPi / 5;
    b.Fill(CirclePath(at + Vec2{std::cos(a), std::sin(a)} * (5 * s), 4 * s, 10), petal);
  }
  b.Fill(CirclePath(at, 3.5f * s, 10), Rgb(0xffd84a));
}

void Rock(ShapeBuilder& b, Vec2 at, float s, Color c) {
  Path r = RoundCorners(
      Path{at + Vec2{-22 * s, 0}, at + Vec2{-14 * s, -18 * s}, at + Vec2{8 * s, -22 * s},
           at + Vec2{24 * s, -6 * s}, at + Vec2{18 * s, 4 * s}},
      5 * s, 3);
  b.Shadow(r, {0, 3 * s}, 4 * s, WithAlpha(kShadow, 0.5f));
  b.FillGradient(r, Lighter(c, 0.15f), Darker(c, 0.2f));
}

// A hexagon tile half sunk into the ground: the game's own blocks scattered over the land.
void HexStone(ShapeBuilder& b, Vec2 at, float s, Color c) {
  Path h = RoundCorners(HexPath(at, 26 * s), 5 * s, 3);
  b.Shadow(h, {0, 4 * s}, 5 * s, WithAlpha(kShadow, 0.6f));
  b.FillGradient(h, Lighter(c, 0.18f), Darker(c, 0.15f));
  b.RingGradient(h, 2.5f * s, WithAlpha(kWhite, 0.45f), WithAlpha(kWhite, 0.0f));
}

struct Water {
  Vec2 at;
  float rx, ry;
  bool Covers(Vec2 q, float margin) const {
    float dx = (q.x - at.x) / (rx + margin), dy = (q.y - at.y) / (ry + margin);
    return dx * dx + dy * dy <= 1;
  }
};

void Pond(ShapeBuilder& b, Vec2 at, float rx, float ry, Color water) {
  Path shore = EllipsePath(at, rx + 12, ry + 9, 40);
  b.Fill(shore, Rgb(0xe8d9a6, 0.9f));
  Path p = EllipsePath(at, rx, ry, 40);
  b.FillGradient(p, Lighter(water, 0.2f), Darker(water, 0.1f));
  for (int k = 0; k < 3; ++k)
    b.Line(at + Vec2{-rx * 0.4f + k * rx * 0.3f, -ry * 0.2f + k * ry * 0.2f},
           at + Vec2{-rx * 0.2f + k * rx * 0.3f, -ry * 0.2f + k * ry * 0.2f}, 3,
           WithAlpha(kWhite, 0.5f));
}

SpriteDef Page(const Theme& th) {
  const float w = MapArt::kPageWidth * kPpu, h = MapArt::kPageHeight * kPpu;
  SpriteDef d = MakeSprite(th.name, w, h, kPpu);
  ShapeBuilder b(d);
  // Ground: the lower and upper edges are flat bands of the edge colours, so pages join.
  // Ground: the page's colour, turning into the seam colours over its last 320 pixels at
  // either edge so that the pages join.
  Color ground = Rgb(th.ground);
  Color top = SeamAbove(th.kind),
        bottom = SeamAbove((th.kind + MapArt::kPageThemes - 1) % MapArt::kPageThemes);
  b.Fill(RoundRectPath(0, 320, w, h - 640, 0, 1), ground);
  b.FillGradient(RoundRectPath(0, 0, w, 320, 0, 1), top, ground, 0, 320);
  b.FillGradient(RoundRectPath(0, h - 320, w, 320, 0, 1), ground, bottom, h - 320, h);
  // Soft patches of lighter and darker ground.
  Scatter rnd{0x9e3779b9u * static_cast<unsigned>(th.kind + 1)};
  Color mid = ground;
  for (int k = 0; k < 9; ++k) {
    Vec2 c{rnd.Range(60, w - 60), rnd.Range(200, h - 200)};
    float r = rnd.Range(90, 170);
    b.FillRadial(EllipsePath(c, r * 1.3f, r, 32), c,
                 WithAlpha(k % 2 ? Lighter(mid, 0.18f) : Darker(mid, 0.1f), 0.5f),
                 WithAlpha(mid, 0.0f));
  }
  std::vector<Vec2> curve = TrailCurve();
  // Water features sit away from the trail; nothing grows in them.
  std::vector<Water> water;
  if (th.kind == 1) {
    // The lagoon: a wide bay on the side the trail leaves free.
    water = {{{w * 0.18f, h * 0.80f}, 120, 190}, {{w * 0.86f, h * 0.22f}, 80, 60}};
  } else if (th.kind == 0) {
    water = {{{w * 0.84f, h * 0.70f}, 70, 45}};
  } else if (th.kind == 3) {
    water = {{{w * 0.78f, h * 0.28f}, 90, 55}};
  }
  for (const Water& p : water)
    Pond(b, p.at, p.rx, p.ry, th.kind == 3 ? Rgb(0xa9dcf2) : Rgb(0x3fa9d6));
  // The trail: a dark edge, the sandy band and a lighter middle.
  Band(b, curve, 96, Rgb(th.trailEdge, 0.9f));
  Band(b, curve, 80, Rgb(th.trail));
  Band(b, curve, 30, WithAlpha(Lighter(Rgb(th.trail), 0.3f), 0.6f));
  // Scenery: dense near the edges, none on the trail.
  const unsigned leaf[4] = {0x2f8a3e, 0x3a9a55, 0xd0652a, 0x3f6f5a};
  for (int k = 0; k < 70; ++k) {
    Vec2 at{rnd.Range(30, w - 30), rnd.Range(110, h - 110)};
    if (DistanceToCurve(curve, at) < 110) continue;
    bool wet = false;
    for (const Water& p : water) wet = wet || p.Covers(at, 30);
    if (wet) continue;
    float s = rnd.Range(0.8f, 1.35f);
    int pick = static_cast<int>(rnd.Next() * 10);
    Color lc = Rgb(leaf[th.kind]);
    if (th.kind == 2 && pick % 3 == 0) lc = Rgb(0xe8a23a);
    switch (th.kind) {
      case 0:
        if (pick < 4)
          Tree(b, at, s, lc);
        else if (pick < 6)
          Bush(b, at, s, lc);
        else if (pick < 9)
          Flower(b, at, s * 1.4f, pick % 2 ? Rgb(0xffffff) : Rgb(0xf27aa0));
        else
          HexStone(b, at, s, Rgb(0x8fd16a));
        break;
      case 1:
        if (pick < 3)
          Tree(b, at, s, lc);
        else if (pick < 6)
          Rock(b, at, s, Rgb(0xb8b0a0));
        else if (pick < 8)
          Flower(b, at, s * 1.4f, Rgb(0xffe07a));
        else
          HexStone(b, at, s, Rgb(0x59c3c3));
        break;
      case 2:
        if (pick < 6)
          Tree(b, at, s, lc);
        else if (pick < 8)
          Rock(b, at, s, Rgb(0x9b8a74));
        else
          HexStone(b, at, s, Rgb(0xf7943a));
        break;
      default:
        if (pick < 6)
          Pine(b, at, s, lc, true);
        else if (pick < 8)
          Rock(b, at, s, Rgb(0xd8e4ee));
        else
          HexStone(b, at, s, Rgb(0x6fb8e8));
        break;
    }
  }
  return d;
}

SpriteDef Walker() {
  SpriteDef d = MakeSprite("map_walker", 120, 150);
  ShapeBuilder b(d);
  // A round-cornered hexagon buddy in the colour of the top block, with feet and a face.
  b.Fill(EllipsePath({60, 140}, 34, 8, 24), WithAlpha(kShadow, 0.8f));
  b.Fill(EllipsePath({44, 134}, 12, 8, 16), Rgb(0x9a5b12));
  b.Fill(EllipsePath({76, 134}, 12, 8, 16), Rgb(0x9a5b12));
  Path body = RoundCorners(HexPath({60, 78}, 54), 14, 5);
  b.Shadow(body, {0, 4}, 8, kShadow);
  b.FillGradient(body, Rgb(0xffd866), Rgb(0xf0a020));
  b.RingGradient(body, 4, WithAlpha(kWhite, 0.6f), WithAlpha(Rgb(0xa8650a), 0.6f));
  for (float x : {44.0f, 76.0f}) {
    b.Fill(EllipsePath({x, 72}, 10, 13, 20), kWhite);
    b.Fill(CirclePath({x + 2, 75}, 6, 16), Rgb(0x2a2030));
    b.Fill(CirclePath({x + 4, 71}, 2.2f, 8), kWhite);
  }
  b.Arc({60, 90}, 12, 4, 0.3f, kPi - 0.3f, Rgb(0x7a3a08), true);
  b.Fill(EllipsePath({32, 92}, 7, 4, 12), Rgb(0xff8a6a, 0.6f));
  b.Fill(EllipsePath({88, 92}, 7, 4, 12), Rgb(0xff8a6a, 0.6f));
  b.FillGradient(EllipsePath({48, 44}, 20, 9, 20), WithAlpha(kWhite, 0.55f),
                 WithAlpha(kWhite, 0.0f));
  return d;
}

SpriteDef Dot() {
  SpriteDef d = MakeSprite("map_dot", 40, 40);
  ShapeBuilder b(d);
  b.Fill(CirclePath({20, 22}, 13, 20), Rgb(0x000000, 0.22f));
  b.Fill(CirclePath({20, 19}, 11, 20), kWhite);
  return d;
}

SpriteDef FrontierGlow() {
  SpriteDef d = MakeSprite("map_glow", 220, 220);
  ShapeBuilder b(d);
  b.FillRadial(CirclePath({110, 110}, 108, 48), {110, 110}, Rgb(0xfff1a8, 0.0f),
               Rgb(0xfff1a8, 0.0f));
  b.Band(CirclePath({110, 110}, 70, 48), CirclePath({110, 110}, 106, 48), Rgb(0xffe27a, 0.85f),
         Rgb(0xffe27a, 0.0f));
  return d;
}

SpriteDef CoinPlate() {
  SpriteDef d = MakeSprite("map_coin_plate", 150, 70);
  ShapeBuilder b(d);
  Path p = RoundRectPath(4, 6, 142, 58, 29, 8);
  b.Shadow(p, {0, 3}, 5, kShadow);
  b.FillGradient(p, Rgb(0x5a3a12, 0.85f), Rgb(0x3a240a, 0.85f));
  b.Ring(p, 3, Rgb(0xffd866, 0.9f));
  return d;
}

SpriteDef HintBubble() {
  SpriteDef d = MakeSprite("map_hint", 520, 130);
  ShapeBuilder b(d);
  Path p = RoundRectPath(6, 6, 508, 96, 40, 10);
  b.Shadow(p, {0, 5}, 8, kShadow);
  b.FillGradient(p, Rgb(0x33405e, 0.96f), Rgb(0x1f2740, 0.96f));
  b.Ring(p, 3, Rgb(0xffffff, 0.25f));
  return d;
}

// The bubble's pointer, drawn apart so that it can stay over its level.
SpriteDef HintTail() {
  SpriteDef d = MakeSprite("map_hint_tail", 60, 40);
  ShapeBuilder b(d);
  b.Fill(Path{{4, 0}, {56, 0}, {30, 34}}, Rgb(0x1f2740, 0.96f));
  return d;
}

SpriteDef MakerMark() {
  SpriteDef d = MakeSprite("maker_mark", 400, 400);
  ShapeBuilder b(d);
  Vec2 c{200, 200};
  b.FillRadial(CirclePath(c, 196, 64), c, Rgb(0x7fd6ff, 0.25f), Rgb(0x7fd6ff, 0.0f));
  Path outer = RoundCorners(HexPath(c, 150), 26, 6);
  b.Shadow(outer, {0, 10}, 20, Rgb(0x000000, 0.45f));
  b.FillGradient(outer, Rgb(0x6a5cff), Rgb(0x2fb3c9));
  Path inner = RoundCorners(HexPath(c, 126), 20, 6);
  b.FillGradient(inner, Rgb(0x1d2140), Rgb(0x29305a));
  // The Z: two bars and a diagonal.
  Color z = Rgb(0xffd24a);
  b.Line({136, 140}, {264, 140}, 30, z);
  b.Line({264, 140}, {136, 260}, 30, z);
  b.Line({136, 260}, {264, 260}, 30, z);
  b.Fill(StarPath({286, 112}, 22, 6, 4), WithAlpha(kWhite, 0.9f));
  return d;
}

}  // namespace

namespace MapArt {

Color GroundAt(int theme, float t) {
  theme = ((theme % kPageThemes) + kPageThemes) % kPageThemes;
  const Theme& th = kThemes[theme];
  // As the page draws it: its own colour, turning into the seam colours over the last 320
  // pixels at either edge.
  const float h = kPageHeight * kPpu, band = 320;
  float fromTop = (1 - std::clamp(t, 0.f, 1.f)) * h;
  Color ground = Rgb(th.ground);
  if (fromTop < band) return Mix(SeamAbove(th.kind), ground, fromTop / band);
  if (fromTop > h - band)
    return Mix(ground, SeamAbove((th.kind + kPageThemes - 1) % kPageThemes),
               (fromTop - (h - band)) / band);
  return ground;
}

Vec2 LevelSpot(int k) {
  // A wide S through the page from the bottom up, the same on every page.
  float t = static_cast<float>(k) / kLevelsPerPage;
  float x = 2.05f * std::sin(2 * kPi * t + 0.35f) + 0.35f * std::sin(6 * kPi * t);
  float y = -kPageHeight / 2 + kPageHeight * (k + 0.75f) / kLevelsPerPage;
  return {x, y};
}

}  // namespace MapArt

void LoadMapSprites() {
  for (const Theme& th : kThemes) AddSpriteOnce(th.name, [&th] { return Page(th); });
  AddSpriteOnce("map_walker", Walker);
  AddSpriteOnce("map_dot", Dot);
  AddSpriteOnce("map_glow", FrontierGlow);
  AddSpriteOnce("map_coin_plate", CoinPlate);
  AddSpriteOnce("map_hint", HintBubble);
  AddSpriteOnce("map_hint_tail", HintTail);
  AddSpriteOnce("maker_mark", MakerMark);
}
