/*
 * Shows a cell code as a sprite plus, above 0, a coloured number; without a live editor the sprite
 * is cleared and the colour kept.
 */
#include "editor/hex_block_editor.h"

#include <string>

#include "editor/level_editor.h"

void HexBlockEditor::Value(int value) {
  number = value;
  LevelEditor* editor = LevelEditor::Instance();
  if (renderer) renderer->sprite = editor ? editor->GetBlockSprite(value) : kNoSprite;
  if (!txtNumber) return;
  if (value > 0) {
    txtNumber->text = std::to_string(value);
    if (editor) txtNumber->color = editor->GetTextColor(value);
    txtNumber->SetEnabled(true);
  } else {
    txtNumber->SetEnabled(false);
  }
}
