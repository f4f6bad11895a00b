// The sprite rasteriser's fill and averaging: the fast triangle fill gives exactly the bytes of
// the plain one for every kind of triangle, colour and destination, and the averaging of
// supersampled blocks gives exactly the rounded averages its header describes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "backend/sdl/blitters.h"
#include "backend/sdl/sdl_downsample.h"
#include "backend/sdl/sprite_raster.h"

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

Surface MakeSurface(int w, int h) {
  return Surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888),
                 SDL_FreeSurface);
}

uint32_t* Row(SDL_Surface* s, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                     static_cast<size_t>(y) * s->pitch);
}

std::vector<uint32_t> Pixels(SDL_Surface* s) {
  std::vector<uint32_t> p;
  for (int y = 0; y < s->h; ++y) p.insert(p.end(), Row(s, y), Row(s, y) + s->w);
  return p;
}

void SetPixels(SDL_Surface* s, const std::vector<uint32_t>& p) {
  for (int y = 0; y < s->h; ++y)
    std::memcpy(Row(s, y), p.data() + static_cast<size_t>(y) * s->w, static_cast<size_t>(s->w) * 4);
}

// Where two pictures differ first, for the failure message.
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                            int w) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d, %d): fast %08x, plain %08x",
                    static_cast<int>(i % static_cast<size_t>(w)),
                    static_cast<int>(i / static_cast<size_t>(w)), a[i], b[i]);
      return text;
    }
  return "";
}

TEST(SpriteRaster, TheBlendsAlphaFoldsIntoOneDivision) {
  // The fast fill works out a pixel's alpha sa + Div255(da * (255 - sa)) as
  // Div255(255 * sa + da * (255 - sa)), the colour channels' very sum with 255 for the colour.
  for (unsigned sa = 0; sa <= 255; ++sa)
    for (unsigned da = 0; da <= 255; ++da)
      ASSERT_EQ(sa + blit::Div255(da * (255 - sa)), blit::Div255(255 * sa + da * (255 - sa)))
          << "sa " << sa << " da " << da;
}

struct Corner {
  float x, y;
  SDL_Color c;
};
struct Case {
  const char* name;
  Corner v[3];
};

constexpr SDL_Color kRed{230, 40, 20, 255}, kGreen{30, 200, 60, 255}, kBlue{20, 60, 240, 255};
constexpr SDL_Color kHalf{250, 250, 10, 128}, kFaint{90, 10, 200, 1}, kClear{255, 255, 255, 0};
constexpr SDL_Color kNearly{10, 250, 250, 254}, kBlack{0, 0, 0, 255};

