#include "backend/sdl/sprite_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "backend/sdl/blitters.h"
#include "backend/sdl/draw_context.h"
#include "backend/sdl/draw_util.h"
#include "backend/sdl/sdl_downsample.h"

using blit::Div255;

void Bleed(SDL_Surface* small) {
  const int w = small->w, h = small->h;
  if (w <= 0 || h <= 0) return;
  auto row = [small](int y) {
    return reinterpret_cast<uint32_t*>(static_cast<Uint8*>(small->pixels) +
                                       static_cast<size_t>(y) * small->pitch);
  };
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

void FillTriangle(SDL_Surface* dst, const SDL_Vertex& v0, const SDL_Vertex& v1,
                  const SDL_Vertex& v2, float yOffset) {
  const float x0 = v0.position.x, y0 = v0.position.y - yOffset;
  const float x1 = v1.position.x, y1 = v1.position.y - yOffset;
  const float x2 = v2.position.x, y2 = v2.position.y - yOffset;
  const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (std::fabs(area) < 1e-9f) return;
  struct Edge {
    float a, b, c;
    bool topLeft;
  };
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
  // Edge i lies opposite corner i: its function, divided by the area, is corner i's weight.
  const Edge e[3] = {edge(x1, y1, x2, y2), edge(x2, y2, x0, y0), edge(x0, y0, x1, y1)};
  const float inv = 1.0f / std::fabs(area);
  const SDL_Color c[3] = {v0.color, v1.color, v2.color};
  float cf[3][4];
  for (int i = 0; i < 3; ++i) {
    cf[i][0] = c[i].r;
    cf[i][1] = c[i].g;
    cf[i][2] = c[i].b;
    cf[i][3] = c[i].a;
  }
  const int w = dst->w, h = dst->h;
  const int ymin = std::max(0, static_cast<int>(std::ceil(std::min({y0, y1, y2}) - 0.5f)));
  const int ymax = std::min(h - 1, static_cast<int>(std::floor(std::max({y0, y1, y2}) - 0.5f)));
  const float xlo = std::min({x0, x1, x2}), xhi = std::max({x0, x1, x2});
  for (int y = ymin; y <= ymax; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    // The span the three half-planes leave on this row, a pixel wider for the exact ends.
    float xl = xlo, xr = xhi;
    bool empty = false;
    float rowTerm[3];  // each edge's function on this row is a * (x + 0.5) + rowTerm
    for (int i = 0; i < 3; ++i) {
      const Edge& ed = e[i];
      float k = rowTerm[i] = ed.b * py + ed.c;
      if (ed.a > 0)
        xl = std::max(xl, -k / ed.a);
      else if (ed.a < 0)
        xr = std::min(xr, -k / ed.a);
      else if (k < 0 || (k == 0 && !ed.topLeft))
        empty = true;
    }
    if (empty || xr < xl) continue;
    int xs = std::max(0, static_cast<int>(std::floor(xl - 0.5f)) - 1);
    int xe = std::min(w - 1, static_cast<int>(std::ceil(xr - 0.5f)) + 1);
    // The span's ends, pixel by pixel from the estimate, by the edge functions worked out
    // afresh in the same order for every triangle: on an edge two triangles share, one's value
    // is then exactly the other's negated, so each pixel there belongs to exactly one of them.
    // (Values stepped along each triangle's own span drift apart and leave pixels to neither: a
    // dotted line along the join, which a stretched middle blows up into blocks.)
    auto inside = [&](int i, int x) {
      float v = e[i].a * (static_cast<float>(x) + 0.5f) + rowTerm[i];
      return v > 0 || (v == 0 && e[i].topLeft);
    };
    for (int i = 0; i < 3; ++i) {
      if (e[i].a > 0)
        while (xs <= xe && !inside(i, xs)) ++xs;
      else if (e[i].a < 0)
        while (xe >= xs && !inside(i, xe)) --xe;
    }
    if (xe < xs) continue;
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) +
                                            static_cast<size_t>(y) * dst->pitch);
    // The colour at the span's first pixel, then a step per pixel.
    const float px0 = static_cast<float>(xs) + 0.5f;
    float ev[3];
    for (int i = 0; i < 3; ++i) ev[i] = e[i].a * px0 + rowTerm[i];
    float ch[4], dch[4];
    for (int k = 0; k < 4; ++k) {
      ch[k] = (ev[0] * cf[0][k] + ev[1] * cf[1][k] + ev[2] * cf[2][k]) * inv + 0.5f;
      dch[k] = (e[0].a * cf[0][k] + e[1].a * cf[1][k] + e[2].a * cf[2][k]) * inv;
    }
    for (int x = xs; x <= xe; ++x) {
      unsigned sa = static_cast<unsigned>(std::clamp(ch[3], 0.f, 255.f));
      if (sa) {
        unsigned sr = static_cast<unsigned>(std::clamp(ch[0], 0.f, 255.f));
        unsigned sg = static_cast<unsigned>(std::clamp(ch[1], 0.f, 255.f));
        unsigned sb = static_cast<unsigned>(std::clamp(ch[2], 0.f, 255.f));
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
  ss_ = o.ss_;
  nextRow_ = o.nextRow_;
  bandSeconds_ = o.bandSeconds_;
  small_ = std::exchange(o.small_, nullptr);
  band_ = std::exchange(o.band_, nullptr);
  verts_ = std::move(o.verts_);
  idx_ = std::move(o.idx_);
  o.active = false;
  return *this;
}

bool RasterJob::Start() {
  ss_ = kSupersample;
  // A sprite the size of a page (a map's background) takes 2x2 samples: its edges are few for
  // its area, and at 3x3 it costs a third of a second.
  if (static_cast<long>(w) * h > kLargeRaster) ss_ = 2;
  while (ss_ > 1 && (w * ss_ > draw::kMaxTexture || h * ss_ > draw::kMaxTexture)) --ss_;
  small_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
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
  return true;
}

bool RasterJob::Step(Uint64 deadline) {
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  // What Finish takes (spreading edge colours, making the texture), by the pixel.
  const double finish = kFinishSecondsPerPixel * static_cast<double>(w) * h;
  bool banded = false;
  while (nextRow_ < h) {
    Uint64 t0 = SDL_GetPerformanceCounter();
    if (deadline && t0 + static_cast<Uint64>((bandSeconds_ - kBandSlack) * freq) > deadline) {
      // Waits; a band once slowed down (the process was preempted) is not expected for ever.
      bandSeconds_ /= 2;
      break;
    }
    int rows = std::min(kBandRows, h - nextRow_);
    banded = true;
    SDL_FillRect(band_, nullptr, 0);
    float dy = static_cast<float>(nextRow_ * ss_);
    float bandH = static_cast<float>(rows * ss_);
    for (size_t t = 0; t + 2 < idx_.size(); t += 3) {
      const SDL_Vertex& a = verts_[static_cast<size_t>(idx_[t])];
      const SDL_Vertex& b = verts_[static_cast<size_t>(idx_[t + 1])];
      const SDL_Vertex& c = verts_[static_cast<size_t>(idx_[t + 2])];
      float top = std::min({a.position.y, b.position.y, c.position.y}) - dy;
      float bottom = std::max({a.position.y, b.position.y, c.position.y}) - dy;
      if (bottom < 0 || top > bandH) continue;  // not in this band
      FillTriangle(band_, a, b, c, dy);
    }
    DownsampleRows(band_, small_, ss_, nextRow_, rows);
    nextRow_ += rows;
    Uint64 t1 = SDL_GetPerformanceCounter();
    bandSeconds_ = static_cast<double>(t1 - t0) / freq;
    if (deadline && t1 >= deadline) break;
  }
  if (nextRow_ < h) return false;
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
  Bleed(piece);
  auto* px = static_cast<uint8_t*>(piece->pixels);
  if (flipX)
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(y) * piece->pitch);
      std::reverse(row, row + w);
    }
  if (flipY)
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(px + static_cast<size_t>(y) * piece->pitch,
                       px + static_cast<size_t>(y) * piece->pitch + static_cast<size_t>(w) * 4,
                       px + static_cast<size_t>(h - 1 - y) * piece->pitch);
  if (opaque) *opaque = OpaqueInterior(piece);
  if (rows) *rows = OpaqueRows(piece);
  return ctx.MakeTexture(piece);
}

void RasterJob::Free() {
  if (band_) SDL_FreeSurface(band_);
  if (small_) SDL_FreeSurface(small_);
  band_ = small_ = nullptr;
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
