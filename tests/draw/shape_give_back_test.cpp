// A sprite's triangles given back once it is rasterised: its rasters stay its picture, a sprite
// really replaced still loses them, and the preparation gives back large shapes once nothing more
// waits to be made of them, keeping small ones and a family's, and builds them again for a new
// size.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "draw_fixture.h"

namespace {

// A disc of `sides` triangles in one colour, 100 x 100 logical pixels; 700 sides hold about
// 25 KB (a large shape), 12 under 1 KB.
SpriteDef Disc(int sides, Color c) {
  SpriteDef d;
  d.width = d.height = 100;
  d.vertices.push_back({50, 50, c});
  for (int i = 0; i < sides; ++i) {
    float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(sides);
    d.vertices.push_back({50 + 48 * std::cos(a), 50 + 48 * std::sin(a), c});
    d.indices.insert(d.indices.end(), {0, 1 + i, 1 + (i + 1) % sides});
  }
  return d;
}
constexpr int kLargeSides = 700, kSmallSides = 12;

// A lazily added disc whose builds are counted; each test names its own (the table outlives it,
// and keeps an empty sprite under the name once the counter has gone).
struct CountedDisc {
  int builds = 0;
  SpriteId id = kNoSprite;
  std::string name;
  CountedDisc(const std::string& n, int sides, const std::string& family = "") : name(n) {
    id = Sprites::AddLazy(name, family, [this, sides] {
      ++builds;
      return Disc(sides, Color::Hex(0x3080c0));
    });
  }
  ~CountedDisc() {
    SpriteDef gone;
    gone.name = name;
    Sprites::Add(gone);
  }
  CountedDisc(const CountedDisc&) = delete;
  CountedDisc& operator=(const CountedDisc&) = delete;
};

class ShapeGiveBack : public DrawParts {
 protected:
  // The colour of the middle pixel of a raster, copied one to one onto a black output.
  Uint32 Middle(const Raster* r) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect to{0, 0, r->w, r->h};
    SDL_RenderCopy(renderer, r->tex, nullptr, &to);
    SDL_RenderFlush(renderer);
    const auto* row = static_cast<const Uint8*>(surface->pixels) +
                      static_cast<size_t>(r->h / 2) * static_cast<size_t>(surface->pitch);
    return reinterpret_cast<const Uint32*>(row)[r->w / 2] & 0xffffff;
  }
  void PrepareAll(const std::vector<DrawCmd>& list) {
    queue->Prepare(list, camera, kW, kH, nullptr);
    for (int i = 0; i < 1000 && queue->Step(1.0); ++i) {
    }
    ASSERT_FALSE(queue->Preparing());
  }
};

TEST_F(ShapeGiveBack, ARasterOutlivesItsShapeGivenBackAndBuiltAgain) {
  CountedDisc disc("give_back_raster", kSmallSides);
  Raster* fb = nullptr;
  NextFrame();
  Raster* made = rasters->Get(disc.id, 60, 60, false, false, true, &fb);
  ASSERT_NE(made, nullptr);
  const uint64_t count = ctx->rasterCount;

  ASSERT_GT(Sprites::ReleaseShape(disc.id), 0u);
  NextFrame();
  EXPECT_EQ(rasters->Get(disc.id, 60, 60, false, false, true, &fb), made) << "given back";
  // And it stands in for a size on its way (a pop), drawn scaled, as before.
  EXPECT_EQ(rasters->Get(disc.id, 80, 80, false, false, true, &fb), nullptr);
  EXPECT_EQ(fb, made);

  Sprites::Shape(disc.id);
  NextFrame();
  EXPECT_EQ(rasters->Get(disc.id, 60, 60, false, false, true, &fb), made) << "built again";
  EXPECT_EQ(ctx->rasterCount, count) << "a raster was made again";
  EXPECT_EQ(disc.builds, 2);
}

// A sprite added again under its name is another picture, even with as many triangles as before
// (the same disc in another colour): its rasters go, and none stands in for a new size.
TEST_F(ShapeGiveBack, AReplacedSpriteDropsItsRasters) {
  const Color before = Color::Hex(0x3080c0), after = Color::Hex(0xe0a020);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> replace;
    Uint32 middle;
  } cases[] = {
      {"added again, the same triangles in another colour",
       [&](const std::string& name) {
         SpriteDef d = Disc(kSmallSides, after);
         d.name = name;
         Sprites::Add(d);
       },
       0xe0a020},
      {"added again lazily, in another colour",
       [&](const std::string& name) {
         Sprites::AddLazy(name, "", [after] { return Disc(kSmallSides, after); });
       },
       0xe0a020},
      {"added again the same",
       [&](const std::string& name) {
         SpriteDef d = Disc(kSmallSides, before);
         d.name = name;
         Sprites::Add(d);
       },
       0x3080c0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "replaced_" + std::to_string(n++);
    SpriteDef d = Disc(kSmallSides, before);
    d.name = name;
    SpriteId id = Sprites::Add(d);
    Raster* fb = nullptr;
    NextFrame();
    Raster* old = rasters->Get(id, 60, 60, false, false, true, &fb);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(Middle(old), 0x3080c0u);
    const uint64_t count = ctx->rasterCount;

    c.replace(name);
    ASSERT_EQ(Sprites::Find(name), id);
    NextFrame();
    // Nothing of the old picture stands in for a new size: it is made now, of the new one.
    Raster* bigger = rasters->Get(id, 70, 70, false, false, true, &fb);
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(fb, nullptr);
    EXPECT_EQ(Middle(bigger), c.middle);
    // Nor is the old raster drawn at its own size: the new one stands in until that is made.
    EXPECT_EQ(rasters->Get(id, 60, 60, false, false, true, &fb), nullptr);
    EXPECT_EQ(fb, bigger);
    EXPECT_EQ(ctx->rasterCount, count + 1);
    EXPECT_EQ(rasters->Count(id), 1u) << "the old raster is still held";
  }
}

