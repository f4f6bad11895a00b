#include "game/test_play.h"

#include <memory>

#include "game/data_utils.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/prefs.h"

// Holds the scratch store while the game scene lives and puts the player's store back
// when the scene goes.
class TestPlayScope : public Component {
 public:
  int level = 0;
  PrefStore* real = nullptr;
  std::unique_ptr<MemoryPrefs> scratch;

 protected:
  void OnDestroy() override {
    if (PrefStore::Current() == scratch.get()) PrefStore::SetCurrent(real);
    TestPlay::End(level);
  }
};

void TestPlay::Request() { requested_ = true; }

int TestPlay::Begin(Node* scene) {
  requested_ = false;
  PrefStore* real = PrefStore::Current();
  int level = real ? real->GetInt(DataUtils::TestLevel, DataUtils::DefaultLevel)
                   : DataUtils::DefaultLevel;
  if (level < 1) level = DataUtils::DefaultLevel;
  auto* scope = scene->AddComponent<TestPlayScope>();
  scope->level = level;
  scope->real = real;
  scope->scratch = std::make_unique<MemoryPrefs>();
  if (real)
    for (const auto& [key, value] : real->All()) {
      if (const int* i = std::get_if<int>(&value))
        scope->scratch->SetInt(key, *i);
      else
        scope->scratch->SetString(key, std::get<std::string>(value));
    }
  PrefStore::SetCurrent(scope->scratch.get());
  active_ = true;
  Log::Info("Test play of level " + std::to_string(level) + ": progress is not saved");
  return level;
}

void TestPlay::End(int level) {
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
