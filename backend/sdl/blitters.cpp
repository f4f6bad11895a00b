/*
 * Copies and fills 32-bit pixels, alpha in the top byte, on SDL surfaces. The Copy functions clip
 * their rectangle to the target and the optional clip, then hand each visible row to TintedRow,
 * BlendRow or ScaledRow, which pick the widest code available: AVX2, SSE2 or scalar. The wider
 * loops pass the pixels left at a row's end to the next narrower one, so all variants must agree
 * bit for bit or a row would show a seam. The three kinds of copy round differently on purpose of
 * their formulas: tinted truncates each product, blended shifts by 8, and scaled rounds the sum
 * once.
 */
#include "backend/sdl/blitters.h"

#include <algorithm>

#include "backend/sdl/draw_util.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// The second test is for MSVC, which doesn't define __SSE2__ on x64 although every x64 processor
// has SSE2.
#define HEXFUSE_BLIT_SSE2 1
#endif
// AVX2 (eight pixels a step) is chosen at run time where the processor has it; the compiler
// builds those functions for it alone (GCC and Clang on x86-64).
#if defined(HEXFUSE_BLIT_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HEXFUSE_BLIT_AVX2 1
#endif

namespace blit {

// Each product is truncated by itself. Half-clear red 0x80ff0000 with a white opaque tint over
// opaque blue 0xff0000ff: a = 128, red 255 * 128 / 255 = 128, blue 255 * 127 / 255 = 127, alpha
// 128 + 127 = 255, so 0xff80007f. The two parts can't sum to more than 255, so no channel spills
// into its neighbour. Without keepAlpha the top byte is written as 0.
void TintedRowScalar(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha) {
  for (int i = 0; i < n; ++i) {
    uint32_t p = src[i];
    unsigned a = (p >> 24) * t.a / 255;
    if (a == 0) continue;  // leaves the colour as it is
    unsigned r = ((p >> 16) & 255) * t.r / 255;
    unsigned g = ((p >> 8) & 255) * t.g / 255;
    unsigned b = (p & 255) * t.b / 255;
    // At a = 255 the multiplication would change nothing, so it is skipped; the vector code does
    // it anyway with the same result.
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

void BlendRowScalar(const uint32_t* src, uint32_t* dst, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t p = src[i];
    unsigned a = p >> 24;
    // The two ends need their own cases because the shift by 8 divides by 256, not 255: at a = 0 a
    // target channel of 255 would become 255 * 255 >> 8 = 254, and at a = 255 a source channel
    // would lose the same. In between the loss stays: white at alpha 128 over white gives 127 +
    // 126 = 253.
    if (a == 0) continue;
    if (a == 255) {
      dst[i] = p;
      continue;
    }
    uint32_t d = dst[i];
    unsigned na = 255 - a;
    unsigned r = ((((p >> 16) & 255) * a) >> 8) + ((((d >> 16) & 255) * na) >> 8);
    unsigned g = ((((p >> 8) & 255) * a) >> 8) + ((((d >> 8) & 255) * na) >> 8);
    unsigned b = (((p & 255) * a) >> 8) + (((d & 255) * na) >> 8);
    unsigned da = ((255 * a) >> 8) + (((d >> 24) * na) >> 8);
    dst[i] = (da << 24) | (r << 16) | (g << 8) | b;
  }
}

// `cols` gives, for each target pixel, the index of its source pixel in `src`; indices may repeat
// or skip. Source and target are summed before the one division, so white at alpha 128 over white
// stays 255 * (128 + 127) / 255 = 255.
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
    // Unlike the tinted copy, a target without alpha keeps its top byte here.
    unsigned da = keepAlpha ? a + Div255((d >> 24) * na) : (d >> 24);
    dst[i] = (da << 24) | (dr << 16) | (dg << 8) | db;
  }
}

#ifdef HEXFUSE_BLIT_SSE2

