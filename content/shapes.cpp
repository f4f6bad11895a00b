/*
 * Turns outlines into coloured triangles for sprites that are drawn from code. The outline
 * functions return plain point lists, which can be rounded, offset, moved, scaled or clipped
 * before a ShapeBuilder appends their vertices and indices to the SpriteDef it refers to. Filled
 * shapes become triangle fans around a centre vertex, while rings, shadows, glows and arcs become
 * strips between two outlines matched point by point. The strips therefore depend on OffsetPath
 * giving back as many points as it received, in the same order. Triangles pile up in call order,
 * so a shadow has to be added before the shape that should cover it.
 */
#include "content/shapes.h"

#include <algorithm>
#include <cmath>

namespace {

// A vector shorter than 1e-6 becomes exactly {0, 0}; OffsetPath and Line compare against that
// value to detect edges without a direction.
Vec2 Normalized(Vec2 v) {
  float len = v.Length();
  return len > 1e-6f ? v * (1.0f / len) : Vec2{0, 0};
}
float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// This is the mean of the points, not the centre of the area, so closely spaced points on one side
// pull it towards them.
Vec2 Centroid(const Path& p) {
  Vec2 c;
  for (Vec2 v : p) c = c + v;
  return p.empty() ? c : c * (1.0f / static_cast<float>(p.size()));
}

// Height range of an outline.
void YRange(const Path& p, float& y0, float& y1) {
  // An empty outline leaves y0 above y1, a range that GradientAt answers with the top colour.
  y0 = 1e30f;
  y1 = -1e30f;
  for (Vec2 v : p) {
    y0 = std::min(y0, v.y);
    y1 = std::max(y1, v.y);
  }
}

// A range without height gives the top colour instead of dividing by zero; Fill relies on this by
// passing 0 for both ends.
Color GradientAt(float y, Color top, Color bottom, float y0, float y1) {
  float t = y1 > y0 ? std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
  return Mix(top, bottom, t);
}

// Keeps the part of a convex outline where keep(point) holds; `cut` gives the crossing.
template <typename Keep>
Path ClipHalfPlane(const Path& p, float yCut, Keep keep) {
  // Walks the edges in order, so the winding is kept. For a square with y from 0 to 10 cut at 4
  // and the upper part kept, the two side edges cross at t = 0.4 and t = 0.6, and the result is
  // the rectangle from 0 to 4.
  Path out;
  size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    Vec2 a = p[i], b = p[(i + 1) % n];
    bool ka = keep(a), kb = keep(b);
    if (ka) out.push_back(a);
    // The ends lie on different sides of the cut, so b.y - a.y can't be zero here. An end exactly
    // on the line counts as kept and is also the crossing, so it can appear twice in the result.
    if (ka != kb) {
      float t = (yCut - a.y) / (b.y - a.y);
      out.push_back({a.x + (b.x - a.x) * t, yCut});
    }
  }
  return out;
}

}  // namespace

// ---- Colours ---------------------------------------------------------------------------

Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}
// The white end of the mix carries c's own alpha, which is what leaves the alpha unchanged.
Color Lighter(Color c, float t) { return Mix(c, Color(1, 1, 1, c.a), t); }
Color Darker(Color c, float t) { return Mix(c, Color(0, 0, 0, c.a), t); }
Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// ---- Outlines --------------------------------------------------------------------------

