// The window's drawing path (SDL's software renderer, as on a machine without a GPU driver):
// drawing only the changed rectangles must leave the same picture as drawing everything, frame
// after frame, while the game plays; tinted copies drawn straight into the frame look exactly as
// SDL draws them; and warm frames, standing still and in play, allocate nothing, in the window as
// in the headless backend, as do whole warm plays headless.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "backend/headless/headless.h"
#include "backend/sdl/sdl_offscreen.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/file_prefs.h"
#include "platform/graphics.h"
#include "platform/levelmap.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/system.h"
#include "progress/data_utils.h"
#include "scenes/scenes.h"
#include "ui/gui_ingame.h"
#include "ui/loading_win.h"
#include "ui/progress_bar.h"

// ---- Counting allocations: our code through operator new, SDL through its own hooks -----------

namespace {
std::atomic<long> gAllocations{0};
// This thread's allocations made outside the built-in player's thinking (through operator new
// and SDL's allocator): the game's own.
thread_local long tGameAllocations = 0;

void Note() {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (!Autoplayer::Thinking()) ++tGameAllocations;
}

void* Counted(std::size_t size) {
  Note();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* SdlMalloc(size_t n) {
  Note();
  return std::malloc(n);
}
void* SdlCalloc(size_t n, size_t s) {
  Note();
  return std::calloc(n, s);
}
void* SdlRealloc(void* p, size_t n) {
  Note();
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
  Note();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  Note();
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) {
  Note();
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
    uint64_t loads = h.engine().PrepareSerial();
    h.Frame();
    for (OffscreenFrame* f : frames) {
      if (h.engine().PrepareSerial() != loads) f->Prepare(h.engine());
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

// The map dragged by a finger and gliding on: its opaque pages (strips of them) cover most of
// what each frame draws again, which is then not cleared first nor drawn under them; the picture
// is still the one drawn whole, where two pages meet too.
TEST_F(WindowDraw, DraggingTheMapDrawsOverItsPagesAsTheWholePicture) {
  OffscreenFrame frame(kW, kH);
  ASSERT_TRUE(frame.ok());
  frame.Attach(h.engine());
  const std::vector<OffscreenFrame*> frames{&frame};
  Load("Levels", frames);
  auto shown = [&] {
    LoadingWin* win = LoadingWin::Instance();
    return LevelMap::Instance() && LevelMap::Instance()->LaidOut() &&
           !(win && win->node()->ActiveSelf()) && !frame.draw().Preparing();
  };
  for (int i = 0; i < 3000 && !shown(); ++i) Frame(frames);
  ASSERT_TRUE(shown());
  for (int i = 0; i < 60; ++i) Frame(frames);
  const float cameraY = h.engine().camera.position.y;
  uint64_t covered = 0;  // by the frames as the window draws them (not the whole redraws)
  long drawn = 0;
  int compared = 0, acrossPages = 0;
  for (int i = 0; i < 150; ++i) {
    // Down the screen from near its top: the map goes up.
    if (i == 0) h.Press({kW / 2.0f, kH * 0.85f});
    if (i > 0 && i <= 24) h.Move({kW / 2.0f, kH * 0.85f - static_cast<float>(i) * 18});
    if (i == 25) h.Release({kW / 2.0f, kH * 0.85f - 24 * 18});
    const uint64_t before = frame.draw().CoveredPixels();
    Frame(frames);
    covered += frame.draw().CoveredPixels() - before;
    for (const SDL_Rect& r : frame.draw().DrawnRects()) drawn += static_cast<long>(r.w) * r.h;
    if (frame.draw().DrewWhole()) drawn += static_cast<long>(kW) * kH;
    if (i % 5 != 0 || frame.draw().Unsettled()) continue;
    uint64_t rasters = frame.draw().RasterCount();
    long bad = Mismatches(frame, h.engine());
    if (frame.draw().RasterCount() != rasters) continue;
    ASSERT_EQ(bad, 0) << "frame " << i;
    ++compared;
    // The pages whose strips this frame drew.
    uint64_t last = 0;
    for (const auto& [key, r] : frame.draw().Rasters().All()) last = std::max(last, r.lastUsed);
    std::vector<SpriteId> drawnPages;
    for (const auto& [key, r] : frame.draw().Rasters().All())
      if (r.strip >= 0 && r.lastUsed == last) drawnPages.push_back(r.id);
    std::sort(drawnPages.begin(), drawnPages.end());
    acrossPages += std::unique(drawnPages.begin(), drawnPages.end()) - drawnPages.begin() > 1;
  }
  EXPECT_GT(acrossPages, 0) << "no frame compared showed two pages meeting";
  EXPECT_GT(h.engine().camera.position.y, cameraY + 1) << "the map did not move";
  EXPECT_GT(compared, 15);
  // Most of what the drag draws again lies on pages.
  EXPECT_GT(static_cast<double>(covered), 0.5 * static_cast<double>(drawn))
      << "the pages covered little of " << drawn << " pixels drawn";
}

// The map's pages are held as strips of rows, each only near the screen: at the bottom of the
// map the strips more than half a screen above are not held; dragged up page after page, each
// strip is made again before it comes into sight (no frame drawn while one is missing), those left
// far below are given back, and once the map stands still only the strips within half a screen
// stay. A page's triangles are held only while a strip of it waits to be made, and built again
// for it.
TEST_F(WindowDraw, MapPagesAreHeldOnlyNearTheScreen) {
  h.prefs().SetInt(LevelMap::StarsKey(1), 3);
  OffscreenFrame frame(kW, kH);
  ASSERT_TRUE(frame.ok());
  frame.Attach(h.engine());
  const std::vector<OffscreenFrame*> frames{&frame};
  Load("Levels", frames);
  auto shown = [&] {
    LoadingWin* win = LoadingWin::Instance();
    return LevelMap::Instance() && LevelMap::Instance()->LaidOut() &&
           !(win && win->node()->ActiveSelf()) && !frame.draw().Preparing();
  };
  for (int i = 0; i < 3000 && !shown(); ++i) Frame(frames);
  ASSERT_TRUE(shown());
  for (int i = 0; i < 30; ++i) Frame(frames);
  const SpriteId pages[] = {Sprites::Find("map_page_0"), Sprites::Find("map_page_1"),
                            Sprites::Find("map_page_2"), Sprites::Find("map_page_3")};
  // The page rasters held further than `screens` from the output (a whole page's at any
  // distance), and the bytes of them all.
  auto heldPast = [&](float screens) {
    size_t n = 0;
    for (const auto& [key, r] : frame.draw().Rasters().All())
      if (std::find(std::begin(pages), std::end(pages), r.id) != std::end(pages))
        n += r.strip < 0 || frame.draw().Queue().LargeDistance(key) > screens;
    return n;
  };
  auto heldBytes = [&] {
    size_t n = 0;
    for (const auto& [key, r] : frame.draw().Rasters().All())
      if (std::find(std::begin(pages), std::end(pages), r.id) != std::end(pages))
        n += static_cast<size_t>(r.w) * static_cast<size_t>(r.rows) * 4;
    return n;
  };
  EXPECT_EQ(heldPast(PrepareQueue::kNearScreens), 0u) << "strips far above the bottom are held";
  EXPECT_GT(heldBytes(), 0u);
  auto shapesHeld = [&] {
    size_t n = 0;
    for (SpriteId p : pages) n += Sprites::HasShape(p) && !frame.draw().Queue().Pending(p);
    return n;
  };
  EXPECT_EQ(shapesHeld(), 0u) << "a page's triangles are held with nothing to make of it";
  const size_t remade = frame.draw().Queue().Remade();
  const size_t rebuilt = frame.draw().Queue().ShapesRebuilt();
  // Swipes down the screen (the map goes up), a finger's length each, the map gliding between.
  int missing = 0;
  bool waitedFar = false;  // a page made again while still out of sight (short slices then)
  const float top = kH * 0.85f;
  for (int swipe = 0; swipe < 6; ++swipe) {
    h.Press({kW / 2.0f, top});
    Frame(frames);
    for (int i = 1; i <= 20; ++i) {
      h.Move({kW / 2.0f, top - static_cast<float>(i) * 30});
      Frame(frames);
      missing += frame.draw().Unsettled();
      EXPECT_EQ(shapesHeld(), 0u) << "swipe " << swipe << ", frame " << i;
      EXPECT_EQ(heldPast(PrepareQueue::kFarScreens), 0u) << "swipe " << swipe << ", frame " << i;
      float waiting = frame.draw().Queue().WaitingLargeDistance();
      waitedFar |= waiting > PrepareQueue::kUrgentScreens && waiting <= PrepareQueue::kNearScreens;
    }
    h.Release({kW / 2.0f, top - 600});
    for (int i = 0; i < 60; ++i) {
      Frame(frames);
      missing += frame.draw().Unsettled();
    }
  }
  // The pages are made in the preparation's slices of real time: a machine slowed down (by
  // the sanitizers, or by other work) may fall behind the glide now and then, a page coming a
  // frame or two late; under the sanitizers the pace is not judged at all.
#if defined(__SANITIZE_ADDRESS__)
  (void)missing;
#else
  EXPECT_LE(missing, 10) << "frames drawn with a page (or anything) not made yet";
#endif
  EXPECT_GT(frame.draw().Queue().Remade(), remade) << "no page was made again";
  EXPECT_GT(frame.draw().Queue().ShapesRebuilt(), rebuilt) << "made again without its triangles";
  EXPECT_TRUE(waitedFar) << "no page was seen waiting to be made again while out of sight";
  EXPECT_GT(frame.draw().Queue().ReleasedBytes(), 0u) << "no page was given back";
  // At rest: what lies within half a screen either side, two screens and two strips at most.
  for (int i = 0, still = 0; i < 600 && still <= PrepareQueue::kRestFrames; ++i) {
    const float y = h.engine().camera.position.y;
    Frame(frames);
    still = h.engine().camera.position.y == y ? still + 1 : 0;
  }
  EXPECT_EQ(heldPast(PrepareQueue::kNearScreens), 0u) << "strips past the near margin at rest";
  EXPECT_LE(heldBytes(),
            static_cast<size_t>(kW + 1) * (2 * kH + 2 * RasterCache::StripRows(kH)) * 4);
}

// The hex outlines of the editor and the development scenes, drawn from layers once they have
// been drawn the same a few frames running, look exactly as SDL draws their triangles (a run SDL
// draws otherwise, Test2's upright edges, stays with SDL): whole pictures drawn again every
// frame, and in the editor the rectangles a finger painting cells changes.
TEST_F(WindowDraw, OutlinesFromLayersLookAsSdlDrawsThem) {
  for (const char* scene : {"Test", "Test2", "Editor"}) {
    SCOPED_TRACE(scene);
    OffscreenFrame layered(kW, kH), plain(kW, kH);
    ASSERT_TRUE(layered.ok() && plain.ok());
    plain.draw().SetLineLayers(false);
    layered.Attach(h.engine());
    const std::vector<OffscreenFrame*> frames{&layered, &plain};
    Load(scene, frames);
    long compared = 0;
    for (int i = 0; i < 90; ++i) {
      if (i == 40) h.KeyPress(Key::Space);  // Test2: the other orientation
      if (i == 50) h.Press({kW * 0.3f, kH * 0.5f});
      if (i > 50 && i < 70) h.Move({kW * (0.3f + 0.02f * static_cast<float>(i - 50)), kH * 0.5f});
      if (i == 70) h.Release({kW * 0.7f, kH * 0.5f});
      Frame(frames);
      if (i < 50 || i > 75)
        for (OffscreenFrame* f : frames) f->Redraw(h.engine());
      // A frame drawn while something of it is still being made (the preparation's slices
      // follow the clock, so a loaded machine makes less a frame) shows stand-ins that may
      // differ between the two: only finished pictures are compared.
      if (layered.draw().Unsettled() || plain.draw().Unsettled()) continue;
      long bad = 0;
      for (int y = 0; y < kH; y += 2)
        for (int x = 0; x < kW; ++x) {
          bad += layered.Pixel(x, y) != plain.Pixel(x, y);
        }
      ASSERT_EQ(bad, 0) << "frame " << i;
      ++compared;
    }
    // (The editor's outlines lie under its opaque board panel: not drawn at all.)
    if (std::string(scene) != "Editor") {
      EXPECT_GT(layered.draw().LineRunsLayered(), 0u);
    }
    EXPECT_EQ(plain.draw().LineRunsLayered(), 0u);
    // However slow the machine, a finished picture comes: it is compared too.
    for (int i = 0; i < 600 && (layered.draw().Unsettled() || plain.draw().Unsettled()); ++i) {
      Frame(frames);
      for (OffscreenFrame* f : frames) f->Redraw(h.engine());
    }
    long bad = 0;
    for (int y = 0; y < kH; y += 2)
      for (int x = 0; x < kW; ++x) bad += layered.Pixel(x, y) != plain.Pixel(x, y);
    EXPECT_FALSE(layered.draw().Unsettled() || plain.draw().Unsettled()) << "never finished";
    EXPECT_EQ(bad, 0) << "the last picture";
  }
}

// Sprites and a text drawn one to one with a tint or an alpha, over a background and over each
// other, partly off the frame: drawn straight into the frame's pixels they must come out as SDL's
// own blitter draws them (the same draw list with no target given, every copy through SDL).
TEST_F(WindowDraw, TintedCopiesLookAsSdlDrawsThem) {
  std::vector<SpriteId> sprites;
  for (size_t i = 0; i < Sprites::Count() && sprites.size() < 6; ++i) {
    const SpriteDef* def = Sprites::Get(static_cast<SpriteId>(i));
    if (def && def->border == 0 && def->width > 0 && def->height > 0)
      sprites.push_back(static_cast<SpriteId>(i));
  }
  ASSERT_GE(sprites.size(), 3u);
  const Color tints[] = {
      {1, 1, 1, 0.5f},           {1, 1, 1, 0.02f}, {0.4f, 0.8f, 0.2f, 1},
      {0.3f, 0.6f, 0.9f, 0.35f}, {0, 0, 0, 0.7f},  {1, 1, 1, 1},
  };
  const std::string label = "+ 36";
  std::vector<DrawCmd> list;
  int n = 0;
  for (const Color& tint : tints)
    for (SpriteId id : sprites) {
      DrawCmd d;
      d.sprite = id;
      // Overlapping one another, the first ones past the left and top edges.
      d.dst = {static_cast<float>(-20 + (n % 7) * 80), static_cast<float>(kH + 10 - (n / 7) * 90),
               120, 110};
      d.color = tint;
      list.push_back(d);
      ++n;
    }
  for (const Color& tint : tints) {
    DrawCmd t;
    t.kind = DrawCmd::Text;
    t.text = &label;
    t.fontPx = 48;
    t.dst = {270, static_cast<float>(200 + 60 * (&tint - tints)), 300, 60};
    t.color = tint;
    list.push_back(t);
  }
  Camera camera;
  camera.pixelWidth = kW;
  camera.pixelHeight = kH;
  for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    SDL_Surface* surf[2];
    SDL_Renderer* ren[2];
    std::unique_ptr<SdlDraw> draw[2];
    for (int i = 0; i < 2; ++i) {
      surf[i] = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
      ASSERT_NE(surf[i], nullptr);
      ren[i] = SDL_CreateSoftwareRenderer(surf[i]);
      ASSERT_NE(ren[i], nullptr);
      draw[i] = std::make_unique<SdlDraw>(ren[i]);
      draw[i]->SetFont(FindFontFile(""));
      draw[i]->SetTarget(i == 0 ? surf[i] : nullptr);
      // Twice: the second frame finds every raster made.
      for (int f = 0; f < 2; ++f) draw[i]->Render(list, camera, kW, kH);
      SDL_RenderFlush(ren[i]);
    }
    EXPECT_TRUE(draw[0]->HasFont());
    const uint32_t mask = format == SDL_PIXELFORMAT_ARGB8888 ? 0xffffffffu : 0xffffffu;
    long bad = 0, changed = 0;
    const uint32_t bg = static_cast<const uint32_t*>(surf[1]->pixels)[0] & mask;
    for (int y = 0; y < kH; ++y) {
      auto* a = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surf[0]->pixels) +
                                                  static_cast<size_t>(y) * surf[0]->pitch);
      auto* b = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surf[1]->pixels) +
                                                  static_cast<size_t>(y) * surf[1]->pitch);
      for (int x = 0; x < kW; ++x) {
        bad += (a[x] & mask) != (b[x] & mask);
        changed += (b[x] & mask) != bg;
      }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(changed, kW * kH / 4);  // the copies did land
    for (int i = 0; i < 2; ++i) {
      draw[i].reset();
      SDL_DestroyRenderer(ren[i]);
      SDL_FreeSurface(surf[i]);
    }
  }
}

