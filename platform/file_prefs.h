// The preference store kept in one JSON file in the player's data folder. Changes are
// written soon after they happen (within about a second), on Flush and on quit; each
// write goes to a temporary file in the same folder, is synced, then renamed over the
// old one, so a crash never leaves a half-written file. A file that cannot be read is
// moved aside with an error in the log and the game starts from defaults.
#pragma once
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/prefs.h"

class FilePrefs : public PrefStore {
 public:
  // Creates the folder (mode 0700) if needed and loads the file if there is one.
  explicit FilePrefs(std::filesystem::path folder, std::string fileName = "prefs.json");
  ~FilePrefs() override;
  void Flush() override;
  void Tick(double now) override;
  const std::filesystem::path& Path() const { return path_; }
  // Seconds between a change and its write.
  double writeDelay = 1.0;

  // Encodes and decodes the file's text (exposed for tests).
  static std::string Encode(const std::map<std::string, Value>& values);
  static bool Decode(const std::string& text, std::map<std::string, Value>& values);

 protected:
  void Changed() override;

 private:
  void Load();
  void Queue();
  void WriterLoop();
  bool WriteFile(const std::string& text);

  std::filesystem::path folder_, path_;
  bool dirty_ = false;
  double dirtySince_ = -1;
  double now_ = 0;

  std::mutex mu_;
  std::condition_variable cv_;
  std::string pending_;
  bool hasPending_ = false, writing_ = false, stop_ = false;
  std::thread writer_;
};
