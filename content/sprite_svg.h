// A sprite as an SVG document, for the scalable app icon. SVG has no per-vertex colours, so a
// triangle whose corners differ in colour is split until each piece is nearly one colour.
#pragma once
#include <string>

#include "platform/graphics.h"

// A standalone SVG of `def` (its logical pixels as the view box). Triangles whose indices
// fall outside the vertex list are skipped.
std::string SpriteToSvg(const SpriteDef& def);
