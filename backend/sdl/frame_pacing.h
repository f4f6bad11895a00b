// When the window's next frame runs. While anything moves, frames run on the frame-rate grid;
// while the scene stands still (Engine::DueIn), the window sleeps until its next change is
// due, and any input or other event wakes it at once.
#pragma once

struct FrameSlot {
  double at = 0;      // steady-clock seconds
  bool idle = false;  // a wait for the scene's next change, which any event cuts short
};

// `gridAt`: the next slot of the frame-rate grid; `frameStart`: the clock reading the frame that
// just ran was timed by (the scene's clock stands there now); `dueIn`: seconds from then until
// the scene has something to do; `maxIdle`: the longest wait (a frame's duration is clamped, so
// a longer one would hold the scene's clock back).
FrameSlot NextFrameSlot(double gridAt, double frameStart, double dueIn, double maxIdle);

// How often a scene that animates by itself needs a frame. A small part of the screen changing
// slowly (the slow ends of a hint's eased move, a score drifting) looks the same at half the
// frame rate, and one changing where it stands (a hint fading in or out) or nothing that shows
// at a third; anything larger or faster, input, a held pointer and the second after input take
// every frame. Fed, after each frame, with the box of what it drew again.
class MotionPace {
 public:
  static constexpr double kQuietSeconds = 1.0;  // after input, every frame this long
  static constexpr float kMaxShare = 0.12f;     // of the screen, changed at half the rate
  static constexpr int kSlowPixels = 3;         // an edge moving less in a 60th of a second

  struct Box {
    int x = 0, y = 0, w = 0, h = 0;  // w or h 0: nothing drawn
  };
  // After the frame at `now` (seconds): `input` came in or the pointer is held; `drawn` is what
  // it drew again (of a screen outW x outH), `whole` when it drew the whole screen.
  void Frame(double now, bool input, Box drawn, bool whole, int outW, int outH);
  // Frames of the frame-rate grid until the next one: 1 (every frame), 2 or 3.
  int Stride() const { return stride_; }

 private:
  double lastInput_ = -1e9;
  Box last_;
  int stride_ = 1;
};
