// The monkey: every scene driven for many frames by seeded random input (presses, drags,
// releases, keys, typed text, quick taps on whatever buttons are showing, and drags of the
// waiting block onto the board). Meant for the sanitizer build (make sanitize runs a short
// one, make monkey a long one); any memory error, undefined behaviour, routine that throws
// or runaway growth of objects, routines or tweens fails it.
//
//   HEXFUSE_MONKEY_FRAMES  frames per run (default 1500)
//   HEXFUSE_MONKEY_SEED    seed of the first run (default 1); run k uses seed + k
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/game_manager.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "progress/data_utils.h"
#include "scenes/scenes.h"

namespace {

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (end && *end == 0 && n > 0) ? n : fallback;
}

size_t CountNodes(const Node* n) {
  size_t count = 1;
  for (size_t i = 0; i < n->ChildCount(); ++i) count += CountNodes(n->Child(i));
  return count;
}

struct MonkeyRun {
  std::string scene;
  int level;  // stored as the current level first (0: leave it)
};

class Monkey {
 public:
  Monkey(Headless& h, uint64_t seed) : h_(h), rng_(seed) {}

  // One frame of random input, then the frame itself.
  void Step() {
    const float w = h_.engine().camera.pixelWidth, hgt = h_.engine().camera.pixelHeight;
    if (releaseIn_ > 0 && --releaseIn_ == 0) {
      h_.Release(at_);
      held_ = false;
    } else if (held_) {
      int r = Pick(100);
      if (r < 12) {
        h_.Release(Chance(50) ? at_ : RandomPoint(w, hgt));
        held_ = false;
      } else if (r < 70) {
        at_ = at_ + Vec2(Uniform(-60, 60), Uniform(-60, 60));
        h_.Move(at_);
      }
    } else {
      int r = Pick(1000);
      if (r < 30) {  // press somewhere
        at_ = RandomPoint(w, hgt);
        h_.Press(at_);
        held_ = true;
      } else if (r < 45) {  // a quick tap on a showing button
        if (TapAButton()) held_ = true;
      } else if (r < 110) {  // drag the waiting block towards the board
        DragBlock();
      } else if (r < 120) {
        h_.KeyPress(static_cast<Key>(1 + Pick(60)));
      } else if (r < 125) {
        static const char* texts[] = {"7", "12", "-3", "abc", " ", "999999999999", "\n"};
        h_.Type(texts[Pick(7)]);
      }
    }
    h_.Frame();
    h_.engine().quitRequested = false;  // a quit button must not end the run
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Pick(100) < percent; }
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  Vec2 RandomPoint(float w, float h) { return {Uniform(-10, w + 10), Uniform(-10, h + 10)}; }

  bool TapAButton() {
    std::vector<Selectable*> all;
    h_.engine().Root()->GetComponentsInChildren(all, false);
    std::vector<Selectable*> showing;
    for (Selectable* s : all)
      if (s->IsActiveAndEnabled()) showing.push_back(s);
    if (showing.empty()) return false;
    Rect r =
        UiScreenRect(showing[static_cast<size_t>(Pick(static_cast<int>(showing.size())))]->node());
    at_ = {r.cx, r.cy};
    h_.Press(at_);
    releaseIn_ = 1 + Pick(3);
    return true;
  }

  void DragBlock() {
    GameManager* game = GameManager::Instance();
    HexBlock* block = game ? game->SpawnedBlock() : nullptr;
    if (!block) return;
    at_ = h_.WorldToScreen(block->node()->WorldPosition());
    h_.Press(at_);
    held_ = true;
    // Towards the middle of the screen, where the board is; the hold moves it on.
    const float w = h_.engine().camera.pixelWidth, hgt = h_.engine().camera.pixelHeight;
    target_ = {Uniform(w * 0.1f, w * 0.9f), Uniform(hgt * 0.3f, hgt * 0.7f)};
    at_ = at_ + (target_ - at_) * 0.5f;
  }

