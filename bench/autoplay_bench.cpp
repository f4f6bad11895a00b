// The built-in players' choice of a cell on a half-full board of 16 cells, and one whole play
// of a shipped-size level on a headless engine (what the difficulty report runs per play).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/autoplay_brain.h"
#include "app/level_report.h"

namespace {

BrainBoard HalfFull() {
  std::vector<std::vector<int>> codes = {{1, 0, 3, 0}, {0, 2, 0, 4}, {5, 0, 2, 0}, {0, 6, 0, 1}};
  return BrainBoard::FromGrid(codes);
}

void BM_ChooseGreedy(benchmark::State& state) {
  BrainBoard b = HalfFull();
  for (auto _ : state) benchmark::DoNotOptimize(ChooseGreedy(b, 2));
}
BENCHMARK(BM_ChooseGreedy);

void BM_ChooseSmart(benchmark::State& state) {
  BrainBoard b = HalfFull();
  for (auto _ : state) benchmark::DoNotOptimize(ChooseSmart(b, 2));
}
BENCHMARK(BM_ChooseSmart);

void BM_SmartWantsPass(benchmark::State& state) {
  BrainBoard b = HalfFull();
  for (auto _ : state) benchmark::DoNotOptimize(SmartWantsPass(b, 5, 3));
}
BENCHMARK(BM_SmartWantsPass);

// A 4 by 4 board with two holes: about 100 placements a play.
void BM_PlayOnce(benchmark::State& state) {
  const std::string text = "4 4\n100 200 300\n2 8\n0 0 0 0 0 -1 0 0 0 0 -1 0 0 0 0 0\n";
  auto kind = state.range(0) ? PlayerKind::Smart : PlayerKind::Greedy;
  uint64_t seed = 1;
  int placements = 0;
  for (auto _ : state) placements += PlayLevelOnce(text, 1, kind, seed++).placements;
  state.counters["placements/play"] =
      benchmark::Counter(placements, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
