// What the sandbox ad networks cost a frame: the game scene's frame with no ads, with the
// sandbox networks in lockstep (headless) and free-running (window) mode and a banner on
// screen, and the draw list built with a full-screen video on screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "ads/ads.h"
#include "ads/sandbox_networks.h"
#include "backend/headless/headless.h"
#include "content/content.h"
#include "progress/data_utils.h"
#include "scenes/ads_objects.h"
#include "scenes/game_scene.h"

namespace {

const char* kLevel = "5 5\n100 200 300\n2 8\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

struct Scene {
  // mode: 0 no ads, 1 lockstep, 2 free-running
  explicit Scene(int mode) {
    LoadContent();
    if (mode > 0) {
      Zorvek::SandboxSettings s;
      s.lockstep = mode == 1;
      s.minLatency = s.maxLatency = 0.1f;
      ads = std::make_unique<Zorvek::SandboxAdNetworks>(s);
      ads->Install();
      BuildAdsObjects();
    }
    h.memoryResources().Set("Levels/1", kLevel);
    DataUtils::SetCurrentLevel(1);
    BuildGameScene();
    h.RunSeconds(3);
  }
  Headless h;
  std::unique_ptr<Zorvek::SandboxAdNetworks> ads;
};

void BM_GameFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.h.Frame();
    benchmark::DoNotOptimize(scene.h.Draw().size());
  }
  state.SetLabel(state.range(0) == 0   ? "no ads"
                 : state.range(0) == 1 ? "sandbox, lockstep"
                                       : "sandbox, free-running");
}
BENCHMARK(BM_GameFrame)->Arg(0)->Arg(1)->Arg(2);

void BM_FrameWithAVideoOnScreen(benchmark::State& state) {
  Scene scene(1);
  Zorvek::Ads::Instance()->_ShowAdmobRewardedAds();
  scene.h.Frame();
  for (auto _ : state) {
    scene.h.Frame();
    benchmark::DoNotOptimize(scene.h.Draw().size());
  }
}
BENCHMARK(BM_FrameWithAVideoOnScreen);

}  // namespace

BENCHMARK_MAIN();
