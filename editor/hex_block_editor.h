// A block of the level editor: one painted cell, shown with the look of its cell code.
#pragma once
#include "platform/graphics.h"
#include "platform/node.h"

class HexBlockEditor : public Component {
 public:
  // The cell code (BlockType) this block paints.
  int number = 0;
  WorldText* txtNumber = nullptr;
  SpriteRenderer* renderer = nullptr;

  int Value() const { return number; }
  // Stores the code, takes the live editor's sprite for it, and shows the decimal number
  // on the label for a numbered block (above 0) or hides the label otherwise.
  void Value(int value);
};