// A new picture is put up only once what it shows is rasterised: the frames before keep the last
// picture while that is made, and the first frame of it makes nothing. What an opaque cover over
// the whole frame hides is not waited for, nor drawn, but is made before the cover may go.
TEST_F(WindowDraw, ANewSceneShowsOnceWhatItShowsIsMade) {
  OffscreenFrame frame(kW, kH);
  ASSERT_TRUE(frame.ok());
  SdlDraw& draw = frame.draw();
  std::vector<SpriteId> sprites;
  for (size_t i = 0; i < Sprites::Count() && sprites.size() < 7; ++i) {
    const SpriteDef* def = Sprites::Get(static_cast<SpriteId>(i));
    if (def && def->border == 0 && def->width > 0 && def->height > 0 && def->family.empty())
      sprites.push_back(static_cast<SpriteId>(i));
  }
  ASSERT_EQ(sprites.size(), 7u);
  auto sprite = [](SpriteId id, float x, float y, float size) {
    DrawCmd d;
    d.sprite = id;
    d.dst = {x, y, size, size};
    d.ui = true;
    return d;
  };
  Camera camera;
  camera.pixelWidth = kW;
  camera.pixelHeight = kH;
  const std::vector<DrawCmd> before{sprite(sprites[0], 100, 100, 80)};
  draw.Render(before, camera, kW, kH);

  std::vector<DrawCmd> scene;
  for (size_t i = 1; i < 5; ++i)
    scene.push_back(sprite(sprites[i], 120.0f * static_cast<float>(i), 500, 100));
  draw.Prepare(scene, camera, kW, kH, &scene);
  int held = 0;
  while (draw.HoldFrame(1.0)) ++held;
  EXPECT_EQ(held, 1);
  EXPECT_TRUE(draw.ShownReady());
  uint64_t made = draw.RasterCount();
  draw.Render(scene, camera, kW, kH);
  EXPECT_EQ(draw.RasterCount(), made);
  EXPECT_FALSE(draw.Unsettled());

  // The same under a cover: nothing to wait for, but all of it to make before the cover goes.
  std::vector<DrawCmd> covered;
  for (size_t i = 0; i < 3; ++i)
    covered.push_back(sprite(sprites[i], 150.0f * static_cast<float>(i + 1), 300, 140));
  DrawCmd cover;
  cover.dst = {kW / 2.0f, kH / 2.0f, kW + 40.0f, kH + 40.0f};
  cover.color = Color::Hex(0x1d2433);
  covered.push_back(cover);
  draw.Prepare(covered, camera, kW, kH, &covered);
  EXPECT_FALSE(draw.HoldFrame(1.0));
  EXPECT_FALSE(draw.ShownReady());
  draw.Invalidate();
  draw.Render(covered, camera, kW, kH);
  for (int y = 0; y < kH; y += 7)
    for (int x = 0; x < kW; x += 7) ASSERT_EQ(frame.Pixel(x, y), 0x1d2433u) << x << "," << y;
  // Under the cover the frames that draw nothing give the preparation the longer budget, less
  // what the frame has taken already.
  EXPECT_TRUE(draw.Covered());
  EXPECT_DOUBLE_EQ(draw.StillPrepareSeconds(0.001), PrepareQueue::kCoveredSeconds - 0.001);
  for (int i = 0; i < 1000 && !draw.ShownReady(); ++i) draw.PrepareStep(0.003);
  EXPECT_TRUE(draw.ShownReady());
  covered.pop_back();
  made = draw.RasterCount();
  draw.Render(covered, camera, kW, kH);
  EXPECT_EQ(draw.RasterCount(), made);
  EXPECT_FALSE(draw.Covered());
  EXPECT_DOUBLE_EQ(draw.StillPrepareSeconds(0.001), SdlDraw::kStillPrepareSeconds);

  // Something new in a running scene with no raster to stand in: in the window's frames it is
  // made after the frame and drawn from the next one; for a screenshot it is made at once.
  std::vector<uint32_t> bare;
  auto changed = [&] {  // pixels of the box the new sprite is drawn in that differ from `bare`
    long n = 0;
    for (int y = 115; y < 205; ++y)
      for (int x = 225; x < 315; ++x)
        n += frame.Pixel(x, y) != bare[static_cast<size_t>(y - 115) * 90 + (x - 225)];
    return n;
  };
  for (int y = 115; y < 205; ++y)
    for (int x = 225; x < 315; ++x) bare.push_back(frame.Pixel(x, y));
  for (bool defer : {true, false}) {
    SCOPED_TRACE(defer ? "window frame" : "screenshot");
    std::vector<DrawCmd> later = covered;
    later.push_back(sprite(sprites[defer ? 5 : 6], 270, kH - 160, 90));
    draw.SetDeferRasters(defer);
    int frames = 0;
    while (frames < 20 && changed() < 1000) {
      draw.Render(later, camera, kW, kH);
      ++frames;
    }
    EXPECT_EQ(frames > 1, defer) << frames;
    EXPECT_LT(frames, 20);
    draw.Render(later, camera, kW, kH);
    EXPECT_FALSE(draw.Unsettled());
    later.pop_back();
    draw.Render(later, camera, kW, kH);
  }
}

