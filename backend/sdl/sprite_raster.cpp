#include "backend/sdl/sprite_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "backend/sdl/blitters.h"
#include "backend/sdl/draw_context.h"
#include "backend/sdl/draw_util.h"
#include "backend/sdl/sdl_downsample.h"

// The fill runs a pixel's four channels as the lanes of one vector with SSE2 where the compiler
// targets it (every x86-64), and as the plain loop elsewhere (ARM, the browser's WebAssembly).
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HEXFUSE_FILL_SSE2 1
#endif

using blit::Div255;

void Bleed(SDL_Surface* small) {
  const int w = small->w, h = small->h;
  if (w <= 0 || h <= 0) return;
  auto row = [small](int y) { return draw::PixelRow(small, y); };
  // Nothing transparent to spread into (a map's page): nothing to do, nothing allocated.
  bool clear = false;
  for (int y = 0; y < h && !clear; ++y) {
    const uint32_t* p = row(y);
    for (int x = 0; x < w && !clear; ++x) clear = (p[x] >> 24) == 0;
  }
  if (!clear) return;
  // Done in place, a row at a time. Spreading writes only pixels of alpha 0 and leaves their
  // alpha 0, so the pixels known in a pass follow from the alpha alone: in the first, those
  // not fully transparent; in the second, those with such a pixel among their eight neighbours
  // and themselves. A pass reads only pixels known in it and writes only pixels not known,
  // so writing as it goes gives what writing all at once at its end would.
  // Per row of a pass: known[] and across[] (known, or beside a known one in its row), in
  // rings of three rows; `any` collects the opaque pixels of three rows for the second pass.
  std::vector<uint8_t> masks(static_cast<size_t>(w) * 7);
  uint8_t* known[3] = {masks.data(), masks.data() + w, masks.data() + 2 * w};
  uint8_t* across[3] = {masks.data() + 3 * w, masks.data() + 4 * w, masks.data() + 5 * w};
  uint8_t* any = masks.data() + 6 * w;
  auto slot = [](int y) { return static_cast<size_t>((y + 3) % 3); };
  for (int pass = 0; pass < 2; ++pass) {
    // The masks of row y (all clear outside the surface).
    auto fill = [&](int y) {
      uint8_t* k = known[slot(y)];
      uint8_t* a = across[slot(y)];
      if (y < 0 || y >= h) {
        std::memset(k, 0, static_cast<size_t>(w));
        std::memset(a, 0, static_cast<size_t>(w));
        return;
      }
      if (pass == 0) {
        const uint32_t* p = row(y);
        for (int x = 0; x < w; ++x) k[x] = (p[x] >> 24) != 0;
      } else {
        std::memset(any, 0, static_cast<size_t>(w));
        for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
          const uint32_t* p = row(ny);
          for (int x = 0; x < w; ++x) any[x] |= (p[x] >> 24) != 0;
        }
        for (int x = 0; x < w; ++x)
          k[x] = any[x] | (x > 0 ? any[x - 1] : 0) | (x + 1 < w ? any[x + 1] : 0);
      }
      for (int x = 0; x < w; ++x)
        a[x] = k[x] | (x > 0 ? k[x - 1] : 0) | (x + 1 < w ? k[x + 1] : 0);
    };
    fill(-1);
    fill(0);
    for (int y = 0; y < h; ++y) {
      fill(y + 1);
      const uint8_t* kRows[3] = {known[slot(y - 1)], known[slot(y)], known[slot(y + 1)]};
      const uint8_t *up = across[slot(y - 1)], *mid = across[slot(y)], *down = across[slot(y + 1)];
      uint32_t* out = row(y);
      for (int x = 0; x < w; ++x) {
        if (kRows[1][x] || !(up[x] | mid[x] | down[x])) continue;
        unsigned r = 0, g = 0, b = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          int ny = y + dy;
          if (ny < 0 || ny >= h) continue;
          const uint8_t* k = kRows[dy + 1];
          const uint32_t* src = row(ny);
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx;
            if (nx < 0 || nx >= w || !k[nx]) continue;
            uint32_t p = src[nx];
            r += (p >> 16) & 255;
            g += (p >> 8) & 255;
            b += p & 255;
            ++n;
          }
        }
        out[x] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
      }
    }
  }
}

