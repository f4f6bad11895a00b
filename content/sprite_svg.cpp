#include "content/sprite_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace {

using Rgba = std::array<float, 4>;

struct Corner {
  Vec2 p;
  Rgba c;
};

Rgba ToRgba(Color c) { return {c.r, c.g, c.b, c.a}; }

float Dot(const Rgba& a, const Rgba& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

Rgba Sub(const Rgba& a, const Rgba& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}

Rgba Along(const Rgba& base, const Rgba& d, float t) {
  return {base[0] + t * d[0], base[1] + t * d[1], base[2] + t * d[2], base[3] + t * d[3]};
}

int Byte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

std::string Hex(const Rgba& c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", Byte(c[0]), Byte(c[1]), Byte(c[2]));
  return s;
}

std::string Opacity(float a) {
  char s[16];
  std::snprintf(s, sizeof s, "%.3g", Byte(a) / 255.0);
  return s;
}

// The colours across a triangle are interpolated from its corners. When the three corner
// colours lie on one line in colour space (every gradient, band, shadow and glow the shape
// builder makes is a mix of two colours) that is exactly an SVG linear gradient. The
// gradient is given canonically (between the points where its colour line leaves the unit
// colour cube), so the triangles of one fan share one gradient and one path.
class SvgWriter {
 public:
  explicit SvgWriter(const SpriteDef& def) {
    char head[256];
    std::snprintf(head, sizeof head,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
                  "viewBox=\"0 0 %g %g\">\n",
                  def.width, def.height, def.width, def.height);
    head_ = head;
  }

  void Triangle(const Corner& a, const Corner& b, const Corner& c) {
    Vec2 e1 = b.p - a.p, e2 = c.p - a.p;
    float det = e1.x * e2.y - e1.y * e2.x;
    if (std::fabs(det) < 1e-6f) return;  // no area
    Rgba d1 = Sub(b.c, a.c), d2 = Sub(c.c, a.c);
    Rgba dir = Dot(d1, d1) >= Dot(d2, d2) ? d1 : d2;
    float len2 = Dot(dir, dir);
    if (len2 < 1e-8f) {
      Solid(a, b, c, a.c);
      return;
    }
    float s1 = Dot(d1, dir) / len2, s2 = Dot(d2, dir) / len2;
    Rgba r1 = Sub(d1, Along({0, 0, 0, 0}, dir, s1)), r2 = Sub(d2, Along({0, 0, 0, 0}, dir, s2));
    if (Dot(r1, r1) > 1e-5f || Dot(r2, r2) > 1e-5f) {
      Split(a, b, c, 0);  // three unrelated colours: no single gradient
      return;
    }
    // t(p) = g . (p - a.p), with t = s1 at b and s2 at c.
    Vec2 g{(s1 * e2.y - s2 * e1.y) / det, (s2 * e1.x - s1 * e2.x) / det};
    float g2 = g.x * g.x + g.y * g.y;
    // Where the colour line a.c + t dir enters and leaves the unit cube.
    float lo = -1e9f, hi = 1e9f;
    for (int k = 0; k < 4; ++k) {
      if (std::fabs(dir[k]) < 1e-7f) continue;
      float t0 = (0 - a.c[k]) / dir[k], t1 = (1 - a.c[k]) / dir[k];
      lo = std::max(lo, std::min(t0, t1));
      hi = std::min(hi, std::max(t0, t1));
    }
    lo = std::min({lo, 0.0f, s1, s2});
    hi = std::max({hi, 0.0f, s1, s2});
    Vec2 p0 = a.p + g * (lo / g2), p1 = a.p + g * (hi / g2);
    Rgba c0 = Along(a.c, dir, lo), c1 = Along(a.c, dir, hi);
    if (p1.y < p0.y || (p1.y == p0.y && p1.x < p0.x)) {  // one way round for every triangle
      std::swap(p0, p1);
      std::swap(c0, c1);
    }
    // A neighbour in the same fan that differs only by rounding keeps the gradient in use,
    // so no seam opens between two paths.
    if (!lastGradient_.empty() && Close(p0, last_.p0, p0, p1) && Close(p1, last_.p1, p0, p1) &&
        SameByte(c0, last_.c0) && SameByte(c1, last_.c1)) {
      Piece("fill=\"url(#" + lastGradient_ + ")\"", a.p, b.p, c.p);
      return;
    }
    char key[256];
    std::snprintf(key, sizeof key, "%.1f %.1f %.1f %.1f %s %s %s %s", p0.x, p0.y, p1.x, p1.y,
                  Hex(c0).c_str(), Opacity(c0[3]).c_str(), Hex(c1).c_str(), Opacity(c1[3]).c_str());
    auto [it, added] = gradients_.emplace(key, static_cast<int>(gradients_.size()));
    std::string id = "g" + std::to_string(it->second);
    if (added) {
      char def[384];
      std::snprintf(def, sizeof def,
                    "<linearGradient id=\"%s\" gradientUnits=\"userSpaceOnUse\" x1=\"%.1f\" "
                    "y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"><stop offset=\"0\" stop-color=\"%s\" "
                    "stop-opacity=\"%s\"/><stop offset=\"1\" stop-color=\"%s\" "
                    "stop-opacity=\"%s\"/></linearGradient>\n",
                    id.c_str(), p0.x, p0.y, p1.x, p1.y, Hex(c0).c_str(), Opacity(c0[3]).c_str(),
                    Hex(c1).c_str(), Opacity(c1[3]).c_str());
      defs_ += def;
    }
    lastGradient_ = id;
    last_ = {p0, p1, c0, c1};
    Piece("fill=\"url(#" + id + ")\"", a.p, b.p, c.p);
  }

  std::string Finish() {
    Close();
    std::string out = head_;
    if (!defs_.empty()) out += "<defs>\n" + defs_ + "</defs>\n";
    return out + body_ + "</svg>\n";
  }

 private:
  void Solid(const Corner& a, const Corner& b, const Corner& c, const Rgba& colour) {
    if (Byte(colour[3]) == 0) return;
    lastGradient_.clear();
    std::string fill = "fill=\"" + Hex(colour) + "\"";
    if (Byte(colour[3]) < 255) fill += " fill-opacity=\"" + Opacity(colour[3]) + "\"";
    Piece(fill, a.p, b.p, c.p);
  }

  // Halves the triangle until each piece is nearly one colour.
  void Split(const Corner& a, const Corner& b, const Corner& c, int depth) {
    auto mid = [](const Corner& x, const Corner& y) {
      Corner m;
      m.p = (x.p + y.p) * 0.5f;
      for (int k = 0; k < 4; ++k) m.c[k] = (x.c[k] + y.c[k]) / 2;
      return m;
    };
    float spread = 0;
    for (int k = 0; k < 4; ++k)
      spread =
          std::max(spread, std::max({a.c[k], b.c[k], c.c[k]}) - std::min({a.c[k], b.c[k], c.c[k]}));
    if (depth < 4 && spread > 0.04f) {
      Corner ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
      Split(a, ab, ca, depth + 1);
      Split(ab, b, bc, depth + 1);
      Split(ca, bc, c, depth + 1);
      Split(ab, bc, ca, depth + 1);
      return;
    }
    Rgba m;
    for (int k = 0; k < 4; ++k) m[k] = (a.c[k] + b.c[k] + c.c[k]) / 3;
    Solid(a, b, c, m);
  }

  // Pieces with the same fill, one after another, go into one path.
  void Piece(const std::string& fill, Vec2 a, Vec2 b, Vec2 c) {
    if (fill != fill_) {
      Close();
      fill_ = fill;
      body_ += "<path " + fill_ + " d=\"";
    }
    char tri[160];
    std::snprintf(tri, sizeof tri, "M%.1f %.1fL%.1f %.1fL%.1f %.1fZ", a.x, a.y, b.x, b.y, c.x, c.y);
    body_ += tri;
  }

  void Close() {
    if (!fill_.empty()) body_ += "\"/>\n";
    fill_.clear();
  }

  static bool Close(Vec2 p, Vec2 q, Vec2 p0, Vec2 p1) {
    float tolerance = 0.2f + 0.002f * (p1 - p0).Length();
    return std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance;
  }
  static bool SameByte(const Rgba& a, const Rgba& b) {
    for (int k = 0; k < 4; ++k)
      if (std::abs(Byte(a[k]) - Byte(b[k])) > 1) return false;
    return true;
  }

  struct Gradient {
    Vec2 p0, p1;
    Rgba c0, c1;
  };
  Gradient last_;
  std::string lastGradient_;
  std::string head_, defs_, body_, fill_;
  std::map<std::string, int> gradients_;
};

}  // namespace

std::string SpriteToSvg(const SpriteDef& def) {
  SvgWriter w(def);
  const int n = static_cast<int>(def.vertices.size());
  auto corner = [&](int k) {
    const ShapeVertex& v = def.vertices[k];
    return Corner{{v.x, v.y}, ToRgba(v.color)};
  };
  for (size_t i = 0; i + 2 < def.indices.size(); i += 3) {
    int ia = def.indices[i], ib = def.indices[i + 1], ic = def.indices[i + 2];
    if (ia < 0 || ib < 0 || ic < 0 || ia >= n || ib >= n || ic >= n) continue;
    w.Triangle(corner(ia), corner(ib), corner(ic));
  }
  return w.Finish();
}
