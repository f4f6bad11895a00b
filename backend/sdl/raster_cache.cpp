#include "backend/sdl/raster_cache.h"

#include <algorithm>
#include <cmath>

#include "backend/sdl/draw_util.h"
#include "backend/sdl/prepare_queue.h"

using draw::Area;
using draw::kMaxTexture;
using draw::Mix;

Piece NinePiece(const SpriteDef& def, int w, int h, bool ui, float uiScale) {
  float k = ui ? uiScale
               : std::min(static_cast<float>(w) / def.width, static_cast<float>(h) / def.height);
  float limit = static_cast<float>(std::min(w, h)) / 2;
  if (def.border * k > limit) k *= limit / (def.border * k);
  return {std::clamp(static_cast<int>(std::ceil(def.width * k)), 1, kMaxTexture),
          std::clamp(static_cast<int>(std::ceil(def.height * k)), 1, kMaxTexture)};
}

uint64_t RasterCache::Key(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui) {
  return Mix(
      Mix(Mix(static_cast<uint64_t>(id) + 1, static_cast<uint64_t>(w)), static_cast<uint64_t>(h)),
      (flipX ? 1u : 0u) | (flipY ? 2u : 0u) | (ui ? 4u : 0u));
}

uint64_t RasterCache::StripKey(uint64_t key, int strip) {
  return Mix(key ^ 0x5157a1b2c3d4e5f6ull, static_cast<uint64_t>(strip) + 1);
}

bool RasterCache::Striped(SpriteId id, int w, int h, bool ui) {
  if (ui || static_cast<size_t>(w) * static_cast<size_t>(h) * 4 < PrepareQueue::kLargeBytes)
    return false;
  const SpriteDef* def = Sprites::Get(id);
  return def && def->border <= 0 && Sprites::Family(id).empty();
}

int RasterCache::StripRows(int outH) {
  const int band = RasterJob::kBandRows;
  return std::max(band, (outH / 4 + band / 2) / band * band);
}

void RasterCache::StripSpan(int strip, int h, int outH, int& row0, int& row1) {
  const int rows = StripRows(outH);
  row0 = std::min(h, strip * rows);
  row1 = std::min(h, row0 + rows);
}

int RasterCache::StripCount(int h, int outH) {
  const int rows = StripRows(outH);
  return (h + rows - 1) / rows;
}

void RasterCache::Destroy(Raster& r) {
  if (r.tex) SDL_DestroyTexture(r.tex);
  r.twins.Destroy();
  r.tex = nullptr;
}

void RasterCache::Clear() {
  for (auto& [k, r] : rasters_) Destroy(r);
  rasters_.clear();
}

Raster* RasterCache::Store(const RasterJob& j, uint64_t version, SDL_Texture* tex, bool pinned,
                           SDL_Rect opaque, std::vector<std::pair<int, int>> rows) {
  if (!tex) return nullptr;
  Raster r;
  r.id = j.id;
  r.version = version;
  r.w = j.w;
  r.h = j.h;
  r.flipX = j.flipX;
  r.flipY = j.flipY;
  r.strip = j.strip;
  r.y = j.FirstRow();
  r.rows = j.Rows();
  r.tex = tex;
  r.opaque = opaque;
  r.opaqueRows = std::move(rows);
  ++ctx_.rasterCount;
  r.serial = ctx_.nextSerial++;
  r.lastUsed = ctx_.frame;
  r.pinned = pinned;
  auto [it, fresh] = rasters_.try_emplace(j.key, r);
  if (!fresh) {
    Destroy(it->second);
    it->second = r;
  }
  return &it->second;
}

Raster* RasterCache::Find(uint64_t key, SpriteId id, int w, int h) {
  auto it = rasters_.find(key);
  if (it == rasters_.end()) return nullptr;
  Raster& r = it->second;
  if (r.tex && r.version == Sprites::Version(id) && r.id == id && r.w == w && r.h == h) return &r;
  Destroy(r);
  rasters_.erase(it);
  return nullptr;
}

void RasterCache::Unpin() {
  for (auto& [k, r] : rasters_) r.pinned = false;
  restSize_.clear();
}

template <class Pred>
size_t RasterCache::ReleaseIf(Pred gone) {
  size_t bytes = 0;
  for (auto it = rasters_.begin(); it != rasters_.end();) {
    if (gone(it->second)) {
      bytes += RasterBytes(it->second);
      Destroy(it->second);
      it = rasters_.erase(it);
    } else {
      ++it;
    }
  }
  return bytes;
}

size_t RasterCache::ReleaseUnpinned() {
  return ReleaseIf([](const Raster& r) { return !r.pinned; });
}

