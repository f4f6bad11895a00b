// Something a service draws in front of the game and runs itself: an ad network's banner
// strip or its full-screen ads. While an overlay is modal (a full-screen ad) the game is
// held as a phone holds an app behind another screen: no input reaches the scene and its
// clock, routines and tweens stand still until the overlay lets go.
#pragma once
#include <vector>

struct DrawCmd;

class ScreenOverlay {
 public:
  virtual ~ScreenOverlay() = default;
  // Start of every frame, before the scene runs; `dt` is the frame's duration (also while
  // the scene is held). Input of the frame can be read here.
  virtual void FrameStart(float dt) = 0;
  // True while it covers the screen and takes the input.
  virtual bool Modal() const = 0;
  // Appends its draw commands (screen pixels), drawn above everything else. Text pointers
  // must stay valid until the next frame.
  virtual void AppendDraw(std::vector<DrawCmd>& out) = 0;
  // Seconds of the frames' durations, from the end of this frame, until FrameStart has
  // something to do or what it draws changes, input aside (see Engine::DueIn). 0 (the
  // default): every frame.
  virtual double DueIn() const { return 0; }

  // The overlays the engine runs and draws, in the order added.
  static void Add(ScreenOverlay* overlay);
  static void Remove(ScreenOverlay* overlay);
  static const std::vector<ScreenOverlay*>& All();
  static bool AnyModal();
};