// A scene prepares what it may show: the board's blocks at every number (a block becomes any
// of them in play), the menu's scattered blocks at their own numbers only (they never change).
TEST_F(WindowDraw, PreparationCoversWhatTheSceneMayShow) {
  OffscreenFrame frame(kW, kH);
  ASSERT_TRUE(frame.ok());
  frame.Attach(h.engine());
  const std::vector<OffscreenFrame*> frames{&frame};
  auto prepared = [&](const char* scene) {
    Load(scene, frames);
    for (int i = 0; i < 3000 && frame.draw().Preparing(); ++i) Frame(frames);
    EXPECT_FALSE(frame.draw().Preparing()) << scene;
  };
  prepared("Menu");
  for (int n = 1; n <= 12; ++n) {
    bool shown = n == 1 || n == 2 || n == 3 || n == 5 || n == 6 || n == 8;
    EXPECT_EQ(frame.draw().CachedSpriteCount(Sprites::Find("block_" + std::to_string(n))),
              shown ? 1u : 0u)
        << "menu, block " << n;
  }
  h.prefs().SetInt(DataUtils::CurrentLevel, 1);
  prepared("Game");
  for (int n = 1; n <= 12; ++n)
    EXPECT_GE(frame.draw().CachedSpriteCount(Sprites::Find("block_" + std::to_string(n))), 1u)
        << "game, block " << n;
}