void RasterCache::NoteRestSize(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui) {
  auto& rest = restSize_[Key(id, 0, 0, flipX, flipY, ui)];
  if (w * h > rest.first * rest.second) rest = {w, h};
}

Raster* RasterCache::Get(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui,
                         Raster** fallback) {
  *fallback = nullptr;
  const SpriteDef* def = Sprites::Get(id);
  if (!def || def->width <= 0 || def->height <= 0) return nullptr;
  const uint64_t version = Sprites::Version(id);
  const uint64_t frame = ctx_.frame;
  uint64_t key = Key(id, w, h, flipX, flipY, ui);
  if (Raster* r = Find(key, id, w, h)) {
    Use(*r);
    return r;
  }
  // A sprite whose size keeps changing (a pulse) would be rasterised at every size it rests at
  // for a moment: after a few of those, only a size that stays a good while is.
  Churn& churn = churn_[Key(id, 0, 0, flipX, flipY, ui)];
  bool churning = churn.count >= 3 && frame - churn.lastFrame < kChurnFrames;
  bool settled = ctx_.Settled(key, false, churning ? kChurnFrames / 4 : kSettleFrames);
  // The nearest raster of the same sprite: the smallest that is no smaller, else the largest.
  // The one found last time serves again while it is near the size asked for (a pulse asks for
  // a new size every frame).
  Raster* best = nullptr;
  if (auto it = rasters_.find(churn.lastBest); it != rasters_.end()) {
    Raster& r = it->second;
    if (r.tex && r.strip < 0 && r.id == id && r.version == version && r.flipX == flipX &&
        r.flipY == flipY &&
        r.w * 10 >= w * 6 && r.h * 10 >= h * 6 && r.w * 2 <= w * 3 && r.h * 2 <= h * 3)
      best = &r;
  }
  for (auto it = best ? rasters_.end() : rasters_.begin(); it != rasters_.end(); ++it) {
    Raster& r = it->second;
    // (Mirrored pixels would stand in for the sprite drawn the other way round.)
    if (r.id != id || r.version != version || !r.tex || r.flipX != flipX || r.flipY != flipY ||
        r.strip >= 0)
      continue;
    bool covers = r.w >= w && r.h >= h;
    bool better = !best;
    if (best) {
      bool bestCovers = best->w >= w && best->h >= h;
      better =
          (covers && (!bestCovers || Area({0, 0, r.w, r.h}) < Area({0, 0, best->w, best->h}))) ||
          (!covers && !bestCovers && Area({0, 0, r.w, r.h}) > Area({0, 0, best->w, best->h}));
    }
    if (better) {
      best = &r;
      churn.lastBest = it->first;
    }
  }
  // A pixel either way is the same size to the eye (and a large sprite costs megabytes a size).
  if (best && std::abs(best->w - w) <= 1 && std::abs(best->h - h) <= 1) {
    Use(*best);
    return best;
  }
  // Something much smaller than asked for would show as a blur.
  bool usable = best && best->w * 10 >= w * 6 && best->h * 10 >= h * 6;
  if (usable) {
    // A size that has settled is made between frames, a band at a time, like the scene's
    // preparation (a large sprite made at once would cost a frame tens of milliseconds); the
    // nearest raster stands in meanwhile.
    if (settled && queue_.QueueSettled(id, w, h, flipX, flipY, ui)) {
      churn.count = frame - churn.lastFrame < kChurnFrames ? churn.count + 1 : 1;
      churn.lastFrame = frame;
    }
    Use(*best);
    *fallback = best;
    return nullptr;
  }
  int rw = w, rh = h;
  bool atRest = false;
  if (!settled) {
    // A size that is still changing (a pop): rasterised once at the sprite's size at rest (the
    // largest prepared, or its own size) when that is no smaller, and drawn scaled from it.
    auto rest = restSize_.find(Key(id, 0, 0, flipX, flipY, ui));
    if (rest != restSize_.end()) {
      rw = rest->second.first;
      rh = rest->second.second;
    } else if (!ui) {
      rw = std::clamp(
          static_cast<int>(std::lround(def->width / def->pixelsPerUnit * ctx_.worldPpu)), 1,
          kMaxTexture);
      rh = std::clamp(
          static_cast<int>(std::lround(def->height / def->pixelsPerUnit * ctx_.worldPpu)), 1,
          kMaxTexture);
    }
    atRest = rw * 10 >= w * 9 && rh * 10 >= h * 9 && (rw != w || rh != h);
    if (!atRest) {
      rw = w;
      rh = h;
    }
  }
  if (ctx_.defer) {
    // Made between frames, a band at a time, like the scene's preparation: a large sprite made
    // at once would cost this frame tens of milliseconds. It is drawn from the frame after.
    queue_.QueueSettled(id, rw, rh, flipX, flipY, ui);
    ctx_.unsettled = true;
    return nullptr;
  }
  // A sprite at a size it settled at comes back at that size all through the scene: a block
  // of the board (each number in turn), a lock or a token each play, a panel's look at the
  // size its card settles at each time it opens. Kept while the scene lasts, as if prepared.
  Raster* made = MakeNow(Key(id, rw, rh, flipX, flipY, ui), id, version, rw, rh, flipX, flipY,
                         ui, -1, settled && !atRest);
  if (settled && best) {
    churn.count = frame - churn.lastFrame < kChurnFrames ? churn.count + 1 : 1;
    churn.lastFrame = frame;
  }
  if (made) Use(*made);
  if (made && atRest) {
    *fallback = made;
    return nullptr;
  }
  return made;
}

