// The two halves of LoadContent: the sprite and the clip registrations. Each registers only
// the names that are not yet registered.
#pragma once
#include <functional>
#include <string>

#include "content/shapes.h"

// Registers `name` unless it is there already; its triangles are built when first drawn.
void AddSpriteOnce(const std::string& name, std::function<SpriteDef()> build,
                   const std::string& family = "");

void LoadSprites();
void LoadClips();
// The level map's pages, character and markers, and the maker's splash mark.
void LoadMapSprites();
// The shapes the sandbox ad networks draw their test ads with.
void LoadAdSprites();
// The level editor's looks, built after (and partly from) the sprites.
void LoadEditorSprites();

// A raised hexagon block (the game's tile) of colour `base` centred on `centre`, designed at
// 100-pixel cell size and drawn at `scale`; the app icon draws the same tiles.
void DrawBlockTile(ShapeBuilder& b, Vec2 centre, float scale, Color base, bool shadow,
                   int cornerSegments);
