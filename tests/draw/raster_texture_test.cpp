// A raster made straight in the pixels of its texture (SDL's software renderer): the same bytes
// as one made in a surface and copied into a texture, for every kind of sprite; a job given up
// half way leaves no texture behind; and a page-sized raster never holds more than about its
// own bytes of SDL's memory, where the copy held two.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/sdl/draw_context.h"
#include "backend/sdl/sprite_raster.h"
#include "content/content.h"
#include "draw_fixture.h"
#include "platform/graphics.h"

namespace {

// SDL's allocator wrapped: the bytes SDL holds that were allocated while wrapped, and the most
// it held at once. Every call goes on to SDL's own functions, so blocks allocated before (or
// after) the wrapping are freed as they always were.
class SdlMemory {
 public:
  SdlMemory() {
    SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    self_ = this;
    SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, Free);
  }
  ~SdlMemory() {
    SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_);
    self_ = nullptr;
  }
  SdlMemory(const SdlMemory&) = delete;
  SdlMemory& operator=(const SdlMemory&) = delete;

  long Live() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
  }
  // From now on, the peak counts from what is held now.
  void ResetPeak() {
    std::lock_guard<std::mutex> lock(mutex_);
    peak_ = live_;
  }
  long Peak() {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
  }

 private:
  void Add(void* p, size_t n) {
    if (!p) return;
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_[p] = n;
    live_ += static_cast<long>(n);
    peak_ = std::max(peak_, live_);
  }
  void Drop(void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sizes_.find(p);
    if (it == sizes_.end()) return;  // allocated before the wrapping
    live_ -= static_cast<long>(it->second);
    sizes_.erase(it);
  }
  static void* Malloc(size_t n) {
    void* p = self_->malloc_(n);
    self_->Add(p, n);
    return p;
  }
  static void* Calloc(size_t count, size_t n) {
    void* p = self_->calloc_(count, n);
    self_->Add(p, count * n);
    return p;
  }
  static void* Realloc(void* old, size_t n) {
    void* p = self_->realloc_(old, n);
    if (p || n == 0) self_->Drop(old);
    self_->Add(p, n);
    return p;
  }
  static void Free(void* p) {
    self_->Drop(p);
    self_->free_(p);
  }

  static inline SdlMemory* self_ = nullptr;
  SDL_malloc_func malloc_ = nullptr;
  SDL_calloc_func calloc_ = nullptr;
  SDL_realloc_func realloc_ = nullptr;
  SDL_free_func free_ = nullptr;
  std::mutex mutex_;
  std::unordered_map<void*, size_t> sizes_;
  long live_ = 0, peak_ = 0;
};

class RasterTexture : public DrawParts {
 protected:
  RasterTexture() { LoadContent(); }

  static const SpriteDef* Def(const char* name) { return Sprites::Get(Sprites::Find(name)); }
};

struct Made {
  SDL_Texture* tex = nullptr;
  SDL_Rect opaque{0, 0, 0, 0};
  std::vector<std::pair<int, int>> rows;
  bool inTexture = false;
};

// A whole raster of `def`, straight in a texture (`ctx` given) or in a surface then copied.
Made MakeRaster(DrawContext& ctx, const SpriteDef* def, int w, int h, bool flipX, bool flipY,
                bool straight) {
  Made m;
  RasterJob job(1, kNoSprite, def, w, h, flipX, flipY, false);
  if (!job.Start(straight ? &ctx : nullptr)) return m;
  m.inTexture = job.InTexture();
  if (job.Step(0)) m.tex = job.Finish(ctx, &m.opaque, &m.rows);
  job.Free();
  return m;
}

TEST_F(RasterTexture, StraightInTheTextureGivesTheCopiedBytes) {
  struct Case {
    const char* sprite;
    int w, h;
    bool flipX, flipY;
  };
  const Case cases[] = {
      {"map_page_0", 540, 960, false, false},  // a page: opaque, 2x2 samples
      {"map_page_1", 541, 963, false, true},   // odd sizes, mirrored upside down
      {"star_on", 97, 91, false, false},       // soft edges spread into clear pixels
      {"hint_hand", 120, 150, true, false},    // not symmetric: mirrored each way
      {"hint_hand", 120, 151, false, true},
      {"hint_hand", 121, 150, true, true},
      {"panel", 160, 160, false, false},       // a nine-slice's piece, rounded corners
      {"btn_round_green", 1, 1, false, false},  // a single pixel
  };
  ASSERT_TRUE(ctx->software);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sprite) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                 (c.flipX ? " flipX" : "") + (c.flipY ? " flipY" : ""));
    const SpriteDef* def = Def(c.sprite);
    ASSERT_NE(def, nullptr);
    Made copied = MakeRaster(*ctx, def, c.w, c.h, c.flipX, c.flipY, false);
    Made straight = MakeRaster(*ctx, def, c.w, c.h, c.flipX, c.flipY, true);
    ASSERT_TRUE(copied.tex && straight.tex);
    EXPECT_FALSE(copied.inTexture);
    EXPECT_TRUE(straight.inTexture);
    std::vector<uint32_t> a = Pixels(copied.tex), b = Pixels(straight.tex);
    ASSERT_EQ(a.size(), static_cast<size_t>(c.w) * c.h);
    ASSERT_EQ(a.size(), b.size());
    auto diff = std::mismatch(a.begin(), a.end(), b.begin());
    EXPECT_TRUE(diff.first == a.end())
        << "first differs at pixel " << (diff.first - a.begin()) % c.w << ", "
        << (diff.first - a.begin()) / c.w;
    EXPECT_TRUE(SDL_RectEquals(&copied.opaque, &straight.opaque));
    EXPECT_EQ(copied.rows, straight.rows);
    // Both are set up to be drawn the same way.
    SDL_BlendMode ba, bb;
    SDL_ScaleMode sa, sb;
    SDL_GetTextureBlendMode(copied.tex, &ba);
    SDL_GetTextureBlendMode(straight.tex, &bb);
    SDL_GetTextureScaleMode(copied.tex, &sa);
    SDL_GetTextureScaleMode(straight.tex, &sb);
    EXPECT_EQ(ba, bb);
    EXPECT_EQ(sa, sb);
    SDL_DestroyTexture(copied.tex);
    SDL_DestroyTexture(straight.tex);
  }
}

