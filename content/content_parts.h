// The two halves of LoadContent: the sprite and the clip registrations. Each registers only
// the names that are not yet registered.
#pragma once

void LoadSprites();
void LoadClips();
// The shapes the sandbox ad networks draw their test ads with.
void LoadAdSprites();
