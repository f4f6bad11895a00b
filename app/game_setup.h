// What the program does once the window (or the headless surface) is up: load the
// content, register the scenes, apply the command line (seed, level, built-in player)
// and open the first scene.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/object.h"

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
};

class Autoplayer;

class GameSession {
 public:
  explicit GameSession(GameOptions options);
  ~GameSession();
  void Boot();
  // True when the built-in player has printed its result (the program then stops).
  bool Done() const;
  int ExitCode() const;

 private:
  GameOptions options_;
  // The player lives in the scene tree; what it reported is kept here, since the engine
  // (and the player with it) is gone by the time the program asks for its exit code.
  Handle<Autoplayer> player_;
  mutable bool playerFinished_ = false;
  mutable int playerExitCode_ = 0;
  bool bootFailed_ = false;
  // The ad networks of the run; they outlive the engine.
  std::unique_ptr<Zorvek::SandboxAdNetworks> adNetworks_;
};
