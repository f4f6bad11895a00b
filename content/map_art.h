// The measures of the level map's page art, shared by the sprites and the scene data: one
// page is kPageWidth x kPageHeight world units and holds kLevelsPerPage level positions
// along the trail that its artwork draws.
#pragma once
#include "platform/math.h"

namespace MapArt {

inline constexpr float kPageWidth = 7.5f;
inline constexpr float kPageHeight = 13.34f;
inline constexpr int kLevelsPerPage = 10;
inline constexpr int kPageThemes = 4;

// Where the k-th level of a page sits, from the page's centre (world units), k = 0..9.
Vec2 LevelSpot(int k);

// The plain ground of a page of theme `theme` at `t` of its height from its bottom (0..1),
// with the blends into the pages below and above it.
Color GroundAt(int theme, float t);

}  // namespace MapArt