namespace {

// Eight 16-bit lanes hold two pixels, channels in memory order: blue, green, red, alpha.
// x / 255 truncated, per lane, x <= 255 * 255: (x * 0x8081) >> 23, exact over that range.
inline __m128i DivTrunc(__m128i x) {
  // The high half of the product is the shift by 16, and 7 more make 23. At the first step, 254
  // gives 127 >> 7 = 0 and 255 gives 128 >> 7 = 1. The multiply must be the unsigned one, since
  // both factors can exceed 32767.
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}
// x / 255 rounded as Div255 rounds, per lane, x <= 255 * 255: ((x + 128) * 257) >> 16.
inline __m128i DivRound(__m128i x) {
  // Adding 128 to at most 65025 still fits 16 bits. 127 gives 255 * 257 >> 16 = 0, and 128 gives
  // 256 * 257 >> 16 = 1.
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}
// 0xff picks lane 3, the alpha, for all four lanes of each pixel.
inline __m128i BroadcastAlpha(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xff), 0xff);
}
// Works bit by bit, so the mask must be all ones or all zeros across each pixel or lane it
// decides.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Constants for one row: the tint in the pixels' own channel order, so that one multiply tints
// colour and alpha together, and two masks that single out the alpha lanes, with all bits set or
// with 255.
struct Lanes {
  __m128i mod, alpha, alpha255, zero;
  explicit Lanes(Tint t)
      : mod(_mm_setr_epi16(static_cast<short>(t.b), static_cast<short>(t.g),
                           static_cast<short>(t.r), static_cast<short>(t.a),
                           static_cast<short>(t.b), static_cast<short>(t.g),
                           static_cast<short>(t.r), static_cast<short>(t.a))),
        alpha(_mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1)),
        alpha255(_mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255)),
        zero(_mm_setzero_si128()) {}
};

// Two pixels of a tinted copy; `none` receives all-ones lanes where the pixel's alpha is 0.
// Colour: c * a / 255 + d * (255 - a) / 255. Alpha, for an ARGB target: a + d * (255 - a) / 255,
// the same sum with 255 for the first product's a; for an XRGB one 0, with 0 for both.
inline __m128i TintedPair(const Lanes& l, __m128i s, __m128i d, bool keepAlpha, __m128i& none) {
  __m128i t = DivTrunc(_mm_mullo_epi16(s, l.mod));  // the tinted colour and a = alpha * tint
  __m128i a = BroadcastAlpha(t);
  __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
  // Taken before the alpha lanes of `a` are overwritten below, so that all four lanes of a pixel
  // still agree.
  none = _mm_cmpeq_epi16(a, l.zero);
  if (keepAlpha) {
    // The values are at most 255, so OR with 255 sets the alpha lane to exactly 255 and leaves the
    // colour lanes alone.
    a = _mm_or_si128(a, l.alpha255);
  } else {
    a = _mm_andnot_si128(l.alpha, a);
    na = _mm_andnot_si128(l.alpha, na);
  }
  return _mm_add_epi16(DivTrunc(_mm_mullo_epi16(t, a)), DivTrunc(_mm_mullo_epi16(d, na)));
}

// Two pixels of a scaled copy: Div255(c * a + d * (255 - a)); alpha, for an ARGB target,
// a + Div255(d * (255 - a)) = Div255(255 * a + d * (255 - a)); for an XRGB one d = Div255(d * 255).
inline __m128i ScaledPair(const Lanes& l, __m128i s, __m128i d, bool keepAlpha) {
  __m128i t = DivRound(_mm_mullo_epi16(s, l.mod));
  __m128i a = BroadcastAlpha(t);
  __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
  if (keepAlpha) {
    a = _mm_or_si128(a, l.alpha255);
  } else {
    a = _mm_andnot_si128(l.alpha, a);
    // With a = 0 and na = 255 in the alpha lane, the target's top byte d comes back as d * 255 /
    // 255.
    na = _mm_or_si128(na, l.alpha255);
  }
  // Colour weights add up to 255, so the sum stays within 65025 and fits an unsigned lane. A pixel
  // whose tinted alpha is 0 comes out as d * 255 / 255 = d, which is why the callers need no mask
  // for it.
  return DivRound(_mm_add_epi16(_mm_mullo_epi16(t, a), _mm_mullo_epi16(d, na)));
}