// Warm frames standing still: the menu, the game with a block waiting, and the map. Counted in the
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

    // The map: its frontier glow and its character breathe through loops of sizes, every one
    // made before the map shows (no size of them is rasterised once the loading window is gone).
    Load("Levels", frames);
    auto shown = [] {
      LoadingWin* win = LoadingWin::Instance();
      return LevelMap::Instance() && LevelMap::Instance()->LaidOut() &&
             !(win && win->node()->ActiveSelf());
    };
    for (int i = 0; i < 3000 && !(shown() && !(window && frame->draw().Preparing())); ++i)
      Frame(frames);
    ASSERT_TRUE(shown());
    uint64_t rasters = window ? frame->draw().RasterCount() : 0;
    for (int i = 0; i < 240; ++i) Frame(frames);  // both loops, twice
    if (window) {
      EXPECT_EQ(frame->draw().RasterCount(), rasters) << "map, sizes made once shown";
    }
    settle();
    EXPECT_EQ(count(), 0) << "map";
  }
}

// A 5 by 5 level as level 1: a 3, 4 and 5 around the centre (row 2, column 2), so that a 3
// put in the centre merges three times running, and an 8 in a corner; the rest empty.
std::string ChainLevel() {
  std::vector<int> codes(25, 0);
  codes[2 * 5 + 3] = 3;  // around the centre, by direction
  codes[1 * 5 + 2] = 4;
  codes[2 * 5 + 1] = 5;
  codes[0 * 5 + 4] = 8;
  std::string t = "5 5\n100 200 300\n2 8\n";
  for (int c : codes) t += std::to_string(c) + " ";
  return t + "\n";
}

