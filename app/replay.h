// Recorded games: a record holds what a game needs to run again frame for frame (the
// program version, the seed, the level, the ads' mode, the screen size, today's date, the
// stored progress it started from) and the input of every frame in which the input changed,
// with the frame number; it ends with the result line, the stored progress it ended with,
// and a checksum.
// A replay feeds that input back at the same frames and compares how the game ends.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/input.h"
#include "platform/system.h"

class GameManager;

struct Recording {
  static constexpr const char* kMagic = "hexfuse-record 1";
  using Pref = std::pair<std::string, std::variant<int, std::string>>;
  std::string version;
  uint64_t seed = 0;
  int level = 0;                // 0: the level stored in the progress
  std::string scene;            // the first scene
  std::string ads = "sandbox";  // the ad networks' mode, and whether their ads closed alone
  bool adsAutoClose = false;
  int width = 0, height = 0;  // screen pixels
  LocalDate date;
  std::vector<Pref> startPrefs;
  std::vector<std::pair<uint64_t, InputState>> frames;  // frame number, its input
  uint64_t endFrame = 0;
  std::string result;
  std::vector<Pref> endPrefs;

  // The text of the record, checksum line included.
  std::string Write() const;
  // Reads a record; on failure `error` says why (cut short, altered, not a record).
  static std::optional<Recording> Parse(const std::string& text, std::string& error);
};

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