namespace {

// A triangle set up for filling.
struct Edge {
  float a, b, c;  // the edge's function a * x + b * y + c, positive inside
  bool topLeft;   // a pixel centre on the edge belongs to the triangle (the top-left rule)
};
struct Triangle {
  Edge e[3];  // edge i lies opposite corner i: its function over the area is corner i's weight
  float inv;  // 1 / |area|
  float cf[3][4];  // the corners' colours: blue, green, red, alpha (a pixel's bytes in order)
  float dch[4];    // the colour's step a pixel, the same on every row
  float xlo, xhi;  // the corners' leftmost and rightmost x
  int ymin, ymax;  // the rows whose centres it may cover, within the surface
};

// Sets `t` up from the corners; false when the triangle leaves every pixel as it was.
bool SetUp(const SDL_Surface* dst, const SDL_Vertex& v0, const SDL_Vertex& v1,
           const SDL_Vertex& v2, float yOffset, Triangle& t) {
  // Corners all clear: the alpha is 0.5 at every pixel, which truncates to 0.
  if (v0.color.a == 0 && v1.color.a == 0 && v2.color.a == 0) return false;
  const float x0 = v0.position.x, y0 = v0.position.y - yOffset;
  const float x1 = v1.position.x, y1 = v1.position.y - yOffset;
  const float x2 = v2.position.x, y2 = v2.position.y - yOffset;
  const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (std::fabs(area) < 1e-9f) return false;
  auto edge = [area](float xa, float ya, float xb, float yb) {
    Edge e{ya - yb, xb - xa, xa * yb - xb * ya, false};
    if (area < 0) {
      e.a = -e.a;
      e.b = -e.b;
      e.c = -e.c;
    }
    e.topLeft = e.a > 0 || (e.a == 0 && e.b > 0);
    return e;
  };
  t.e[0] = edge(x1, y1, x2, y2);
  t.e[1] = edge(x2, y2, x0, y0);
  t.e[2] = edge(x0, y0, x1, y1);
  t.inv = 1.0f / std::fabs(area);
  const SDL_Color c[3] = {v0.color, v1.color, v2.color};
  for (int i = 0; i < 3; ++i) {
    t.cf[i][0] = c[i].b;
    t.cf[i][1] = c[i].g;
    t.cf[i][2] = c[i].r;
    t.cf[i][3] = c[i].a;
  }
  for (int k = 0; k < 4; ++k)
    t.dch[k] = (t.e[0].a * t.cf[0][k] + t.e[1].a * t.cf[1][k] + t.e[2].a * t.cf[2][k]) * t.inv;
  t.ymin = std::max(0, static_cast<int>(std::ceil(std::min({y0, y1, y2}) - 0.5f)));
  t.ymax = std::min(dst->h - 1, static_cast<int>(std::floor(std::max({y0, y1, y2}) - 0.5f)));
  t.xlo = std::min({x0, x1, x2});
  t.xhi = std::max({x0, x1, x2});
  return t.ymin <= t.ymax;
}

// The span the three half-planes leave on row y, a pixel wider each side: the exact ends are
// found from it pixel by pixel. False when the row has none. `rowTerm` receives each edge's
// function on the row less a * (x + 0.5).
bool Estimate(const Triangle& t, int y, int w, float rowTerm[3], int& xs, int& xe) {
  const float py = static_cast<float>(y) + 0.5f;
  float xl = t.xlo, xr = t.xhi;
  for (int i = 0; i < 3; ++i) {
    const Edge& ed = t.e[i];
    float k = rowTerm[i] = ed.b * py + ed.c;
    if (ed.a > 0)
      xl = std::max(xl, -k / ed.a);
    else if (ed.a < 0)
      xr = std::min(xr, -k / ed.a);
    else if (k < 0 || (k == 0 && !ed.topLeft))
      return false;
  }
  if (xr < xl) return false;
  xs = std::max(0, static_cast<int>(std::floor(xl - 0.5f)) - 1);
  xe = std::min(w - 1, static_cast<int>(std::ceil(xr - 0.5f)) + 1);
  return true;
}

// The span's exact ends come from the edge functions worked out afresh at each pixel, in the
// same order for every triangle: on an edge two triangles share, one's value is then exactly
// the other's negated, so each pixel there belongs to exactly one of them. (Values stepped
// along each triangle's own span drift apart and leave pixels to neither: a dotted line along
// the join, which a stretched middle blows up into blocks.)
inline bool Inside(const Edge& e, float rowTerm, int x) {
  float v = e.a * (static_cast<float>(x) + 0.5f) + rowTerm;
  return v > 0 || (v == 0 && e.topLeft);
}

// One row's span: pixels xs..xe of `row`, the first one's colour `ch` and the step a pixel
// `dch`. Each pixel's colour is the one before plus the step, channel by channel in single
// precision, clamped to 0..255 and truncated (the colour is 0.5 up, so that this rounds), and
// blended over what is there as SDL's software renderer blends.
void SpanScalar(uint32_t* row, int xs, int xe, float ch[4], const float dch[4]) {
  for (int x = xs; x <= xe; ++x) {
    unsigned sa = static_cast<unsigned>(std::clamp(ch[3], 0.f, 255.f));
    if (sa) {
      unsigned sr = static_cast<unsigned>(std::clamp(ch[2], 0.f, 255.f));
      unsigned sg = static_cast<unsigned>(std::clamp(ch[1], 0.f, 255.f));
      unsigned sb = static_cast<unsigned>(std::clamp(ch[0], 0.f, 255.f));
      uint32_t d = row[x];
      unsigned na = 255 - sa;
      unsigned dr = Div255(sr * sa + ((d >> 16) & 255) * na);
      unsigned dg = Div255(sg * sa + ((d >> 8) & 255) * na);
      unsigned db = Div255(sb * sa + (d & 255) * na);
      unsigned da = sa + Div255((d >> 24) * na);
      row[x] = (da << 24) | (dr << 16) | (dg << 8) | db;
    }
    for (int k = 0; k < 4; ++k) ch[k] += dch[k];
  }
}

#ifdef HEXFUSE_FILL_SSE2

// The fast fill: a pixel's four channels are the lanes of one vector, so its colour comes from
// the same single-precision sums lane by lane, with the same clamp and truncation, and the
// blend runs in 16-bit lanes two pixels a step. A span's ends are found four pixels a test,
// each pixel's edge function worked out as the plain loop works it out (no fused operations:
// the build targets plain SSE2, without FMA).

// The first pixel of l..r inside left edge `e` (r + 1 when none is).
inline int FirstInside(const Edge& e, float rowTerm, int l, int r) {
  const __m128 a = _mm_set1_ps(e.a), k = _mm_set1_ps(rowTerm), zero = _mm_setzero_ps();
  for (int x = l; x <= r; x += 4) {
    const __m128 px = _mm_add_ps(
        _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))),
        _mm_set1_ps(0.5f));
    const __m128 v = _mm_add_ps(_mm_mul_ps(a, px), k);
    const int in = _mm_movemask_ps(e.topLeft ? _mm_cmpge_ps(v, zero) : _mm_cmpgt_ps(v, zero));
    if (in) return std::min(x + std::countr_zero(static_cast<unsigned>(in)), r + 1);
  }
  return r + 1;
}

