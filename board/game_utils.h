// The number sprites of the game scene (entry k shows number k + 1), the text colour that
// reads best on each, and the sprite the placement highlight shows.
#pragma once
#include <vector>

#include "platform/engine.h"
#include "platform/graphics.h"

class GameUtils : public Component, public SingleInstance<GameUtils> {
 public:
  std::vector<SpriteId> numberSprites;
  // Set by the game-scene controller to the picked block's number sprite.
  SpriteId HLSprite = kNoSprite;
  // Entry k: the colour of the number text on the sprite of number k + 1.
  std::vector<Color> numberTextColors;

  // numberSprites[num] for 0 <= num < length, otherwise none.
  SpriteId NumberToSprite(int num) const;
  // numberTextColors[num] in range, otherwise white.
  Color NumberToTextColor(int num) const;

 protected:
  void Awake() override { ClaimScene(this); }
};
