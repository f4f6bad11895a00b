// The window's drawing path (SDL's software renderer, as on a machine without a GPU driver):
// drawing only the changed rectangles must leave the same picture as drawing everything, frame
// after frame, while the game plays; and warm frames standing still allocate nothing, in the
// window as in the headless backend.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "backend/headless/headless.h"
#include "backend/sdl/sdl_offscreen.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/data_utils.h"
#include "game/game_manager.h"
#include "platform/resources.h"
#include "scenes/scenes.h"

// ---- Counting allocations: our code through operator new, SDL through its own hooks -----------

namespace {
std::atomic<long> gAllocations{0};

void* Counted(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* SdlMalloc(size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n);
}
void* SdlCalloc(size_t n, size_t s) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::calloc(n, s);
}
void* SdlRealloc(void* p, size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, n);
}
void SdlFree(void* p) { std::free(p); }

// Before anything in SDL allocates.
const bool gHooked = SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, SdlFree) == 0;
}  // namespace

// Every form of the global operators, so that what one allocates the other frees.
void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

constexpr int kW = 540, kH = 960;

class WindowDraw : public ::testing::Test {
 protected:
  WindowDraw() : levels(HEXFUSE_SOURCE_ASSETS), h(kW, kH, nullptr, &levels) {
    LoadContent();
    RegisterAllScenes();
  }
  // One frame, drawn into every frame given as the window draws it.
  void Frame(const std::vector<OffscreenFrame*>& frames) {
    uint64_t loads = h.engine().SceneLoads();
    h.Frame();
    for (OffscreenFrame* f : frames) {
      if (h.engine().SceneLoads() != loads) f->Prepare(h.engine());
      f->Draw(h.engine());
    }
  }
  void Load(const char* scene, const std::vector<OffscreenFrame*>& frames) {
    h.engine().LoadSceneNow(scene);
    for (OffscreenFrame* f : frames) f->Prepare(h.engine());
  }

  FolderResources levels;
  Headless h;
};

// Pixels that differ between the picture drawn a rectangle at a time and the whole picture
// drawn again from the same draw list.
long Mismatches(OffscreenFrame& f, Engine& engine) {
  std::vector<uint32_t> partial(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) partial[static_cast<size_t>(y) * kW + x] = f.Pixel(x, y);
  f.Redraw(engine);
  long bad = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (partial[static_cast<size_t>(y) * kW + x] != f.Pixel(x, y)) ++bad;
  return bad;
}

TEST_F(WindowDraw, ChangedRectanglesLeaveTheWholePicture) {
  ASSERT_TRUE(gHooked);
  OffscreenFrame frame(kW, kH);
  ASSERT_TRUE(frame.ok());
  frame.Attach(h.engine());
  h.prefs().SetInt(DataUtils::CurrentLevel, 1);
  Node* n = Node::Create("Autoplayer");
  DontDestroyOnLoad(n);
  auto* player = n->AddComponent<Autoplayer>();
  std::ostringstream out;
  player->out = &out;
  Load("Game", {&frame});
  int compared = 0, partialFrames = 0;
  const std::vector<OffscreenFrame*> frames{&frame};
  for (int i = 0; i < 60 * 40 && !player->finished; ++i) {
    Frame(frames);
    if (!frame.draw().DrewWhole() && !frame.draw().DrawnRects().empty()) ++partialFrames;
    // Every few frames, when the frame shows settled rasters only (a frame drawn again whole
    // could otherwise differ by a size that has just settled).
    if (i % 7 != 0 || frame.draw().Unsettled()) continue;
    uint64_t rasters = frame.draw().RasterCount();
    long bad = Mismatches(frame, h.engine());
    if (frame.draw().RasterCount() != rasters) continue;
    ASSERT_EQ(bad, 0) << "frame " << i;
    ++compared;
  }
  EXPECT_GT(compared, 50);
  EXPECT_GT(partialFrames, 100);  // the play was mostly drawn a rectangle at a time
}

// Warm frames standing still: the menu, and the game with a block waiting. Counted in the
// headless backend (the draw list only) and through the window's drawing.
TEST_F(WindowDraw, WarmFramesStandingStillAllocateNothing) {
  ASSERT_TRUE(gHooked);
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "headless");
    std::unique_ptr<OffscreenFrame> frame;
    std::vector<OffscreenFrame*> frames;
    if (window) {
      frame = std::make_unique<OffscreenFrame>(kW, kH);
      frame->Attach(h.engine());
      frames.push_back(frame.get());
    }
    auto settle = [&] {
      for (int i = 0; i < 600; ++i) {
        Frame(frames);
        if (!window) h.engine().BuildDrawList();
      }
    };
    auto count = [&] {
      long before = gAllocations.load();
      for (int i = 0; i < 240; ++i) {
        Frame(frames);
        if (!window) h.engine().BuildDrawList();
      }
      return gAllocations.load() - before;
    };
    Load("Menu", frames);
    settle();
    EXPECT_EQ(count(), 0) << "menu";

    // A returning player: the first-play drag hint has been shown.
    h.prefs().SetInt(DataUtils::DragHintShown, 1);
    h.prefs().SetInt(DataUtils::CurrentLevel, 1);
    Load("Game", frames);
    settle();
    GameManager* game = GameManager::Instance();
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->GameState(), GameManager::State::Playing);
    ASSERT_NE(game->SpawnedBlock(), nullptr);
    EXPECT_EQ(count(), 0) << "game, block waiting";
  }
}

}  // namespace
