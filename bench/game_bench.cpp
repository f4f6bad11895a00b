// Whole plays of shipped levels in the headless game scene with the built-in player: the
// frame rate of the simulation with the draw list recorded every frame (not rasterised), and,
// printed before the benchmarks run, the heap allocations the game makes per frame over whole
// plays once warm.
//
// What is counted: allocations on the frame thread during the frames (the engine's step and
// the draw list), leaving out the built-in player's own thinking (Autoplayer::Thinking) and
// other threads (the preference writer, the ad networks). Warm: each level is played once to
// the end in the program (the warm-up, counted from its first block); the warm play is the
// next one, started from the result panel's replay button in the same scene, and runs from
// that press to the next result panel at rest; a third play follows the same way. What the
// second play may still allocate is a save's first replay or first unlock adding its key, and
// the engine's list of touched controls growing at the first press over the result panel.
// HEXFUSE_ALLOC_TRACE=1 prints a backtrace for every counted allocation, under the level and
// frame it was made in.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "backend/headless/headless.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/game_manager.h"
#include "platform/audio.h"
#include "platform/file_prefs.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "progress/data_utils.h"
#include "scenes/game_scene.h"
#include "ui/gui_main.h"
#include "ui/panels.h"

// ---- Allocation counter ---------------------------------------------------------------------

