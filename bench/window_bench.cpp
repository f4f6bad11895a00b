// The window's drawing path, measured without a display: the game runs on the fixed headless
// clock and every frame that changed is drawn by SDL's software renderer into a 540x960 frame,
// as the window draws it on a machine without a GPU driver (the copy to the screen is left out).
//
// Printed first, before the benchmarks: the processor time of each frame of the busiest moments
// (the scene load, the first board frames, a chain with floating scores, a 12 blast, the
// game-over panel opening, the map's glow) as worst and median, and the heap allocations of
// warm frames in both backends (the headless draw list, and the window path). Allocations are
// counted at malloc itself, so the C libraries (SDL, FreeType) count as well as our own code,
// and SDL's own allocator hooks (SDL_SetMemoryFunctions) say which share SDL made.
// HEXFUSE_ALLOC_TRACE=1 prints a backtrace for every allocation in a counted warm frame;
// HEXFUSE_FRAME_LOG=1 prints every frame over 4 ms with the rasters it made. Printed first of all:
// the blitters' nanoseconds a pixel against SDL's own blend and memcpy, and a map page's raster
// (the plain triangle fill and the fast one).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "backend/headless/headless.h"
#include "backend/sdl/blitters.h"
#include "backend/sdl/draw_util.h"
#include "backend/sdl/sprite_raster.h"
#include "backend/sdl/sdl_offscreen.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/game_manager.h"
#include "levelmap/map_levels_helper.h"
#include "platform/levelmap.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "progress/data_utils.h"
#include "scenes/game_scene.h"
#include "scenes/scenes.h"
#include "ui/loading_win.h"

// ---- Allocation counter ---------------------------------------------------------------------

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long> gMallocs{0};
std::atomic<long> gSdlMallocs{0};
bool gTrace = false;
bool gFrameLog = std::getenv("HEXFUSE_FRAME_LOG") != nullptr;  // frames over 4 ms
thread_local bool gInTrace = false;

void Note(std::atomic<long>& counter) {
  // What the built-in player allocates while it thinks is its own, not the frame's.
  if (Autoplayer::Thinking()) return;
  counter.fetch_add(1, std::memory_order_relaxed);
  if (gTrace && !gInTrace) {
    gInTrace = true;
    void* frames[24];
    int n = backtrace(frames, 24);
    static const char kLine[] = "---- allocation in a warm frame\n";
    if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
    }
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    gInTrace = false;
  }
}

void* SdlMalloc(size_t n) {
  Note(gSdlMallocs);
  return __libc_malloc(n);
}
void* SdlCalloc(size_t n, size_t s) {
  Note(gSdlMallocs);
  return __libc_calloc(n, s);
}
void* SdlRealloc(void* p, size_t n) {
  Note(gSdlMallocs);
  return __libc_realloc(p, n);
}
void SdlFree(void* p) { __libc_free(p); }

long Allocations() { return gMallocs.load() + gSdlMallocs.load(); }
}  // namespace