// Triangles of every kind on a 67 x 53 surface (an odd width, for a span's last single pixel).
const Case kCases[] = {
    {"whole pixels", {{4, 3, kRed}, {60, 8, kGreen}, {20, 50, kBlue}}},
    {"sub-pixel corners", {{4.3f, 3.71f, kRed}, {60.55f, 8.02f, kHalf}, {20.125f, 49.9f, kBlue}}},
    {"corners on pixel centres", {{4.5f, 3.5f, kRed}, {60.5f, 3.5f, kGreen}, {4.5f, 40.5f, kBlue}}},
    {"clockwise", {{20.125f, 49.9f, kBlue}, {60.55f, 8.02f, kHalf}, {4.3f, 3.71f, kRed}}},
    {"partly clear corners", {{2, 2, kClear}, {64, 10, kHalf}, {30, 51, kNearly}}},
    {"every corner clear", {{2, 2, kClear}, {64, 10, kClear}, {30, 51, kClear}}},
    {"alpha 1 at one corner", {{2, 2, kFaint}, {64, 10, kClear}, {30, 51, kClear}}},
    {"alpha 254", {{2, 2, kNearly}, {64, 10, kNearly}, {30, 51, kNearly}}},
    {"black and opaque", {{2, 2, kBlack}, {64, 10, kBlack}, {30, 51, kBlack}}},
    {"off every edge", {{-30, -20, kRed}, {110, 10, kHalf}, {20, 90, kBlue}}},
    {"covers the surface", {{-500, -500, kRed}, {900, -400, kGreen}, {30, 900, kHalf}}},
    {"past the right edge only", {{50, 5, kRed}, {80, 30, kGreen}, {50, 45, kBlue}}},
    {"above the surface", {{5, -40, kRed}, {60, -30, kGreen}, {30, -0.6f, kBlue}}},
    {"below the surface", {{5, 53.6f, kRed}, {60, 60, kGreen}, {30, 90, kBlue}}},
    {"thin along a row", {{1.2f, 20.4f, kRed}, {65.7f, 20.9f, kGreen}, {33, 20.45f, kHalf}}},
    {"thin down a column", {{30.1f, 1, kRed}, {30.6f, 52, kGreen}, {30.3f, 26, kHalf}}},
    {"thin diagonal", {{0, 0, kRed}, {66, 52, kHalf}, {66.3f, 52, kBlue}}},
    {"one pixel", {{10.2f, 10.2f, kRed}, {10.8f, 10.2f, kGreen}, {10.5f, 10.8f, kBlue}}},
    {"smaller than a pixel, between centres",
     {{10.6f, 10.6f, kRed}, {11.4f, 10.6f, kGreen}, {11, 11.4f, kBlue}}},
    {"tiny area just over the cut-off", {{20, 20, kRed}, {40, 20.00001f, kGreen}, {60, 20, kBlue}}},
    {"corners in a line", {{3, 3, kRed}, {30, 30, kGreen}, {50, 50, kBlue}}},
    {"two corners the same", {{3, 3, kRed}, {3, 3, kGreen}, {50, 20, kBlue}}},
    {"flat top on a row of centres", {{3, 10.5f, kRed}, {60, 10.5f, kHalf}, {30, 40, kBlue}}},
    {"flat bottom on a row of centres", {{3, 40.5f, kRed}, {60, 40.5f, kHalf}, {30, 4, kBlue}}},
    {"upright edge on a column of centres",
     {{20.5f, 3, kRed}, {20.5f, 50, kHalf}, {60, 25, kBlue}}},
    {"far from the origin", {{4000.3f, 3.1f, kRed}, {4040.7f, 9.6f, kGreen}, {4010, 40, kHalf}}},
    // A sliver with a corner very far off: the weights lose precision and the colour strays
    // past 255 or below 0 (by more than the rounding's half), where the clamp decides.
    {"stray colour, red and green",
     {{53.4805756f, 51.6895752f, {255, 0, 0, 255}},
      {53.4813957f, 51.6730881f, {0, 255, 0, 255}},
      {5999.67188f, -1960220.12f, {0, 0, 0, 255}}}},
    {"stray colour, black, green and white",
     {{53.4805756f, 51.6895752f, {0, 0, 0, 255}},
      {53.4813957f, 51.6730881f, {0, 255, 0, 255}},
      {5999.67188f, -1960220.12f, {255, 255, 255, 255}}}},
    {"stray colour, cyan and magenta",
     {{53.4805756f, 51.6895752f, {0, 255, 255, 255}},
      {53.4813957f, 51.6730881f, {255, 0, 255, 255}},
      {5999.67188f, -1960220.12f, {255, 255, 255, 255}}}},
    {"stray colour, white, magenta and black",
     {{53.4805756f, 51.6895752f, {255, 255, 255, 255}},
      {53.4813957f, 51.6730881f, {255, 0, 255, 255}},
      {5999.67188f, -1960220.12f, {0, 0, 0, 255}}}},
};