namespace {
std::atomic<long> gAllocations{0};
bool gTrace = false;
thread_local bool gInTrace = false;
// Only the frame thread's allocations are the frames'.
thread_local bool gFrameThread = false;
// Set around the frames being measured.
bool gCounting = false;
// What the trace names an allocation by.
char gTraceLabel[96] = "";

void NoteAllocation() {
  if (!gFrameThread || !gCounting || Autoplayer::Thinking()) return;
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (gTrace && !gInTrace) {
    gInTrace = true;
    void* frames[24];
    int n = backtrace(frames, 24);
    char line[160];
    int len = std::snprintf(line, sizeof line, "---- allocation in %s\n", gTraceLabel);
    if (len > 0 && write(STDERR_FILENO, line, static_cast<size_t>(len)) < 0) {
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

// No sound: the headless backend's recording of every sound played is the test fixture's.
class SilentAudio : public AudioOut {
 public:
  void Play(ClipId, float) override {}
};

struct Session {
  Session(uint64_t seed, int level, PrefStore* prefs = nullptr)
      : levels(HEXFUSE_SOURCE_ASSETS), h(1080, 1920, prefs, &levels) {
    LoadContent();
    h.random.Seed(seed);
    h.prefs().SetInt(DataUtils::CurrentLevel, level);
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

constexpr long kMaxPlayFrames = 60L * 60 * 60;

// A whole play from the scene start to the game-over panel, over and over.
void BM_PlayShippedLevel(benchmark::State& state) {
  long frames = 0;
  long plays = 0;
  uint64_t seed = 1;
  for (auto _ : state) {
    Session s(seed++, 1);
    long n = 0;
    while (!s.player->finished && n < kMaxPlayFrames) {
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

// What the frames of one play allocated.
struct PlayCount {
  long frames = 0;
  long allocations = 0;
  long allocatingFrames = 0;
  std::string firstFrames;  // the first allocating frames, "frame(+count)"
  std::string result;       // the player's result line
};

// Runs frames until the player has finished, counting each frame's allocations.
PlayCount CountPlay(Session& s, const char* play, int level) {
  PlayCount c;
  long shown = 0;
  while (!s.player->finished && c.frames < kMaxPlayFrames) {
    std::snprintf(gTraceLabel, sizeof gTraceLabel, "level %d, %s, frame %ld", level, play,
                  c.frames);
    long before = gAllocations.load();
    gCounting = true;
    s.Frame();
    gCounting = false;
    long n = gAllocations.load() - before;
    if (n > 0) {
      c.allocations += n;
      ++c.allocatingFrames;
      if (shown++ < 8)
        c.firstFrames += " " + std::to_string(c.frames) + "(+" + std::to_string(n) + ")";
    }
    ++c.frames;
  }
  std::string line = s.out.str();
  s.out.str("");
  while (!line.empty() && line.back() == '\n') line.pop_back();
  c.result = line.empty() ? "(unfinished)" : line;
  return c;
}

// The levels counted: a merge (1), a blast within reach (3), locks (17), random blocks (24),
// high numbers from the start (29), an odd shape (37), and all of them mixed (45, 60). Every
// play spends pass turns (the smart player swaps), fills the star bar and ends on the result
// panel with a high score.
constexpr int kCountedLevels[] = {1, 3, 17, 24, 29, 37, 45, 60};

// Whole plays per level: the warm-up play (from the first block, after the scene start) and
// the warm play after it. With a save folder of its own, as the program runs.
void ReportPlayAllocations() {
  std::error_code ec;
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("hexfuse-bench-" + std::to_string(getpid()));
  std::printf(
      "allocations per frame over whole plays (frame thread, the built-in player's "
      "thinking left out; warm = the second play of the level in the program, from "
      "the replay button to the result panel; then a third)\n");
  std::printf("%-5s %-44s %21s %29s %25s\n", "level", "warm play's result",
              "warm-up: frames allocs", "warm: frames allocs (frames)",
              "third: frames allocs (frames)");
  long totalFrames = 0, totalAllocs = 0, thirdFrames = 0, thirdAllocs = 0;
  for (int level : kCountedLevels) {
    std::filesystem::remove_all(folder, ec);
    PlayCount warmup, warm, third;
    {
      auto prefs = std::make_unique<FilePrefs>(folder);
      Session s(static_cast<uint64_t>(level) * 7919u, level, prefs.get());
      SilentAudio silent;
      AudioOut::SetCurrent(&silent);
      Log::RemoveSink(&s.h.log);  // the fixture keeps every log line in memory
      // The scene start, up to the first block waiting.
      for (long i = 0; i < kMaxPlayFrames && !s.BlockWaits(); ++i) s.Frame();
      warmup = CountPlay(s, "warm-up play", level);
      s.player->PlayAgain();
      warm = CountPlay(s, "warm play", level);
      s.player->PlayAgain();
      third = CountPlay(s, "third play", level);
      Log::AddSink(&s.h.log);
      AudioOut::SetCurrent(&s.h.audio);
    }
    std::printf("%-5d %-44s %12ld %8ld %16ld %8ld (%ld) %12ld %8ld (%ld)\n", level,
                warm.result.c_str(), warmup.frames, warmup.allocations, warm.frames,
                warm.allocations, warm.allocatingFrames, third.frames, third.allocations,
                third.allocatingFrames);
    if (!warm.firstFrames.empty())
      std::printf("      warm play, frames allocating:%s\n", warm.firstFrames.c_str());
    if (!third.firstFrames.empty())
      std::printf("      third play, frames allocating:%s\n", third.firstFrames.c_str());
    totalFrames += warm.frames;
    totalAllocs += warm.allocations;
    thirdFrames += third.frames;
    thirdAllocs += third.allocations;
  }
  std::filesystem::remove_all(folder, ec);
  auto perFrame = [](long allocs, long frames) {
    return frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  };
  std::printf("allocations: warm whole plays (second) %ld over %ld frames (%.5f per frame)\n",
              totalAllocs, totalFrames, perFrame(totalAllocs, totalFrames));
  std::printf("allocations: warm whole plays (third) %ld over %ld frames (%.5f per frame)\n",
              thirdAllocs, thirdFrames, perFrame(thirdAllocs, thirdFrames));
  std::fflush(stdout);
}

// Plays a few turns of level 1, then lets the waiting block stand untouched and counts what
// the idle frames allocate.
void ReportIdleAllocations() {
  Session s(7, 1);
  // Warm-up: the scene start and the first turns.
  while (s.spawns < 4 && !s.player->finished) s.Frame();
  // Stop the player once the next block waits at the spawn point (its finger is up then).
  for (int i = 0; i < 600 && !s.BlockWaits(); ++i) s.Frame();
  bool waits = s.BlockWaits();
  s.player->finished = true;
  for (int i = 0; i < 60; ++i) s.Frame();  // pulses and floating points end

  const int idleFrames = 120;
  std::snprintf(gTraceLabel, sizeof gTraceLabel, "an idle frame");
  long idleBefore = gAllocations.load();
  gCounting = true;
  for (int i = 0; i < idleFrames; ++i) s.Frame();
  gCounting = false;
  long idleAllocs = gAllocations.load() - idleBefore;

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
  gFrameThread = true;
  gTrace = std::getenv("HEXFUSE_ALLOC_TRACE") != nullptr;
  ReportPlayAllocations();
  ReportIdleAllocations();
  gTrace = false;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
