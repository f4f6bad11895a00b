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
  if (it != values_.end()) {
    if (const int* v = std::get_if<int>(&it->second); v && *v == value) return;
    auto lock = Guard();
    it->second = value;
  } else {
    auto lock = Guard();
    values_.emplace(key, value);
  }
  ++revision_;
  Changed();
}

// A changed string is copied into the one held (its room is reused).
void PrefStore::SetString(const std::string& key, const std::string& value) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    if (const std::string* v = std::get_if<std::string>(&it->second); v && *v == value) return;
    auto lock = Guard();
    if (std::string* v = std::get_if<std::string>(&it->second))
      *v = value;
    else
      it->second = value;
  } else {
    auto lock = Guard();
    values_.emplace(key, value);
  }
  ++revision_;
  Changed();
}

void PrefStore::DeleteKey(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  {
    auto lock = Guard();
    values_.erase(it);
  }
  ++revision_;
  Changed();
}

void PrefStore::DeleteAll() {
  if (values_.empty()) return;
  {
    auto lock = Guard();
    values_.clear();
  }
  ++revision_;
  Changed();
}
