// The game's mark as a desktop icon: the seven-tile flower of the splash (a glowing 12
// ringed by six numbered tiles) on a rounded dark square, drawn from shapes like every sprite.
#pragma once
#include "platform/graphics.h"

// A square sprite of `size` logical pixels. Below 48 pixels the small details (gloss,
// sparkles, glow, shadows) are left out so the tiles stay distinct.
SpriteDef AppIcon(float size);
