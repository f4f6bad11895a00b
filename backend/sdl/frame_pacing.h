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