// The last pixel of l..r inside right edge `e` (l - 1 when none is).
inline int LastInside(const Edge& e, float rowTerm, int l, int r) {
  const __m128 a = _mm_set1_ps(e.a), k = _mm_set1_ps(rowTerm), zero = _mm_setzero_ps();
  for (int x = r; x >= l; x -= 4) {
    const __m128 px = _mm_add_ps(
        _mm_cvtepi32_ps(_mm_sub_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))),
        _mm_set1_ps(0.5f));
    const __m128 v = _mm_add_ps(_mm_mul_ps(a, px), k);
    const int in = _mm_movemask_ps(e.topLeft ? _mm_cmpge_ps(v, zero) : _mm_cmpgt_ps(v, zero));
    if (in) return std::max(x - std::countr_zero(static_cast<unsigned>(in)), l - 1);
  }
  return l - 1;
}

// Two pixels' channels (`c0`, `c1`) clamped to 0..255 and truncated, in 16-bit lanes: at most
// 255 before truncating, at least 0 after packing with saturation. The same values as clamping
// first: whatever lies below 0 comes to 0 either way, and so does a NaN (only corners that are
// not numbers make one), which the plain loop's conversion turns into 0 on x86.
inline __m128i Channels(__m128 c0, __m128 c1) {
  const __m128 top = _mm_set1_ps(255.f);
  return _mm_max_epi16(_mm_packs_epi32(_mm_cvttps_epi32(_mm_min_ps(top, c0)),
                                       _mm_cvttps_epi32(_mm_min_ps(top, c1))),
                       _mm_setzero_si128());
}

