// The preference store: the player's persistent map from string keys to int or
// string values. A read names the default for a missing key (or a key holding the
// other type). Reads and writes belong to one thread (the frame loop); a store that hands
// the map to another thread sets writeGuard_, which every change to the map holds.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>

class PrefStore {
 public:
  using Value = std::variant<int, std::string>;
  virtual ~PrefStore() = default;

  int GetInt(const std::string& key, int defaultValue = 0) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
  void SetInt(const std::string& key, int value);
  void SetString(const std::string& key, const std::string& value);
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes the values to storage now (a no-op for the in-memory store).
  virtual void Flush() {}
  // Called once a frame with the time since start; lets a store write soon after a change.
  virtual void Tick(double /*now*/) {}
  // True when changes reach storage (false for a store kept in memory, or one that can't write).
  virtual bool SavesProgress() const { return false; }

  const std::map<std::string, Value>& All() const { return values_; }
  // Goes up with every change of the values: a watcher compares it instead of the values.
  uint64_t Revision() const { return revision_; }

  static PrefStore* Current();
  static void SetCurrent(PrefStore* store);

 protected:
  virtual void Changed() {}
  std::map<std::string, Value> values_;
  std::mutex* writeGuard_ = nullptr;

 private:
  uint64_t revision_ = 0;
  // Held while the map changes, when a guard is set.
  std::unique_lock<std::mutex> Guard() {
    return writeGuard_ ? std::unique_lock<std::mutex>(*writeGuard_)
                       : std::unique_lock<std::mutex>();
  }
};

// Kept in memory only: for tests and tools.
class MemoryPrefs : public PrefStore {};