// Warm frames in play: the frames of a chain of three merges with its floating scores, callout
// and spawn of the next block, for a returning player and for a first-time player (the drag
// hint's hand and ghost fading in and out over the waiting block until the block is put down).
// Counted in the headless backend (the draw list only) and through the window's drawing.
TEST_F(WindowDraw, WarmFramesInPlayAllocateNothing) {
  ASSERT_TRUE(gHooked);
  MemoryResources memLevels;
  memLevels.Set("Levels/1", ChainLevel());
  ResourceStore::SetCurrent(&memLevels);
  h.prefs().SetInt(DataUtils::CurrentLevel, 1);
  // The headless backend keeps every sound played for tests to read: room for this test's.
  h.audio.played.reserve(h.audio.played.size() + 8192);
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "headless");
    std::unique_ptr<OffscreenFrame> out;
    std::vector<OffscreenFrame*> frames;
    if (window) {
      out = std::make_unique<OffscreenFrame>(kW, kH);
      ASSERT_TRUE(out->ok());
      out->Attach(h.engine());
      frames.push_back(out.get());
    }
    GameManager* game = nullptr;
    auto frame = [&] {
      Frame(frames);
      if (!window) h.engine().BuildDrawList();
    };
    auto blockWaits = [&] {
      HexBlock* b = game ? game->SpawnedBlock() : nullptr;
      return game && game->GameState() == GameManager::State::Playing && b && b->Pickable() &&
             !game->DraggedBlock();
    };
    auto untilBlockWaits = [&] {
      for (int i = 0; i < 600 && !blockWaits(); ++i) frame();
      return blockWaits();
    };
    // Drags the waiting block, given a 3, onto the centre, as a finger does.
    auto placeInCentre = [&] {
      HexBlock* block = game->SpawnedBlock();
      block->Value(3);
      Vec3 from = block->node()->WorldPosition();
      Vec3 at = game->boardManager->HexAtArray(2, 2)->Data->node()->WorldPosition();
      Vec3 finger{at.x - game->deltaPos.x, at.y - game->deltaPos.y, 0};
      h.PressWorld(from);
      for (int i = 0; i < 5; ++i) frame();
      for (int i = 1; i <= 6; ++i) {
        h.MoveWorld(from + (finger - from) * (static_cast<float>(i) / 6));
        frame();
      }
      frame();
      h.ReleaseWorld(finger);
      frame();
    };
    // The frame a pass turn is won still allocates (the HUD's button position is found
    // through the UI layer's canvas list), so the counted play is seeded to win none, and
    // says so.
    constexpr uint64_t kSeed = 1;
    for (int hintShown : {1, 0}) {
      SCOPED_TRACE(hintShown ? "returning player" : "first-time player");
      // Once to warm up (the engine's tween storage grows to what a chain needs, the window
      // rasterises what the chain shows), then again from a fresh scene, counted.
      for (bool counted : {false, true}) {
        h.prefs().SetInt(DataUtils::DragHintShown, hintShown);
        Load("Game", frames);
        Random::Current().Seed(kSeed);
        game = GameManager::Instance();
        ASSERT_TRUE(untilBlockWaits());
        for (int i = 0; i < 90; ++i) frame();  // the board's pops have settled
        long before = gAllocations.load();
        for (int i = 0; i < 240; ++i) frame();  // the hand's loop, for a first-time player
        if (counted) {
          EXPECT_EQ(gAllocations.load() - before, 0) << "block waiting";
        }
        GUIIngame* hud = GUIIngame::Instance();
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(hud->txtPassTurn, nullptr);
        std::string turns = hud->txtPassTurn->text;  // the pass turns shown
        int64_t score = game->Score();
        before = gAllocations.load();
        placeInCentre();
        ASSERT_TRUE(untilBlockWaits());
        if (!counted) continue;
        EXPECT_EQ(gAllocations.load() - before, 0) << "chain and spawn";
        EXPECT_EQ(game->MergeDeep(), 3);        // the chain did run: three steps
        for (int i = 0; i < 120; ++i) frame();  // a token won would have landed by now
        EXPECT_GT(game->Score(), score);
        EXPECT_EQ(hud->txtPassTurn->text, turns) << "the seed wins a pass turn: choose another";
      }
    }
  }
  ResourceStore::SetCurrent(&levels);
}