// One or two pixels in 16-bit lanes (blue, green, red, alpha): the colour `s` blended over `d`.
// Colour: Div255(s * sa + d * (255 - sa)). Alpha: sa + Div255(d * (255 - sa)), which equals
// Div255(255 * sa + d * (255 - sa)) for every sa and d (Div255 rounds to nearest, so a whole
// multiple of 255 inside it comes out whole), so every lane is one sum of two products. A pixel
// with sa = 0 comes out as it was (Div255(d * 255) = d), as the plain loop leaves it.
inline __m128i Blend(__m128i s, __m128i d) {
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
  const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
  const __m128i f = _mm_or_si128(a, _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255));
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, f), _mm_mullo_epi16(d, na));
  // Div255 per lane: ((x + 128) * 257) >> 16, x <= 255 * 255.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Pixels x and x + 1 of a span, `c` the colour of the first; `c` moves on past them.
inline void Pair(uint32_t* row, int x, __m128& c, __m128 step) {
  const __m128 c1 = _mm_add_ps(c, step);
  const __m128i s = Channels(c, c1);
  c = _mm_add_ps(c1, step);
  auto* at = reinterpret_cast<__m128i*>(row + x);
  // Both opaque (most of a sprite): the blend gives the colour itself.
  if ((_mm_movemask_epi8(_mm_cmpeq_epi16(s, _mm_set1_epi16(255))) & 0xc0c0) == 0xc0c0) {
    _mm_storel_epi64(at, _mm_packus_epi16(s, s));
    return;
  }
  const __m128i out = Blend(s, _mm_unpacklo_epi8(_mm_loadl_epi64(at), _mm_setzero_si128()));
  _mm_storel_epi64(at, _mm_packus_epi16(out, out));
}

// Pixels xs..xe of a span, `c` the colour of the first.
inline void SpanSse2(uint32_t* row, int xs, int xe, __m128 c, __m128 step) {
  int x = xs;
  for (; x < xe; x += 2) Pair(row, x, c, step);
  if (x == xe) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(row[x])), zero);
    const __m128i out = Blend(Channels(c, c), d);
    row[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
  }
}

// A row's span ready to fill: its pixels xs..xe and the colour of the first.
struct Span {
  int y, xs, xe;
  __m128 ch;
};

// The next row from `y` on that has pixels of the triangle; false when none has.
inline bool NextSpan(const Triangle& t, const __m128 cf[3], int w, int y, Span& s) {
  for (; y <= t.ymax; ++y) {
    float rowTerm[3];
    int xs, xe;
    if (!Estimate(t, y, w, rowTerm, xs, xe)) continue;
    // Each edge's end is searched from the estimate on its own and the innermost kept: an
    // edge's test turns only one way along a row, so these are the ends the plain loop's
    // search reaches an edge after another, and its span is empty exactly when these cross.
    int l = xs, r = xe;
    for (int i = 0; i < 3; ++i) {
      if (t.e[i].a > 0)
        l = std::max(l, FirstInside(t.e[i], rowTerm[i], xs, xe));
      else if (t.e[i].a < 0)
        r = std::min(r, LastInside(t.e[i], rowTerm[i], xs, xe));
    }
    if (r < l) continue;
    xs = l;
    xe = r;
    // The colour at the first pixel: (ev0 * cf0 + ev1 * cf1 + ev2 * cf2) * inv + 0.5.
    const float px0 = static_cast<float>(xs) + 0.5f;
    __m128 sum = _mm_mul_ps(_mm_set1_ps(t.e[0].a * px0 + rowTerm[0]), cf[0]);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(t.e[1].a * px0 + rowTerm[1]), cf[1]));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(t.e[2].a * px0 + rowTerm[2]), cf[2]));
    s = {y, xs, xe, _mm_add_ps(_mm_mul_ps(sum, _mm_set1_ps(t.inv)), _mm_set1_ps(0.5f))};
    return true;
  }
  return false;
}

