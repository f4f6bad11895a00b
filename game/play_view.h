// Where a play's world sits on the screen, in any shape the screen has.
//
// The board is laid out for the 1080x1920 reference canvas: a level of c by c cells has a
// camera of half-height (c - 5) * 0.7 + 4.5 world units on that canvas, with the spawn point
// (0, -3.75) + (0, (c - 5) * -0.3) below the board and the world lifted clear of a bottom
// banner; a smaller board takes a 5 by 5 board's view. On another screen the world keeps its size against the canvas (so it fits in
// width wherever the canvas does: the canvas always holds the whole reference rectangle),
// the board stays where it was against the middle of the safe area, and the spawn point keeps
// its distance from the safe area's bottom edge, as the pass-turn button beside it does. The
// extra height of a tall phone thus goes to the gaps above and below the board.
#pragma once
#include "platform/graphics.h"
#include "platform/math.h"

struct PlayView {
  float orthographicSize = 4.5f;
  Vec2 camera;  // the camera's x and y
  Vec2 startPos{0, -3.75f};
};

// The view of a level whose larger side is `c` cells on `screen` (its pixel size and safe
// area), with `bottomBanner` canvas units taken by a banner on the bottom edge.
PlayView FitPlayView(int c, const Camera& screen, float bottomBanner);
