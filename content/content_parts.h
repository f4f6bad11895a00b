// The two halves of LoadContent: the sprite and the clip registrations. Each registers only
// the names that are not yet registered.
#pragma once

void LoadSprites();
void LoadClips();
// The level map's pages, character and markers, and the maker's splash mark.
void LoadMapSprites();
