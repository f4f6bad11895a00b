/*
 * Draws a sprite's coloured triangles into an enlarged off-screen surface, shrinks that to the
 * requested size and saves the result. The size check comes first, so both surfaces have bounded
 * sides. SDL's software renderer then fills the large surface, DownsampleRows turns it into the
 * small one, and SavePng writes only the small one. The surfaces free themselves on every return.
 */
#include "backend/sdl/sdl_sprite_png.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "backend/sdl/sdl_downsample.h"
#include "backend/sdl/sdl_png.h"

namespace {

constexpr int kSupersample = 4;
constexpr int kMaxSide = 4096;

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + SDL_GetError();
  return false;
}

}  // namespace

bool WriteSpritePng(const SpriteDef& def, int width, int height, const std::string& path,
                    std::string* error) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || def.width <= 0 ||
      def.height <= 0) {
    if (error) *error = "bad image size";
    return false;
  }
  // Keeps the enlarged side within kMaxSide: a longest side of 1024 gives 4, 1500 gives 2 and 3000
  // gives 1.
  const int ss = std::max(1, std::min(kSupersample, kMaxSide / std::max(width, height)));
  Surface big(
      SDL_CreateRGBSurfaceWithFormat(0, width * ss, height * ss, 32, SDL_PIXELFORMAT_ARGB8888),
      SDL_FreeSurface);
  Surface small(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888),
                SDL_FreeSurface);
  if (!big || !small) return Fail(error, "cannot make the image");
  SDL_FillRect(big.get(), nullptr, 0);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(big.get());
  if (!r) return Fail(error, "cannot draw the image");
  // Geometry without a texture takes its blend mode from the renderer, whose default would
  // overwrite instead of blend.
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  const float kx = static_cast<float>(width * ss) / def.width;
  const float ky = static_cast<float>(height * ss) / def.height;
  std::vector<SDL_Vertex> verts;
  verts.reserve(def.vertices.size());
  // Adding 0.5 rounds to nearest: 0.5 becomes 128.
  auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  for (const ShapeVertex& v : def.vertices)
    verts.push_back({{v.x * kx, v.y * ky},
                     {byte(v.color.r), byte(v.color.g), byte(v.color.b), byte(v.color.a)},
                     {0, 0}});
  std::vector<int> idx;
  for (int i : def.indices)
    if (i >= 0 && static_cast<size_t>(i) < verts.size()) idx.push_back(i);
  // SDL_RenderGeometry needs whole triangles, so 8 indices are cut to 6.
  idx.resize(idx.size() / 3 * 3);
  if (!idx.empty())
    SDL_RenderGeometry(r, nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(),
                       static_cast<int>(idx.size()));
  // SDL may queue draw calls, so the pixels must be flushed before the surface is read.
  SDL_RenderFlush(r);
  SDL_DestroyRenderer(r);

  // Blending onto a transparent surface leaves premultiplied colour: average the samples of
  // each pixel, then divide the colour by the coverage again.
  DownsampleRows(big.get(), small.get(), ss, 0, height);
  std::string why;
  if (!SavePng(small.get(), path, &why)) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}