// Two pixels of a plain copy: (c * a >> 8) + (d * (255 - a) >> 8), 255 for c in the alpha lane.
inline __m128i BlendPair(const Lanes& l, __m128i s, __m128i d) {
  __m128i a = BroadcastAlpha(s);
  __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
  __m128i c = _mm_or_si128(_mm_andnot_si128(l.alpha, s), l.alpha255);
  return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(c, a), 8),
                       _mm_srli_epi16(_mm_mullo_epi16(d, na), 8));
}

// Looks at the source alpha before any tint, so pixels that only the tint makes clear still go
// through the full arithmetic.
inline bool AllClear(__m128i s) {  // every pixel's alpha 0: a copy leaves the target as it is
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128())) == 0xffff;
}

}  // namespace

static void TintedRowSse2(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha) {
  const Lanes l(t);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (AllClear(s)) continue;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // Each lane is 0 or -1. The signed pack below narrows -1 to 0xff, where the unsigned pack used
    // for the colours would turn it into 0.
    __m128i noneLo, noneHi;
    __m128i lo = TintedPair(l, _mm_unpacklo_epi8(s, l.zero), _mm_unpacklo_epi8(d, l.zero),
                            keepAlpha, noneLo);
    __m128i hi = TintedPair(l, _mm_unpackhi_epi8(s, l.zero), _mm_unpackhi_epi8(d, l.zero),
                            keepAlpha, noneHi);
    // Every lane is already within 0 to 255, so the saturating pack loses nothing.
    __m128i out = _mm_packus_epi16(lo, hi);
    // A pixel whose alpha comes to 0 is left exactly as it was: its colour is already, and in
    // an XRGB target its top byte too.
    if (!keepAlpha) out = Select(_mm_packs_epi16(noneLo, noneHi), d, out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
  // At most 3 pixels are left, and `i` has also moved past groups that were skipped as clear.
  TintedRowScalar(src + i, dst + i, n - i, t, keepAlpha);
}

static void BlendRowSse2(const uint32_t* src, uint32_t* dst, int n) {
  // The tint plays no part: BlendPair reads only the two alpha masks.
  const Lanes l(Tint{});
  const __m128i zero = l.zero;
  const __m128i top = _mm_set1_epi32(static_cast<int>(0xff000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // One mask for clear pixels and one for opaque ones; they never overlap, and groups that mix
    // them with partly clear pixels are blended first and then corrected.
    __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero);
    int clearBits = _mm_movemask_epi8(clear);
    if (clearBits == 0xffff) continue;
    __m128i opaque = _mm_cmpeq_epi32(_mm_and_si128(s, top), top);
    if (_mm_movemask_epi8(opaque) == 0xffff) {  // four opaque pixels: copied as they are
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i lo = BlendPair(l, _mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    __m128i hi = BlendPair(l, _mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    // Restores opaque pixels from the source and, on the next line, clear ones from the target, as
    // BlendRowScalar's two special cases do.
    __m128i out = Select(opaque, s, _mm_packus_epi16(lo, hi));
    if (clearBits) out = Select(clear, d, out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
  BlendRowScalar(src + i, dst + i, n - i);
}

static void ScaledRowSse2(const uint32_t* src, const int* cols, uint32_t* dst, int n, Tint t,
                          bool keepAlpha) {
  const Lanes l(t);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // Every index in `cols` must lie within the source row; the pixels are gathered one by one,
    // then treated like a plain group of four.
    __m128i s =
        _mm_setr_epi32(static_cast<int>(src[cols[i]]), static_cast<int>(src[cols[i + 1]]),
                       static_cast<int>(src[cols[i + 2]]), static_cast<int>(src[cols[i + 3]]));
    if (AllClear(s)) continue;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i lo =
        ScaledPair(l, _mm_unpacklo_epi8(s, l.zero), _mm_unpacklo_epi8(d, l.zero), keepAlpha);
    __m128i hi =
        ScaledPair(l, _mm_unpackhi_epi8(s, l.zero), _mm_unpackhi_epi8(d, l.zero), keepAlpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  // Only `cols` and `dst` advance; `src` stays at the row's start because the indices count from
  // there.
  ScaledRowScalar(src, cols + i, dst + i, n - i, t, keepAlpha);
}

#ifdef HEXFUSE_BLIT_AVX2

namespace {

// Helpers need this as well as the row functions: GCC and Clang refuse to inline an AVX2 intrinsic
// into a function built without the feature.
#define HEXFUSE_AVX2 __attribute__((target("avx2")))

// The same arithmetic as the SSE2 pairs, four pixels (two in each 128-bit half) at a time.
struct Lanes8 {
  __m256i mod, alpha, alpha255, zero;
  HEXFUSE_AVX2 explicit Lanes8(Tint t) {
    const short b = static_cast<short>(t.b), g = static_cast<short>(t.g),
                r = static_cast<short>(t.r), a = static_cast<short>(t.a);
    mod = _mm256_setr_epi16(b, g, r, a, b, g, r, a, b, g, r, a, b, g, r, a);
    alpha = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
    alpha255 = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
    zero = _mm256_setzero_si256();
  }
};
HEXFUSE_AVX2 inline __m256i DivTrunc8(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}
HEXFUSE_AVX2 inline __m256i DivRound8(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}
// The shuffles work within each 128-bit half, and each half holds two whole pixels, so no alpha
// crosses over to another pixel.
HEXFUSE_AVX2 inline __m256i BroadcastAlpha8(__m256i x) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xff), 0xff);
}
// Step for step the same as TintedPair. A change to one must be made to the other, since the two
// can work on the same row.
HEXFUSE_AVX2 inline __m256i TintedQuad(const Lanes8& l, __m256i s, __m256i d, bool keepAlpha,
                                       __m256i& none) {
  __m256i t = DivTrunc8(_mm256_mullo_epi16(s, l.mod));
  __m256i a = BroadcastAlpha8(t);
  __m256i na = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  none = _mm256_cmpeq_epi16(a, l.zero);
  if (keepAlpha) {
    a = _mm256_or_si256(a, l.alpha255);
  } else {
    a = _mm256_andnot_si256(l.alpha, a);
    na = _mm256_andnot_si256(l.alpha, na);
  }
  return _mm256_add_epi16(DivTrunc8(_mm256_mullo_epi16(t, a)),
                          DivTrunc8(_mm256_mullo_epi16(d, na)));
}
// Mirrors ScaledPair, including the 255 weight that keeps the top byte of a target without alpha.
HEXFUSE_AVX2 inline __m256i ScaledQuad(const Lanes8& l, __m256i s, __m256i d, bool keepAlpha) {
  __m256i t = DivRound8(_mm256_mullo_epi16(s, l.mod));
  __m256i a = BroadcastAlpha8(t);
  __m256i na = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  if (keepAlpha) {
    a = _mm256_or_si256(a, l.alpha255);
  } else {
    a = _mm256_andnot_si256(l.alpha, a);
    na = _mm256_or_si256(na, l.alpha255);
  }
  return DivRound8(_mm256_add_epi16(_mm256_mullo_epi16(t, a), _mm256_mullo_epi16(d, na)));
}
// Mirrors BlendPair, so its callers must also correct clear and opaque pixels.
HEXFUSE_AVX2 inline __m256i BlendQuad(const Lanes8& l, __m256i s, __m256i d) {
  __m256i a = BroadcastAlpha8(s);
  __m256i na = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  __m256i c = _mm256_or_si256(_mm256_andnot_si256(l.alpha, s), l.alpha255);
  return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(c, a), 8),
                          _mm256_srli_epi16(_mm256_mullo_epi16(d, na), 8));
}
// The mask has one bit for each of the 32 bytes, so all set reads as -1 in an int.
HEXFUSE_AVX2 inline bool AllClear8(__m256i s) {
  return _mm256_movemask_epi8(
             _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), _mm256_setzero_si256())) == -1;
}

// A row of 15 pixels is split 8 + 4 + 3: one step here, one in the SSE2 row and the rest in the
// scalar one.
HEXFUSE_AVX2 void TintedRowAvx2(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha) {
  const Lanes8 l(t);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (AllClear8(s)) continue;
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i noneLo, noneHi;
    // Unpacking and packing keep to each 128-bit half, so the pixels come back in order.
    __m256i lo = TintedQuad(l, _mm256_unpacklo_epi8(s, l.zero), _mm256_unpacklo_epi8(d, l.zero),
                            keepAlpha, noneLo);
    __m256i hi = TintedQuad(l, _mm256_unpackhi_epi8(s, l.zero), _mm256_unpackhi_epi8(d, l.zero),
                            keepAlpha, noneHi);
    __m256i out = _mm256_packus_epi16(lo, hi);
    // blendv takes its second argument where the mask is set, the reverse of Select's order, so
    // the target stands second.
    if (!keepAlpha) out = _mm256_blendv_epi8(out, d, _mm256_packs_epi16(noneLo, noneHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  }
  TintedRowSse2(src + i, dst + i, n - i, t, keepAlpha);
}

// Reads the target only after the clear test, so a group of eight clear source pixels costs no
// target access.
HEXFUSE_AVX2 void ScaledRowAvx2(const uint32_t* src, const int* cols, uint32_t* dst, int n, Tint t,
                                bool keepAlpha) {
  const Lanes8 l(t);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // Eight loads rather than a gather, which is slower than them on many processors.
    const int* c = cols + i;
    __m256i s = _mm256_setr_epi32(static_cast<int>(src[c[0]]), static_cast<int>(src[c[1]]),
                                  static_cast<int>(src[c[2]]), static_cast<int>(src[c[3]]),
                                  static_cast<int>(src[c[4]]), static_cast<int>(src[c[5]]),
                                  static_cast<int>(src[c[6]]), static_cast<int>(src[c[7]]));
    if (AllClear8(s)) continue;
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i lo =
        ScaledQuad(l, _mm256_unpacklo_epi8(s, l.zero), _mm256_unpacklo_epi8(d, l.zero), keepAlpha);
    __m256i hi =
        ScaledQuad(l, _mm256_unpackhi_epi8(s, l.zero), _mm256_unpackhi_epi8(d, l.zero), keepAlpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
  }
  ScaledRowSse2(src, cols + i, dst + i, n - i, t, keepAlpha);
}

HEXFUSE_AVX2 void BlendRowAvx2(const uint32_t* src, uint32_t* dst, int n) {
  const Lanes8 l(Tint{});
  const __m256i zero = l.zero;
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
    int clearBits = _mm256_movemask_epi8(clear);
    if (clearBits == -1) continue;
    __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(s, top), top);
    // Eight opaque pixels need neither the target nor arithmetic, so they are stored directly.
    if (_mm256_movemask_epi8(opaque) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
      continue;
    }
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    __m256i lo = BlendQuad(l, _mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
    __m256i hi = BlendQuad(l, _mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
    __m256i out = _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), s, opaque);
    if (clearBits) out = _mm256_blendv_epi8(out, d, clear);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  }
  BlendRowSse2(src + i, dst + i, n - i);
}