void FillTriangleSse2(SDL_Surface* dst, const SDL_Vertex& v0, const SDL_Vertex& v1,
                      const SDL_Vertex& v2, float yOffset) {
  Triangle t;
  if (!SetUp(dst, v0, v1, v2, yOffset, t)) return;
  const __m128 cf[3] = {_mm_loadu_ps(t.cf[0]), _mm_loadu_ps(t.cf[1]), _mm_loadu_ps(t.cf[2])};
  const __m128 step = _mm_loadu_ps(t.dch);
  // Two rows at a time: each pixel's colour is the one before it plus the step, a chain of
  // sums as long as the span, and the two rows' chains run side by side.
  Span a, b;
  bool more = NextSpan(t, cf, dst->w, t.ymin, a);
  while (more) {
    if (!NextSpan(t, cf, dst->w, a.y + 1, b)) {
      SpanSse2(draw::PixelRow(dst, a.y), a.xs, a.xe, a.ch, step);
      break;
    }
    uint32_t *ra = draw::PixelRow(dst, a.y), *rb = draw::PixelRow(dst, b.y);
    for (; a.xs < a.xe && b.xs < b.xe; a.xs += 2, b.xs += 2) {
      Pair(ra, a.xs, a.ch, step);
      Pair(rb, b.xs, b.ch, step);
    }
    SpanSse2(ra, a.xs, a.xe, a.ch, step);
    SpanSse2(rb, b.xs, b.xe, b.ch, step);
    more = NextSpan(t, cf, dst->w, b.y + 1, a);
  }
}

#endif

}  // namespace

void FillTriangleScalar(SDL_Surface* dst, const SDL_Vertex& v0, const SDL_Vertex& v1,
                        const SDL_Vertex& v2, float yOffset) {
  Triangle t;
  if (!SetUp(dst, v0, v1, v2, yOffset, t)) return;
  for (int y = t.ymin; y <= t.ymax; ++y) {
    float rowTerm[3];
    int xs, xe;
    if (!Estimate(t, y, dst->w, rowTerm, xs, xe)) continue;
    for (int i = 0; i < 3; ++i) {
      if (t.e[i].a > 0)
        while (xs <= xe && !Inside(t.e[i], rowTerm[i], xs)) ++xs;
      else if (t.e[i].a < 0)
        while (xe >= xs && !Inside(t.e[i], rowTerm[i], xe)) --xe;
    }
    if (xe < xs) continue;
    // The colour at the span's first pixel.
    const float px0 = static_cast<float>(xs) + 0.5f;
    float ev[3];
    for (int i = 0; i < 3; ++i) ev[i] = t.e[i].a * px0 + rowTerm[i];
    float ch[4];
    for (int k = 0; k < 4; ++k)
      ch[k] = (ev[0] * t.cf[0][k] + ev[1] * t.cf[1][k] + ev[2] * t.cf[2][k]) * t.inv + 0.5f;
    SpanScalar(draw::PixelRow(dst, y), xs, xe, ch, t.dch);
  }
}

void FillTriangle(SDL_Surface* dst, const SDL_Vertex& v0, const SDL_Vertex& v1,
                  const SDL_Vertex& v2, float yOffset) {
#ifdef HEXFUSE_FILL_SSE2
  FillTriangleSse2(dst, v0, v1, v2, yOffset);
#else
  FillTriangleScalar(dst, v0, v1, v2, yOffset);
#endif
}

const char* FillKind() {
#ifdef HEXFUSE_FILL_SSE2
  return "sse2";
#else
  return "scalar";
#endif
}

RasterJob::RasterJob(uint64_t key_, SpriteId id_, const SpriteDef* def_, int w_, int h_,
                     bool flipX_, bool flipY_, bool ui_)
    : key(key_), id(id_), def(def_), w(w_), h(h_), flipX(flipX_), flipY(flipY_), ui(ui_) {}

RasterJob::RasterJob(RasterJob&& o) noexcept { *this = std::move(o); }

