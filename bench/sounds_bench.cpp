// The synthesis of each sound clip on its own: what the frame that first asks for a clip
// pays (clips are built when first asked for, see content/sounds.cpp).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "content/content_parts.h"
#include "platform/audio.h"

namespace {

const std::vector<std::string>& ClipNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"click", "pick", "drop", "pop", "top", "control_show", "star"};
    for (int k = 0; k < 7; ++k) n.push_back("merge_" + std::to_string(k));
    return n;
  }();
  return names;
}

void BM_SynthesiseClip(benchmark::State& state) {
  const std::string& name = ClipNames()[static_cast<size_t>(state.range(0))];
  state.SetLabel(name);
  for (auto _ : state) {
    // Registering costs next to nothing; the synthesis is the first Get.
    Clips::Clear();
    LoadClips();
    const ClipDef* def = Clips::Get(Clips::Find(name));
    benchmark::DoNotOptimize(def->samples.data());
  }
  Clips::Clear();
}
BENCHMARK(BM_SynthesiseClip)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