extern "C" {
void* malloc(size_t n) {
  Note(gMallocs);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t s) {
  Note(gMallocs);
  return __libc_calloc(n, s);
}
void* realloc(void* p, size_t n) {
  Note(gMallocs);
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t a, size_t n) {
  Note(gMallocs);
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  Note(gMallocs);
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  Note(gMallocs);
  void* p = __libc_memalign(a, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

// ---- Scenes on the window path --------------------------------------------------------------

namespace {

constexpr int kWidth = 540, kHeight = 960;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The codes of a 5 by 5 level, row 0 (bottom) first; every cell empty unless set.
struct Board5 {
  std::vector<int> codes = std::vector<int>(25, 0);
  Board5& Set(int row, int col, int code) {
    codes[static_cast<size_t>(row * 5 + col)] = code;
    return *this;
  }
  Board5& Holes() {
    codes.assign(25, -1);
    return *this;
  }
  std::string Text() const {
    std::string t = "5 5\n100 200 300\n2 8\n";
    for (int c : codes) t += std::to_string(c) + " ";
    return t + "\n";
  }
};

// One game with the window's drawing (or, with `window` false, the headless draw list only).
struct Run {
  explicit Run(bool window)
      : levels(HEXFUSE_SOURCE_ASSETS), h(kWidth, kHeight, nullptr, &levels), window(window) {
    LoadContent();
    RegisterAllScenes();
    // A returning player: no first-play drag hint over the board.
    h.prefs().SetInt(DataUtils::DragHintShown, 1);
    if (window) frame = std::make_unique<OffscreenFrame>(kWidth, kHeight);
    times.reserve(1 << 16);  // the harness's own record of frame times allocates nothing
  }

  // Loads a scene as the program does and gives the processor time of the load (the scene's
  // build and, on the window path, the preparation of what it shows).
  double Load(const char* scene) {
    // A scene follows another on screen (here an empty one): the window keeps that picture up
    // while the new one's first frame is made.
    if (window) frame->Draw(h.engine());
    double t0 = CpuSeconds();
    h.engine().LoadSceneNow(scene);
    if (window) frame->Prepare(h.engine());
    game = GameManager::Instance();
    return CpuSeconds() - t0;
  }
  // The level `text` as level 1, then the game scene.
  double LoadLevel(const std::string& text) {
    memLevels.Set("Levels/1", text);
    ResourceStore::SetCurrent(&memLevels);
    h.prefs().SetInt(DataUtils::CurrentLevel, 1);
    return Load("Game");
  }
  // One frame as the window runs it; its processor time.
  double Frame() {
    double t0 = CpuSeconds();
    uint64_t rasters = window ? frame->draw().RasterCount() : 0;
    uint64_t before = h.engine().PrepareSerial();
    h.Frame();
    double stepped = CpuSeconds() - t0;
    if (window) {
      if (h.engine().PrepareSerial() != before) frame->Prepare(h.engine());
      frame->Draw(h.engine(), CpuSeconds() - t0);
    } else {
      benchmark::DoNotOptimize(h.engine().BuildDrawList().size());
    }
    double t = CpuSeconds() - t0;
    times.push_back(t);
    if (window && gFrameLog && t > 0.004)
      std::printf("    frame %zu: %.2f ms (step %.2f), %s, %llu rasters%s\n", times.size(),
                  t * 1e3, stepped * 1e3, h.engine().ActiveScene().c_str(),
                  static_cast<unsigned long long>(frame->draw().RasterCount() - rasters),
                  frame->draw().Preparing() ? ", preparing" : "");
    return t;
  }
  bool FrameUntil(const std::function<bool()>& cond, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      Frame();
      if (cond()) return true;
    }
    return false;
  }
  // Frames until the scene's preparation has been done.
  void FrameUntilPrepared() {
    if (window) FrameUntil([&] { return !frame->draw().Preparing(); }, 3000);
  }
  bool BlockWaits() const {
    HexBlock* b = game ? game->SpawnedBlock() : nullptr;
    return game->GameState() == GameManager::State::Playing && b && b->Pickable() &&
           !game->DraggedBlock();
  }
  Vec3 CellPos(int row, int col) const {
    Vec3 p = game->boardManager->HexAtArray(row, col)->Data->node()->WorldPosition();
    return {p.x, p.y, 0};
  }
  // Drags the waiting block, given the number `value`, onto the cell, as a finger does.
  void Place(int value, int row, int col) {
    HexBlock* block = game->SpawnedBlock();
    block->Value(value);
    Vec3 from = block->node()->WorldPosition();
    Vec3 at = CellPos(row, col);
    Vec3 finger{at.x - game->deltaPos.x, at.y - game->deltaPos.y, 0};
    h.PressWorld(from);
    for (int i = 0; i < 5; ++i) Frame();
    for (int i = 1; i <= 6; ++i) {
      h.MoveWorld(from + (finger - from) * (static_cast<float>(i) / 6));
      Frame();
    }
    Frame();
    h.ReleaseWorld(finger);
    Frame();
  }

  FolderResources levels;
  MemoryResources memLevels;
  Headless h;
  bool window;
  std::unique_ptr<OffscreenFrame> frame;
  GameManager* game = nullptr;
  std::vector<double> times;
};

struct Figures {
  double first = 0, worst = 0, median = 0;
  size_t frames = 0;
};

// The first frame apart (a scene's first frame is drawn behind the loading cover), then the
// worst and the median of the others.
Figures Summarise(std::vector<double> t, bool firstApart) {
  Figures f;
  if (t.empty()) return f;
  if (firstApart) {
    f.first = t.front();
    t.erase(t.begin());
    if (t.empty()) return f;
  }
  std::sort(t.begin(), t.end());
  f.frames = t.size();
  f.worst = t.back();
  f.median = t[t.size() / 2];
  return f;
}

// The neighbours of the centre cell (row 2, column 2), by direction.
constexpr int kAround[6][2] = {{2, 3}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 2}};

struct Moment {
  const char* name;
  // Runs the moment on `run`; the frames it pushes after `mark` are the moment's.
  std::function<bool(Run&, double& loadSeconds)> play;
};

std::vector<Moment> Moments() {
  return {
      {"first board frames (level 1, load to first block)",
       [](Run& r, double& load) {
         r.h.prefs().SetInt(DataUtils::CurrentLevel, 1);
         load = r.Load("Game");
         return r.FrameUntil([&] { return r.BlockWaits(); });
       }},
      {"chain of three with floating scores",
       [](Run& r, double& load) {
         Board5 b;
         b.Set(kAround[0][0], kAround[0][1], 3)
             .Set(kAround[2][0], kAround[2][1], 4)
             .Set(kAround[4][0], kAround[4][1], 5)
             .Set(0, 4, 8);
         load = r.LoadLevel(b.Text());
         if (!r.FrameUntil([&] { return r.BlockWaits(); })) return false;
         r.times.clear();
         r.Place(3, 2, 2);
         return r.FrameUntil([&] { return r.BlockWaits(); });
       }},
      {"12 blast",
       [](Run& r, double& load) {
         Board5 b;
         b.Set(2, 3, 11).Set(1, 2, 5).Set(2, 1, 7).Set(3, 2, 9);
         load = r.LoadLevel(b.Text());
         if (!r.FrameUntil([&] { return r.BlockWaits(); })) return false;
         r.times.clear();
         r.Place(11, 2, 2);
         return r.FrameUntil([&] { return r.BlockWaits(); });
       }},
      {"game-over panel opening",
       [](Run& r, double& load) {
         Board5 b;
         b.Holes().Set(2, 2, 0).Set(2, 3, 5);
         load = r.LoadLevel(b.Text());
         if (!r.FrameUntil([&] { return r.BlockWaits(); })) return false;
         r.times.clear();
         r.Place(3, 2, 2);
         if (!r.FrameUntil([&] { return r.game->ResultShown(); })) return false;
         for (int i = 0; i < 30; ++i) r.Frame();
         return true;
       }},
      {"map entry (built behind the loading window)",
       [](Run& r, double& load) {
         load = r.Load("Levels");
         return r.FrameUntil(
             [&] {
               auto* map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
               LoadingWin* win = LoadingWin::Instance();
               return map && map->LaidOut() && !r.frame->draw().Preparing() &&
                      !(win && win->node()->ActiveSelf());
             },
             3000);
       }},
      {"map drag (a swipe and the glide after)",
       [](Run& r, double& load) {
         load = r.Load("Levels");
         bool shown = r.FrameUntil(
             [&] {
               auto* map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
               LoadingWin* win = LoadingWin::Instance();
               return map && map->LaidOut() && !r.frame->draw().Preparing() &&
                      !(win && win->node()->ActiveSelf());
             },
             3000);
         for (int i = 0; i < 60; ++i) r.Frame();
         r.times.clear();
         // Down the screen from near its top: the map goes up towards the later levels.
         r.h.Press({kWidth / 2.0f, kHeight * 0.85f});
         r.Frame();
         for (int i = 1; i <= 24; ++i) {
           r.h.Move({kWidth / 2.0f, kHeight * 0.85f - static_cast<float>(i) * 18});
           r.Frame();
         }
         r.h.Release({kWidth / 2.0f, kHeight * 0.85f - 24 * 18});
         for (int i = 0; i < 120; ++i) r.Frame();
         return shown;
       }},
      {"map scene standing still (frontier glow)",
       [](Run& r, double& load) {
         load = r.Load("Levels");
         r.FrameUntilPrepared();
         for (int i = 0; i < 600; ++i) r.Frame();
         r.times.clear();
         for (int i = 0; i < 240; ++i) r.Frame();
         return true;
       }},
      {"menu standing still",
       [](Run& r, double& load) {
         load = r.Load("Menu");
         r.FrameUntilPrepared();
         for (int i = 0; i < 120; ++i) r.Frame();
         r.times.clear();
         for (int i = 0; i < 240; ++i) r.Frame();
         return true;
       }},
  };
}

void ReportFrames() {
  std::printf("window path, software renderer %dx%d: processor time per frame\n", kWidth, kHeight);
  std::printf("  %-50s %8s %9s %9s %9s %7s %10s\n", "moment", "load ms", "first ms", "worst ms",
              "median ms", "frames", "textures");
  std::vector<Moment> moments = Moments();
  for (size_t i = 0; i < moments.size(); ++i) {
    Run r(true);
    double load = 0;
    bool ok = moments[i].play(r, load);
    bool firstApart = i == 0;  // the board's moment starts with the scene
    Figures f = Summarise(r.times, firstApart);
    std::printf("  %-50s %8.2f %9s %9.2f %9.3f %7zu %6.1f MiB%s\n", moments[i].name, load * 1e3,
                firstApart ? std::to_string(f.first * 1e3).substr(0, 5).c_str() : "-",
                f.worst * 1e3, f.median * 1e3, f.frames,
                static_cast<double>(r.frame->draw().TextureBytes()) / (1 << 20),
                ok ? "" : "  (DID NOT FINISH)");
    // Large shapes are given back once rasterised and built again when a size of them is
    // queued (a map page come near): what that came to over the whole moment, load included.
    const PrepareQueue& q = r.frame->draw().Queue();
    if (q.ShapesGivenBack() > 0 || q.ShapesRebuilt() > 0)
      std::printf("  %-50s shapes given back %zu (%.0f KB), built again %zu in %.2f ms; "
                  "held at the end %.0f KB\n",
                  "", q.ShapesGivenBack(), static_cast<double>(q.ShapeBytesGivenBack()) / 1024,
                  q.ShapesRebuilt(), q.ShapeRebuildSeconds() * 1e3,
                  static_cast<double>(Sprites::ShapeBytes()) / 1024);
    // The map's pages are held as strips near the screen: those held at the end, and over the
    // moment the strips made again and the bytes given back.
    size_t strips = 0, stripBytes = 0;
    for (const auto& [key, raster] : r.frame->draw().Rasters().All())
      if (raster.strip >= 0) {
        ++strips;
        stripBytes += static_cast<size_t>(raster.w) * static_cast<size_t>(raster.rows) * 4;
      }
    if (strips > 0 || q.Remade() > 0)
      std::printf("  %-50s page strips held at the end %zu (%.1f MiB); made again %zu, "
                  "given back %.1f MiB\n",
                  "", strips, static_cast<double>(stripBytes) / (1 << 20), q.Remade(),
                  static_cast<double>(q.ReleasedBytes()) / (1 << 20));
  }
  std::fflush(stdout);
}

// Entering the level map with 60, 1,000 and 10,000 levels (copies of the game's own): the
// frames the loading window stands whole before its fade and what that is in a window that
// shows 60 frames a second (each frame's processor time or 1/60 s, whichever is longer), the
// frames the build takes, and the worst and median frame from the load to the end of the fade.
void ReportMapEntry() {
  std::printf("map entry behind the loading window, software renderer %dx%d\n", kWidth, kHeight);
  std::printf("  %-8s %8s %10s %12s %9s %9s %10s %8s\n", "levels", "load ms", "up frames",
              "up ms @60Hz", "worst ms", "median ms", "build fr.", "bar");
  for (int count : {60, 1000, 10000}) {
    Run r(true);
    std::vector<std::string> texts;
    for (int n = 1; n <= 60; ++n)
      if (auto t = r.levels.LoadText("Levels/" + std::to_string(n))) texts.push_back(*t);
    if (texts.empty()) return;
    for (int n = 1; n <= count; ++n)
      r.memLevels.Set("Levels/" + std::to_string(n), texts[static_cast<size_t>(n - 1) % texts.size()]);
    ResourceStore::SetCurrent(&r.memLevels);
    double load = r.Load("Levels");
    LoadingWin* win = LoadingWin::Instance();
    int buildFrames = -1;
    float bar = 0, lastBar = 0;
    bool barBack = false;
    auto barNow = [&] {
      return win && win->imgPrecent ? win->imgPrecent->fillAmount : 0.0f;
    };
    bool ok = r.FrameUntil(
        [&] {
          auto* map = dynamic_cast<MapLevelsHelper*>(LevelMap::Instance());
          float b = barNow();
          if (b < lastBar) barBack = true;
          lastBar = b;
          bar = std::max(bar, b);
          if (buildFrames < 0 && map && map->LaidOut())
            buildFrames = static_cast<int>(r.times.size());
          return map && map->LaidOut() && !(win && win->node()->ActiveSelf());
        },
        6000);
    uint64_t up = win ? win->UpFrames() : 0;
    double upMs = load * 1e3;
    for (size_t i = 0; i < r.times.size() && i < up; ++i)
      upMs += std::max(r.times[i], 1.0 / 60) * 1e3;
    Figures f = Summarise(r.times, false);
    std::printf("  %-8d %8.2f %10llu %12.0f %9.2f %9.3f %10d %7.0f%%%s%s\n", count, load * 1e3,
                static_cast<unsigned long long>(up), upMs, f.worst * 1e3, f.median * 1e3,
                buildFrames, bar * 100, barBack ? "  (BAR WENT BACK)" : "",
                ok ? "" : "  (DID NOT FINISH)");
    ResourceStore::SetCurrent(&r.levels);
  }
  std::fflush(stdout);
}

// Warm frames: counted after the same moment has run once already.
void ReportAllocations() {
  std::printf("heap allocations per warm frame (all of malloc; SDL's share in brackets)\n");
  for (bool window : {false, true}) {
    if (std::getenv("HEXFUSE_ALLOC_TRACE")) {
      const char* phase = window ? "==== window\n" : "==== headless\n";
      if (write(STDERR_FILENO, phase, std::string(phase).size()) < 0) {
      }
    }
    Run r(window);
    r.h.prefs().SetInt(DataUtils::CurrentLevel, 1);
    r.Load("Game");
    r.FrameUntil([&] { return r.BlockWaits(); });
    r.FrameUntilPrepared();
    // Warm-up: a chain of merges played once, then the same board again.
    auto play = [&](bool count, long& allocs, long& sdl, long& frames) {
      Board5 b;
      b.Set(kAround[0][0], kAround[0][1], 3)
          .Set(kAround[2][0], kAround[2][1], 4)
          .Set(kAround[4][0], kAround[4][1], 5)
          .Set(0, 4, 8);
      r.LoadLevel(b.Text());
      r.FrameUntil([&] { return r.BlockWaits(); });
      for (int i = 0; i < 90; ++i) r.Frame();  // the board's pops have settled
      long a0 = Allocations(), s0 = gSdlMallocs.load();
      size_t f0 = r.times.size();
      gTrace = (count || std::getenv("HEXFUSE_ALLOC_TRACE_FIRST")) &&
               std::getenv("HEXFUSE_ALLOC_TRACE") != nullptr;
      r.Place(3, 2, 2);
      r.FrameUntil([&] { return r.BlockWaits(); });
      gTrace = false;
      allocs = Allocations() - a0;
      sdl = gSdlMallocs.load() - s0;
      frames = static_cast<long>(r.times.size() - f0);
    };
    long allocs = 0, sdl = 0, frames = 0;
    play(false, allocs, sdl, frames);
    std::printf("  %-9s play, a chain of three, first in the program (%ld frames): %ld (%ld)\n",
                window ? "window" : "headless", frames, allocs, sdl);
    play(true, allocs, sdl, frames);
    std::printf("  %-9s play, a chain of three (%ld frames): %ld (%ld), %.2f per frame\n",
                window ? "window" : "headless", frames, allocs, sdl,
                frames ? static_cast<double>(allocs) / frames : 0.0);

    for (int i = 0; i < 120; ++i) r.Frame();
    long a0 = Allocations(), s0 = gSdlMallocs.load();
    gTrace = std::getenv("HEXFUSE_ALLOC_TRACE") != nullptr;
    for (int i = 0; i < 240; ++i) r.Frame();
    gTrace = false;
    std::printf("  %-9s idle game, block waiting (240 frames): %ld (%ld)\n",
                window ? "window" : "headless", Allocations() - a0, gSdlMallocs.load() - s0);

    // A first-time player: the drag hint loops over the waiting block.
    r.h.prefs().SetInt(DataUtils::DragHintShown, 0);
    r.h.prefs().SetInt(DataUtils::CurrentLevel, 1);
    r.Load("Game");
    r.FrameUntil([&] { return r.BlockWaits(); });
    for (int i = 0; i < 240; ++i) r.Frame();  // one loop of the hand at least
    a0 = Allocations();
    s0 = gSdlMallocs.load();
    gTrace = std::getenv("HEXFUSE_ALLOC_TRACE") != nullptr;
    for (int i = 0; i < 240; ++i) r.Frame();
    gTrace = false;
    std::printf("  %-9s drag hint, first-time player (240 frames): %ld (%ld)\n",
                window ? "window" : "headless", Allocations() - a0, gSdlMallocs.load() - s0);
    r.h.prefs().SetInt(DataUtils::DragHintShown, 1);

    r.Load("Levels");
    r.FrameUntilPrepared();
    for (int i = 0; i < 600; ++i) r.Frame();  // the glow has been drawn at each size it rests at
    a0 = Allocations();
    s0 = gSdlMallocs.load();
    gTrace = std::getenv("HEXFUSE_ALLOC_TRACE") != nullptr;
    for (int i = 0; i < 240; ++i) r.Frame();
    gTrace = false;
    std::printf("  %-9s idle map, glow pulsing (240 frames): %ld (%ld)\n",
                window ? "window" : "headless", Allocations() - a0, gSdlMallocs.load() - s0);
  }
  std::fflush(stdout);
}

// Whole plays by the built-in player drawn through the window's path: the third play of a level
// in the program (warm: started from the result panel's replay button after a play and its
// replay), counted frame by frame from the press to the next result panel at rest, with the
// frame times of the play. Every new score, floating score and star-bar text is a text the
// window has not drawn before.
void ReportPlayAllocations() {
  std::printf("window path, whole warm plays (the third of the level in the program, the "
              "built-in player's thinking left out)\n");
  for (int level : {3, 60}) {
    if (std::getenv("HEXFUSE_ALLOC_TRACE")) {
      std::string phase = "==== window, whole play of level " + std::to_string(level) + "\n";
      if (write(STDERR_FILENO, phase.data(), phase.size()) < 0) {
      }
    }
    Run r(true);
    Log::RemoveSink(&r.h.log);  // the fixture keeps every line in memory; the program does not
    r.h.prefs().SetInt(DataUtils::CurrentLevel, level);
    r.h.random.Seed(static_cast<uint64_t>(level) * 7919u);
    r.Load("Game");
    auto* player = Node::Create("Autoplayer")->AddComponent<Autoplayer>();
    std::ostringstream out;
    player->out = &out;
    long allocs = 0, allocating = 0, frames = 0;
    std::string first;
    auto play = [&](bool counted) {
      r.times.clear();
      for (long i = 0; i < 60 * 60 * 20 && !player->finished; ++i) {
        long a0 = Allocations();
        if (counted) gTrace = std::getenv("HEXFUSE_ALLOC_TRACE") != nullptr;
        r.Frame();
        gTrace = false;
        if (!counted) continue;
        long n = Allocations() - a0;
        ++frames;
        if (n > 0) {
          allocs += n;
          if (allocating++ < 8) first += " " + std::to_string(i) + "(+" + std::to_string(n) + ")";
        }
      }
    };
    play(false);
    player->PlayAgain();
    play(false);
    player->PlayAgain();
    play(true);
    Figures f = Summarise(r.times, false);
    std::string result = out.str();
    size_t last = result.rfind("result ");
    result = last == std::string::npos ? "(unfinished)" : result.substr(last);
    while (!result.empty() && result.back() == '\n') result.pop_back();
    std::printf("  window    whole play, level %d (%ld frames): %ld in %ld frames; worst %.2f ms, "
                "median %.3f ms; %s\n",
                level, frames, allocs, allocating, f.worst * 1e3, f.median * 1e3, result.c_str());
    if (!first.empty()) std::printf("      frames allocating:%s\n", first.c_str());
  }
  std::fflush(stdout);
}

// ---- Blitters ------------------------------------------------------------------------------

// Nanoseconds a pixel of the copies a frame is made of, into a 540x960 XRGB frame like the
// window's: the blitters of this program (each form of their rows: the plain one, which is how
// every copy was drawn before the fast ones, SSE2 and AVX2), SDL's own blend (an ARGB surface with its alpha, as SDL's
// software renderer copies a texture one to one), SDL's modulated and scaled blends, and memcpy.
// The source is a sprite as the rasteriser leaves one: a disc with soft edges, clear corners.
void ReportBlitters() {
  constexpr int kSide = 256, kReps = 400;
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float dx = static_cast<float>(x) + 0.5f - kSide / 2.0f, dy = static_cast<float>(y) + 0.5f - kSide / 2.0f;
      float edge = std::clamp(kSide / 2.0f - 2 - std::sqrt(dx * dx + dy * dy), 0.f, 1.f);
      uint32_t a = static_cast<uint32_t>(std::lround(edge * 255));
      uint32_t r = a * 220 / 255, g = a * 150 / 255, b = a * 60 / 255;  // as rasterised
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(src->pixels) +
                                  static_cast<size_t>(y) * src->pitch)[x] =
          (a << 24) | (r << 16) | (g << 8) | b;
    }
  SDL_FillRect(dst, nullptr, SDL_MapRGB(dst->format, 29, 36, 51));
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  const SDL_Rect whole{0, 0, kSide, kSide};
  const SDL_FRect at{100, 200, kSide, kSide};
  const SDL_FRect larger{90, 190, kSide * 1.15f, kSide * 1.15f};
  const SDL_Color tint{255, 255, 255, 160};
  std::vector<int> cols;
  std::vector<uint32_t> cols32;
  auto ns = [&](long pixels, const std::function<void()>& f) {
    std::vector<double> runs;
    for (int round = 0; round < 7; ++round) {
      double t0 = CpuSeconds();
      for (int i = 0; i < kReps; ++i) f();
      runs.push_back((CpuSeconds() - t0) * 1e9 / (static_cast<double>(pixels) * kReps));
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
  };
  const long one = static_cast<long>(kSide) * kSide;
  const long scaled = static_cast<long>(larger.w) * static_cast<long>(larger.h);
  blit::Source s{src->pixels, src->pitch};
  auto rows = [&](const blit::Rows& form, bool isScaled) {
    // As CopyTinted and CopyScaled draw, a row at a time, with one form of the rows.
    const blit::Tint t{tint.r, tint.g, tint.b, tint.a};
    const int w = isScaled ? static_cast<int>(larger.w) : kSide;
    const int h = isScaled ? static_cast<int>(larger.h) : kSide;
    cols.resize(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i)
      cols[static_cast<size_t>(i)] = static_cast<int>((2 * static_cast<int64_t>(i) + 1) * kSide / (2 * w));
    for (int row = 0; row < h; ++row) {
      int sy = isScaled ? static_cast<int>((2 * static_cast<int64_t>(row) + 1) * kSide / (2 * h)) : row;
      auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                   static_cast<size_t>(sy) * src->pitch);
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) +
                                              static_cast<size_t>(200 + row) * dst->pitch) + 100;
      if (isScaled)
        form.scaled(in, cols.data(), out, w, t, false);
      else
        form.tinted(in, out, w, t, false);
    }
  };
  struct Row {
    std::string name;
    double ns;
  };
  std::vector<Row> table;
  table.push_back({"memcpy (one to one, no blend)", ns(one, [&] {
                     for (int y = 0; y < kSide; ++y)
                       std::memcpy(static_cast<uint8_t*>(dst->pixels) +
                                       static_cast<size_t>(200 + y) * dst->pitch + 400,
                                   static_cast<const uint8_t*>(src->pixels) +
                                       static_cast<size_t>(y) * src->pitch,
                                   kSide * 4);
                   })});
  SDL_SetSurfaceColorMod(src, 255, 255, 255);
  SDL_SetSurfaceAlphaMod(src, 255);
  table.push_back({"SDL blend (per-pixel alpha, no tint)", ns(one, [&] {
                     SDL_Rect d{100, 200, kSide, kSide};
                     SDL_BlitSurface(src, nullptr, dst, &d);
                   })});
  table.push_back({"ours, plain, as drawn (CopyBlended)", ns(one, [&] {
                     blit::CopyBlended(dst, s, whole, at, nullptr);
                   })});
  SDL_SetSurfaceAlphaMod(src, tint.a);
  table.push_back({"SDL blend, alpha-modulated", ns(one, [&] {
                     SDL_Rect d{100, 200, kSide, kSide};
                     SDL_BlitSurface(src, nullptr, dst, &d);
                   })});
  table.push_back({"SDL blend, alpha-modulated, scaled 1.15x", ns(scaled, [&] {
                     SDL_Rect d{90, 190, static_cast<int>(larger.w), static_cast<int>(larger.h)};
                     SDL_BlitScaled(src, nullptr, dst, &d);
                   })});
  SDL_SetSurfaceAlphaMod(src, 255);
  // The plain rows are how every copy was drawn before the fast ones.
  for (const blit::Rows& form : blit::AllRows()) {
    std::string name = form.name;
    if (name == "scalar") name += ": before";
    table.push_back({"ours, tinted (" + name + ")", ns(one, [&] { rows(form, false); })});
    table.push_back({"ours, scaled 1.15x (" + name + ")", ns(scaled, [&] { rows(form, true); })});
  }
  table.push_back({"ours, tinted, as drawn (CopyTinted)",
                   ns(one, [&] { blit::CopyTinted(dst, s, whole, at, tint, nullptr); })});
  table.push_back({"ours, scaled 1.15x, as drawn (CopyScaled)",
                   ns(scaled, [&] { blit::CopyScaled(dst, s, whole, larger, tint, nullptr, cols); })});
  // A map page's raster at the frame's size (2x2 samples a pixel), by the pixel of the page:
  // its triangles filled a band at a time as the raster job fills them, with the plain fill
  // (how every raster was made before the fast one) and the fast one; and the whole job (the
  // bands' clearing and averaging down too).
  LoadContent();
  if (const SpriteDef* page = Sprites::Shape(Sprites::Find("map_page_0"))) {
    const long pagePixels = static_cast<long>(kWidth) * kHeight;
    auto timed = [&](const std::function<void()>& f) {
      std::vector<double> runs;
      for (int round = 0; round < 7; ++round) {
        double t0 = CpuSeconds();
        f();
        runs.push_back((CpuSeconds() - t0) * 1e9 / static_cast<double>(pagePixels));
      }
      std::sort(runs.begin(), runs.end());
      return runs[runs.size() / 2];
    };
    constexpr int ss = 2, bandRows = RasterJob::kBandRows * ss;
    const float kx = static_cast<float>(kWidth * ss) / page->width;
    const float ky = static_cast<float>(kHeight * ss) / page->height;
    std::vector<SDL_Vertex> verts;
    for (const ShapeVertex& v : page->vertices)
      verts.push_back({{v.x * kx, v.y * ky}, draw::ToSdlColor(v.color), {0, 0}});
    SDL_Surface* band =
        SDL_CreateRGBSurfaceWithFormat(0, kWidth * ss, bandRows, 32, SDL_PIXELFORMAT_ARGB8888);
    auto fillPage = [&](decltype(&FillTriangle) fill) {
      for (int top = 0; top < kHeight * ss; top += bandRows) {
        std::memset(band->pixels, 0, static_cast<size_t>(band->pitch) * bandRows);
        const float dy = static_cast<float>(top);
        for (size_t t = 0; t + 2 < page->indices.size(); t += 3) {
          const SDL_Vertex& a = verts[static_cast<size_t>(page->indices[t])];
          const SDL_Vertex& b = verts[static_cast<size_t>(page->indices[t + 1])];
          const SDL_Vertex& c = verts[static_cast<size_t>(page->indices[t + 2])];
          if (std::max({a.position.y, b.position.y, c.position.y}) < dy ||
              std::min({a.position.y, b.position.y, c.position.y}) > dy + bandRows)
            continue;
          fill(band, a, b, c, dy);
        }
      }
    };
    table.push_back({"map page's triangles at 2x2 (scalar: before)",
                     timed([&] { fillPage(FillTriangleScalar); })});
    table.push_back({std::string("map page's triangles at 2x2 (") + FillKind() + ")",
                     timed([&] { fillPage(FillTriangle); })});
    table.push_back({"map page's whole raster (RasterJob)", timed([&] {
                       RasterJob job(0, kNoSprite, page, kWidth, kHeight, false, false, false);
                       if (job.Start()) job.Step(0);
                     })});
    SDL_FreeSurface(band);
  }
  std::printf("blitters, ns a pixel (a %dx%d sprite with soft edges into a %dx%d XRGB frame; fast "
              "rows: %s; a map page's raster by the page's pixel)\n",
              kSide, kSide, kWidth, kHeight, blit::Kind());
  for (const Row& r : table) std::printf("  %-44s %7.3f\n", r.name.c_str(), r.ns);
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  std::fflush(stdout);
}