// Shapes of several triangles meeting along shared edges, drawn in turn.
struct Shape {
  const char* name;
  std::vector<Corner> corners;
  std::vector<int> indices;
};

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  shapes.push_back({"a square of two halves",
                    {{5.5f, 5.25f, kHalf}, {50.75f, 5.25f, kHalf}, {50.75f, 45.1f, kHalf},
                     {5.5f, 45.1f, kHalf}},
                    {0, 1, 2, 0, 2, 3}});
  Shape fan{"a fan around a centre", {{33.3f, 26.7f, kHalf}}, {}};
  constexpr int kSides = 19;
  for (int i = 0; i < kSides; ++i) {
    float a = static_cast<float>(i) * 6.2831853f / kSides;
    SDL_Color c{static_cast<Uint8>(i * 13), static_cast<Uint8>(255 - i * 11),
                static_cast<Uint8>(i * 7), static_cast<Uint8>(i % 3 == 0 ? 255 : 60 + i * 9)};
    fan.corners.push_back({33.3f + 24.6f * std::cos(a), 26.7f + 23.1f * std::sin(a), c});
    fan.indices.insert(fan.indices.end(), {0, 1 + i, 1 + (i + 1) % kSides});
  }
  shapes.push_back(fan);
  // A strip of slivers sharing long edges, as a stretched outline is made.
  Shape strip{"a strip of slivers", {}, {}};
  for (int i = 0; i < 12; ++i) {
    float x = 2 + static_cast<float>(i) * 5.3f;
    strip.corners.push_back({x, 10 + 0.37f * static_cast<float>(i), kRed});
    strip.corners.push_back({x + 0.9f, 42 - 0.41f * static_cast<float>(i), kHalf});
    if (i > 0) {
      int a = 2 * (i - 1);
      strip.indices.insert(strip.indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
    }
  }
  shapes.push_back(strip);
  return shapes;
}

// A random triangle: corners anywhere on or near the surface at sub-pixel positions, small or
// large, colours of every alpha that matters.
Case RandomCase(std::mt19937& rng) {
  std::uniform_real_distribution<float> across(-12, 79), down(-12, 65), near(-6, 6);
  auto colour = [&] {
    static constexpr Uint8 kAlphas[] = {0, 1, 2, 127, 128, 200, 254, 255};
    Uint8 a = rng() % 3 == 0 ? static_cast<Uint8>(rng()) : kAlphas[rng() % 8];
    return SDL_Color{static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                     static_cast<Uint8>(rng()), a};
  };
  Case c{"random", {}};
  if (rng() % 4 == 0) {
    // A long sliver across the surface from corners far away: the edge functions lose
    // precision, the colour strays past 0..255 and the clamp decides.
    std::uniform_real_distribution<float> far(500, 100000), thin(-1.5f, 1.5f);
    const float reach = far(rng), y0 = down(rng), y1 = down(rng);
    static constexpr SDL_Color kExtremes[] = {{255, 0, 0, 255}, {0, 255, 0, 255},
                                              {0, 0, 255, 128}, {255, 255, 255, 0}};
    c.name = "random long sliver";
    c.v[0] = {-reach, y0, kExtremes[rng() % 4]};
    c.v[1] = {reach, y1, kExtremes[rng() % 4]};
    c.v[2] = {(rng() % 2 ? 1 : -1) * reach + thin(rng), y1 + thin(rng) * 8, kExtremes[rng() % 4]};
    return c;
  }
  const bool small = rng() % 2;
  c.v[0] = {across(rng), down(rng), colour()};
  for (int i = 1; i < 3; ++i)
    c.v[i] = small ? Corner{c.v[0].x + near(rng), c.v[0].y + near(rng), colour()}
                   : Corner{across(rng), down(rng), colour()};
  return c;
}

SDL_Vertex Vertex(const Corner& c) { return {{c.x, c.y}, c.c, {0, 0}}; }

