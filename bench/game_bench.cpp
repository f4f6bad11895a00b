// Whole plays of a shipped level in the headless game scene with the built-in player: the
// frame rate of the simulation with the draw list recorded every frame (not rasterised), and
// a count of heap allocations per frame once the pools are warm (printed before the
// benchmarks run). HEXFUSE_ALLOC_TRACE=1 prints a backtrace for every allocation made in
// the idle frames.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

#include "app/autoplay.h"
#include "backend/headless/headless.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/data_utils.h"
#include "game/game_manager.h"
#include "platform/resources.h"
#include "scenes/game_scene.h"

// ---- Allocation counter ---------------------------------------------------------------------

namespace {
std::atomic<long> gAllocations{0};
bool gTrace = false;
thread_local bool gInTrace = false;

void NoteAllocation() {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (gTrace && !gInTrace) {
    gInTrace = true;
    void* frames[24];
    int n = backtrace(frames, 24);
    static const char kLine[] = "---- allocation in an idle frame\n";
    if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
    }
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    gInTrace = false;
  }
}

void* Allocate(std::size_t size) {
  NoteAllocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
  NoteAllocation();
  std::size_t a = static_cast<std::size_t>(align);
  std::size_t rounded = (size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  NoteAllocation();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  NoteAllocation();
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// ---- A headless game scene on the shipped levels ---------------------------------------------

namespace {

constexpr int kLevel = 1;

struct Session {
  explicit Session(uint64_t seed) : levels(HEXFUSE_SOURCE_ASSETS), h(1080, 1920, nullptr, &levels) {
    LoadContent();
    h.random.Seed(seed);
    h.prefs().SetInt(DataUtils::CurrentLevel, kLevel);
    game = BuildGameScene();
    player = Node::Create("Autoplayer")->AddComponent<Autoplayer>();
    player->out = &out;
  }
  // One frame, with the draw list recorded as a renderer would ask for it.
  void Frame() {
    h.Frame();
    benchmark::DoNotOptimize(h.engine().BuildDrawList().size());
    bool playing = game->GameState() == GameManager::State::Playing;
    if (playing && !wasPlaying) ++spawns;
    wasPlaying = playing;
  }
  bool BlockWaits() const {
    HexBlock* b = game->SpawnedBlock();
    return game->GameState() == GameManager::State::Playing && b && b->Pickable() &&
           !game->DraggedBlock();
  }

  FolderResources levels;
  Headless h;
  GameManager* game = nullptr;
  Autoplayer* player = nullptr;
  std::ostringstream out;
  long spawns = 0;
  bool wasPlaying = false;
};

// A whole play from the scene start to the game-over panel, over and over.
void BM_PlayShippedLevel(benchmark::State& state) {
  long frames = 0;
  long plays = 0;
  uint64_t seed = 1;
  for (auto _ : state) {
    Session s(seed++);
    long n = 0;
    while (!s.player->finished && n < 60 * 60 * 60) {
      s.Frame();
      ++n;
    }
    if (!s.player->finished) state.SkipWithError("the built-in player did not finish");
    frames += n;
    ++plays;
  }
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["frames_per_play"] =
      benchmark::Counter(static_cast<double>(frames) / static_cast<double>(plays));
}
BENCHMARK(BM_PlayShippedLevel)->Unit(benchmark::kMillisecond);

// Plays a few turns, then lets the waiting block stand untouched and counts what the idle
// frames allocate; also what active play allocates per turn.
void ReportAllocations() {
  Session s(7);
  // Warm-up: the scene start and the first turns.
  while (s.spawns < 4 && !s.player->finished) s.Frame();

  long before = gAllocations.load();
  long spawnsBefore = s.spawns;
  long frames = 0;
  while (s.spawns < spawnsBefore + 6 && !s.player->finished) {
    s.Frame();
    ++frames;
  }
  long activeAllocs = gAllocations.load() - before;
  long turns = s.spawns - spawnsBefore;

  // Stop the player once the next block waits at the spawn point (its finger is up then).
  for (int i = 0; i < 600 && !s.BlockWaits(); ++i) s.Frame();
  bool waits = s.BlockWaits();
  s.player->finished = true;
  for (int i = 0; i < 60; ++i) s.Frame();  // pulses and floating points end

  const int idleFrames = 120;
  gTrace = std::getenv("HEXFUSE_ALLOC_TRACE") != nullptr;
  long idleBefore = gAllocations.load();
  for (int i = 0; i < idleFrames; ++i) s.Frame();
  long idleAllocs = gAllocations.load() - idleBefore;
  gTrace = false;

  std::printf("allocations: active play %ld over %ld turns (%.1f per turn, %.2f per frame)\n",
              activeAllocs, turns, turns ? static_cast<double>(activeAllocs) / turns : 0.0,
              frames ? static_cast<double>(activeAllocs) / frames : 0.0);
  std::printf("allocations: idle with a waiting block (%s) %ld over %d frames (%.2f per frame)\n",
              waits ? "waiting" : "NO BLOCK WAITING", idleAllocs, idleFrames,
              static_cast<double>(idleAllocs) / idleFrames);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  {
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder before any trace is taken
  }
  ReportAllocations();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
