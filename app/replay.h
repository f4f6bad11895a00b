// Recorded games (the record itself is app/record.h): the recorder watches the input of
// every frame, and a replay feeds that input back at the same frames and compares how the
// game ends.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/record.h"
#include "platform/input.h"
#include "platform/resources.h"

class GameManager;

// The preference store's contents, in key order.
std::vector<Recording::Pref> SnapshotPrefs();
// Replaces the current store's contents.
void RestorePrefs(const std::vector<Recording::Pref>& prefs);

// The line a finished game is summed up by: result level=N score=S stars=K passturns=P
// (or "... unfinished" while the game is still on).
std::string ResultLine(const GameManager* game);

// Watches the input of every frame (call Capture once a frame, after all input for the frame
// is in, queued pointer events included, and before the game reads it: Engine::inputReady).
class InputRecorder {
 public:
  void Capture(uint64_t frame);
  std::vector<std::pair<uint64_t, InputState>> frames;
  uint64_t lastFrame = 0;

 private:
  InputState carried_;
};

// Feeds recorded input back: Apply once a frame before the frame takes its input
// (Engine::preFrame); the recorded state replaces it whole, live events still queued included.
class InputPlayer {
 public:
  explicit InputPlayer(const Recording& rec) : rec_(rec) {}
  void Apply(uint64_t frame);
  bool Finished(uint64_t frame) const { return frame >= rec_.endFrame; }

 private:
  const Recording& rec_;
  size_t next_ = 0;
  InputState carried_;
};

// Reads a record file; refuses one of another version. `error` is the message to show.
std::optional<Recording> LoadRecording(const std::string& file, const std::string& version,
                                       std::string& error);
bool SaveRecording(const Recording& rec, const std::string& file, std::string& error);

// The level texts a replay runs on: the assets as they are, with whatever the game saves
// (the level editor's Save) kept in memory over them, so that a replay writes no level file.
class ReplayResources : public ResourceStore {
 public:
  explicit ReplayResources(ResourceStore* files) : files_(files) {}
  std::optional<std::string> LoadText(std::string_view name) override;
  bool Has(std::string_view name) override;
  bool SaveText(std::string_view name, std::string_view text, std::string& error) override;

 private:
  ResourceStore* files_;  // may be null: only what was saved is there
  MemoryResources saved_;
};