// What is under the triangles: nothing, or pixels of every alpha (colours within it, as the
// rasteriser leaves them, and some beyond it).
std::vector<std::vector<uint32_t>> Grounds(int w, int h) {
  std::mt19937 rng(11);
  std::vector<uint32_t> clear(static_cast<size_t>(w) * h, 0), busy(clear.size());
  for (uint32_t& p : busy) {
    uint32_t a = rng() % 4 == 0 ? 255 : rng() % 256;
    uint32_t r = rng() % (a + 1), g = rng() % (a + 1), b = rng() % 256;
    p = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return {clear, busy};
}

TEST(SpriteRaster, TheFastFillGivesThePlainFillsBytes) {
  constexpr int kW = 67, kH = 53;
  SCOPED_TRACE(std::string("fast fill: ") + FillKind());
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  std::mt19937 rng(5);
  for (int i = 0; i < 600; ++i) cases.push_back(RandomCase(rng));
  Surface fast = MakeSurface(kW, kH), plain = MakeSurface(kW, kH);
  ASSERT_TRUE(fast && plain);
  int ground = 0;
  for (const std::vector<uint32_t>& under : Grounds(kW, kH)) {
    // A band's offset moves every corner up by a fraction of a row as well.
    for (float yOffset : {0.0f, 17.25f}) {
      for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.name << " (case " << i << "), ground " << ground
                                        << ", y offset " << yOffset);
        // The corners as given, then moved down by the offset, so that the band's rows are the
        // same.
        const SDL_Vertex v0 = Vertex(c.v[0]), v1 = Vertex(c.v[1]), v2 = Vertex(c.v[2]);
        SDL_Vertex m[3] = {v0, v1, v2};
        for (SDL_Vertex& v : m) v.position.y += yOffset;
        SetPixels(fast.get(), under);
        SetPixels(plain.get(), under);
        FillTriangle(fast.get(), m[0], m[1], m[2], yOffset);
        FillTriangleScalar(plain.get(), m[0], m[1], m[2], yOffset);
        const std::vector<uint32_t> a = Pixels(fast.get()), b = Pixels(plain.get());
        ASSERT_EQ(FirstDifference(a, b, kW), "");
      }
      // Shapes drawn a triangle after another over the same pixels.
      for (const Shape& s : Shapes()) {
        SCOPED_TRACE(testing::Message() << s.name << ", ground " << ground << ", y offset "
                                        << yOffset);
        SetPixels(fast.get(), under);
        SetPixels(plain.get(), under);
        for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
          SDL_Vertex m[3];
          for (int k = 0; k < 3; ++k) {
            m[k] = Vertex(s.corners[static_cast<size_t>(s.indices[t + static_cast<size_t>(k)])]);
            m[k].position.y += yOffset;
          }
          FillTriangle(fast.get(), m[0], m[1], m[2], yOffset);
          FillTriangleScalar(plain.get(), m[0], m[1], m[2], yOffset);
        }
        const std::vector<uint32_t> a = Pixels(fast.get()), b = Pixels(plain.get());
        ASSERT_EQ(FirstDifference(a, b, kW), "");
        EXPECT_NE(a, under) << "the shape drew nothing";
      }
    }
    ++ground;
  }
}

// A shape's triangles sharing an edge leave no pixel to neither and none to both: a square of
// two translucent halves is one alpha all over.
TEST(SpriteRaster, TrianglesSharingAnEdgeCoverEachPixelOnce) {
  const Shape square = Shapes()[0];
  Surface s = MakeSurface(67, 53);
  ASSERT_TRUE(s);
  SDL_FillRect(s.get(), nullptr, 0);
  for (size_t t = 0; t + 2 < square.indices.size(); t += 3)
    FillTriangle(s.get(), Vertex(square.corners[static_cast<size_t>(square.indices[t])]),
                 Vertex(square.corners[static_cast<size_t>(square.indices[t + 1])]),
                 Vertex(square.corners[static_cast<size_t>(square.indices[t + 2])]), 0);
  // Centres from (5.5, 5.5) to (50.5, 44.5) lie inside the square (its left edge counts).
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      bool in = x >= 5 && x <= 50 && y >= 5 && y <= 44;
      ASSERT_EQ(Row(s.get(), y)[x] >> 24, in ? 128u : 0u) << x << ", " << y;
    }
}

