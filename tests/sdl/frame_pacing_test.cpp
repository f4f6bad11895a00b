// When the window's next frame runs: on the frame-rate grid while something is due before its
// next slot, else when the scene's next change is due, never later than the longest sleep.
#include "backend/sdl/frame_pacing.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

TEST(FramePacingTest, GridWhileBusySleepUntilDueWhenStill) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // The frame began at 10 s; the grid's next slot is 10 s and a 60th.
  const double start = 10, grid = 10 + 1.0 / 60, maxIdle = 0.25;
  struct Case {
    double dueIn;
    double at;
    bool idle;
  };
  const std::vector<Case> cases = {
      {0, grid, false},                 // something runs every frame
      {-1, grid, false},                // overdue
      {kNaN, grid, false},              // nonsense is taken as busy
      {0.01, grid, false},              // due before the next slot: that slot takes it
      {1.0 / 60, grid, false},          // due exactly at it
      {0.125, start + 0.125, true},     // a map's next step
      {0.2501, start + maxIdle, true},  // beyond the longest sleep
      {kInf, start + maxIdle, true},    // nothing due at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dueIn);
    FrameSlot slot = NextFrameSlot(grid, start, c.dueIn, maxIdle);
    EXPECT_DOUBLE_EQ(slot.at, c.at);
    EXPECT_EQ(slot.idle, c.idle);
  }
  // A frame that ran late (the grid's slot already past) sleeps from when it began.
  FrameSlot late = NextFrameSlot(start - 0.5, start, 0.1, maxIdle);
  EXPECT_DOUBLE_EQ(late.at, start + 0.1);
  EXPECT_TRUE(late.idle);
}

}  // namespace
