#include "backend/sdl/blitters.h"


namespace blit {

void TintedRowScalar(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha) {
  for (int i = 0; i < n; ++i) {
    uint32_t p = src[i];
    unsigned a = (p >> 24) * t.a / 255;
    if (a == 0) continue;  // leaves the colour as it is
    unsigned r = ((p >> 16) & 255) * t.r / 255;
    unsigned g = ((p >> 8) & 255) * t.g / 255;
    unsigned b = (p & 255) * t.b / 255;
    if (a < 255) {
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
    }
    uint32_t d = dst[i];
    unsigned na = 255 - a;
    unsigned dr = r + ((d >> 16) & 255) * na / 255;
    unsigned dg = g + ((d >> 8) & 255) * na / 255;
    unsigned db = b + (d & 255) * na / 255;
    unsigned da = keepAlpha ? a + (d >> 24) * na / 255 : 0;
    dst[i] = (da << 24) | (dr << 16) | (dg << 8) | db;
  }
}

void ScaledRowScalar(const uint32_t* src, const int* cols, uint32_t* dst, int n, Tint t,
                     bool keepAlpha) {
  for (int i = 0; i < n; ++i) {
    uint32_t p = src[cols[i]];
    unsigned a = Div255((p >> 24) * t.a);
    if (a == 0) continue;
    unsigned r = Div255(((p >> 16) & 255) * t.r);
    unsigned g = Div255(((p >> 8) & 255) * t.g);
    unsigned b = Div255((p & 255) * t.b);
    uint32_t d = dst[i];
    unsigned na = 255 - a;
    unsigned dr = Div255(r * a + ((d >> 16) & 255) * na);
    unsigned dg = Div255(g * a + ((d >> 8) & 255) * na);
    unsigned db = Div255(b * a + (d & 255) * na);
    unsigned da = keepAlpha ? a + Div255((d >> 24) * na) : (d >> 24);
    dst[i] = (da << 24) | (dr << 16) | (dg << 8) | db;
  }
}


void TintedRow(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha) {
  TintedRowScalar(src, dst, n, t, keepAlpha);
}
void ScaledRow(const uint32_t* src, const int* cols, uint32_t* dst, int n, Tint t,
               bool keepAlpha) {
  ScaledRowScalar(src, cols, dst, n, t, keepAlpha);
}
const char* Kind() { return "scalar"; }

namespace {
Tint TintOf(SDL_Color c) { return {c.r, c.g, c.b, c.a}; }
uint32_t* Row(SDL_Surface* s, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                     static_cast<size_t>(y) * s->pitch);
}
const uint32_t* Row(Source s, int y) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s.pixels) +
                                           static_cast<size_t>(y) * s.pitch);
}
}  // namespace

void CopyTinted(SDL_Surface* target, Source s, const SDL_Rect& src, const SDL_FRect& dst,
                SDL_Color c, const SDL_Rect* clip) {
  // Where SDL puts a copy: its float rectangle truncated to whole pixels.
  const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
  SDL_Rect area{x, y, src.w, src.h}, bound{0, 0, target->w, target->h};
  if (area.w <= 0 || area.h <= 0) return;
  if (!SDL_IntersectRect(&area, &bound, &area)) return;
  if (clip && !SDL_IntersectRect(&area, clip, &area)) return;
  const Tint t = TintOf(c);
  const bool keepAlpha = target->format->format == SDL_PIXELFORMAT_ARGB8888;
  for (int row = area.y; row < area.y + area.h; ++row)
    TintedRow(Row(s, src.y + row - y) + src.x + (area.x - x), Row(target, row) + area.x, area.w,
              t, keepAlpha);
}

void CopyScaled(SDL_Surface* target, Source s, const SDL_Rect& src, const SDL_FRect& dst,
                SDL_Color c, const SDL_Rect* clip, std::vector<int>& columns) {
  const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
  const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w <= 0 || h <= 0 || src.w <= 0 || src.h <= 0) return;
  SDL_Rect area{x, y, w, h}, bound{0, 0, target->w, target->h};
  if (!SDL_IntersectRect(&area, &bound, &area)) return;
  if (clip && !SDL_IntersectRect(&area, clip, &area)) return;
  columns.resize(static_cast<size_t>(area.w));
  for (int i = 0; i < area.w; ++i)
    columns[static_cast<size_t>(i)] =
        src.x + static_cast<int>((2 * static_cast<int64_t>(area.x + i - x) + 1) * src.w /
                                 (2 * static_cast<int64_t>(w)));
  const Tint t = TintOf(c);
  const bool keepAlpha = target->format->format == SDL_PIXELFORMAT_ARGB8888;
  for (int row = area.y; row < area.y + area.h; ++row) {
    int sy = src.y + static_cast<int>((2 * static_cast<int64_t>(row - y) + 1) * src.h /
                                      (2 * static_cast<int64_t>(h)));
    ScaledRow(Row(s, sy), columns.data(), Row(target, row) + area.x, area.w, t, keepAlpha);
  }
}

}  // namespace blit