  Headless& h_;
  std::mt19937_64 rng_;
  bool held_ = false;
  int releaseIn_ = 0;
  Vec2 at_{0, 0}, target_{0, 0};
};

std::vector<MonkeyRun> Runs() {
  Headless probe;
  RegisterAllScenes();
  std::vector<MonkeyRun> runs;
  for (const std::string& name : probe.engine().SceneNames()) {
    if (name == "Game") {
      for (int level : {1, 4, 9, 15, 20}) runs.push_back({name, level});
    } else {
      runs.push_back({name, 0});
    }
  }
  return runs;
}

TEST(MonkeyTest, EverySceneSurvivesRandomInput) {
  const long frames = EnvNumber("HEXFUSE_MONKEY_FRAMES", 1500);
  const long seed0 = EnvNumber("HEXFUSE_MONKEY_SEED", 1);
  LoadContent();
  std::vector<MonkeyRun> runs = Runs();
  ASSERT_GE(runs.size(), 4u);
  // A copy of the shipped assets: the editor's save button writes levels into its store.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("hexfuse_monkey_" + std::to_string(::getpid()));
  std::filesystem::remove_all(scratch);
  std::filesystem::copy(HEXFUSE_SOURCE_ASSETS, scratch, std::filesystem::copy_options::recursive);
  FolderResources assets(scratch);
  for (size_t k = 0; k < runs.size(); ++k) {
    const MonkeyRun& run = runs[k];
    const uint64_t seed = static_cast<uint64_t>(seed0) + k;
    SCOPED_TRACE("scene " + run.scene + (run.level ? " level " + std::to_string(run.level) : "") +
                 " seed " + std::to_string(seed));
    Headless h(540, 960, nullptr, &assets);
    h.random.Seed(seed);
    RegisterAllScenes();
    if (run.level > 0) DataUtils::SetCurrentLevel(run.level);
    h.engine().LoadSceneNow(run.scene);
    Monkey monkey(h, seed);
    size_t maxNodes = 0, maxRoutines = 0, maxTweens = 0;
    int64_t bestScore = 0;
    long away = 0, returns = 0;
    for (long f = 0; f < frames; ++f) {
      monkey.Step();
      if (GameManager* game = GameManager::Instance())
        bestScore = std::max(bestScore, game->Score());
      // The run is about its scene: back there after a few seconds elsewhere.
      away = h.engine().ActiveScene() == run.scene ? 0 : away + 1;
      if (away > 240) {
        if (run.level > 0) DataUtils::SetCurrentLevel(run.level);
        h.engine().LoadScene(run.scene);
        away = 0;
        ++returns;
      }
      if (f % 60 == 0) {
        h.Draw();
        maxNodes = std::max(maxNodes, CountNodes(h.engine().Root()));
        maxRoutines = std::max(maxRoutines, h.engine().RoutineCount());
        maxTweens = std::max(maxTweens, h.engine().tweens.ActiveCount());
        ASSERT_LT(maxNodes, 20000u) << "nodes keep piling up, frame " << f;
        ASSERT_LT(maxRoutines, 2000u) << "routines keep piling up, frame " << f;
        ASSERT_LT(maxTweens, 5000u) << "tweens keep piling up, frame " << f;
      }
    }
    for (const auto& e : h.log.entries)
      EXPECT_EQ(e.message.find("A routine stopped"), std::string::npos) << e.message;
    std::printf(
        "monkey: %-8s level %2d seed %3llu: %ld frames, %ld returns, best score %lld, peak "
        "%zu nodes, %zu routines, %zu tweens\n",
        run.scene.c_str(), run.level, static_cast<unsigned long long>(seed), frames, returns,
        static_cast<long long>(bestScore), maxNodes, maxRoutines, maxTweens);
  }
  std::filesystem::remove_all(scratch);
}

}  // namespace
