// Draws the engine's draw list with an SDL renderer: sprites rasterised when first drawn
// (supersampled, at the size needed) into cached textures, text through SDL_ttf cached by content
// and size, line overlay segments as soft 2-pixel quads.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"

// The font file to use: `requested` when given, else DejaVu Sans Bold found through
// fontconfig. Empty when none was found.
std::string FindFontFile(const std::string& requested);

class SdlDraw {
 public:
  explicit SdlDraw(SDL_Renderer* renderer);
  ~SdlDraw();
  SdlDraw(const SdlDraw&) = delete;
  SdlDraw& operator=(const SdlDraw&) = delete;

  // Opens the font; false (text is then not drawn) when it cannot be read.
  bool SetFont(const std::string& path);
  bool HasFont() const { return !fontPath_.empty(); }

  // Clears to the camera background and draws the list. Output height is needed to flip y.
  void Render(const std::vector<DrawCmd>& list, const Camera& camera, int outWidth, int outHeight);
  // Textures became invalid (device reset) or the screen size changed: rebuild as needed.
  void DropTextures();

  // The screen has stopped changing: gives back what the last drawn frame did not use (text
  // of animated sizes, fitted sizes) and returns freed memory to the system.
  void Trim();

  // Cache sizes, for diagnostics.
  size_t CachedSpriteCount() const { return sprites_.size(); }
  size_t CachedTextCount() const { return texts_.size(); }

 private:
  struct SpriteTex {
    const SpriteDef* def = nullptr;
    size_t vertexCount = 0;
    SDL_Texture* tex = nullptr;
    float scale = 0;  // texture pixels per logical pixel
    int w = 0, h = 0;
  };
  struct TextLine {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
  };
  struct TextEntry {
    std::vector<TextLine> lines;
    int lineSkip = 0;
    uint64_t lastUsed = 0;
  };

  void DrawSprite(const DrawCmd& d, float uiScale);
  void DrawRect(const DrawCmd& d);
  void DrawText(const DrawCmd& d);
  void FlushLines();
  void AddLine(const DrawCmd& d);

  // The sprite's texture, rasterised again when `neededScale` (texture pixels per logical
  // pixel) outgrows it; `nativeScale` is the scale of the sprite at its own size.
  SpriteTex* SpriteTexture(SpriteId id, float neededScale, float nativeScale);
  SDL_Texture* Rasterise(const SpriteDef& def, float scale, int& w, int& h);
  TTF_Font* Font(int px);
  TextEntry* TextFor(const std::string& text, int px);
  int FitPixelSize(const std::string& text, int px, float maxW, float maxH);
  void EvictText();

  SDL_FRect ToSdl(float cx, float cy, float w, float h) const;

  SDL_Renderer* renderer_;
  int outW_ = 0, outH_ = 0;
  float worldPpu_ = 100;  // screen pixels per world unit
  uint64_t frame_ = 0;
  std::string fontPath_;
  TTF_Font* font_ = nullptr;  // one face, set to the size in use (sizes change as text animates)
  int fontPx_ = 0;
  std::map<SpriteId, SpriteTex> sprites_;
  std::map<std::string, TextEntry> texts_;
  std::map<std::string, int> fitted_;
  std::vector<SDL_Vertex> lineVerts_;
};
