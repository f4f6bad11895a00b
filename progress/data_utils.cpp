#include "progress/data_utils.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "progress/decimal.h"

namespace {

PrefStore* StoreFor(const char* what, bool writing) {
  PrefStore* store = PrefStore::Current();
  if (store == nullptr && writing)
    Log::Warning(std::string("No preference store: not saved: ") + what);
  return store;
}

}  // namespace

std::string DataUtils::LevelScoreKey(int level) { return LevelScore_ + std::to_string(level); }

int DataUtils::GetCurrentLevel() {
  PrefStore* store = StoreFor(CurrentLevel, false);
  return store ? store->GetInt(CurrentLevel, DefaultLevel) : DefaultLevel;
}

void DataUtils::SetCurrentLevel(int level) {
  if (PrefStore* store = StoreFor(CurrentLevel, true)) store->SetInt(CurrentLevel, level);
}

int64_t DataUtils::GetLevelHighScore(int level) {
  std::string key = LevelScoreKey(level);
  PrefStore* store = StoreFor(key.c_str(), false);
  if (store == nullptr) return 0;
  std::string text = store->GetString(key, "0");
  int64_t score = 0;
  if (!TryParseInt64(text, score)) {
    Log::Warning("Best score under " + key + " is not a number: \"" + text + "\"; using 0");
    return 0;
  }
  return score;
}

void DataUtils::SetLevelHighScore(int level, int64_t score) {
  std::string key = LevelScoreKey(level);
  if (PrefStore* store = StoreFor(key.c_str(), true)) store->SetString(key, std::to_string(score));
}

bool DataUtils::RecordPlayScore(int64_t score) {
  PrefStore* store = StoreFor(Score, true);
  if (store == nullptr) return false;
  store->SetString(Score, std::to_string(score));
  int64_t best = 0;
  if (!TryParseInt64(store->GetString(Highscore, "0"), best)) best = 0;
  if (score <= best) return false;
  store->SetString(Highscore, std::to_string(score));
  return true;
}

int DataUtils::GetPassTurns() {
  PrefStore* store = StoreFor(PassTurn, false);
  return store ? store->GetInt(PassTurn, DefaultPassTurns) : DefaultPassTurns;
}

void DataUtils::SetPassTurns(int value) {
  if (PrefStore* store = StoreFor(PassTurn, true)) store->SetInt(PassTurn, value);
}
