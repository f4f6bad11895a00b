// The parts of the window's drawing on SDL's software renderer drawing into a surface in memory
// (no display), with sprites of their own: a plain square and a disc.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "backend/sdl/draw_context.h"
#include "backend/sdl/prepare_queue.h"
#include "backend/sdl/raster_cache.h"
#include "backend/sdl/text_cache.h"
#include "platform/graphics.h"

// Builds the drawing parts off screen for tests: an SDL software renderer over a surface in
// memory, a context on it, then a preparation queue and the raster and text caches sharing that
// context. Tests on the fixture queue or request sprites through these parts, move the shared
// frame counter on with NextFrame and read textures back with Pixels. The two sprite helpers
// register their shape on first use and return the same id afterwards.
inline SpriteId SquareSprite() {
  static SpriteId id = [] {
    SpriteDef d;
    d.name = "test_square";
    d.width = d.height = 100;
    Color c = Color::Hex(0x3080c0);
    d.vertices = {{0, 0, c}, {100, 0, c}, {100, 100, c}, {0, 100, c}};
    d.indices = {0, 1, 2, 0, 2, 3};
    return Sprites::Add(d);
  }();
  return id;
}

inline SpriteId DiscSprite() {
  static SpriteId id = [] {
    SpriteDef d;
    d.name = "test_disc";
    d.width = d.height = 100;
    Color c = Color::Hex(0xe0a020);
    d.vertices.push_back({50, 50, c});
    constexpr int kSides = 48;
    for (int i = 0; i < kSides; ++i) {
      float a = static_cast<float>(i) * 6.2831853f / kSides;
      // Radius 48 about (50, 50) spans 2 to 98, so the disc stays inside its 100 x 100 box and
      // leaves the corners clear.
      d.vertices.push_back({50 + 48 * std::cos(a), 50 + 48 * std::sin(a), c});
    }
    for (int i = 0; i < kSides; ++i) {
      d.indices.push_back(0);
      d.indices.push_back(1 + i);
      // The modulo closes the fan: at i = 47 the triangle is 0, 48, 1, back to the first rim
      // vertex.
      d.indices.push_back(1 + (i + 1) % kSides);
    }
    return Sprites::Add(d);
  }();
  return id;
}

class DrawParts : public ::testing::Test {
 protected:
  static constexpr int kW = 320, kH = 480;
  DrawParts() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ctx = std::make_unique<DrawContext>(renderer);
    ctx->outW = kW;
    ctx->outH = kH;
    queue = std::make_unique<PrepareQueue>(*ctx);
    rasters = std::make_unique<RasterCache>(*ctx, *queue);
    texts = std::make_unique<TextCache>(*ctx);
    // The raster cache takes the queue when built, so the queue can get its pointers to the caches
    // only now; the fixture keeps ownership.
    queue->Attach(rasters.get(), texts.get());
    camera.pixelWidth = kW;
    camera.pixelHeight = kH;
  }
  ~DrawParts() override {
    // Members would be destroyed only after this body, so they are reset by hand while the
    // renderer still exists, caches before the queue and context they were built on.
    texts.reset();
    rasters.reset();
    queue.reset();
    ctx.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  // The next frame, as SdlDraw::Render starts one.
  void NextFrame() {
    ++ctx->frame;
    ctx->rasterSpent = 0;
    ctx->unsettled = false;
  }
  // A texture's pixels, row by row (empty when it cannot be read).
  static std::vector<uint32_t> Pixels(SDL_Texture* tex) {
    int w = 0, h = 0;
    std::vector<uint32_t> out;
    void* px = nullptr;
    int pitch = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &w, &h) != 0 ||
        SDL_LockTexture(tex, nullptr, &px, &pitch) != 0)
      return out;
    for (int y = 0; y < h; ++y) {
      // Rows lie pitch bytes apart, which may be more than w * 4, so the offset is taken in bytes
      // before the cast.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(px) +
                                                          static_cast<size_t>(y) * pitch);
      out.insert(out.end(), row, row + w);
    }
    SDL_UnlockTexture(tex);
    return out;
  }
  static DrawCmd Sprite(SpriteId id, float cx, float cy, float w, float h) {
    DrawCmd d;
    d.sprite = id;
    d.dst = {cx, cy, w, h};
    d.ui = true;
    return d;
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<DrawContext> ctx;
  std::unique_ptr<PrepareQueue> queue;
  std::unique_ptr<RasterCache> rasters;
  std::unique_ptr<TextCache> texts;
  Camera camera;
};
