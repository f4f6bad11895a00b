// The blitters: copies of a texture's pixels straight into the software renderer's target, in
// place of SDL's own blitters, which make them slowly or allocate for them. A plain copy is
// SDL's blend to the byte (its own arithmetic, not the modulated one's). A tinted copy is one to
// one with a colour or alpha modulation, computed with the arithmetic of SDL's blitter for a
// modulated blend (every product divided by 255 and truncated), so that it looks exactly as SDL
// draws it. A scaled copy samples nearest pixels, each output pixel from where it lies in the
// whole copy (so a part drawn again inside a changed rectangle matches the rest), tinted and
// blended with products divided by 255 and rounded.
//
// Sources and targets are 32-bit ARGB / XRGB pixels (alpha in the top byte). A target without
// alpha (XRGB) keeps its top byte where nothing is drawn; where something is, a tinted copy sets
// it to 0 and a scaled one leaves it as it was, as today's pictures have it.
//
// Each blend runs four pixels at a time with SSE2 where the compiler targets it (every x86-64),
// eight with AVX2 where the processor has it (chosen at run time), and as a plain loop elsewhere
// (ARM, the browser's WebAssembly); the plain loop is the reference the others are tested
// against and they give the same bytes.
//
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace blit {

// A modulation colour, each channel 0..255.
struct Tint {
  unsigned r = 255, g = 255, b = 255, a = 255;
};

// x / 255 truncated, for x up to 255 * 255 (what SDL's blitters compute).
inline unsigned Div255Trunc(unsigned x) { return (x + 1 + (x >> 8)) >> 8; }
// x / 255 rounded to nearest, for x up to 255 * 255.
inline unsigned Div255(unsigned x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// One row of a tinted copy: `n` source pixels over `n` target pixels. `keepAlpha`: the target
// has alpha (ARGB) and keeps its coverage, else its top byte is set to 0 where drawn.
void TintedRow(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha);
// One row of a plain copy (no tint): SDL's blend of an unmodulated copy, whose arithmetic is
// not the modulated one's: colour (c * a >> 8) + (d * (255 - a) >> 8), alpha (255 * a >> 8) +
// (d * (255 - a) >> 8), in an XRGB target's top byte too; a pixel of alpha 0 leaves the target
// as it is and one of alpha 255 is copied with alpha 255.
void BlendRow(const uint32_t* src, uint32_t* dst, int n);
void BlendRowScalar(const uint32_t* src, uint32_t* dst, int n);
// One row of a scaled copy: target pixel i takes source pixel `src[cols[i]]`.
void ScaledRow(const uint32_t* src, const int* cols, uint32_t* dst, int n, Tint t, bool keepAlpha);
// The same rows one pixel at a time: the reference the fast rows are held to, and what other
// processors run.
void TintedRowScalar(const uint32_t* src, uint32_t* dst, int n, Tint t, bool keepAlpha);
void ScaledRowScalar(const uint32_t* src, const int* cols, uint32_t* dst, int n, Tint t,
                     bool keepAlpha);
// What the fast rows run on: "avx2", "sse2" or "scalar".
const char* Kind();
// Every form of the rows this processor runs, the plain one first (for tests and benchmarks).
struct Rows {
  const char* name;
  void (*tinted)(const uint32_t*, uint32_t*, int, Tint, bool);
  void (*scaled)(const uint32_t*, const int*, uint32_t*, int, Tint, bool);
  void (*blended)(const uint32_t*, uint32_t*, int);
};
std::vector<Rows> AllRows();

// The pixels of a source texture (ARGB, `pitch` bytes a row).
struct Source {
  const void* pixels = nullptr;
  int pitch = 0;
};

// A one-to-one tinted copy of `src` (source pixels) to `dst` (output pixels: SDL's float
// rectangle, truncated to whole pixels as SDL truncates it) into `target`, within `clip` when
// given. The target must be a 32-bit RGB888 or ARGB8888 surface.
void CopyTinted(SDL_Surface* target, Source s, const SDL_Rect& src, const SDL_FRect& dst,
                SDL_Color c, const SDL_Rect* clip);
// A one-to-one plain copy (BlendRow), placed and clipped as CopyTinted places it.
void CopyBlended(SDL_Surface* target, Source s, const SDL_Rect& src, const SDL_FRect& dst,
                 const SDL_Rect* clip);
// A scaled copy of `src` to `dst`; `columns` is scratch room for the source columns.
void CopyScaled(SDL_Surface* target, Source s, const SDL_Rect& src, const SDL_FRect& dst,
                SDL_Color c, const SDL_Rect* clip, std::vector<int>& columns);

// Fills `rect` (within `clip` when given) of `target` with `pixel`, a value of the target's
// format: what SDL_FillRect gives, with plain stores (SDL's bypass the cache, which then misses
// when the copies over the fill read it back).
void Fill(SDL_Surface* target, const SDL_Rect& rect, const SDL_Rect* clip, uint32_t pixel);

}  // namespace blit