Path HexPath(Vec2 center, float radius) {
  Path p;
  for (int k = 0; k < 6; ++k) {
    // Corners 0 and 3 lie on the horizontal axis, so the hexagon is 2 * radius wide but only about
    // 1.73 * radius high: radius 150 gives roughly 300 x 260.
    float a = kPi / 3 * static_cast<float>(k);
    p.push_back({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
  }
  return p;
}

Path EllipsePath(Vec2 center, float rx, float ry, int segments) {
  Path p;
  segments = std::max(segments, 3);
  for (int k = 0; k < segments; ++k) {
    float a = 2 * kPi * static_cast<float>(k) / static_cast<float>(segments);
    p.push_back({center.x + rx * std::cos(a), center.y + ry * std::sin(a)});
  }
  return p;
}

Path CirclePath(Vec2 center, float radius, int segments) {
  return EllipsePath(center, radius, radius, segments);
}

Path RoundRectPath(float x, float y, float w, float h, float radius, int cornerSegments) {
  // At the full half side two neighbouring arcs end in the same point, and at radius 0 each corner
  // repeats one point. OffsetPath copes with such duplicates.
  radius = std::clamp(radius, 0.0f, std::min(w, h) / 2);
  cornerSegments = std::max(cornerSegments, 1);
  Path p;
  // Corner centres clockwise on screen from the top-right, each sweeping a quarter turn.
  const Vec2 centres[4] = {{x + w - radius, y + radius},
                           {x + w - radius, y + h - radius},
                           {x + radius, y + h - radius},
                           {x + radius, y + radius}};
  for (int c = 0; c < 4; ++c) {
    float start = -kPi / 2 + kPi / 2 * static_cast<float>(c);
    for (int k = 0; k <= cornerSegments; ++k) {
      float a = start + kPi / 2 * static_cast<float>(k) / static_cast<float>(cornerSegments);
      p.push_back({centres[c].x + radius * std::cos(a), centres[c].y + radius * std::sin(a)});
    }
  }
  return p;
}

Path StarPath(Vec2 center, float outer, float inner, int points) {
  Path p;
  // Tips and notches alternate, so there are 2 * points vertices, half a tip spacing apart: with 4
  // points they are 45 degrees apart.
  for (int k = 0; k < 2 * points; ++k) {
    float a = -kPi / 2 + kPi * static_cast<float>(k) / static_cast<float>(points);
    float r = (k % 2 == 0) ? outer : inner;
    p.push_back({center.x + r * std::cos(a), center.y + r * std::sin(a)});
  }
  return p;
}

Path RoundCorners(const Path& p, float radius, int segments) {
  size_t n = p.size();
  if (n < 3 || radius <= 0) return p;
  Path out;
  for (size_t i = 0; i < n; ++i) {
    Vec2 prev = p[(i + n - 1) % n], at = p[i], next = p[(i + 1) % n];
    Vec2 u = Normalized(prev - at), w = Normalized(next - at);
    float cosPhi = std::clamp(Dot(u, w), -1.0f, 1.0f);
    float halfAngle = std::acos(cosPhi) / 2;
    // On a straight run u + w vanishes and leaves no bisector to put the centre on; on a fold tan
    // and sin approach zero and the divisions below blow up. Such a point is kept as it is.
    if (halfAngle > kPi / 2 - 1e-3f || halfAngle < 1e-3f) {  // straight or folded back
      out.push_back(at);
      continue;
    }
    // Distance from the corner to where the arc touches each edge. In a hexagon the half angle is
    // 60 degrees, so radius 26 gives t of about 15 and a centre about 30 from the corner.
    float t = radius / std::tan(halfAngle);
    // Each corner may use at most half of its shorter edge, so that the arcs at both ends of an
    // edge can't overlap. The radius is then derived again from t to keep the arc tangent.
    float room = std::min((prev - at).Length(), (next - at).Length()) / 2;
    float r = radius;
    if (t > room) {
      t = room;
      r = t * std::tan(halfAngle);
    }
    Vec2 centre = at + Normalized(u + w) * (r / std::sin(halfAngle));
    Vec2 t1 = at + u * t, t2 = at + w * t;
    float a1 = std::atan2(t1.y - centre.y, t1.x - centre.x);
    float a2 = std::atan2(t2.y - centre.y, t2.x - centre.x);
    // Wrapped into -pi..pi so the arc takes the short way round: from 170 to -170 degrees the raw
    // difference is -340, which becomes +20. The sign also lets concave corners turn the other
    // way.
    float sweep = a2 - a1;
    while (sweep > kPi) sweep -= 2 * kPi;
    while (sweep < -kPi) sweep += 2 * kPi;
    for (int k = 0; k <= segments; ++k) {
      float a = a1 + sweep * static_cast<float>(k) / static_cast<float>(segments);
      out.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
  }
  return out;
}

// Shoelace sum. With y down, a positive result means the points run clockwise on screen, as those
// of HexPath and EllipsePath do.
float SignedArea(const Path& p) {
  float a = 0;
  size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    Vec2 u = p[i], v = p[(i + 1) % n];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

Path OffsetPath(const Path& p, float d) {
  size_t n = p.size();
  if (n < 3) return p;
  // The winding decides which side of an edge is outside, so a positive d grows the outline
  // whichever way it runs.
  float side = SignedArea(p) >= 0 ? 1.0f : -1.0f;
  auto edgeNormal = [&](Vec2 a, Vec2 b) {
    Vec2 e = Normalized(b - a);
    return Vec2{e.y, -e.x} * side;
  };
  Path out;
  out.reserve(n);
  // Neighbours are the nearest points that are not (almost) on top of this one, so repeated
  // points (where two arcs meet) move together.
  auto distinct = [&](size_t i, size_t step) {
    // A step of n - 1 walks backwards modulo n. The loop ends after n - 1 steps even if all points
    // coincide.
    size_t j = i;
    for (size_t k = 1; k < n; ++k) {
      j = (j + step) % n;
      if ((p[j] - p[i]).Length() > 1e-3f) break;
    }
    return p[j];
  };
  for (size_t i = 0; i < n; ++i) {
    Vec2 prev = distinct(i, n - 1), at = p[i], next = distinct(i, 1);
    Vec2 n1 = edgeNormal(prev, at), n2 = edgeNormal(at, next);
    // An edge without length has no normal, so it borrows the other edge's.
    if (n1 == Vec2{0, 0}) n1 = n2;
    if (n2 == Vec2{0, 0}) n2 = n1;
    Vec2 m = Normalized(n1 + n2);
    if (m == Vec2{0, 0}) m = n1;
    // c is the cosine between the bisector and an edge normal; dividing by it moves the edges, not
    // just the point, by d. At a right angle c is about 0.707, so the point moves 1.41 * d.
    float c = std::max(Dot(m, n1), 0.25f);
    out.push_back(at + m * (d / c));
  }
  return out;
}

Path Translate(const Path& p, Vec2 by) {
  Path out = p;
  for (Vec2& v : out) v = v + by;
  return out;
}

Path ScalePath(const Path& p, Vec2 center, float sx, float sy) {
  Path out = p;
  for (Vec2& v : out) v = {center.x + (v.x - center.x) * sx, center.y + (v.y - center.y) * sy};
  return out;
}

Path ClipAbove(const Path& p, float yCut) {
  return ClipHalfPlane(p, yCut, [yCut](Vec2 v) { return v.y <= yCut; });
}
Path ClipBelow(const Path& p, float yCut) {
  return ClipHalfPlane(p, yCut, [yCut](Vec2 v) { return v.y >= yCut; });
}

// ---- Builder ---------------------------------------------------------------------------

int ShapeBuilder::Vertex(Vec2 p, Color c) {
  def_.vertices.push_back({p.x, p.y, c});
  return static_cast<int>(def_.vertices.size() - 1);
}

void ShapeBuilder::Triangle(Vec2 a, Vec2 b, Vec2 c, Color color) {
  // The index triple relies on Vertex appending consecutively, so nothing may be added between
  // these calls.
  int i = Vertex(a, color);
  Vertex(b, color);
  Vertex(c, color);
  def_.indices.insert(def_.indices.end(), {i, i + 1, i + 2});
}

void ShapeBuilder::Fill(const Path& p, Color color) { FillGradient(p, color, color, 0, 0); }

void ShapeBuilder::FillGradient(const Path& p, Color top, Color bottom) {
  float y0, y1;
  YRange(p, y0, y1);
  FillGradient(p, top, bottom, y0, y1);
}

void ShapeBuilder::FillGradient(const Path& p, Color top, Color bottom, float y0, float y1) {
  if (p.size() < 3) return;
  // Adds one centre vertex and n outline vertices; the modulo below closes the fan from the last
  // point back to the first. Colours are computed only at these vertices.
  Vec2 c = Centroid(p);
  int centre = Vertex(c, GradientAt(c.y, top, bottom, y0, y1));
  int first = static_cast<int>(def_.vertices.size());
  for (Vec2 v : p) Vertex(v, GradientAt(v.y, top, bottom, y0, y1));
  int n = static_cast<int>(p.size());
  for (int k = 0; k < n; ++k)
    def_.indices.insert(def_.indices.end(), {centre, first + k, first + (k + 1) % n});
}

void ShapeBuilder::FillRadial(const Path& p, Vec2 center, Color inner, Color outer) {
  if (p.size() < 3) return;
  int centre = Vertex(center, inner);
  int first = static_cast<int>(def_.vertices.size());
  for (Vec2 v : p) Vertex(v, outer);
  int n = static_cast<int>(p.size());
  for (int k = 0; k < n; ++k)
    def_.indices.insert(def_.indices.end(), {centre, first + k, first + (k + 1) % n});
}

// Point k of one outline is joined to point k of the other, so both must start at the same place
// and run the same way. Surplus points of the longer one are ignored.
void ShapeBuilder::Band(const Path& inner, const Path& outer, Color innerColor, Color outerColor) {
  size_t n = std::min(inner.size(), outer.size());
  if (n < 2) return;
  int first = static_cast<int>(def_.vertices.size());
  for (size_t k = 0; k < n; ++k) {
    Vertex(inner[k], innerColor);
    Vertex(outer[k], outerColor);
  }
  int m = static_cast<int>(n);
  for (int k = 0; k < m; ++k) {
    // Inner points have even offsets and outer points odd ones. With n = 4 the last quad has a =
    // first + 6 and b = first, which closes the ring.
    int a = first + 2 * k, b = first + 2 * ((k + 1) % m);
    def_.indices.insert(def_.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
  }
}

void ShapeBuilder::BandGradient(const Path& inner, const Path& outer, Color top, Color bottom,
                                float y0, float y1) {
  size_t n = std::min(inner.size(), outer.size());
  if (n < 2) return;
  int first = static_cast<int>(def_.vertices.size());
  for (size_t k = 0; k < n; ++k) {
    Vertex(inner[k], GradientAt(inner[k].y, top, bottom, y0, y1));
    Vertex(outer[k], GradientAt(outer[k].y, top, bottom, y0, y1));
  }
  int m = static_cast<int>(n);
  for (int k = 0; k < m; ++k) {
    int a = first + 2 * k, b = first + 2 * ((k + 1) % m);
    def_.indices.insert(def_.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
  }
}

void ShapeBuilder::Ring(const Path& p, float width, Color color) {
  Band(OffsetPath(p, -width), p, color, color);
}

void ShapeBuilder::RingGradient(const Path& p, float width, Color top, Color bottom) {
  float y0, y1;
  YRange(p, y0, y1);
  BandGradient(OffsetPath(p, -width), p, top, bottom, y0, y1);
}

void ShapeBuilder::Shadow(const Path& p, Vec2 offset, float blur, Color color) {
  constexpr int kSteps = 4;
  Path moved = Translate(p, offset);
  // With blur 8 the solid core is inset by 4 and the band edges follow at -2, 0, 2 and 4. Their
  // alpha factors are 0.5625, 0.25, 0.0625 and 0, so the moved outline itself has a quarter of the
  // colour's alpha.
  Path core = OffsetPath(moved, -blur / 2);
  Fill(core, color);
  // Alpha follows (1 - t)^2 from the inner edge of the blur to its outer edge.
  Path inner = core;
  for (int k = 1; k <= kSteps; ++k) {
    float t0 = static_cast<float>(k - 1) / kSteps, t = static_cast<float>(k) / kSteps;
    // Offset from the moved outline rather than from the previous step, so that miter limits don't
    // accumulate. Each band starts with the alpha the last one ended with, leaving no visible
    // step.
    Path outer = OffsetPath(moved, -blur / 2 + blur * t);
    Band(inner, outer, WithAlpha(color, color.a * (1 - t0) * (1 - t0)),
         WithAlpha(color, color.a * (1 - t) * (1 - t)));
    inner = std::move(outer);
  }
}

void ShapeBuilder::Glow(const Path& p, float width, Color color) {
  constexpr int kSteps = 3;
  // Starts on the outline itself and adds nothing inside it; the alpha factors at the edges are 1,
  // 4/9, 1/9 and 0.
  Path inner = p;
  for (int k = 1; k <= kSteps; ++k) {
    float t0 = static_cast<float>(k - 1) / kSteps, t = static_cast<float>(k) / kSteps;
    Path outer = OffsetPath(p, width * t);
    Band(inner, outer, WithAlpha(color, color.a * (1 - t0) * (1 - t0)),
         WithAlpha(color, color.a * (1 - t) * (1 - t)));
    inner = std::move(outer);
  }
}

void ShapeBuilder::Line(Vec2 a, Vec2 b, float width, Color color, bool roundCaps) {
  Vec2 dir = Normalized(b - a);
  // A segment without length still gets a direction, so its two round caps form a full dot.
  if (dir == Vec2{0, 0}) dir = {1, 0};
  Vec2 side = Vec2{-dir.y, dir.x} * (width / 2);
  Fill({a + side, b + side, b - side, a - side}, color);
  if (!roundCaps) return;
  constexpr int kCapSegments = 8;
  // The side vector is the line's direction turned by a quarter. Sweeping pi from it passes behind
  // a; starting pi later passes beyond b.
  float base = std::atan2(side.y, side.x);
  for (int end = 0; end < 2; ++end) {
    Vec2 c = end == 0 ? a : b;
    float start = end == 0 ? base : base + kPi;  // sweep the half facing away from the line
    Path cap{c};
    for (int k = 0; k <= kCapSegments; ++k) {
      float ang = start + kPi * static_cast<float>(k) / kCapSegments;
      cap.push_back({c.x + width / 2 * std::cos(ang), c.y + width / 2 * std::sin(ang)});
    }
    int centre = Vertex(c, color);
    int first = static_cast<int>(def_.vertices.size());
    // Skips cap[0], the centre, which was added just above. The fan stays open because its
    // straight side is the end of the line's body.
    for (size_t k = 1; k < cap.size(); ++k) Vertex(cap[k], color);
    for (int k = 0; k < kCapSegments; ++k)
      def_.indices.insert(def_.indices.end(), {centre, first + k, first + k + 1});
  }
}

void ShapeBuilder::Arc(Vec2 center, float r, float width, float a0, float a1, Color color,
                       bool roundCaps) {
  // About one segment per 3 pixels of arc length, within 4 to 64: radius 12 over 2.54 radians
  // gives 10.
  int segments = std::clamp(static_cast<int>(std::abs(a1 - a0) * r / 3), 4, 64);
  Path inner, outer;
  for (int k = 0; k <= segments; ++k) {
    float a = a0 + (a1 - a0) * static_cast<float>(k) / static_cast<float>(segments);
    Vec2 d{std::cos(a), std::sin(a)};
    inner.push_back(center + d * (r - width / 2));
    outer.push_back(center + d * (r + width / 2));
  }
  // An open strip: no quad joins the last point back to the first.
  int first = static_cast<int>(def_.vertices.size());
  for (int k = 0; k <= segments; ++k) {
    Vertex(inner[k], color);
    Vertex(outer[k], color);
  }
  for (int k = 0; k < segments; ++k) {
    int a = first + 2 * k, b = a + 2;
    def_.indices.insert(def_.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
  }
  if (roundCaps) {
    Vec2 ends[2] = {center + Vec2{std::cos(a0), std::sin(a0)} * r,
                    center + Vec2{std::cos(a1), std::sin(a1)} * r};
    for (Vec2 e : ends) Fill(CirclePath(e, width / 2, 16), color);
  }
}

// Sets only the name and measures; the geometry comes from a ShapeBuilder, which holds a
// reference, so the definition must outlive it.
SpriteDef MakeSprite(const char* name, float width, float height, float pixelsPerUnit,
                     float border) {
  SpriteDef def;
  def.name = name;
  def.width = width;
  def.height = height;
  def.pixelsPerUnit = pixelsPerUnit;
  def.border = border;
  return def;
}
