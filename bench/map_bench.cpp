// The level map with many levels, headless (draw list built every frame, not rasterised):
// the build of a map of 60, 1,000 and 10,000 levels behind the loading window (frames, the
// frames the window stands, the worst frame's CPU time, the memory the map takes), one
// scrolling frame with 1,000 and with 10,000 level buttons, where only the part in view is
// active and drawn, and a frame of the map standing still with the frames a second a window
// runs of it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "backend/headless/headless.h"
#include "content/content.h"
#include "levelmap/map_levels_helper.h"
#include "platform/levelmap.h"
#include "scenes/levels_scene.h"
#include "ui/loading_win.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

size_t HeapInUse() { return mallinfo2().uordblks; }

struct MapWorld {
  explicit MapWorld(int levels) : h(540, 960) {
    LoadContent();
    for (int n = 1; n <= levels; ++n) h.memoryResources().Set("Levels/" + std::to_string(n), "x");
    RegisterLevelsScene();
    h.engine().RegisterScene("Menu", [] {});
    h.engine().RegisterScene("Game", [] {});
  }
  // One frame as the player gets it: the step and the draw list.
  double Frame() {
    auto t0 = Clock::now();
    h.Frame();
    benchmark::DoNotOptimize(h.Draw().size());
    return Ms(t0, Clock::now());
  }
  MapLevelsHelper* Map() { return dynamic_cast<MapLevelsHelper*>(LevelMap::Instance()); }
  Headless h;
};

// Map entry with 60, 1,000 and 10,000 levels: the scene's load, the frames of the build behind
// the loading window and the frames until the window starts to fade (at 60 a second: the time it
// stands), the worst frame's processor time and the heap the map takes.
void BM_MapBuild(benchmark::State& state) {
  double worst = 0, load = 0, frames = 0, heap = 0, up = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MapWorld w(static_cast<int>(state.range(0)));
    size_t before = HeapInUse();
    state.ResumeTiming();
    auto t0 = Clock::now();
    w.h.engine().LoadSceneNow("Levels");
    load = Ms(t0, Clock::now());
    int n = 0;
    worst = 0;
    while (!(w.Map() && w.Map()->LaidOut()) && n < 10000) {
      worst = std::max(worst, w.Frame());
      ++n;
    }
    frames = n;
    LoadingWin* win = LoadingWin::Instance();
    for (int i = 0; i < 120 && win && win->UpFrames() == 0; ++i) worst = std::max(worst, w.Frame());
    up = win ? static_cast<double>(win->UpFrames()) : 0;
    state.PauseTiming();
    heap = static_cast<double>(HeapInUse() - before);
    state.ResumeTiming();
  }
  state.counters["scene_load_ms"] = load;
  state.counters["build_frames"] = frames;
  state.counters["window_up_frames"] = up;
  state.counters["window_up_ms_at_60"] = up * 1000.0 / 60;
  state.counters["worst_frame_ms"] = worst;
  state.counters["map_heap_kB"] = heap / 1024;
}
BENCHMARK(BM_MapBuild)->Arg(60)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MapScrollFrame(benchmark::State& state) {
  MapWorld w(static_cast<int>(state.range(0)));
  auto t0 = Clock::now();
  w.h.engine().LoadSceneNow("Levels");
  double load = Ms(t0, Clock::now()), buildWorst = 0;
  int buildFrames = 0;
  while (!(w.Map() && w.Map()->LaidOut())) {
    buildWorst = std::max(buildWorst, w.Frame());
    ++buildFrames;
  }
  for (int i = 0; i < 120; ++i) w.Frame();  // the loading window fades
  MapLevelsHelper* map = w.Map();
  MapCamera& cam = map->ScrollCamera();
  // Back and forth over the first 200 levels, a little more than a screen every 10 frames.
  float low = cam.MinY(), high = std::min(cam.MaxY(), low + 20 * 13.34f), y = low, dir = 1;
  double worst = 0, sum = 0, n = 0;
  for (auto _ : state) {
    y += dir * 1.5f;
    if (y > high || y < low) dir = -dir;
    map->SetCameraY(y);
    double ms = w.Frame();
    worst = std::max(worst, ms);
    sum += ms;
    ++n;
  }
  state.counters["scene_load_ms"] = load;
  state.counters["build_frames"] = buildFrames;
  state.counters["worst_build_frame_ms"] = buildWorst;
  state.counters["mean_frame_ms"] = sum / n;
  state.counters["worst_frame_ms"] = worst;
  state.counters["active_levels"] = static_cast<double>(map->ActiveLevelCount());
  state.counters["draw_items"] = static_cast<double>(w.h.Draw().size());
}
BENCHMARK(BM_MapScrollFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The map standing still, a frame of 1/60 s at a time: what one frame costs, and how many of
// them a window that sleeps while nothing is due still runs in a second (the steps of the
// breathing marks).
void BM_MapStandingStill(benchmark::State& state) {
  MapWorld w(static_cast<int>(state.range(0)));
  w.h.engine().LoadSceneNow("Levels");
  while (!(w.Map() && w.Map()->LaidOut())) w.Frame();
  for (int i = 0; i < 600; ++i) w.Frame();  // the loading window fades, the walk ends
  double sum = 0, n = 0, due = 0;
  for (auto _ : state) {
    if (w.h.engine().DueIn() <= w.h.step + 1e-4) ++due;
    sum += w.Frame();
    ++n;
  }
  state.counters["mean_frame_us"] = 1000 * sum / n;
  state.counters["window_frames_per_s"] = 60 * due / n;
  state.counters["active_levels"] = static_cast<double>(w.Map()->ActiveLevelCount());
}
BENCHMARK(BM_MapStandingStill)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
