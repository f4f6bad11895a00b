#include "backend/sdl/frame_pacing.h"

#include <algorithm>

FrameSlot NextFrameSlot(double gridAt, double frameStart, double dueIn, double maxIdle) {
  if (!(dueIn > 0) || !(maxIdle > 0)) return {gridAt, false};
  double wake = frameStart + std::min(dueIn, maxIdle);
  // Due before the grid's next frame: that frame takes it, on time.
  if (wake <= gridAt) return {gridAt, false};
  return {wake, true};
}
