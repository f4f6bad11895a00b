#include "platform/prefs.h"

namespace {
PrefStore* g_prefs = nullptr;
}

PrefStore* PrefStore::Current() { return g_prefs; }
void PrefStore::SetCurrent(PrefStore* store) { g_prefs = store; }

int PrefStore::GetInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (const int* v = std::get_if<int>(&it->second)) return *v;
  return defaultValue;
}

std::string PrefStore::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
  return defaultValue;
}

void PrefStore::SetInt(const std::string& key, int value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == Value(value)) return;
  values_[key] = value;
  Changed();
}

void PrefStore::SetString(const std::string& key, const std::string& value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == Value(value)) return;
  values_[key] = value;
  Changed();
}

void PrefStore::DeleteKey(const std::string& key) {
  if (values_.erase(key)) Changed();
}

void PrefStore::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  Changed();
}
