// The level editor scene "Editor": the grid of editor blocks in the world, a top bar with
// the level number, the unsaved mark, the status line and the buttons, and a bottom panel
// with the palette of block types and the star, random and size inputs; over them the
// measure card and the card that asks before Escape leaves unsaved changes.
#pragma once

class LevelEditor;

inline constexpr const char* kEditorSceneName = "Editor";

LevelEditor* BuildEditorScene();
void RegisterEditorScene();
