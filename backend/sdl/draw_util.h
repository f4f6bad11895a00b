// Small helpers the parts of the window's drawing share: rectangles in output pixels, rows of
// pixels, colours as SDL takes them, hashing for cache keys, and the performance counter in
// seconds.
#pragma once
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/math.h"

namespace draw {

inline uint64_t HashBytes(const void* p, size_t n, uint64_t h = 1469598103934665603ull) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
  return h;
}

inline uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

inline bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

inline SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

inline long Area(const SDL_Rect& r) { return static_cast<long>(r.w) * r.h; }

// Row y of a 32-bit surface's pixels.
inline uint32_t* PixelRow(SDL_Surface* s, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                     static_cast<size_t>(y) * s->pitch);
}

inline bool Overlap(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// `inner` lies wholly inside `outer` (an empty `inner` lies inside anything).
inline bool Contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  if (inner.w <= 0 || inner.h <= 0) return true;
  return outer.w > 0 && outer.h > 0 && inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.w <= outer.x + outer.w && inner.y + inner.h <= outer.y + outer.h;
}

// The whole pixels a float rectangle touches, with a pixel to spare for filtering.
inline SDL_Rect Cover(float x, float y, float w, float h) {
  int x0 = static_cast<int>(std::floor(x)) - 1, y0 = static_cast<int>(std::floor(y)) - 1;
  int x1 = static_cast<int>(std::ceil(x + w)) + 1, y1 = static_cast<int>(std::ceil(y + h)) + 1;
  return {x0, y0, x1 - x0, y1 - y0};
}

inline Uint8 ToByte(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

inline SDL_Color ToSdlColor(const Color& c) {
  return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

inline double SecondsSince(Uint64 t0) {
  return static_cast<double>(SDL_GetPerformanceCounter() - t0) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

constexpr int kMaxTexture = 4096;  // the largest texture side made

}  // namespace draw