// The busiest moment, timed by the benchmark library: a whole chain with its drawing.
void BM_WindowChain(benchmark::State& state) {
  for (auto _ : state) {
    Run r(true);
    double load = 0;
    Moments()[1].play(r, load);
    Figures f = Summarise(r.times, false);
    state.counters["worst_ms"] = f.worst * 1e3;
    state.counters["median_ms"] = f.median * 1e3;
  }
}
BENCHMARK(BM_WindowChain)->Unit(benchmark::kMillisecond)->Iterations(3);

// The game-over panel opening, frame by frame: its worst and median frame, drawn by this
// program's blitters (0) or with every copy through SDL's own (1).
void BM_GameOverPanel(benchmark::State& state) {
  for (auto _ : state) {
    Run r(true);
    if (state.range(0) != 0) r.frame->UseSdlBlitters(true);
    double load = 0;
    bool ok = Moments()[3].play(r, load);
    Figures f = Summarise(r.times, false);
    state.counters["worst_ms"] = f.worst * 1e3;
    state.counters["median_ms"] = f.median * 1e3;
    if (!ok) state.SkipWithError("the panel did not open");
  }
}
BENCHMARK(BM_GameOverPanel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A whole frame of the Test2 scene's 81 hex outlines, drawn from layers (0) or through SDL's
// triangles (1).
void BM_OutlinesFrame(benchmark::State& state) {
  Run r(true);
  r.frame->draw().SetLineLayers(state.range(0) == 0);
  r.Load("Test2");
  for (int i = 0; i < 10; ++i) {
    r.Frame();
    r.frame->Redraw(r.h.engine());
  }
  for (auto _ : state) r.frame->Redraw(r.h.engine());
  state.counters["layered_runs"] = static_cast<double>(r.frame->draw().LineRunsLayered());
}
BENCHMARK(BM_OutlinesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One frame of the map standing still with its glow pulsing, warm: in the window (through the
// software renderer) and headless (the draw list only).
void BM_MapIdleFrame(benchmark::State& state) {
  Run r(state.range(0) != 0);
  r.Load("Levels");
  r.FrameUntilPrepared();
  for (int i = 0; i < 600; ++i) r.Frame();
  long area = 0, frames = 0;
  for (auto _ : state) {
    r.Frame();
    if (r.window) {
      for (const SDL_Rect& d : r.frame->draw().DrawnRects()) area += static_cast<long>(d.w) * d.h;
      if (r.frame->draw().DrewWhole()) area += static_cast<long>(kWidth) * kHeight;
    }
    ++frames;
  }
  state.counters["drawn_px"] = frames ? static_cast<double>(area) / frames : 0;
  r.times.clear();
}
BENCHMARK(BM_MapIdleFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, SdlFree);
  {
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder before any trace is taken
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  // The reports take a while; HEXFUSE_BENCH_REPORTS=0 runs the timed benchmarks alone,
  // HEXFUSE_BENCH_REPORTS=blitters the blitters' report with them.
  const char* reports = std::getenv("HEXFUSE_BENCH_REPORTS");
  if (reports && std::string(reports) == "blitters") {
    ReportBlitters();
  } else if (!reports || std::string(reports) != "0") {
    ReportBlitters();
    ReportFrames();
    ReportMapEntry();
    ReportAllocations();
    ReportPlayAllocations();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
