// A large world sprite (a map's page) held as strips of rows: each strip's pixels are the same
// rows of the whole raster, mirrored or not, straight in a texture or copied into one, with edge
// colours spread across a strip's edges as across the whole; and the preparation holds only the
// strips near the output, makes those that come near as the camera moves, and at rest gives back
// the ones past the near margin.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/sdl/prepare_queue.h"
#include "backend/sdl/raster_cache.h"
#include "backend/sdl/sprite_raster.h"
#include "content/content.h"
#include "draw_fixture.h"
#include "platform/graphics.h"

namespace {

class Strips : public DrawParts {
 protected:
  Strips() { LoadContent(); }

  struct Made {
    std::vector<uint32_t> px;
    SDL_Rect opaque{0, 0, 0, 0};
    std::vector<std::pair<int, int>> rows;
    int first = 0, count = 0;  // the rows of the whole it stands for
  };
  // Rows [row0, row1) of `def` at w x h as drawn unmirrored (row1 < 0: the whole sprite).
  Made Make(const SpriteDef* def, int w, int h, bool flipX, bool flipY, bool straight,
            int row0 = 0, int row1 = -1) {
    Made m;
    RasterJob job(1, kNoSprite, def, w, h, flipX, flipY, false);
    if (row1 >= 0) job.SetRows(0, row0, row1);
    if (!job.Start(straight ? ctx.get() : nullptr) || !job.Step(0)) return m;
    SDL_Texture* tex = job.Finish(*ctx, &m.opaque, &m.rows);
    m.first = job.FirstRow();
    m.count = job.Rows();
    job.Free();
    if (!tex) return m;
    m.px = Pixels(tex);
    SDL_DestroyTexture(tex);
    return m;
  }
};

TEST_F(Strips, AStripIsTheRowsOfTheWholeRaster) {
  struct Case {
    const char* sprite;
    int w, h;
    bool flipX, flipY;
    int stripRows;
  };
  const Case cases[] = {
      // Pages, 2x2 samples, in strips of a quarter of the output.
      {"map_page_0", 540, 960, false, false, RasterCache::StripRows(960)},
      {"map_page_1", 541, 963, false, true, RasterCache::StripRows(963)},  // a 3-row last strip
      {"map_page_3", 1081, 2402, true, false, RasterCache::StripRows(2400)},
      // Soft edges and clear pixels at the strips' edges: spread from the rows beyond them.
      {"star_on", 97, 91, false, false, RasterJob::kBandRows},
      {"hint_hand", 120, 151, false, true, RasterJob::kBandRows},
      {"hint_hand", 121, 150, true, true, 2 * RasterJob::kBandRows},
  };
  for (const Case& c : cases) {
    for (bool straight : {true, false}) {
      SCOPED_TRACE(std::string(c.sprite) + " " + std::to_string(c.w) + "x" +
                   std::to_string(c.h) + (c.flipX ? " flipX" : "") + (c.flipY ? " flipY" : "") +
                   (straight ? ", straight in the texture" : ", copied"));
      const SpriteDef* def = Sprites::Get(Sprites::Find(c.sprite));
      ASSERT_NE(def, nullptr);
      const Made whole = Make(def, c.w, c.h, c.flipX, c.flipY, straight);
      ASSERT_EQ(whole.px.size(), static_cast<size_t>(c.w) * c.h);
      for (int row0 = 0; row0 < c.h; row0 += c.stripRows) {
        SCOPED_TRACE("rows from " + std::to_string(row0));
        const int row1 = std::min(c.h, row0 + c.stripRows);
        const Made strip = Make(def, c.w, c.h, c.flipX, c.flipY, straight, row0, row1);
        ASSERT_EQ(strip.count, row1 - row0);
        ASSERT_EQ(strip.px.size(), static_cast<size_t>(c.w) * strip.count);
        EXPECT_EQ(strip.first, c.flipY ? c.h - row1 : row0);
        const auto from = whole.px.begin() + static_cast<long>(strip.first) * c.w;
        auto diff = std::mismatch(strip.px.begin(), strip.px.end(), from);
        EXPECT_TRUE(diff.first == strip.px.end())
            << "first differs at pixel " << (diff.first - strip.px.begin()) % c.w << ", row "
            << (diff.first - strip.px.begin()) / c.w << " of the strip";
        // Its opaque rows are the whole's within it; its opaque rectangle is opaque.
        std::vector<std::pair<int, int>> rows;
        for (auto [a, b] : whole.rows) {
          a = std::max(a, strip.first) - strip.first;
          b = std::min(b, strip.first + strip.count) - strip.first;
          if (b > a) rows.emplace_back(a, b);
        }
        EXPECT_EQ(strip.rows, rows);
        for (int y = strip.opaque.y; y < strip.opaque.y + strip.opaque.h; ++y)
          for (int x = strip.opaque.x; x < strip.opaque.x + strip.opaque.w; ++x)
            ASSERT_EQ(strip.px[static_cast<size_t>(y) * c.w + x] >> 24, 255u) << x << ", " << y;
      }
    }
  }
}

// A world sprite twice the output's height, its lower half in sight: held as strips, only those
// within the near margin made; the camera moved up a screen, the strips come near are made and
// those left behind kept while it moves, given back once it has stood still a while.
TEST_F(Strips, OnlyTheStripsNearTheOutputAreHeld) {
  const SpriteId id = SquareSprite();
  camera.orthographicSize = kH / 2.0f;  // a pixel a unit
  ASSERT_FLOAT_EQ(camera.PixelsPerUnit(), 1);
  DrawCmd page = Sprite(id, kW / 2.0f, kH, kW, 2 * kH);
  page.ui = false;
  ASSERT_TRUE(RasterCache::Striped(id, kW, 2 * kH, false));
  const int rows = RasterCache::StripRows(kH);
  const int count = RasterCache::StripCount(2 * kH, kH);
  ASSERT_EQ(count, 2 * kH / rows);
  const uint64_t whole = RasterCache::Key(id, kW, 2 * kH, false, false, false);
  // The strips held; -1 for a whole raster of the sprite.
  auto held = [&] {
    std::vector<int> out;
    for (const auto& [key, r] : rasters->All())
      if (r.id == id && r.w == kW && r.h == 2 * kH) out.push_back(r.strip);
    std::sort(out.begin(), out.end());
    return out;
  };
  auto strips = [](int from, int to) {
    std::vector<int> out;
    for (int s = from; s < to; ++s) out.push_back(s);
    return out;
  };
  // The output shows rows [kH, 2 kH) of the sprite: the strips from kH / 2 up lie within half a
  // screen of it (the one ending there too: an edge on the margin is near).
  const int nearFrom = kH / 2 / rows - 1;
  const std::vector<DrawCmd> list{page};
  queue->Prepare(list, camera, kW, kH, &list);
  // The strips in sight first, and the frame holds for them alone; the rest of those near are
  // waited for as under a cover.
  EXPECT_EQ(queue->VisibleEnd(), static_cast<size_t>(kH / rows));
  for (size_t i = 0; i < queue->VisibleEnd(); ++i) EXPECT_GE(queue->Items()[i].strip, kH / rows);
  EXPECT_EQ(queue->ShownEnd(), static_cast<size_t>(count - nearFrom));
  for (const auto& item : queue->Items()) EXPECT_GE(item.strip, nearFrom);
  while (queue->Step(1.0)) {
  }
  EXPECT_TRUE(rasters->Find(whole, id, kW, 2 * kH) == nullptr);
  EXPECT_EQ(held(), strips(nearFrom, count));
  const size_t bytes = rasters->Bytes();
  EXPECT_EQ(bytes, static_cast<size_t>(kW) * rows * (count - nearFrom) * 4);
  // Up a screen, a strip's rows a frame.
  for (int f = 0; f < kH / rows; ++f) {
    NextFrame();
    camera.position.y += static_cast<float>(rows);
    queue->Near(camera);
    while (queue->Step(1.0)) {
    }
  }
  EXPECT_GT(queue->Remade(), 0u);
  // In sight now: rows [0, kH); near: up to kH * 3 / 2 (the strip beginning there too); the
  // strips past that are kept while the camera moves (up to kFarScreens).
  const int nearTo = kH * 3 / 2 / rows + 1;
  const std::vector<int> moving = held();
  EXPECT_EQ(moving.front(), 0);
  EXPECT_GE(moving.back(), nearTo) << "a strip just past the near margin is kept";
  // Standing still.
  for (int f = 0; f < PrepareQueue::kRestFrames; ++f) {
    NextFrame();
    queue->Near(camera);
  }
  EXPECT_EQ(held(), strips(0, nearTo));
  EXPECT_GT(queue->ReleasedBytes(), 0u);
}

}  // namespace