RasterJob& RasterJob::operator=(RasterJob&& o) noexcept {
  if (this == &o) return *this;
  Free();
  active = o.active;
  key = o.key;
  id = o.id;
  def = o.def;
  w = o.w;
  h = o.h;
  flipX = o.flipX;
  flipY = o.flipY;
  ui = o.ui;
  strip = o.strip;
  row0_ = o.row0_;
  row1_ = o.row1_;
  edges_ = o.edges_;
  above_ = std::exchange(o.above_, nullptr);
  below_ = std::exchange(o.below_, nullptr);
  ss_ = o.ss_;
  nextRow_ = o.nextRow_;
  bandSeconds_ = o.bandSeconds_;
  small_ = std::exchange(o.small_, nullptr);
  tex_ = std::exchange(o.tex_, nullptr);
  band_ = std::exchange(o.band_, nullptr);
  verts_ = std::move(o.verts_);
  idx_ = std::move(o.idx_);
  rows_ = std::move(o.rows_);
  o.active = false;
  return *this;
}

void RasterJob::SetRows(int strip_, int row0, int row1) {
  strip = strip_;
  row0_ = row0;
  row1_ = row1;
}

bool RasterJob::Start(DrawContext* ctx) {
  Free();
  if (row1_ < 0 || row1_ > h) row1_ = h;
  row0_ = std::clamp(row0_ / kBandRows * kBandRows, 0, std::max(0, row1_ - 1));
  nextRow_ = row0_;
  edges_ = 0;
  const int rows = Rows();
  ss_ = kSupersample;
  // A sprite the size of a page (a map's background) takes 2x2 samples: its edges are few for
  // its area, and at 3x3 it costs a third of a second.
  if (static_cast<long>(w) * h > kLargeRaster) ss_ = 2;
  while (ss_ > 1 && (w * ss_ > draw::kMaxTexture || h * ss_ > draw::kMaxTexture)) --ss_;
  // With the software renderer, straight in the texture's own pixels (NewPixelTexture): they
  // stay locked, and so out of SDL's hands, until Finish. Every pixel is written by the bands
  // before anything reads it.
  if (ctx && (tex_ = ctx->NewPixelTexture(w, rows)) != nullptr &&
      SDL_LockTextureToSurface(tex_, nullptr, &small_) != 0) {
    SDL_DestroyTexture(tex_);
    tex_ = nullptr;
    small_ = nullptr;
  }
  if (!tex_) small_ = SDL_CreateRGBSurfaceWithFormat(0, w, rows, 32, SDL_PIXELFORMAT_ARGB8888);
  band_ =
      SDL_CreateRGBSurfaceWithFormat(0, w * ss_, kBandRows * ss_, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!small_ || !band_) return false;
  float k = static_cast<float>(w * ss_) / def->width;
  float kh = static_cast<float>(h * ss_) / def->height;
  verts_.reserve(def->vertices.size());
  for (auto& v : def->vertices)
    verts_.push_back({{v.x * k, v.y * kh}, draw::ToSdlColor(v.color), {0, 0}});
  idx_.reserve(def->indices.size());
  for (int i : def->indices)
    if (i >= 0 && static_cast<size_t>(i) < verts_.size()) idx_.push_back(i);
  idx_.resize(idx_.size() / 3 * 3);
  rows_.reserve(idx_.size() / 3);
  for (size_t t = 0; t + 2 < idx_.size(); t += 3) {
    const float ya = verts_[static_cast<size_t>(idx_[t])].position.y;
    const float yb = verts_[static_cast<size_t>(idx_[t + 1])].position.y;
    const float yc = verts_[static_cast<size_t>(idx_[t + 2])].position.y;
    rows_.emplace_back(std::min({ya, yb, yc}), std::max({ya, yb, yc}));
  }
  return true;
}

void RasterJob::Band(int row, int rows, SDL_Surface* dst, int at) {
  // Plain stores: SDL_FillRect's bypass the cache, and the fill reads the band straight back.
  std::memset(band_->pixels, 0, static_cast<size_t>(band_->pitch) * band_->h);
  float dy = static_cast<float>(row * ss_);
  float bandH = static_cast<float>(rows * ss_);
  for (size_t t = 0; t + 2 < idx_.size(); t += 3) {
    const auto& [highest, lowest] = rows_[t / 3];
    if (lowest - dy < 0 || highest - dy > bandH) continue;  // not in this band
    FillTriangle(band_, verts_[static_cast<size_t>(idx_[t])],
                 verts_[static_cast<size_t>(idx_[t + 1])],
                 verts_[static_cast<size_t>(idx_[t + 2])], dy);
  }
  DownsampleRows(band_, dst, ss_, at, rows);
}

