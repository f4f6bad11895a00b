// Rasterising a sprite: its shape (coloured triangles, platform/graphics.h) drawn supersampled,
// a band of rows at a time, and averaged down to the exact pixel size it is drawn at, so that a
// large sprite (a map's page) can be made over several frames, a slice of each, without
// stalling one. A finished raster has its edge colours spread into the transparent pixels
// around it (linear filtering then never pulls in black) and is mirrored as asked.
//
// With SDL's software renderer a raster is made straight in the pixels of the texture it is
// drawn from, so that a sprite the size of the window (a map's page) is never held twice while
// it is finished; with any other renderer it is made in a surface in memory and handed over
// to a texture at the end (a GPU texture's pixels live on the GPU).
//
// Strips. A job may make only a range of the sprite's rows (a strip of a map's page, SetRows):
// its bands are the whole raster's bands (the same rows, worked out in the whole sprite's
// coordinates), so its pixels are those rows of the whole raster to the byte. Spreading edge
// colours reads two rows either side: when the strip's two rows at an edge hold a clear pixel,
// the two rows beyond that edge are made too (the band holding them) and spread with it.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/graphics.h"

struct DrawContext;

// Fills a triangle over `dst` (ARGB) with its corners' colours interpolated, blended as SDL's
// software renderer blends (colour scaled by alpha over what is there): every pixel whose centre
// lies inside, an edge shared by two triangles belonging to one of them only (the top-left
// rule). `yOffset` is subtracted from the corners' y; rows outside the surface are skipped.
// Its cost follows the pixels covered, not the triangle's bounding box.
// It runs with SSE2 where the compiler targets it, a pixel's four channels in the lanes of one
// vector: the same single-precision sums and integer blend as the plain loop, so the same bytes.
void FillTriangle(SDL_Surface* dst, const SDL_Vertex& v0, const SDL_Vertex& v1,
                  const SDL_Vertex& v2, float yOffset);
// The same fill as a plain loop, a channel at a time: what other processors run, and the
// reference the fast one is held to (tests, benchmarks).
void FillTriangleScalar(SDL_Surface* dst, const SDL_Vertex& v0, const SDL_Vertex& v1,
                        const SDL_Vertex& v2, float yOffset);
// What FillTriangle runs on: "sse2" or "scalar".
const char* FillKind();

// Spreads edge colours into the transparent pixels around a shape (two rings, alpha stays 0).
void Bleed(SDL_Surface* small);

// One sprite at one size being rasterised.
struct RasterJob {
  static constexpr int kSupersample = 3;   // samples per pixel side
  static constexpr long kLargeRaster = 400 * 400;  // pixels past which it takes 2x2 samples
  static constexpr int kBandRows = 24;     // rows of a sprite rasterised in one step
  static constexpr double kBandSlack = 0.001;  // how far past its deadline a band may end
  static constexpr double kFinishSecondsPerPixel = 5e-9;  // edges and texture of a finished one
  static constexpr double kMinFinishSlice = 0.002;  // a slice a large finish may take on its own

  RasterJob() = default;
  RasterJob(uint64_t key, SpriteId id, const SpriteDef* def, int w, int h, bool flipX, bool flipY,
            bool ui);
  RasterJob(RasterJob&&) noexcept;
  RasterJob& operator=(RasterJob&&) noexcept;
  RasterJob(const RasterJob&) = delete;
  RasterJob& operator=(const RasterJob&) = delete;
  ~RasterJob() { Free(); }

  // Before Start: the job makes only rows [row0, row1) of the sprite as drawn unmirrored
  // (row0 a multiple of kBandRows), the raster of strip `strip` of it.
  void SetRows(int strip, int row0, int row1);
  // The rows made: as drawn unmirrored, and where they lie in the raster once mirrored.
  int Rows() const { return row1_ - row0_; }
  int FirstRow() const { return flipY ? h - row1_ : row0_; }

  // Sets up the pixels, the band and the scaled shape; false when they cannot be made. With
  // the context of SDL's software renderer (DrawContext::software) the pixels are those of the
  // texture Finish hands over; otherwise (or when that texture cannot be made) they are a
  // surface that Finish copies into a new texture.
  bool Start(DrawContext* ctx = nullptr);
  // Rasterises bands until done (true) or the performance counter passes `deadline` (0: none);
  // a band that would end well past the deadline (kBandSlack), as long as the last one took,
  // waits for the next call.
  bool Step(Uint64 deadline);
  // The finished raster as a texture (null when none could be made); `opaque` receives a
  // rectangle of its pixels (from the top left, after mirroring) that are all fully opaque
  // (OpaqueInterior), and `rows` (when given) the bands of its rows that are fully opaque from
  // edge to edge (OpaqueRows). The texture is the caller's from then on.
  SDL_Texture* Finish(DrawContext& ctx, SDL_Rect* opaque,
                      std::vector<std::pair<int, int>>* rows = nullptr);
  // Gives back what the job holds: its band, and its pixels, a texture's when it was made
  // straight in one (a job given up half way leaves nothing behind).
  void Free();
  // The job is made straight in the pixels of its texture.
  bool InTexture() const { return tex_ != nullptr; }

  bool active = false;
  uint64_t key = 0;
  SpriteId id = kNoSprite;
  const SpriteDef* def = nullptr;
  int w = 0, h = 0;
  bool flipX = false, flipY = false, ui = false;
  int strip = -1;  // the strip made (-1: the whole sprite)

 private:
  // Rasterises rows [row, row + rows) of the sprite (one band) into rows from `at` of `dst`.
  void Band(int row, int rows, SDL_Surface* dst, int at);
  // Whether rows [y0, y1) of `s` hold a fully clear pixel.
  static bool AnyClear(SDL_Surface* s, int y0, int y1);

  int ss_ = 1;
  int row0_ = 0, row1_ = -1;  // the rows made (row1_ < 0: to the sprite's height)
  int nextRow_ = 0;
  int edges_ = 0;  // the rows beyond a strip's edges considered so far (0: none, 1: above, 2: both)
  // The bands beyond a strip's edges, made when its edge rows hold clear pixels.
  SDL_Surface* above_ = nullptr;
  SDL_Surface* below_ = nullptr;
  double bandSeconds_ = 0;  // what the last band took: a band that would end past a deadline waits
  // The sprite at its size: a surface of its own, or the locked pixels of `tex_` (the texture
  // owns that surface and frees it when unlocked).
  SDL_Surface* small_ = nullptr;
  SDL_Texture* tex_ = nullptr;  // the texture made straight in (software renderer), locked
  SDL_Surface* band_ = nullptr;   // the band being supersampled
  std::vector<SDL_Vertex> verts_;
  std::vector<int> idx_;
  std::vector<std::pair<float, float>> rows_;  // each triangle's highest and lowest y, in samples
};

// A large rectangle of fully opaque pixels of an ARGB surface, grown from its middle pixel a row
// at a time (near the largest for a convex shape); empty when the middle
// pixel is not fully opaque.
SDL_Rect OpaqueInterior(SDL_Surface* s);
// The bands [first, end) of rows of an ARGB surface whose every pixel is fully opaque, top to
// bottom: a large shape (a map's page) is opaque but for a few rows where its parts meet.
std::vector<std::pair<int, int>> OpaqueRows(SDL_Surface* s);
