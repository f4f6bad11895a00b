// The SDL backend's entry point: opens the window (or a headless software surface),
// connects text, sound, input, preferences and resources to the engine and runs the
// frame loop. No SDL types appear here.
#pragma once
#include <functional>
#include <string>

#include "platform/math.h"

struct SdlConfig {
  int width = 540, height = 960;  // window size (--window WxH)
  bool headless = false;          // software rendering on a surface, no display, no sound device
  int frames = 0;                 // stop after this many frames (0 = until quit or done)
  bool realtime = false;          // headless: run frames at the real frame rate, not flat out
  std::string screenshot;         // write the last frame as PNG
  std::string font;               // text font file (default: DejaVu Sans Bold through fontconfig)
  bool mute = false;
  bool fixedStep = false;  // every frame advances the game by exactly 1/60 s (recording, replay)
  std::string dataDir, assetsDir;  // empty = the platform defaults
  Insets safeArea;                 // pixels the screen's edges take (--safe-area)
  // Progress kept in memory only: no data folder is made, opened or locked, and nothing is
  // cached on disk (a replay that was not given a data folder).
  bool prefsInMemory = false;
  // The terminal shows the whole log; otherwise warnings, errors and the program's answers.
  bool verbose = false;
  bool threads = true;  // false: the progress is written on the frame loop (no writer thread)
};

// The exit code of a run that went well except that the player's progress was not saved (the
// data folder can't be written, another instance holds it, or a write failed).
inline constexpr int kExitProgressNotSaved = 3;

// Sets up the window or headless surface, text, sound and the platform services, creates
// the Engine, calls boot() (load content, register scenes, load the first scene), then
// runs frames until quit, until `frames` frames ran, or until done() returns true
// (checked after every frame; may be empty). Returns the process exit code.
int RunSdl(const SdlConfig& config, const std::function<void()>& boot,
           const std::function<bool()>& done = nullptr);

#ifdef __EMSCRIPTEN__
// The browser: sets up as RunSdl does and calls boot(), then hands the frames to the page (one
// frame a call of requestAnimationFrame, none while the scene stands still) and returns at
// once. False when the start failed (said in the log).
bool StartSdlInPage(const SdlConfig& config, const std::function<void()>& boot);
#endif

// False when no video device can be opened (no display).
bool SdlDisplayAvailable();
