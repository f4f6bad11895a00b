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

// A scene animating by itself: every third frame for a small change where it stands (a hint
// fading) or none that shows, every other frame for a small, slow move (the slow ends of a
// hint's move); every frame for input, the second after it, a large or a fast change.
TEST(MotionPaceTest, SlowSmallChangesTakeFewerFrames) {
  constexpr int kW = 540, kH = 960;
  using Box = MotionPace::Box;
  struct Case {
    const char* name;
    double lastInput;  // seconds before the frame (negative: none)
    Box before, now;
    bool whole;
    int stride;
  };
  const Box hand{290, 340, 140, 220};  // 5.9 % of the screen
  const Case cases[] = {
      {"a hint fading where it is", -1, hand, hand, false, 3},
      {"growing where it is, a pixel a frame", -1, hand, {290, 340, 141, 221}, false, 2},
      {"its move easing out, 2 px a frame", -1, hand, {292, 338, 140, 220}, false, 2},
      {"its move at speed, 10 px a frame", -1, hand, {300, 330, 140, 220}, false, 1},
      {"nothing that shows changed", -1, hand, {}, false, 3},
      {"a panel a third of the screen", -1, {0, 0, 540, 320}, {0, 0, 540, 320}, false, 1},
      {"the whole screen drawn", -1, hand, hand, true, 1},
      {"half a second after a tap", 0.5, hand, hand, false, 1},
      {"two seconds after a tap", 2.0, hand, hand, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionPace pace;
    const double now = 100;
    if (c.lastInput >= 0) pace.Frame(now - c.lastInput, true, {}, false, kW, kH);
    pace.Frame(now - 1.0 / 60, false, c.before, false, kW, kH);
    pace.Frame(now, false, c.now, c.whole, kW, kH);
    EXPECT_EQ(pace.Stride(), c.stride);
  }
  MotionPace pace;
  pace.Frame(10, false, hand, false, kW, kH);
  pace.Frame(10.1, true, hand, false, kW, kH);
  EXPECT_EQ(pace.Stride(), 1) << "input";
}
