#include "backend/sdl/frame_pacing.h"

#include <algorithm>
#include <cstdlib>

FrameSlot NextFrameSlot(double gridAt, double frameStart, double dueIn, double maxIdle) {
  if (!(dueIn > 0) || !(maxIdle > 0)) return {gridAt, false};
  double wake = frameStart + std::min(dueIn, maxIdle);
  // Due before the grid's next frame: that frame takes it, on time.
  if (wake <= gridAt) return {gridAt, false};
  return {wake, true};
}

void MotionPace::Frame(double now, bool input, Box drawn, bool whole, int outW, int outH) {
  if (input) lastInput_ = now;
  const Box last = last_;
  const int stride = stride_;
  if (drawn.w > 0 && drawn.h > 0) last_ = drawn;
  stride_ = 1;
  if (input || now - lastInput_ < kQuietSeconds || whole) return;
  if (drawn.w <= 0 || drawn.h <= 0) {  // nothing changed that shows: no hurry
    stride_ = 3;
    return;
  }
  if (static_cast<float>(drawn.w) * static_cast<float>(drawn.h) >
      kMaxShare * static_cast<float>(outW) * static_cast<float>(outH))
    return;
  if (last.w > 0) {
    // How far its edges moved since the last frame drawn, per 60th of a second.
    int move = std::max({std::abs(drawn.x - last.x), std::abs(drawn.y - last.y),
                         std::abs(drawn.x + drawn.w - last.x - last.w),
                         std::abs(drawn.y + drawn.h - last.y - last.h)});
    if (move > kSlowPixels * stride) return;
    // Changing where it is (a fade, a colour): a third of the rate.
    if (move == 0 && drawn.w == last.w && drawn.h == last.h) {
      stride_ = 3;
      return;
    }
  }
  stride_ = 2;
}
