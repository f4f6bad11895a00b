// Runs of the line overlay (hex outlines in the editor and the development scenes) drawn from
// rasterised layers rather than through SDL's triangle code every frame. A run that comes back
// the same kSettleFrames frames running is rasterised once: each of its triangles is drawn by SDL
// itself, unblended, into a surface of its own and its pixels are gathered into layers, a
// triangle going to the first layer above every triangle before it that it overlaps. Copying the
// layers in order with SDL's blend then gives exactly what drawing the triangles one after
// another gives (SDL's software renderer blends a triangle as a copy of its pixels), for a
// fraction of the work. SDL draws some runs otherwise (an upright quad as a rectangle, with other
// edges): each run's layers are checked once against SDL's own drawing of it over two
// backgrounds of every shade, and a run whose layers differ is drawn through SDL as before. For
// SDL's software renderer only; a GPU draws triangles as cheaply.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "backend/sdl/draw_context.h"

class LineLayers {
 public:
  struct Layer {
    SDL_Texture* tex = nullptr;
    SDL_Rect at{0, 0, 0, 0};  // where it goes on the output
  };
  static constexpr int kSettleFrames = 3;
  static constexpr size_t kMaxTriangles = 20000;  // a run larger is drawn through SDL
  static constexpr size_t kMaxLayers = 8;
  static constexpr uint64_t kKeepFrames = 120;  // a run not drawn that long is given back

  explicit LineLayers(DrawContext& ctx) : ctx_(ctx) {}
  ~LineLayers() { Clear(); }
  LineLayers(const LineLayers&) = delete;
  LineLayers& operator=(const LineLayers&) = delete;

  // The layers of the run of `count` vertices (triangles) at `v`, fingerprinted `hash`, that
  // touches no pixel outside `bounds`; null while it has not settled (or cannot be layered):
  // draw it through SDL.
  const std::vector<Layer>* Get(uint64_t hash, const SDL_Vertex* v, size_t count,
                                const SDL_Rect& bounds);
  void Evict();
  void Clear();
  // Runs drawn from layers (those SDL draws otherwise left out).
  size_t Count() const;
  size_t Bytes() const;

 private:
  struct Run {
    std::vector<Layer> layers;
    uint64_t lastUsed = 0;
    bool ok = false;  // layered (else: drawn through SDL)
  };
  bool Make(Run& run, const SDL_Vertex* v, size_t count, const SDL_Rect& bounds);
  // The layers drawn over a background give what SDL draws of the run over it.
  static bool Same(SDL_Renderer* r, SDL_Surface* scratch, const SDL_Vertex* v, size_t count,
                   const SDL_Rect& area, const std::vector<std::vector<uint32_t>>& layers,
                   const std::vector<SDL_Rect>& used);

  DrawContext& ctx_;
  std::unordered_map<uint64_t, Run> runs_;
};
