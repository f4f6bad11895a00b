/*
 * Turns a run of triangles that keeps coming back unchanged into a few textures which, copied in
 * order, give the picture SDL would draw. Get looks the run up and, once it has settled, has Make
 * sort its pixels into layers and Same compare them with SDL's own drawing. Both outcomes stay in
 * runs_, so a run that was turned down is not tried again while it keeps being drawn. Evict and
 * Clear destroy the textures, so a pointer from Get may dangle after either.
 */
#include "backend/sdl/line_layers.h"

#include <algorithm>
#include <cmath>

#include "backend/sdl/draw_util.h"

// The key is the hash and the vertex count alone: `v` and `bounds` are read only when the run is
// made, so a later call under the same key gets the layers of the first.
const std::vector<LineLayers::Layer>* LineLayers::Get(uint64_t hash, const SDL_Vertex* v,
                                                      size_t count, const SDL_Rect& bounds) {
  if (!ctx_.software) return nullptr;
  uint64_t key = draw::Mix(hash, count);
  auto it = runs_.find(key);
  if (it != runs_.end()) {
    it->second.lastUsed = ctx_.frame;
    return it->second.ok ? &it->second.layers : nullptr;
  }
  if (!ctx_.Settled(draw::Mix(key, 0x11ee5ull), false, kSettleFrames)) return nullptr;
  // The entry goes in before Make runs, so a failure is remembered with `ok` false and costs only
  // a lookup on later frames.
  Run& run = runs_[key];
  run.lastUsed = ctx_.frame;
  Uint64 t0 = SDL_GetPerformanceCounter();
  run.ok = Make(run, v, count, bounds);
  ctx_.rasterSpent += draw::SecondsSince(t0);
  ++ctx_.rasterCount;
  return run.ok ? &run.layers : nullptr;
}

// Say B overlaps A, and C overlaps A but not B: A goes to layer 0, B and C both to layer 1. Within
// a layer each pixel thus comes from one triangle, and no blend between triangles is lost.
bool LineLayers::Make(Run& run, const SDL_Vertex* v, size_t count, const SDL_Rect& bounds) {
  SDL_Rect area, screen{0, 0, ctx_.outW, ctx_.outH};
  if (count < 3 || count / 3 > kMaxTriangles || !SDL_IntersectRect(&bounds, &screen, &area))
    return false;
  // One triangle at a time, unblended, into `scratch` (the run's area), by SDL.
  SDL_Surface* scratch =
      SDL_CreateRGBSurfaceWithFormat(0, area.w, area.h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = scratch ? SDL_CreateSoftwareRenderer(scratch) : nullptr;
  if (!r) {
    if (scratch) SDL_FreeSurface(scratch);
    return false;
  }
  // Pixels must land with the triangle's own colour and alpha, since the blending happens later,
  // when the layers are copied.
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_FillRect(scratch, nullptr, 0);
  const size_t n = static_cast<size_t>(area.w) * static_cast<size_t>(area.h);
  std::vector<int8_t> top(n, -1);  // the layer that last took each pixel
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<SDL_Rect> used;  // per layer, the pixels it holds (area coordinates)
  bool ok = true;
  for (size_t t = 0; t + 2 < count && ok; t += 3) {
    SDL_Vertex tri[3];
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int k = 0; k < 3; ++k) {
      tri[k] = v[t + static_cast<size_t>(k)];
      tri[k].position.x -= static_cast<float>(area.x);
      tri[k].position.y -= static_cast<float>(area.y);
      x0 = std::min(x0, tri[k].position.x);
      y0 = std::min(y0, tri[k].position.y);
      x1 = std::max(x1, tri[k].position.x);
      y1 = std::max(y1, tri[k].position.y);
    }
    SDL_Rect box = draw::Cover(x0, y0, x1 - x0, y1 - y0), all{0, 0, area.w, area.h};
    if (!SDL_IntersectRect(&box, &all, &box)) continue;
    SDL_RenderGeometry(r, nullptr, tri, 3, nullptr, 0);
    // SDL may queue its drawing, and the loops below read the surface directly, so the queue has
    // to be emptied first.
    SDL_RenderFlush(r);
    // Its pixels (a pixel left clear blends to nothing: not its) and the layer they go in.
    int layer = 0;
    for (int y = box.y; y < box.y + box.h; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(scratch->pixels) + static_cast<size_t>(y) * scratch->pitch);
      // An untouched pixel has `top` -1 and asks for layer 0; one last taken by layer 2 asks for
      // layer 3. The highest request places the whole triangle.
      for (int x = box.x; x < box.x + box.w; ++x)
        if (row[x] >> 24) layer = std::max(layer, top[static_cast<size_t>(y) * area.w + x] + 1);
    }
    if (static_cast<size_t>(layer) >= kMaxLayers) {
      ok = false;
      break;
    }
    while (pixels.size() <= static_cast<size_t>(layer)) {
      pixels.emplace_back(n, 0u);
      used.push_back({0, 0, 0, 0});
    }
    for (int y = box.y; y < box.y + box.h; ++y) {
      uint32_t* row = draw::PixelRow(scratch, y);
      for (int x = box.x; x < box.x + box.w; ++x) {
        if (row[x] >> 24) {
          size_t at = static_cast<size_t>(y) * area.w + x;
          pixels[static_cast<size_t>(layer)][at] = row[x];
          top[at] = static_cast<int8_t>(layer);
          SDL_Rect one{x, y, 1, 1};
          SDL_Rect& u = used[static_cast<size_t>(layer)];
          u = u.w ? draw::Union(u, one) : one;
        }
        // The next triangle needs a clear surface, or it would take these pixels for its own.
        row[x] = 0;
      }
    }
  }
  if (!ok) {
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(scratch);
    return false;
  }
  // Each layer as a texture of the pixels it holds.
  for (size_t l = 0; l < pixels.size(); ++l) {
    const SDL_Rect u = used[l];
    // A layer is empty when its triangles left only clear pixels.
    if (u.w <= 0) continue;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, u.w, u.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    for (int y = 0; y < u.h; ++y)
      std::copy_n(pixels[l].data() + static_cast<size_t>(u.y + y) * area.w + u.x, u.w,
                  draw::PixelRow(s, y));
    SDL_Texture* tex = ctx_.MakeTexture(s);
    SDL_FreeSurface(s);
    if (!tex) return false;
    run.layers.push_back({tex, {area.x + u.x, area.y + u.y, u.w, u.h}});
  }
  // SDL draws some runs of triangles otherwise than one triangle at a time (an upright quad as
  // a rectangle): the layers are kept only when they give SDL's own picture, over two
  // backgrounds of every shade.
  ok = Same(r, scratch, v, count, area, pixels, used);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(scratch);
  return ok;
}