// Guards every call of the AVX2 functions; on a processor without AVX2 they would stop the program
// with an illegal instruction.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

#endif

// The choice is made once per row and changes only the speed, not the pixels.
void TintedRow(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha) {
#ifdef HEXFUSE_BLIT_AVX2
  if (kHasAvx2) return TintedRowAvx2(src, dst, n, t, keepAlpha);
#endif
  TintedRowSse2(src, dst, n, t, keepAlpha);
}

void BlendRow(const uint32_t* src, uint32_t* dst, int n) {
#ifdef HEXFUSE_BLIT_AVX2
  if (kHasAvx2) return BlendRowAvx2(src, dst, n);
#endif
  BlendRowSse2(src, dst, n);
}

void ScaledRow(const uint32_t* src, const int* cols, uint32_t* dst, int n, Tint t, bool keepAlpha) {
#ifdef HEXFUSE_BLIT_AVX2
  if (kHasAvx2) return ScaledRowAvx2(src, cols, dst, n, t, keepAlpha);
#endif
  ScaledRowSse2(src, cols, dst, n, t, keepAlpha);
}

const char* Kind() {
#ifdef HEXFUSE_BLIT_AVX2
  if (kHasAvx2) return "avx2";
#endif
  return "sse2";
}

// Lists the variants that can run on this processor, so each entry may be called; AVX2 is left out
// where it is missing.
std::vector<Rows> AllRows() {
  std::vector<Rows> all{{"scalar", TintedRowScalar, ScaledRowScalar, BlendRowScalar},
                        {"sse2", TintedRowSse2, ScaledRowSse2, BlendRowSse2}};
#ifdef HEXFUSE_BLIT_AVX2
  if (kHasAvx2) all.push_back({"avx2", TintedRowAvx2, ScaledRowAvx2, BlendRowAvx2});
#endif
  return all;
}

