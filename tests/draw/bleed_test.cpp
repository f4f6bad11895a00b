// Spreading a raster's edge colours into the transparent pixels around it, done in place: the
// same pixels as spreading from copies of the whole raster, as it was first written.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "backend/sdl/sprite_raster.h"

namespace {

// The spreading as first written: the raster copied, its known pixels marked, each pass's new
// pixels gathered and written at the pass's end.
void BleedFromCopies(SDL_Surface* small) {
  const int w = small->w, h = small->h;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * w,
                static_cast<Uint8*>(small->pixels) + static_cast<size_t>(y) * small->pitch,
                static_cast<size_t>(w) * 4);
  std::vector<uint8_t> known(out.size());
  size_t opaque = 0;
  for (size_t i = 0; i < out.size(); ++i) opaque += known[i] = (out[i] >> 24) != 0;
  if (opaque == out.size()) return;
  std::vector<uint8_t> across(out.size());
  std::vector<std::pair<size_t, uint32_t>> spread;
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < h; ++y) {
      const size_t row = static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x)
        across[row + x] = known[row + x] | (x > 0 ? known[row + x - 1] : 0) |
                          (x + 1 < w ? known[row + x + 1] : 0);
    }
    spread.clear();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t at = static_cast<size_t>(y) * w + x;
        if (known[at]) continue;
        if (!across[at] && !(y > 0 && across[at - w]) && !(y + 1 < h && across[at + w])) continue;
        unsigned r = 0, g = 0, b = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            size_t nat = static_cast<size_t>(ny) * w + nx;
            if (!known[nat]) continue;
            uint32_t p = out[nat];
            r += (p >> 16) & 255;
            g += (p >> 8) & 255;
            b += p & 255;
            ++n;
          }
        spread.emplace_back(at, ((r / n) << 16) | ((g / n) << 8) | (b / n));
      }
    for (const auto& [at, p] : spread) {
      out[at] = p;
      known[at] = 1;
    }
  }
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<Uint8*>(small->pixels) + static_cast<size_t>(y) * small->pitch,
                out.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
}

SDL_Surface* Surface(int w, int h) {
  return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
}

uint32_t& At(SDL_Surface* s, int x, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<Uint8*>(s->pixels) +
                                     static_cast<size_t>(y) * s->pitch)[x];
}

std::vector<uint32_t> Pixels(SDL_Surface* s) {
  std::vector<uint32_t> px;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) px.push_back(At(s, x, y));
  return px;
}

struct Shape {
  const char* name;
  int w, h;
  // The pixel at (x, y), from a source of random bits.
  uint32_t (*pixel)(int x, int y, int w, int h, std::mt19937& bits);
};

// A colour of random channels under the alpha given (transparent pixels keep colours of their
// own, as the rasteriser can leave them).
uint32_t Colour(std::mt19937& bits, uint32_t alpha) { return (alpha << 24) | (bits() & 0xffffff); }

const Shape kShapes[] = {
    {"disc with soft edges", 61, 47,
     [](int x, int y, int w, int h, std::mt19937& bits) {
       float dx = (x + 0.5f - w / 2.f) / (w / 2.f), dy = (y + 0.5f - h / 2.f) / (h / 2.f);
       float d = dx * dx + dy * dy;
       uint32_t a = d < 0.6f ? 255 : d < 0.9f ? static_cast<uint32_t>((0.9f - d) * 800) : 0;
       return Colour(bits, a);
     }},
    {"scattered specks", 40, 33,
     [](int, int, int, int, std::mt19937& bits) {
       return Colour(bits, bits() % 9 == 0 ? 1 + bits() % 255 : 0);
     }},
    {"all transparent", 17, 9,
     [](int, int, int, int, std::mt19937& bits) { return Colour(bits, 0); }},
    {"all opaque", 23, 19, [](int, int, int, int, std::mt19937& bits) { return Colour(bits, 255); }},
    {"one pixel at each corner", 12, 12,
     [](int x, int y, int w, int h, std::mt19937& bits) {
       bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
       return Colour(bits, corner ? 200 : 0);
     }},
    {"one row", 31, 1,
     [](int x, int, int, int, std::mt19937& bits) { return Colour(bits, x % 7 == 3 ? 255 : 0); }},
    {"one column", 1, 29,
     [](int, int y, int, int, std::mt19937& bits) { return Colour(bits, y % 6 == 2 ? 90 : 0); }},
    {"a single pixel", 1, 1,
     [](int, int, int, int, std::mt19937& bits) { return Colour(bits, 0); }},
    {"an opaque page with a clear seam", 64, 40,
     [](int, int y, int, int, std::mt19937& bits) { return Colour(bits, y == 20 ? 0 : 255); }},
};

TEST(Bleed, InPlaceGivesThePixelsOfSpreadingFromCopies) {
  for (const Shape& shape : kShapes) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      std::mt19937 bits(seed);
      SDL_Surface* a = Surface(shape.w, shape.h);
      SDL_Surface* b = Surface(shape.w, shape.h);
      ASSERT_TRUE(a && b);
      for (int y = 0; y < shape.h; ++y)
        for (int x = 0; x < shape.w; ++x)
          At(a, x, y) = At(b, x, y) = shape.pixel(x, y, shape.w, shape.h, bits);
      const std::vector<uint32_t> before = Pixels(a);
      Bleed(a);
      BleedFromCopies(b);
      EXPECT_EQ(Pixels(a), Pixels(b)) << shape.name << ", seed " << seed;
      // The alpha never changes; the colours of pixels with some alpha never either.
      const std::vector<uint32_t> after = Pixels(a);
      for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i] >> 24, before[i] >> 24) << shape.name << " at " << i;
        if (before[i] >> 24) {
          ASSERT_EQ(after[i], before[i]) << shape.name << " at " << i;
        }
      }
      SDL_FreeSurface(a);
      SDL_FreeSurface(b);
    }
  }
}

// Two rings: the first takes its known neighbours' mean, the second the first ring's, the rest
// stays as it was.
TEST(Bleed, SpreadsTwoRingsFromTheShape) {
  SDL_Surface* s = Surface(7, 1);
  ASSERT_NE(s, nullptr);
  const uint32_t stale = 0x00123456;
  for (int x = 0; x < 7; ++x) At(s, x, 0) = stale;
  At(s, 0, 0) = 0xff2040f0;
  Bleed(s);
  EXPECT_EQ(At(s, 0, 0), 0xff2040f0u);
  EXPECT_EQ(At(s, 1, 0), 0x002040f0u);
  EXPECT_EQ(At(s, 2, 0), 0x002040f0u);
  EXPECT_EQ(At(s, 3, 0), stale);
  SDL_FreeSurface(s);
}

}  // namespace
