// The blitters: the fast rows (every form this processor runs) give exactly the bytes of the
// plain ones, plain copies the bytes of SDL's own blend, tinted copies the bytes
// of SDL's own modulated blend, and a scaled copy drawn a clipped part at a time (as a changed
// rectangle draws it) the bytes of the whole copy.
#include "backend/sdl/blitters.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(Blitters, DivisionsBy255AreExact) {
  for (unsigned x = 0; x <= 255 * 255; ++x) ASSERT_EQ(blit::Div255Trunc(x), x / 255) << x;
  for (unsigned x = 0; x <= 255 * 255; ++x)
    ASSERT_EQ(blit::Div255(x), (x * 2 + 255) / 510) << x;
}

// Source pixels of every kind that matters: clear, opaque, partly covered, and runs of clear
// pixels long enough to be skipped four at a time.
std::vector<uint32_t> Pixels(std::mt19937& rng, size_t n) {
  std::vector<uint32_t> p(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = rng();
    switch (rng() % 5) {
      case 0: v &= 0x00ffffffu; break;  // clear
      case 1: v |= 0xff000000u; break;  // opaque
      case 2: v = 0; break;
      default: break;
    }
    p[i] = v;
  }
  if (n >= 24)
    for (size_t i = 8; i < 24; ++i) p[i] &= 0x00ffffffu;
  return p;
}

TEST(Blitters, FastRowsGiveThePlainRowsBytes) {
  const blit::Tint tints[] = {
      {255, 255, 255, 255}, {255, 255, 255, 128}, {255, 255, 255, 1},  {255, 255, 255, 0},
      {102, 204, 51, 255},  {77, 153, 230, 89},   {0, 0, 0, 179},      {255, 0, 255, 254},
  };
  std::mt19937 rng(7);
  for (const blit::Tint& t : tints)
    for (bool keepAlpha : {false, true})
      for (int n = 0; n <= 37; ++n) {
        SCOPED_TRACE(testing::Message() << "tint " << t.r << "," << t.g << "," << t.b << ","
                                        << t.a << (keepAlpha ? " ARGB" : " XRGB") << " n " << n);
        std::vector<uint32_t> src = Pixels(rng, 64), dst = Pixels(rng, static_cast<size_t>(n));
        std::vector<int> cols(static_cast<size_t>(n));
        for (int& c : cols) c = static_cast<int>(rng() % src.size());
        std::vector<uint32_t> tinted = dst, scaled = dst, blended = dst;
        blit::TintedRowScalar(src.data(), tinted.data(), n, t, keepAlpha);
        blit::ScaledRowScalar(src.data(), cols.data(), scaled.data(), n, t, keepAlpha);
        blit::BlendRowScalar(src.data(), blended.data(), n);
        for (const blit::Rows& rows : blit::AllRows()) {
          std::vector<uint32_t> out = dst;
          rows.tinted(src.data(), out.data(), n, t, keepAlpha);
          ASSERT_EQ(out, tinted) << rows.name << " tinted";
          out = dst;
          rows.scaled(src.data(), cols.data(), out.data(), n, t, keepAlpha);
          ASSERT_EQ(out, scaled) << rows.name << " scaled";
          out = dst;
          rows.blended(src.data(), out.data(), n);
          ASSERT_EQ(out, blended) << rows.name << " plain";
        }
        std::vector<uint32_t> out = dst;
        blit::TintedRow(src.data(), out.data(), n, t, keepAlpha);
        ASSERT_EQ(out, tinted) << blit::Kind() << " tinted";
      }
}

// Where a copy's alpha comes to nothing the target is left exactly as it was, the top byte of
// a target without alpha too; where it draws, a tinted copy clears that byte.
TEST(Blitters, ClearPixelsLeaveTheTargetAsItWas) {
  const uint32_t src[8] = {0x00ffffff, 0x01ffffff, 0x00000000, 0xff102030,
                           0x00ffffff, 0x00ffffff, 0x00ffffff, 0x00ffffff};
  uint32_t dst[8];
  for (uint32_t& d : dst) d = 0x7f405060;
  blit::TintedRow(src, dst, 8, {255, 255, 255, 200}, false);
  EXPECT_EQ(dst[0], 0x7f405060u);
  EXPECT_EQ(dst[1], 0x7f405060u) << "alpha 1 * 200 / 255 truncates to 0";
  EXPECT_EQ(dst[2], 0x7f405060u);
  EXPECT_EQ(dst[3] >> 24, 0u);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(dst[i], 0x7f405060u);
}

