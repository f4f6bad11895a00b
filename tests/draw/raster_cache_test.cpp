// The raster cache: which raster a sprite at a size is drawn from (its own, one a pixel off, the
// nearest standing in until the size settles, or one made now), and when rasters are given back.
#include "backend/sdl/raster_cache.h"

#include <algorithm>

#include "draw_fixture.h"

namespace {

using RasterCacheTest = DrawParts;

TEST_F(RasterCacheTest, SizesAreMadeOnceAndStandInsServeUntilASizeSettles) {
  const SpriteId id = SquareSprite();
  Raster* fb = nullptr;
  NextFrame();
  Raster* made = rasters->Get(id, 60, 60, false, false, true, &fb);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ctx->rasterCount, 1u);
  EXPECT_EQ(rasters->Get(id, 60, 60, false, false, true, &fb), made);
  EXPECT_EQ(rasters->Get(id, 61, 59, false, false, true, &fb), made) << "a pixel off";
  EXPECT_EQ(ctx->rasterCount, 1u);

  // 80 x 80: the 60 stands in, drawn scaled, until the size has been asked for three frames
  // running; then it is queued, made by the preparation and drawn as itself.
  for (int frame = 1; frame <= RasterCache::kSettleFrames; ++frame) {
    NextFrame();
    EXPECT_EQ(rasters->Get(id, 80, 80, false, false, true, &fb), nullptr) << frame;
    EXPECT_EQ(fb, made) << frame;
    EXPECT_EQ(queue->Preparing(), frame == RasterCache::kSettleFrames) << frame;
  }
  EXPECT_FALSE(queue->Step(1.0));
  NextFrame();
  Raster* settled = rasters->Get(id, 80, 80, false, false, true, &fb);
  ASSERT_NE(settled, nullptr);
  EXPECT_EQ(settled->w, 80);
  EXPECT_EQ(ctx->rasterCount, 2u);

  // Nothing near enough to stand in for 200 x 200 (80 is under 60 % of it): made at once for a
  // picture drawn whole; in the window's frames queued and left out this frame.
  ctx->defer = true;
  NextFrame();
  EXPECT_EQ(rasters->Get(id, 200, 200, false, false, true, &fb), nullptr);
  EXPECT_EQ(fb, nullptr);
  EXPECT_TRUE(ctx->unsettled);
  EXPECT_TRUE(queue->Preparing());
  ctx->defer = false;
  NextFrame();
  Raster* big = rasters->Get(id, 200, 200, false, false, true, &fb);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->w, 200);
  EXPECT_EQ(rasters->Count(id), 3u);
}

// A mirrored sprite is a raster of its own, with its pixels mirrored.
TEST_F(RasterCacheTest, MirroredSizesAreRastersOfTheirOwn) {
  const SpriteId id = DiscSprite();
  Raster* fb = nullptr;
  NextFrame();
  Raster* plain = rasters->Get(id, 40, 30, false, false, true, &fb);
  Raster* mirrored = rasters->Get(id, 40, 30, true, false, true, &fb);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(mirrored, nullptr);
  EXPECT_NE(plain, mirrored);
  EXPECT_EQ(rasters->Count(id), 2u);
}

TEST_F(RasterCacheTest, UnusedRastersGoPinnedOnesStay) {
  const SpriteId square = SquareSprite(), disc = DiscSprite();
  // The disc prepared (pinned) at 50 x 50, the square drawn at 70 x 70.
  std::vector<DrawCmd> list{Sprite(disc, 100, 100, 50, 50)};
  queue->Prepare(list, camera, kW, kH, nullptr);
  EXPECT_FALSE(queue->Step(1.0));
  Raster* fb = nullptr;
  NextFrame();
  ASSERT_NE(rasters->Get(square, 70, 70, false, false, true, &fb), nullptr);
  EXPECT_EQ(rasters->Count(), 2u);
  const size_t bytes = rasters->Bytes();
  EXPECT_EQ(bytes, (50u * 50 + 70u * 70) * 4);

  // Not drawn for kKeepFrames frames: the square goes at the next eviction, the disc stays.
  ctx->frame += RasterCache::kKeepFrames;
  rasters->Evict();
  EXPECT_EQ(rasters->Count(square), 1u) << "kept for exactly kKeepFrames";
  ++ctx->frame;
  rasters->Evict();
  EXPECT_EQ(rasters->Count(square), 0u);
  EXPECT_EQ(rasters->Count(disc), 1u);

  // Trim: what the last frame did not draw goes, pinned or not only by the pin.
  NextFrame();
  ASSERT_NE(rasters->Get(square, 70, 70, false, false, true, &fb), nullptr);
  NextFrame();
  rasters->Trim();
  EXPECT_EQ(rasters->Count(square), 0u);
  EXPECT_EQ(rasters->Count(disc), 1u);
  // A new preparation unpins it.
  queue->Prepare({}, camera, kW, kH, nullptr);
  rasters->Trim();
  EXPECT_EQ(rasters->Count(), 0u);
}