Raster* RasterCache::GetStrip(SpriteId id, int w, int h, bool flipX, bool flipY, int strip) {
  const uint64_t version = Sprites::Version(id);
  const uint64_t key = StripKey(Key(id, w, h, flipX, flipY, false), strip);
  if (Raster* r = Find(key, id, w, h)) {
    Use(*r);
    return r;
  }
  if (ctx_.defer) {
    queue_.QueueSettled(id, w, h, flipX, flipY, false, strip);
    ctx_.unsettled = true;
    return nullptr;
  }
  Raster* made = MakeNow(key, id, version, w, h, flipX, flipY, false, strip, false);
  if (made) Use(*made);
  return made;
}

Raster* RasterCache::MakeNow(uint64_t key, SpriteId id, uint64_t version, int w, int h,
                             bool flipX, bool flipY, bool ui, int strip, bool pin) {
  Uint64 t0 = SDL_GetPerformanceCounter();
  RasterJob j;
  SDL_Texture* tex = nullptr;
  SDL_Rect opaque{0, 0, 0, 0};
  std::vector<std::pair<int, int>> rows;
  // The raster the scene's preparation is part way through: finished, not begun again.
  bool preparing = queue_.TakeJob(key, version, j);
  if (!preparing) {
    // The triangles, built again if they were given back.
    j = RasterJob(key, id, Sprites::Shape(id), w, h, flipX, flipY, ui);
    if (strip >= 0) {
      int row0 = 0, row1 = 0;
      StripSpan(strip, h, ctx_.outH, row0, row1);
      j.SetRows(strip, row0, row1);
    }
  }
  if ((preparing || j.Start(&ctx_)) && j.Step(0)) {
    const bool large = static_cast<long>(w) * j.Rows() >= kRowsPixels;
    tex = j.Finish(ctx_, &opaque, large ? &rows : nullptr);
  }
  j.Free();
  Raster* made = Store(j, version, tex, pin || preparing, opaque, std::move(rows));
  queue_.DoneWithShape(id);
  ctx_.rasterSpent += draw::SecondsSince(t0);
  return made;
}

void RasterCache::Evict() {
  // Twins go soon after their last use: a pop or a fade is over in a second.
  for (auto& [k, r] : rasters_) r.twins.DropUnused(ctx_.frame, kTwinKeepFrames);
  ReleaseIf([&](const Raster& r) { return !r.pinned && ctx_.frame - r.lastUsed > kKeepFrames; });
}

size_t RasterCache::ReleaseCovered() {
  if (!overCover_ || ctx_.frame - ctx_.coverFrame <= DrawContext::kCoverKeepFrames) return 0;
  bool left = false;
  size_t bytes = ReleaseIf([&](const Raster& r) {
    if (r.overCover && ctx_.CoverGone(r.lastUsed)) return true;
    left |= r.overCover;
    return false;
  });
  overCover_ = left;
  return bytes;
}

void RasterCache::Trim() {
  ReleaseIf([&](const Raster& r) {
    return r.lastUsed != ctx_.frame && (!r.pinned || (r.overCover && !ctx_.covered));
  });
}

bool RasterCache::Release(uint64_t key) {
  auto it = rasters_.find(key);
  if (it == rasters_.end()) return false;
  Destroy(it->second);
  rasters_.erase(it);
  return true;
}

size_t RasterCache::Count(SpriteId id) const {
  size_t n = 0;
  for (auto& [k, r] : rasters_) n += r.id == id && r.tex;
  return n;
}

size_t RasterCache::RasterBytes(const Raster& r) {
  return static_cast<size_t>(r.w) * static_cast<size_t>(r.strip >= 0 ? r.rows : r.h) * 4 *
         (1 + static_cast<size_t>(r.twins.Count()));
}

size_t RasterCache::Bytes() const {
  size_t bytes = 0;
  for (auto& [k, r] : rasters_) bytes += RasterBytes(r);
  return bytes;
}