#else

// Without SSE2 at compile time the scalar rows are the only variant, and the public functions go
// straight to them.
void TintedRow(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha) {
  TintedRowScalar(src, dst, n, t, keepAlpha);
}
void ScaledRow(const uint32_t* src, const int* cols, uint32_t* dst, int n, Tint t, bool keepAlpha) {
  ScaledRowScalar(src, cols, dst, n, t, keepAlpha);
}
void BlendRow(const uint32_t* src, uint32_t* dst, int n) { BlendRowScalar(src, dst, n); }
const char* Kind() { return "scalar"; }
std::vector<Rows> AllRows() {
  return {{"scalar", TintedRowScalar, ScaledRowScalar, BlendRowScalar}};
}

#endif

namespace {
Tint TintOf(SDL_Color c) { return {c.r, c.g, c.b, c.a}; }
uint32_t* Row(SDL_Surface* s, int y) { return draw::PixelRow(s, y); }
// The pitch counts bytes, so the step to row y is made on a byte pointer before the cast to
// pixels.
const uint32_t* Row(Source s, int y) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s.pixels) +
                                           static_cast<size_t>(y) * s.pitch);
}
}  // namespace

namespace {
// Where SDL puts a one-to-one copy: its float rectangle truncated to whole pixels, within the
// target and `clip`; false when nothing of it shows.
bool OneToOne(SDL_Surface* target, const SDL_Rect& src, const SDL_FRect& dst, const SDL_Rect* clip,
              int& x, int& y, SDL_Rect& area) {
  // The cast truncates towards zero, so 10.7 becomes 10 and -0.5 becomes 0. The size comes from
  // `src`; the width and height of `dst` are ignored.
  x = static_cast<int>(dst.x);
  y = static_cast<int>(dst.y);
  area = {x, y, src.w, src.h};
  SDL_Rect bound{0, 0, target->w, target->h};
  if (area.w <= 0 || area.h <= 0) return false;
  if (!SDL_IntersectRect(&area, &bound, &area)) return false;
  // `x` and `y` keep the corner from before clipping, which the callers need to find the matching
  // source pixel. At x = -3 a 10-pixel row is cut to 7 pixels from target column 0, and area.x - x
  // = 3 skips the first three source pixels.
  return !clip || SDL_IntersectRect(&area, clip, &area);
}
}  // namespace

