// The two halves of LoadContent: the sprite and the clip registrations. Each registers only
// the names that are not yet registered.
#pragma once

void LoadSprites();
void LoadClips();
// The level editor's looks, built after (and partly from) the sprites.
void LoadEditorSprites();
