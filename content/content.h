// The game's procedural content: every sprite drawn from shapes and every sound clip
// synthesised, registered at start-up under the names the scenes look up.
#pragma once
#include "platform/math.h"

// Registers every sprite and clip with its builder (Sprites::AddLazy, Clips::AddLazy): each
// is built the first time it is asked for. Names already registered are left as they are, so
// calling it again does no work.
void LoadContent();

// The colour of block number 1..12 (also used for floating score text); numbers outside
// that range take the nearest end.
Color NumberColor(int number);
// White or dark text, whichever reads better on NumberColor(number).
Color NumberTextColor(int number);