void CopyTinted(SDL_Surface* target, Source s, const SDL_Rect& src, const SDL_FRect& dst,
                SDL_Color c, const SDL_Rect* clip) {
  int x, y;
  SDL_Rect area;
  if (!OneToOne(target, src, dst, clip, x, y, area)) return;
  const Tint t = TintOf(c);
  // Only an ARGB8888 target has its alpha blended; in other formats the row code treats the top
  // byte as unused. The target must have 32-bit pixels either way.
  const bool keepAlpha = target->format->format == SDL_PIXELFORMAT_ARGB8888;
  for (int row = area.y; row < area.y + area.h; ++row)
    TintedRow(Row(s, src.y + row - y) + src.x + (area.x - x), Row(target, row) + area.x, area.w, t,
              keepAlpha);
}

// Takes no account of the target's format: BlendRow writes a blended alpha into the top byte of
// every target.
void CopyBlended(SDL_Surface* target, Source s, const SDL_Rect& src, const SDL_FRect& dst,
                 const SDL_Rect* clip) {
  int x, y;
  SDL_Rect area;
  if (!OneToOne(target, src, dst, clip, x, y, area)) return;
  for (int row = area.y; row < area.y + area.h; ++row)
    BlendRow(Row(s, src.y + row - y) + src.x + (area.x - x), Row(target, row) + area.x, area.w);
}

