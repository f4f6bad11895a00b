#include "backend/sdl/sdl_downsample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "backend/sdl/draw_util.h"

// Blocks of 2x2 samples (a large sprite's) are averaged two pixels a step with SSE2 where the
// compiler targets it (every x86-64); other blocks and other processors take the plain loop.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HEXFUSE_DOWNSAMPLE_SSE2 1
#endif

namespace {

// One pixel from the sums of its block's n samples: alpha (sa + n / 2) / n, colour
// min(255, (v * 255 + sa / 2) / sa). A block whose every sample is opaque (sa = 255 n, most of
// a sprite) has colour (v + n / 2) / n, the same value without dividing by sa: v * 255 + sa / 2
// is 255 (v + n / 2) for an even n and 255 (v + (n - 1) / 2) + 127 for an odd one, and the
// 127 / (255 n) it adds never carries the quotient past a whole number; v <= 255 n keeps it
// within 255.
inline uint32_t Average(unsigned sr, unsigned sg, unsigned sb, unsigned sa, unsigned n) {
  if (sa == 255 * n)
    return 0xff000000u | (((sr + n / 2) / n) << 16) | (((sg + n / 2) / n) << 8) |
           ((sb + n / 2) / n);
  const unsigned a = (sa + n / 2) / n;
  if (a == 0) return 0;  // coverage that rounds to nothing
  auto straight = [sa](unsigned v) { return std::min(255u, (v * 255 + sa / 2) / sa); };
  return (a << 24) | (straight(sr) << 16) | (straight(sg) << 8) | straight(sb);
}

// `kSs` samples a side when known here (the loops unroll and n is a constant), else `ssAny`.
template <int kSs>
void Downsample(SDL_Surface* band, SDL_Surface* small, int ssAny, int row0, int rows) {
  const int ss = kSs ? kSs : ssAny;
  const unsigned n = static_cast<unsigned>(ss * ss);
  const int w = small->w;
  for (int y = 0; y < rows; ++y) {
    uint32_t* out = draw::PixelRow(small, row0 + y);
    const auto* top =
        static_cast<const Uint8*>(band->pixels) + static_cast<size_t>(y * ss) * band->pitch;
    int x = 0;
#ifdef HEXFUSE_DOWNSAMPLE_SSE2
    if constexpr (kSs == 2) {
      // Two pixels a step: their four samples of each row in 16-bit lanes, summed down and
      // then across, so that lanes 0..3 hold the first pixel's sums, 4..7 the second's.
      const __m128i zero = _mm_setzero_si128();
      const __m128i alpha = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
      const __m128i opaque = _mm_setr_epi16(0, 0, 0, 4 * 255, 0, 0, 0, 4 * 255);
      const auto* upper = reinterpret_cast<const uint32_t*>(top);
      const auto* lower = reinterpret_cast<const uint32_t*>(top + band->pitch);
      for (; x + 2 <= w; x += 2) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 2 * x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 2 * x));
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
        const __m128i sa = _mm_and_si128(sum, alpha);
        auto* at = reinterpret_cast<__m128i*>(out + x);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(sa, opaque)) == 0xffff) {
          // Both opaque: (v + 2) / 4 in every lane, alpha (1020 + 2) / 4 = 255.
          const __m128i v = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
          _mm_storel_epi64(at, _mm_packus_epi16(v, v));
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi16(sa, zero)) == 0xffff) {
          _mm_storel_epi64(at, zero);  // both clear
        } else {
          alignas(16) uint16_t s[8];
          _mm_store_si128(reinterpret_cast<__m128i*>(s), sum);
          out[x] = Average(s[2], s[1], s[0], s[3], 4);
          out[x + 1] = Average(s[6], s[5], s[4], s[7], 4);
        }
      }
    }
#endif
    for (; x < w; ++x) {
      unsigned sr = 0, sg = 0, sb = 0, sa = 0;
      for (int dy = 0; dy < ss; ++dy) {
        auto* row = reinterpret_cast<const uint32_t*>(top + static_cast<size_t>(dy) * band->pitch);
        for (int dx = 0; dx < ss; ++dx) {
          uint32_t p = row[x * ss + dx];
          sa += p >> 24;
          sr += (p >> 16) & 255;
          sg += (p >> 8) & 255;
          sb += p & 255;
        }
      }
      out[x] = Average(sr, sg, sb, sa, n);
    }
  }
}

}  // namespace

void DownsampleRows(SDL_Surface* band, SDL_Surface* small, int ss, int row0, int rows) {
  switch (ss) {
    case 2: return Downsample<2>(band, small, ss, row0, rows);
    case 3: return Downsample<3>(band, small, ss, row0, rows);
    case 4: return Downsample<4>(band, small, ss, row0, rows);
    default: return Downsample<0>(band, small, ss, row0, rows);
  }
}