// The blast of a 12 counted the same way, warm: the 12 bursts, the board shakes, the points
// count up on the score and the first star pops with its sound, in the headless draw list and
// through the window's drawing.
TEST_F(WindowDraw, WarmBlastAllocatesNothing) {
  ASSERT_TRUE(gHooked);
  MemoryResources memLevels;
  std::vector<int> codes(25, 0);
  codes[2 * 5 + 3] = 11;  // beside the centre
  codes[3 * 5 + 2] = 9;   // blasted away with it
  codes[0 * 5 + 4] = 8;
  std::string level = "5 5\n3000 5000 9000\n2 8\n";
  for (int c : codes) level += std::to_string(c) + " ";
  memLevels.Set("Levels/1", level + "\n");
  ResourceStore::SetCurrent(&memLevels);
  h.prefs().SetInt(DataUtils::CurrentLevel, 1);
  h.audio.played.reserve(h.audio.played.size() + 8192);
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "headless");
    std::unique_ptr<OffscreenFrame> out;
    std::vector<OffscreenFrame*> frames;
    if (window) {
      out = std::make_unique<OffscreenFrame>(kW, kH);
      ASSERT_TRUE(out->ok());
      out->Attach(h.engine());
      frames.push_back(out.get());
    }
    auto frame = [&] {
      Frame(frames);
      if (!window) h.engine().BuildDrawList();
    };
    for (bool counted : {false, true}) {
      // The first-play hint keeps the screen moving while the block waits.
      h.prefs().SetInt(DataUtils::DragHintShown, 0);
      Load("Game", frames);
      Random::Current().Seed(1);
      GameManager* game = GameManager::Instance();
      auto blockWaits = [&] {
        HexBlock* b = game->SpawnedBlock();
        return game->GameState() == GameManager::State::Playing && b && b->Pickable() &&
               !game->DraggedBlock();
      };
      for (int i = 0; i < 600 && !blockWaits(); ++i) frame();
      ASSERT_TRUE(blockWaits());
      // Long enough, counted, for the window to let go of any sprite size the first blast
      // made and the scene did not prepare (the hint's hand moves all along, so every frame
      // is drawn): the counted blast may not make it again.
      for (int i = 0; i < (counted ? 660 : 90); ++i) frame();
      HexBlock* block = game->SpawnedBlock();
      block->Value(11);
      Vec3 from = block->node()->WorldPosition();
      Vec3 at = game->boardManager->HexAtArray(2, 2)->Data->node()->WorldPosition();
      Vec3 finger{at.x - game->deltaPos.x, at.y - game->deltaPos.y, 0};
      long before = gAllocations.load();
      h.PressWorld(from);
      for (int i = 0; i < 5; ++i) frame();
      for (int i = 1; i <= 6; ++i) {
        h.MoveWorld(from + (finger - from) * (static_cast<float>(i) / 6));
        frame();
      }
      frame();
      h.ReleaseWorld(finger);
      frame();
      for (int i = 0; i < 600 && !blockWaits(); ++i) frame();
      ASSERT_TRUE(blockWaits());
      for (int i = 0; i < 60; ++i) frame();  // the star's pop and the last points are over
      if (!counted) continue;
      EXPECT_EQ(gAllocations.load() - before, 0) << "blast";
      EXPECT_EQ(game->Score(), 12 + 3456 + 9);
      EXPECT_EQ(ProgressBar::Instance()->StarsCount(), 1);
    }
  }
  ResourceStore::SetCurrent(&levels);
}