bool LineLayers::Same(SDL_Renderer* r, SDL_Surface* scratch, const SDL_Vertex* v, size_t count,
                      const SDL_Rect& area, const std::vector<std::vector<uint32_t>>& layers,
                      const std::vector<SDL_Rect>& used) {
  std::vector<SDL_Vertex> moved(v, v + count);
  for (SDL_Vertex& q : moved) {
    q.position.x -= static_cast<float>(area.x);
    q.position.y -= static_cast<float>(area.y);
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_Surface* mine = SDL_CreateRGBSurfaceWithFormat(0, area.w, area.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!mine) return false;
  bool same = true;
  for (uint32_t seed : {0x9e3779b9u, 0x7f4a7c15u}) {
    // A background of every shade, opaque (as the window's is), in both surfaces.
    uint32_t h = seed;
    for (int y = 0; y < area.h; ++y) {
      auto* a = draw::PixelRow(scratch, y);
      auto* b = draw::PixelRow(mine, y);
      for (int x = 0; x < area.w; ++x) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        a[x] = b[x] = h | 0xff000000u;
      }
    }
    // The whole run goes in one call, so that SDL takes whatever shortcut it has for it, which
    // Make's single triangles would not show.
    SDL_RenderGeometry(r, nullptr, moved.data(), static_cast<int>(moved.size()), nullptr, 0);
    SDL_RenderFlush(r);
    for (size_t l = 0; l < layers.size(); ++l) {
      const SDL_Rect u = used[l];
      if (u.w <= 0) continue;
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, u.w, u.h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!s) return SDL_FreeSurface(mine), false;
      for (int y = 0; y < u.h; ++y)
        std::copy_n(layers[l].data() + static_cast<size_t>(u.y + y) * area.w + u.x, u.w,
                    draw::PixelRow(s, y));
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
      // SDL_BlitSurface writes the clipped rectangle back, hence the copy.
      SDL_Rect at = u;
      SDL_BlitSurface(s, nullptr, mine, &at);
      SDL_FreeSurface(s);
    }
    // Rows are compared one by one because the pitch may be wider than the pixels of a row. A
    // single differing pixel rejects the run.
    for (int y = 0; y < area.h && same; ++y)
      same = std::equal(
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(scratch->pixels) +
                                            static_cast<size_t>(y) * scratch->pitch),
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(scratch->pixels) +
                                            static_cast<size_t>(y) * scratch->pitch) +
              area.w,
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(mine->pixels) +
                                            static_cast<size_t>(y) * mine->pitch));
    if (!same) break;
  }
  SDL_FreeSurface(mine);
  return same;
}

void LineLayers::Evict() {
  for (auto it = runs_.begin(); it != runs_.end();) {
    // With kKeepFrames at 120, a run last used in frame 100 survives frame 220 and goes in frame
    // 221. Rejected runs age out too, and may then be tried again.
    if (ctx_.frame - it->second.lastUsed > kKeepFrames) {
      for (Layer& l : it->second.layers) SDL_DestroyTexture(l.tex);
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

void LineLayers::Clear() {
  for (auto& [k, run] : runs_)
    for (Layer& l : run.layers) SDL_DestroyTexture(l.tex);
  runs_.clear();
}

size_t LineLayers::Count() const {
  size_t n = 0;
  for (auto& [k, run] : runs_) n += run.ok;
  return n;
}

// Counts four bytes a pixel, so a 100 by 50 layer adds 20000. Textures of a run that Same turned
// down are included, though Count leaves that run out, as they stay in its entry until it is
// dropped.
size_t LineLayers::Bytes() const {
  size_t bytes = 0;
  for (auto& [k, run] : runs_)
    for (const Layer& l : run.layers) bytes += static_cast<size_t>(l.at.w) * l.at.h * 4;
  return bytes;
}