bool RasterJob::AnyClear(SDL_Surface* s, int y0, int y1) {
  for (int y = std::max(0, y0); y < std::min(s->h, y1); ++y) {
    const uint32_t* p = draw::PixelRow(s, y);
    for (int x = 0; x < s->w; ++x)
      if ((p[x] >> 24) == 0) return true;
  }
  return false;
}

bool RasterJob::Step(Uint64 deadline) {
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  // What Finish takes (spreading edge colours, making the texture), by the pixel.
  const double finish = kFinishSecondsPerPixel * static_cast<double>(w) * Rows();
  bool banded = false;
  for (;;) {
    if (nextRow_ >= row1_) {
      // A strip's edges: the band beyond one is made only when the strip's two rows there hold a
      // clear pixel (edge colours spread into it from the rows beyond).
      if (edges_ == 0 && (row0_ == 0 || !AnyClear(small_, 0, 2))) edges_ = 1;
      if (edges_ == 1 && (row1_ >= h || !AnyClear(small_, Rows() - 2, Rows()))) edges_ = 2;
      if (edges_ >= 2) break;
    }
    Uint64 t0 = SDL_GetPerformanceCounter();
    if (deadline && t0 + static_cast<Uint64>((bandSeconds_ - kBandSlack) * freq) > deadline) {
      // Waits; a band once slowed down (the process was preempted) is not expected for ever.
      bandSeconds_ /= 2;
      break;
    }
    banded = true;
    if (nextRow_ < row1_) {
      int rows = std::min(kBandRows, row1_ - nextRow_);
      Band(nextRow_, rows, small_, nextRow_ - row0_);
      nextRow_ += rows;
    } else {
      // The band beyond the edge (above: the one ending at row0_, a whole band; below: the one
      // starting at row1_, as the whole raster's bands run).
      const bool up = edges_ == 0;
      const int row = up ? row0_ - kBandRows : row1_;
      const int rows = up ? kBandRows : std::min(kBandRows, h - row1_);
      SDL_Surface*& edge = up ? above_ : below_;
      edge = SDL_CreateRGBSurfaceWithFormat(0, w, rows, 32, SDL_PIXELFORMAT_ARGB8888);
      if (edge) Band(row, rows, edge, 0);
      ++edges_;
    }
    Uint64 t1 = SDL_GetPerformanceCounter();
    bandSeconds_ = static_cast<double>(t1 - t0) / freq;
    if (deadline && t1 >= deadline) break;
  }
  if (nextRow_ < row1_ || edges_ < 2) return false;
  if (!deadline) return true;
  // The finish of a large sprite waits for a slice with room for it, or at least a whole slice
  // of its own (the largest take longer than any slice).
  Uint64 now = SDL_GetPerformanceCounter();
  if (now + static_cast<Uint64>((finish - kBandSlack) * freq) <= deadline) return true;
  return !banded && now + static_cast<Uint64>(kMinFinishSlice * freq) <= deadline;
}

