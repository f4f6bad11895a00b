// What the program does once the window (or the headless surface) is up: load the
// content, register the scenes, apply the command line (seed, level, built-in player)
// and open the first scene.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/autoplay_brain.h"
#include "app/level_report.h"
#include "app/replay.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/resources.h"

namespace Zorvek {
class SandboxAdNetworks;
}

struct GameOptions {
  std::string scene;  // empty: the launcher (splash, then the menu)
  int level = 0;      // > 0: stored under "LEVEL" before the game scene opens
  bool autoplay = false;
  bool mute = false;
  std::optional<uint64_t> seed;
  std::string ads = "sandbox";  // sandbox, nofill, flaky or off
  bool headless = false;
  bool threads = true;  // false: the ad networks answer on the frame loop (no network thread)
  // Recording and replaying a game (the version goes into the record).
  std::string version = "";
  std::string recordFile = "";
  std::optional<Recording> replay = std::nullopt;
  // A replay changes nothing outside memory unless told: its level saves always stay in
  // memory, and its progress does too unless a data folder was given (false: replay into it).
  bool replayInMemory = true;
  PlayerKind player = PlayerKind::Smart;  // which built-in player --autoplay starts
  // The level editor's Measure button: plays by each player, workers, and the program that
  // plays them.
  ReportOptions measure = {};
  std::string measureProgram = "/proc/self/exe";
};

class Autoplayer;
class ReportLevelMeasurer;

class GameSession {
 public:
  explicit GameSession(GameOptions options);
  ~GameSession();
  void Boot();
  // True when the built-in player has printed its result (the program then stops).
  bool Done() const;
  int ExitCode() const;
  // Called as the run ends, while the game still runs (the engine's quit): notes where a
  // built-in player that has not finished had got to.
  void RunEnding();
  // The termination signal (SIGTERM, SIGINT, SIGHUP) that ended the run, if one did: a
  // built-in player stopped by one ends the run as any stopped run does.
  void SetQuitSignal(int signal) { quitSignal_ = signal; }
  // The ad networks of the run (null with the ads off).
  const Zorvek::SandboxAdNetworks* AdNetworks() const { return adNetworks_.get(); }
  // After the run: writes the record (--record) or compares the replay with its record
  // (--replay), printing the replay's result line; says so when the built-in player did not
  // finish. Returns false on a failure, told on `err`.
  bool Finish(std::ostream& out, std::ostream& err);

 private:
  GameOptions options_;
  // The player lives in the scene tree; what it reported is kept here, since the engine
  // (and the player with it) is gone by the time the program asks for its exit code.
  Handle<Autoplayer> player_;
  mutable bool playerFinished_ = false;
  mutable int playerExitCode_ = 0;
  bool bootFailed_ = false;

  // Today's date held for a recorded or replayed game; the rest is the backend's.
  class HeldDate : public SystemServices {
   public:
    SystemServices* inner = nullptr;
    LocalDate date;
    void OpenURL(const std::string& url) override {
      if (inner) inner->OpenURL(url);
    }
    LocalDate Today() const override { return date; }
  };
  HeldDate heldDate_;
  std::unique_ptr<InputRecorder> recorder_;
  std::unique_ptr<InputPlayer> player_input_;
  std::unique_ptr<PrefStore> replayPrefs_;
  Recording record_;
  mutable uint64_t lastFrame_ = 0;
  mutable std::string lastResult_;
  mutable std::vector<Recording::Pref> lastPrefs_;
  mutable bool replayDone_ = false;
  // The store the end-of-run progress was last taken from, and its revision then.
  mutable const PrefStore* watchedPrefs_ = nullptr;
  mutable uint64_t watchedRevision_ = 0;
  // A replay reads the assets but keeps the level files it saves in memory.
  std::unique_ptr<ResourceStore> replayResources_;
  int quitSignal_ = 0;
  std::string stoppedResult_;  // the result line at the end of a run the player didn't finish
  // The level editor's measuring service.
  std::unique_ptr<ReportLevelMeasurer> measurer_;
  // The ad networks of the run; they outlive the engine.
  std::unique_ptr<Zorvek::SandboxAdNetworks> adNetworks_;
};