void CopyScaled(SDL_Surface* target, Source s, const SDL_Rect& src, const SDL_FRect& dst,
                SDL_Color c, const SDL_Rect* clip, std::vector<int>& columns) {
  const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
  // Position and size are truncated separately, so the right edge is the truncated x plus the
  // truncated width, not the truncated sum.
  const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w <= 0 || h <= 0 || src.w <= 0 || src.h <= 0) return;
  SDL_Rect area{x, y, w, h}, bound{0, 0, target->w, target->h};
  if (!SDL_IntersectRect(&area, &bound, &area)) return;
  if (clip && !SDL_IntersectRect(&area, clip, &area)) return;
  // The buffer belongs to the caller and can be reused from call to call; it holds one entry per
  // visible column and serves every row.
  columns.resize(static_cast<size_t>(area.w));
  // Samples at pixel centres: (i + 0.5) * src.w / w in whole numbers, doubled to avoid the half.
  // Growing 4 columns to 8, target 1 reads 3 * 4 / 16 = 0, target 2 reads 5 * 4 / 16 = 1 and
  // target 7 reads 15 * 4 / 16 = 3, so the index stays below src.w. Counting from the unclipped x
  // keeps the picture in place when its left side is cut off, and 64 bits keep the product from
  // overflowing.
  for (int i = 0; i < area.w; ++i)
    columns[static_cast<size_t>(i)] =
        src.x + static_cast<int>((2 * static_cast<int64_t>(area.x + i - x) + 1) * src.w /
                                 (2 * static_cast<int64_t>(w)));
  const Tint t = TintOf(c);
  const bool keepAlpha = target->format->format == SDL_PIXELFORMAT_ARGB8888;
  for (int row = area.y; row < area.y + area.h; ++row) {
    // The same centre rule for rows, counted from the unclipped y; when enlarging, neighbouring
    // target rows may read the same source row.
    int sy = src.y + static_cast<int>((2 * static_cast<int64_t>(row - y) + 1) * src.h /
                                      (2 * static_cast<int64_t>(h)));
    ScaledRow(Row(s, sy), columns.data(), Row(target, row) + area.x, area.w, t, keepAlpha);
  }
}

// Overwrites without blending, so `pixel` must already be in the target's format, alpha included.
void Fill(SDL_Surface* target, const SDL_Rect& rect, const SDL_Rect* clip, uint32_t pixel) {
  SDL_Rect area, bound{0, 0, target->w, target->h};
  if (!SDL_IntersectRect(&rect, &bound, &area)) return;
  if (clip && !SDL_IntersectRect(&area, clip, &area)) return;
  for (int row = area.y; row < area.y + area.h; ++row) {
    uint32_t* out = Row(target, row) + area.x;
    int i = 0;
#ifdef HEXFUSE_BLIT_SSE2
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    for (; i + 4 <= area.w; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), four);
#endif
    // Fills the last 0 to 3 pixels, or the whole row when built without SSE2.
    std::fill(out + i, out + area.w, pixel);
  }
}

}  // namespace blit
