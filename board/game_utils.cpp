/*
 * Bounds-checked lookups by table index, not block number: a negative or too large index gives a
 * fallback instead of reading outside the table.
 */
#include "board/game_utils.h"

SpriteId GameUtils::NumberToSprite(int num) const {
  if (num < 0 || num >= static_cast<int>(numberSprites.size())) return kNoSprite;
  return numberSprites[static_cast<size_t>(num)];
}

Color GameUtils::NumberToTextColor(int num) const {
  if (num < 0 || num >= static_cast<int>(numberTextColors.size())) return Color::White();
  return numberTextColors[static_cast<size_t>(num)];
}