// Whole plays of shipped levels, headless, saving into a folder as the program does: once the
// level has been played and replayed in the program, a third play from the result panel's
// replay button to the next result panel allocates nothing in any frame on this thread (the
// built-in player's own thinking aside). Level 3 has a 9, 10 and 11 on the board, level 60
// locks, random blocks and a 10; each counted play reaches a 12, spends pass turns and fills
// the star bar.
class CountingAudio : public AudioOut {
 public:
  ClipId top = kNoClip;
  long tops = 0;
  void Play(ClipId clip, float) override {
    if (clip == top) ++tops;
  }
};

// The whole warm plays, headless (the draw list only) or drawn through the window's path.
void WholeWarmPlays(Headless& h, const std::vector<OffscreenFrame*>& outs) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("hexfuse-play-alloc-" + std::to_string(getpid()));
  for (OffscreenFrame* f : outs) f->Attach(h.engine());
  for (int level : {3, 60}) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    FilePrefs prefs(folder);
    ASSERT_TRUE(prefs.SavesProgress());
    PrefStore::SetCurrent(&prefs);
    CountingAudio audio;
    audio.top = Clips::Find("top");
    AudioOut::SetCurrent(&audio);
    Log::RemoveSink(&h.log);  // the fixture keeps every line in memory
    prefs.SetInt(DataUtils::CurrentLevel, level);
    h.engine().LoadSceneNow("Game");
    for (OffscreenFrame* f : outs) f->Prepare(h.engine());
    auto* player = Node::Create("Autoplayer")->AddComponent<Autoplayer>();
    std::ostringstream out;
    player->out = &out;
    auto play = [&](bool counted) {
      std::string allocating;
      long frames = 0;
      audio.tops = 0;
      for (; frames < 60 * 60 * 20 && !player->finished; ++frames) {
        long before = tGameAllocations;
        uint64_t loads = h.engine().PrepareSerial();
        h.Frame();
        if (outs.empty()) h.engine().BuildDrawList();
        for (OffscreenFrame* f : outs) {
          if (h.engine().PrepareSerial() != loads) f->Prepare(h.engine());
          f->Draw(h.engine());
        }
        long n = tGameAllocations - before;
        if (counted && n > 0 && allocating.size() < 200)
          allocating += " " + std::to_string(frames) + "(+" + std::to_string(n) + ")";
      }
      EXPECT_TRUE(player->finished) << "the play did not end in " << frames << " frames";
      return allocating;
    };
    play(false);  // the first play of the level in the program
    player->PlayAgain();
    play(false);  // and its first replay
    player->PlayAgain();
    std::string allocating = play(true);
    EXPECT_EQ(allocating, "") << "frames of the third play that allocate (frame(+count))";
    // What the counted play went through.
    EXPECT_GT(player->placements, 20);
    EXPECT_GT(player->passesSpent, 0) << "no pass turn spent (a swap)";
    EXPECT_EQ(player->missedDrops, 0);
    EXPECT_GT(audio.tops, 0) << "no 12 reached";
    EXPECT_NE(out.str().find("result level=" + std::to_string(level)), std::string::npos);
    Log::AddSink(&h.log);
    AudioOut::SetCurrent(&h.audio);
    PrefStore::SetCurrent(&h.prefs());
    prefs.Flush();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

TEST_F(WindowDraw, WholeWarmPlaysAllocateNothingHeadless) { WholeWarmPlays(h, {}); }

// The same plays drawn through the window's path: every new score, floating score, callout and
// star-bar text is one the window has not drawn before.
TEST_F(WindowDraw, WholeWarmPlaysAllocateNothingInTheWindow) {
  ASSERT_TRUE(gHooked);
  OffscreenFrame frame(kW, kH);
  ASSERT_TRUE(frame.ok());
  WholeWarmPlays(h, {&frame});
}

}  // namespace