// ---- Averaging supersampled blocks --------------------------------------------------------

// A block's pixel as the header describes it: the alpha the rounded mean of the samples'; the
// colour the samples' (premultiplied) sum over their alpha sum, rounded, at most 255; a pixel
// whose alpha rounds to nothing fully clear.
uint32_t Average(SDL_Surface* band, int ss, int x, int y) {
  unsigned sum[4] = {0, 0, 0, 0};
  for (int dy = 0; dy < ss; ++dy)
    for (int dx = 0; dx < ss; ++dx) {
      uint32_t p = Row(band, y * ss + dy)[x * ss + dx];
      for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 255;
    }
  const unsigned n = static_cast<unsigned>(ss * ss), a = (sum[3] + n / 2) / n;
  if (a == 0) return 0;
  uint32_t px = a << 24;
  for (int k = 0; k < 3; ++k)
    px |= std::min(255u, (sum[k] * 255 + sum[3] / 2) / sum[3]) << (8 * k);
  return px;
}

TEST(SpriteRaster, BlocksAverageToTheRoundedMean) {
  std::mt19937 rng(9);
  for (int ss = 1; ss <= 5; ++ss) {
    // Opaque blocks with every colour sum there is (blue rising, green falling, red in
    // between), then blocks of every kind: clear, opaque, partly covered, and random.
    const int n = ss * ss, sums = 255 * n + 1;
    for (int kind = 0; kind < 2; ++kind) {
      const int w = kind == 0 ? sums : 37, h = kind == 0 ? 1 : 9;
      SCOPED_TRACE(testing::Message() << ss << "x" << ss << (kind == 0 ? " opaque sums" : " mixed"));
      Surface band = MakeSurface(w * ss, h * ss), small = MakeSurface(w, h);
      ASSERT_TRUE(band && small);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int blockKind = static_cast<int>(rng() % 5);
          for (int j = 0; j < n; ++j) {
            uint32_t& p = Row(band.get(), y * ss + j / ss)[x * ss + j % ss];
            if (kind == 0) {
              auto part = [&](int total) {
                return static_cast<uint32_t>(std::clamp(total - 255 * j, 0, 255));
              };
              p = 0xff000000u | (part((x * 7) % sums) << 16) | (part(sums - 1 - x) << 8) |
                  part(x);
            } else if (blockKind == 0) {
              p = 0;
            } else if (blockKind == 1) {
              p = 0xff000000u | (static_cast<uint32_t>(rng()) & 0xffffffu);
            } else {
              // Premultiplied as blending over clear leaves it, now and then a little over.
              auto next = [&] { return static_cast<uint32_t>(rng()); };
              uint32_t a = blockKind == 2 ? next() % 3 : next() % 256;
              uint32_t r = std::min(255u, next() % (a + 1) + next() % 2);
              uint32_t g = next() % (a + 1), b = next() % (a + 1);
              p = (a << 24) | (r << 16) | (g << 8) | b;
            }
          }
        }
      DownsampleRows(band.get(), small.get(), ss, 0, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(Row(small.get(), y)[x], Average(band.get(), ss, x, y)) << x << ", " << y;
    }
  }
}

// Rows `row0`.. of the sprite come from band row 0: a band fills its own rows and no others.
TEST(SpriteRaster, ABandFillsItsOwnRows) {
  Surface band = MakeSurface(8, 6), small = MakeSurface(4, 9);
  ASSERT_TRUE(band && small);
  SDL_FillRect(band.get(), nullptr, 0xff204060u);
  SDL_FillRect(small.get(), nullptr, 0x12345678u);
  DownsampleRows(band.get(), small.get(), 2, 4, 3);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 4; ++x)
      ASSERT_EQ(Row(small.get(), y)[x], y >= 4 && y < 7 ? 0xff204060u : 0x12345678u)
          << x << ", " << y;
}

}  // namespace
