#include "progress/test_play.h"

#include <memory>

#include "platform/log.h"
#include "platform/node.h"
#include "platform/prefs.h"
#include "progress/data_utils.h"

namespace {
// The player's store, and the copy that stands in for it from the request of a test play
// until its game scene ends.
PrefStore* g_real = nullptr;
std::unique_ptr<MemoryPrefs> g_scratch;
}  // namespace

// Lives on a node of the test play's game scene and ends the test play with it.
class TestPlayScope : public Component {
 public:
  int level = 0;

 protected:
  void OnDestroy() override { TestPlay::End(level); }
};

void TestPlay::Request() {
  requested_ = true;
  if (g_scratch && PrefStore::Current() == g_scratch.get()) return;
  // From here on (also while the game scene is built) every write goes to the copy.
  g_real = PrefStore::Current();
  g_scratch = std::make_unique<MemoryPrefs>();
  if (g_real)
    for (const auto& [key, value] : g_real->All()) {
      if (const int* i = std::get_if<int>(&value))
        g_scratch->SetInt(key, *i);
      else
        g_scratch->SetString(key, std::get<std::string>(value));
    }
  PrefStore::SetCurrent(g_scratch.get());
}

int TestPlay::Begin(Node* scene) {
  requested_ = false;
  active_ = true;
  PrefStore* prefs = PrefStore::Current();
  int level = prefs ? prefs->GetInt(DataUtils::TestLevel, DataUtils::DefaultLevel)
                    : DataUtils::DefaultLevel;
  if (level < 1) level = DataUtils::DefaultLevel;
  scene->AddComponent<TestPlayScope>()->level = level;
  Log::Info("Test play of level " + std::to_string(level) + ": progress is not saved");
  return level;
}

void TestPlay::End(int level) {
  if (g_scratch && PrefStore::Current() == g_scratch.get()) PrefStore::SetCurrent(g_real);
  g_scratch.reset();
  g_real = nullptr;
  active_ = false;
  returnLevel_ = level;
}

std::string TestPlay::ExitScene(const std::string& normal) {
  return active_ ? std::string(EditorScene) : normal;
}

int TestPlay::TakeReturnLevel() {
  int level = returnLevel_;
  returnLevel_ = 0;
  return level;
}