SDL_Texture* RasterJob::Finish(DrawContext& ctx, SDL_Rect* opaque,
                              std::vector<std::pair<int, int>>* rows) {
  SDL_Surface* piece = small_;
  const int n = Rows();
  SDL_Surface* spread = nullptr;
  if (above_ || below_) {
    // A strip with clear pixels at an edge: spread with the two rows beyond it, as the whole
    // raster spreads them, and only its own rows kept.
    const int up = above_ ? 2 : 0, down = below_ ? std::min(2, below_->h) : 0;
    spread = SDL_CreateRGBSurfaceWithFormat(0, w, up + n + down, 32, SDL_PIXELFORMAT_ARGB8888);
    if (spread) {
      const size_t bytes = static_cast<size_t>(w) * 4;
      for (int y = 0; y < up; ++y)
        std::memcpy(draw::PixelRow(spread, y), draw::PixelRow(above_, above_->h - up + y), bytes);
      for (int y = 0; y < n; ++y)
        std::memcpy(draw::PixelRow(spread, up + y), draw::PixelRow(piece, y), bytes);
      for (int y = 0; y < down; ++y)
        std::memcpy(draw::PixelRow(spread, up + n + y), draw::PixelRow(below_, y), bytes);
      Bleed(spread);
      for (int y = 0; y < n; ++y)
        std::memcpy(draw::PixelRow(piece, y), draw::PixelRow(spread, up + y), bytes);
      SDL_FreeSurface(spread);
    }
  }
  if (!spread) Bleed(piece);
  auto* px = static_cast<uint8_t*>(piece->pixels);
  if (flipX)
    for (int y = 0; y < n; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(y) * piece->pitch);
      std::reverse(row, row + w);
    }
  if (flipY)
    for (int y = 0; y < n / 2; ++y)
      std::swap_ranges(px + static_cast<size_t>(y) * piece->pitch,
                       px + static_cast<size_t>(y) * piece->pitch + static_cast<size_t>(w) * 4,
                       px + static_cast<size_t>(n - 1 - y) * piece->pitch);
  if (opaque) *opaque = OpaqueInterior(piece);
  if (rows) *rows = OpaqueRows(piece);
  if (!tex_) return ctx.MakeTexture(piece);
  // Made in the texture itself: nothing to copy. Unlocking frees the surface over its pixels.
  SDL_UnlockTexture(tex_);
  small_ = nullptr;
  SDL_Texture* tex = std::exchange(tex_, nullptr);
  ctx.SetUpCopy(tex);
  return tex;
}

void RasterJob::Free() {
  if (band_) SDL_FreeSurface(band_);
  if (above_) SDL_FreeSurface(above_);
  if (below_) SDL_FreeSurface(below_);
  above_ = below_ = nullptr;
  if (tex_) {
    SDL_UnlockTexture(tex_);  // frees `small_`, the surface over its pixels
    SDL_DestroyTexture(tex_);
  } else if (small_) {
    SDL_FreeSurface(small_);
  }
  band_ = small_ = nullptr;
  tex_ = nullptr;
}

SDL_Rect OpaqueInterior(SDL_Surface* s) {
  const int w = s->w, h = s->h;
  if (w <= 0 || h <= 0) return {0, 0, 0, 0};
  auto opaque = [&](int x, int y) {
    return (reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                              static_cast<size_t>(y) * s->pitch)[x] >>
            24) == 255;
  };
  // Per row, the run of opaque pixels through the middle column ([left, right), empty when the
  // middle pixel is not opaque).
  const int cx = w / 2, cy = h / 2;
  std::vector<std::pair<int, int>> run(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    int l = cx, r = cx;
    if (opaque(cx, y)) {
      while (l > 0 && opaque(l - 1, y)) --l;
      r = cx + 1;
      while (r < w && opaque(r, y)) ++r;
    }
    run[static_cast<size_t>(y)] = {l, r};
  }
  // From the middle row, a row more above or below at a time, whichever keeps the larger
  // rectangle, while the rectangle grows.
  int top = cy, bottom = cy + 1;
  int left = run[static_cast<size_t>(cy)].first, right = run[static_cast<size_t>(cy)].second;
  if (right <= left) return {0, 0, 0, 0};
  for (;;) {
    long area = static_cast<long>(right - left) * (bottom - top);
    long up = -1, down = -1;
    if (top > 0) {
      const auto& [l, r] = run[static_cast<size_t>(top - 1)];
      up = static_cast<long>(std::max(0, std::min(right, r) - std::max(left, l))) *
           (bottom - top + 1);
    }
    if (bottom < h) {
      const auto& [l, r] = run[static_cast<size_t>(bottom)];
      down = static_cast<long>(std::max(0, std::min(right, r) - std::max(left, l))) *
             (bottom - top + 1);
    }
    if (std::max(up, down) < area) break;
    const auto& [l, r] = run[static_cast<size_t>(up >= down ? --top : bottom++)];
    left = std::max(left, l);
    right = std::min(right, r);
  }
  return {left, top, right - left, bottom - top};
}

std::vector<std::pair<int, int>> OpaqueRows(SDL_Surface* s) {
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < s->h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            static_cast<size_t>(y) * s->pitch);
    bool all = true;
    for (int x = 0; x < s->w && all; ++x) all = (row[x] >> 24) == 255;
    if (!all) continue;
    if (!bands.empty() && bands.back().second == y)
      ++bands.back().second;
    else
      bands.emplace_back(y, y + 1);
  }
  return bands;
}