// The preparation gives back a large shape of no family once no size of it waits to be made,
// keeps small shapes and a family's, and builds a shape again for a size that settles later.
TEST_F(ShapeGiveBack, ThePreparationGivesBackLargeShapesOnceTheirRastersAreMade) {
  CountedDisc large("give_back_large", kLargeSides), small("give_back_small", kSmallSides);
  CountedDisc memberA("give_back_member_a", kLargeSides, "give_back_family");
  CountedDisc memberB("give_back_member_b", kLargeSides, "give_back_family");
  ASSERT_GE(Disc(kLargeSides, Color::White()).vertices.size() * sizeof(ShapeVertex),
            PrepareQueue::kKeepShapeBytes);
  const size_t givenBack = queue->ShapesGivenBack();
  PrepareAll({Sprite(large.id, 100, 100, 60, 60), Sprite(large.id, 200, 200, 90, 90),
              Sprite(small.id, 100, 300, 60, 60), Sprite(memberA.id, 250, 300, 60, 60)});
  EXPECT_FALSE(Sprites::HasShape(large.id));
  EXPECT_EQ(queue->ShapesGivenBack(), givenBack + 1);
  EXPECT_TRUE(Sprites::HasShape(small.id));
  EXPECT_TRUE(Sprites::HasShape(memberA.id) && Sprites::HasShape(memberB.id));
  EXPECT_EQ(large.builds, 1) << "both sizes from one build";

  // Its rasters are drawn as they are; a size that settles later builds the shape again, in
  // the preparation, and gives it back again once made.
  Raster* fb = nullptr;
  NextFrame();
  EXPECT_NE(rasters->Get(large.id, 60, 60, false, false, true, &fb), nullptr);
  EXPECT_NE(rasters->Get(large.id, 90, 90, false, false, true, &fb), nullptr);
  EXPECT_EQ(large.builds, 1);
  const size_t rebuilt = queue->ShapesRebuilt();
  ASSERT_TRUE(queue->QueueSettled(large.id, 120, 120, false, false, true));
  EXPECT_FALSE(queue->Step(1.0));
  EXPECT_EQ(large.builds, 2);
  EXPECT_EQ(queue->ShapesRebuilt(), rebuilt + 1);
  EXPECT_FALSE(Sprites::HasShape(large.id));
  NextFrame();
  EXPECT_NE(rasters->Get(large.id, 120, 120, false, false, true, &fb), nullptr);

  // A size made at once while another waits in the queue: the shape stays for the one waiting,
  // and goes when that is made.
  ASSERT_TRUE(queue->QueueSettled(large.id, 150, 150, false, false, true));
  NextFrame();
  EXPECT_NE(rasters->Get(large.id, 300, 300, false, false, true, &fb), nullptr);
  EXPECT_TRUE(Sprites::HasShape(large.id)) << "given back with a size of it still queued";
  EXPECT_FALSE(queue->Step(1.0));
  EXPECT_FALSE(Sprites::HasShape(large.id));
  EXPECT_EQ(large.builds, 3);
}

// A large world sprite the preparation leaves unmade, being far off screen (a map's page), has
// its shape given back at once: it is built again when it comes near.
TEST_F(ShapeGiveBack, ALargeSpriteFarOffScreenKeepsNoShape) {
  CountedDisc page("give_back_far_page", kLargeSides);
  DrawCmd far = Sprite(page.id, kW / 2.0f, -3.0f * kH, 600, 600);
  far.ui = false;
  ASSERT_GE(600u * 600u * 4u, PrepareQueue::kLargeBytes);
  queue->Prepare({far}, camera, kW, kH, nullptr);
  EXPECT_FALSE(queue->Preparing());
  EXPECT_EQ(rasters->Count(page.id), 0u);
  EXPECT_TRUE(Sprites::Built(page.id));
  EXPECT_FALSE(Sprites::HasShape(page.id));
}

}  // namespace