// A job given up after its first band, by each way a job ends early, gives back all it took.
TEST_F(RasterTexture, AJobGivenUpHalfWayLeavesNoTextureBehind) {
  const SpriteDef* page = Def("map_page_0");
  ASSERT_NE(page, nullptr);
  enum class End { Free, Destroyed, Replaced, NewScene, QueueCleared };
  const struct {
    const char* name;
    End end;
  } cases[] = {{"freed", End::Free},
               {"destroyed", End::Destroyed},
               {"another job moved over it", End::Replaced},
               {"the preparation of a new scene", End::NewScene},
               {"the preparation cleared", End::QueueCleared}};
  // SDL sets some things up once (the pixel format's description): done before counting.
  SDL_DestroyTexture(MakeRaster(*ctx, page, 64, 64, false, false, true).tex);
  SdlMemory memory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long before = memory.Live();
    const long page540 = 540L * 960 * 4;
    if (c.end == End::NewScene || c.end == End::QueueCleared) {
      queue->Prepare({Sprite(Sprites::Find("map_page_0"), 270, 480, 540, 960)}, camera, kW, kH, nullptr);
      // A band or so of the page (a slow build may spend the first slices building the
      // page's triangles again, given back by the case before).
      for (int i = 0; i < 100 && memory.Live() - before < page540; ++i) queue->Step(0.0005);
      ASSERT_TRUE(queue->Preparing());
      ASSERT_GE(memory.Live() - before, page540);
      if (c.end == End::NewScene)
        queue->Prepare({}, camera, kW, kH, nullptr);
      else
        queue->Clear();
      EXPECT_FALSE(queue->Preparing());
      EXPECT_EQ(rasters->Count(), 0u);
    } else {
      auto job = std::make_unique<RasterJob>(1, kNoSprite, page, 540, 960, false, false, false);
      ASSERT_TRUE(job->Start(ctx.get()));
      ASSERT_TRUE(job->InTexture());
      Uint64 soon = SDL_GetPerformanceCounter() + 1;
      ASSERT_FALSE(job->Step(soon));  // one band
      ASSERT_GE(memory.Live() - before, page540);
      switch (c.end) {
        case End::Free: job->Free(); break;
        case End::Destroyed: job.reset(); break;
        default: *job = RasterJob(2, kNoSprite, page, 8, 8, false, false, false); break;
      }
    }
    // What is left is SDL's bookkeeping of a few bytes, not a page's pixels.
    EXPECT_LT(memory.Live() - before, 4096) << memory.Live() - before << " bytes still held";
  }
}

// The most SDL holds at once while a page-sized raster is made and finished: a texture and a
// band of samples straight in the texture; the pixels twice over (a surface, then the texture
// they are copied into) the other way.
TEST_F(RasterTexture, APageIsHeldOnceWhileItIsMade) {
  const SpriteDef* page = Def("map_page_0");
  ASSERT_NE(page, nullptr);
  constexpr int kPageW = 540, kPageH = 960;
  const long bytes = static_cast<long>(kPageW) * kPageH * 4;
  SDL_DestroyTexture(MakeRaster(*ctx, page, 64, 64, false, false, true).tex);
  SdlMemory memory;
  for (bool straight : {true, false}) {
    SCOPED_TRACE(straight ? "straight in the texture" : "in a surface, then copied");
    memory.ResetPeak();
    const long before = memory.Live();
    Made m = MakeRaster(*ctx, page, kPageW, kPageH, false, false, straight);
    ASSERT_NE(m.tex, nullptr);
    const long peak = memory.Peak() - before;
    SDL_DestroyTexture(m.tex);
    EXPECT_GE(peak, bytes);  // the texture is seen
    if (straight)
      EXPECT_LT(peak, bytes * 5 / 4) << peak << " bytes at most for a raster of " << bytes;
    else
      EXPECT_GE(peak, bytes * 2) << peak << " bytes at most for a raster of " << bytes;
  }
}

}  // namespace