// A raster records the rectangle of its pixels that are fully opaque: all of a square, the
// middle of a disc and none of its corners.
TEST_F(RasterCacheTest, RastersKnowWhereTheyAreOpaque) {
  Raster* fb = nullptr;
  NextFrame();
  Raster* square = rasters->Get(SquareSprite(), 64, 48, false, false, true, &fb);
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->opaque.x, 0);
  EXPECT_EQ(square->opaque.y, 0);
  EXPECT_EQ(square->opaque.w, 64);
  EXPECT_EQ(square->opaque.h, 48);
  Raster* disc = rasters->Get(DiscSprite(), 90, 90, false, false, true, &fb);
  ASSERT_NE(disc, nullptr);
  const SDL_Rect o = disc->opaque;
  EXPECT_GT(o.w * o.h, 0);
  EXPECT_GT(o.x, 0) << "no corner";
  EXPECT_GT(o.y, 0) << "no corner";
  EXPECT_LT(o.x + o.w, 90);
  EXPECT_LT(o.y + o.h, 90);
  void* pixels = nullptr;
  int pitch = 0;
  ASSERT_EQ(SDL_LockTexture(disc->tex, nullptr, &pixels, &pitch), 0);
  long soft = 0;
  for (int y = o.y; y < o.y + o.h; ++y)
    for (int x = o.x; x < o.x + o.w; ++x)
      soft += (reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) +
                                                 static_cast<size_t>(y) * pitch)[x] >>
               24) != 255;
  SDL_UnlockTexture(disc->tex);
  EXPECT_EQ(soft, 0);
}

// The opaque rectangle of shapes drawn pixel by pixel: most of a disc's inscribed square, a
// rounded box's middle, nothing of a ring (its middle is clear).
TEST(OpaqueInterior, FindsAnOpaqueRectangleInside) {
  struct Case {
    const char* name;
    bool (*inside)(float x, float y);  // on a 100 x 80 surface
    long minArea;
  };
  const Case cases[] = {
      {"disc", [](float x, float y) { return (x - 50) * (x - 50) + (y - 40) * (y - 40) < 38 * 38; },
       38 * 38 * 2 * 8 / 10},
      {"rounded box",
       [](float x, float y) {
         float dx = std::max({0.f, 12 - x, x - 88}), dy = std::max({0.f, 12 - y, y - 68});
         return x > 2 && x < 98 && y > 2 && y < 78 && dx * dx + dy * dy < 100;
       },
       96 * 56},
      {"ring", [](float x, float y) {
         float d = (x - 50) * (x - 50) + (y - 40) * (y - 40);
         return d < 38 * 38 && d > 10 * 10;
       }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 100, 80, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                    static_cast<size_t>(y) * s->pitch)[x] =
            c.inside(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) ? 0xff204060u
                                                                                   : 0x80204060u;
    SDL_Rect o = OpaqueInterior(s);
    long area = static_cast<long>(o.w) * o.h;
    if (c.minArea == 0) {
      EXPECT_EQ(area, 0);
    } else {
      EXPECT_GE(area, c.minArea);
    }
    for (int y = o.y; y < o.y + o.h; ++y)
      for (int x = o.x; x < o.x + o.w; ++x)
        ASSERT_TRUE(c.inside(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f))
            << x << "," << y;
    SDL_FreeSurface(s);
  }
}

// A page opaque but for a few rows where its parts meet, and a soft top edge: the bands between.
TEST(OpaqueRows, BandsOfRowsOpaqueFromEdgeToEdge) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 60, 50, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      bool seam = (y == 20 && x == 31) || (y == 33 && x == 0) || y < 2;
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                  static_cast<size_t>(y) * s->pitch)[x] =
          seam ? 0xfe336699u : 0xff336699u;
    }
  const std::vector<std::pair<int, int>> want{{2, 20}, {21, 33}, {34, 50}};
  EXPECT_EQ(OpaqueRows(s), want);
  SDL_FreeSurface(s);
}

}  // namespace