struct Surfaces {
  SDL_Surface* src;
  SDL_Surface* dst[2];
  Surfaces(Uint32 format, std::mt19937& rng) {
    src = SDL_CreateRGBSurfaceWithFormat(0, 53, 41, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < src->h; ++y) {
      std::vector<uint32_t> row = Pixels(rng, static_cast<size_t>(src->w));
      std::memcpy(static_cast<uint8_t*>(src->pixels) + static_cast<size_t>(y) * src->pitch,
                  row.data(), row.size() * 4);
    }
    for (SDL_Surface*& d : dst) {
      d = SDL_CreateRGBSurfaceWithFormat(0, 90, 70, 32, format);
      SDL_FillRect(d, nullptr, SDL_MapRGBA(d->format, 40, 90, 160, 200));
    }
  }
  ~Surfaces() {
    SDL_FreeSurface(src);
    for (SDL_Surface* d : dst) SDL_FreeSurface(d);
  }
  long Mismatches(uint32_t mask) const {
    long bad = 0;
    for (int y = 0; y < dst[0]->h; ++y)
      for (int x = 0; x < dst[0]->w; ++x) {
        auto at = [&](SDL_Surface* s) {
          return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                   static_cast<size_t>(y) * s->pitch)[x];
        };
        bad += (at(dst[0]) & mask) != (at(dst[1]) & mask);
      }
    return bad;
  }
};

TEST(Blitters, TintedCopiesAreSdlsModulatedBlend) {
  std::mt19937 rng(3);
  const SDL_Color tints[] = {{255, 255, 255, 128}, {90, 200, 30, 255}, {200, 100, 50, 77}};
  for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888})
    for (const SDL_Color& c : tints) {
      SCOPED_TRACE(SDL_GetPixelFormatName(format));
      Surfaces s(format, rng);
      SDL_SetSurfaceBlendMode(s.src, SDL_BLENDMODE_BLEND);
      SDL_SetSurfaceColorMod(s.src, c.r, c.g, c.b);
      SDL_SetSurfaceAlphaMod(s.src, c.a);
      // Part off the left and top edges.
      SDL_Rect at{-7, -5, s.src->w, s.src->h};
      SDL_Rect from{0, 0, s.src->w, s.src->h};
      SDL_BlitSurface(s.src, &from, s.dst[1], &at);
      blit::CopyTinted(s.dst[0], {s.src->pixels, s.src->pitch}, from, {-7.f, -5.f, 53.f, 41.f}, c,
                       nullptr);
      EXPECT_EQ(s.Mismatches(format == SDL_PIXELFORMAT_ARGB8888 ? 0xffffffffu : 0xffffffu), 0);
    }
}

// A plain copy is SDL's unmodulated blend to the byte, the top byte of a target without alpha
// included: runs of opaque pixels (copied four or eight at a time) among the rest too.
TEST(Blitters, PlainCopiesAreSdlsBlend) {
  std::mt19937 rng(5);
  for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888})
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << " round " << round);
      Surfaces s(format, rng);
      if (round == 1)
        for (int y = 0; y < s.src->h; ++y)
          for (int x = 0; x < 24; ++x)
            static_cast<uint32_t*>(s.src->pixels)[y * s.src->pitch / 4 + x] |= 0xff000000u;
      SDL_SetSurfaceBlendMode(s.src, SDL_BLENDMODE_BLEND);
      const SDL_Rect from{0, 0, s.src->w, s.src->h};
      // Inside, and part off the left and top edges.
      SDL_Rect at = round == 2 ? SDL_Rect{-7, -5, s.src->w, s.src->h} : SDL_Rect{11, 3, 0, 0};
      SDL_BlitSurface(s.src, &from, s.dst[1], &at);
      blit::CopyBlended(s.dst[0], {s.src->pixels, s.src->pitch}, from,
                        {static_cast<float>(round == 2 ? -7 : 11), round == 2 ? -5.f : 3.f, 53.f,
                         41.f},
                        nullptr);
      EXPECT_EQ(s.Mismatches(0xffffffffu), 0);
    }
}

TEST(Blitters, AScaledCopyDrawnInPartsIsTheWholeCopy) {
  std::mt19937 rng(5);
  Surfaces s(SDL_PIXELFORMAT_RGB888, rng);
  const SDL_Rect src{3, 2, 40, 30};
  const SDL_FRect dst{5.f, 4.f, 71.f, 57.f};
  std::vector<int> cols;
  blit::CopyScaled(s.dst[1], {s.src->pixels, s.src->pitch}, src, dst, {230, 240, 250, 210},
                   nullptr, cols);
  for (int y = 0; y < 70; y += 9)
    for (int x = 0; x < 90; x += 13) {
      SDL_Rect clip{x, y, 13, 9};
      blit::CopyScaled(s.dst[0], {s.src->pixels, s.src->pitch}, src, dst, {230, 240, 250, 210},
                       &clip, cols);
    }
  EXPECT_EQ(s.Mismatches(0xffffffffu), 0);
}

}  // namespace
