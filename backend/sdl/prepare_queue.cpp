#include "backend/sdl/prepare_queue.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "backend/sdl/draw_util.h"
#include "backend/sdl/raster_cache.h"
#include "backend/sdl/text_cache.h"
#include "platform/ui.h"

using draw::HashBytes;
using draw::kMaxTexture;
using draw::Mix;
using draw::ToSdlColor;

bool PrepareQueue::HasFont() const { return texts_ && texts_->HasFont(); }

bool PrepareQueue::TakeJob(uint64_t key, uint64_t version, RasterJob& out) {
  if (!job_.active || jobVersion_ != version || job_.key != key) return false;
  out = std::move(job_);
  job_ = RasterJob{};
  ++next_;
  return true;
}

void PrepareQueue::Clear() {
  job_.Free();
  job_.active = false;
  items_.clear();
  next_ = 0;
  std::fill(std::begin(loopsQueued_), std::end(loopsQueued_), 0);
}

size_t FirstUncovered(const std::vector<DrawCmd>& list, int outW, int outH) {
  // An opaque rectangle over the whole output (a loading window's backdrop) hides everything
  // drawn before it.
  for (size_t i = list.size(); i-- > 0;) {
    const DrawCmd& d = list[i];
    if (d.kind != DrawCmd::Sprite || d.sprite != kNoSprite || d.fill < 1 ||
        ToSdlColor(d.color).a != 255)
      continue;
    float left = d.dst.cx - d.dst.w / 2, bottom = d.dst.cy - d.dst.h / 2;
    if (left <= 0 && bottom <= 0 && left + d.dst.w >= static_cast<float>(outW) &&
        bottom + d.dst.h >= static_cast<float>(outH))
      return i;
  }
  return 0;
}

bool PrepareQueue::QueueSettled(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui,
                                int strip) {
  uint64_t key = RasterCache::Key(id, w, h, flipX, flipY, ui);
  if (strip >= 0) key = RasterCache::StripKey(key, strip);
  if (job_.active && job_.key == key) return false;
  for (size_t i = next_; i < items_.size(); ++i)
    if (!items_[i].text && Key(items_[i]) == key) return false;
  Item p;
  p.id = id;
  p.w = w;
  p.h = h;
  p.flipX = flipX;
  p.flipY = flipY;
  p.ui = ui;
  p.strip = strip;
  // Next in line (after a job under way); ahead of what the scene shows only later.
  size_t at = std::min(next_ + (job_.active ? 1 : 0), items_.size());
  items_.insert(items_.begin() + static_cast<long>(at), std::move(p));
  if (at < visibleEnd_) ++visibleEnd_;
  if (at < shownEnd_) ++shownEnd_;
  return true;
}

void PrepareQueue::QueueLoop(const DrawCmd& d, const SpriteDef& def) {
  if (def.border > 0 || d.loopSizes->empty()) return;
  uint64_t key = Mix(static_cast<uint64_t>(d.sprite) + 1, d.ui ? 1 : 0);
  for (const Vec2& s : *d.loopSizes)
    key = Mix(Mix(key, static_cast<uint64_t>(std::lround(s.x * 16))),
              static_cast<uint64_t>(std::lround(s.y * 16)));
  for (uint64_t k : loopsQueued_)
    if (k == key) return;
  loopsQueued_[nextLoop_++ % std::size(loopsQueued_)] = key;
  for (const Vec2& s : *d.loopSizes) {
    float aw = std::fabs(s.x), ah = std::fabs(s.y);
    if (aw < 0.01f || ah < 0.01f) continue;
    Item p;
    p.id = d.sprite;
    p.w = std::clamp(static_cast<int>(std::lround(aw)), 1, kMaxTexture);
    p.h = std::clamp(static_cast<int>(std::lround(ah)), 1, kMaxTexture);
    p.flipX = s.x < 0;
    p.flipY = s.y < 0;
    p.ui = d.ui;
    if (Raster* r =
            rasters_->Find(RasterCache::Key(p.id, p.w, p.h, p.flipX, p.flipY, p.ui), p.id, p.w, p.h))
      r->pinned = true;
    else
      items_.push_back(std::move(p));
  }
}

bool PrepareQueue::ItemFor(const DrawCmd& d, Item& p, uint64_t& key) const {
  if (d.kind == DrawCmd::Sprite && d.sprite != kNoSprite) {
    const SpriteDef* def = Sprites::Get(d.sprite);
    float aw = std::fabs(d.dst.w), ah = std::fabs(d.dst.h);
    if (!def || def->width <= 0 || def->height <= 0 || aw < 0.01f || ah < 0.01f) return false;
    p.id = d.sprite;
    p.w = std::clamp(static_cast<int>(std::lround(aw)), 1, kMaxTexture);
    p.h = std::clamp(static_cast<int>(std::lround(ah)), 1, kMaxTexture);
    bool nine = def->border > 0;
    p.flipX = !nine && d.dst.w < 0;
    p.flipY = !nine && d.dst.h < 0;
    p.ui = d.ui;
    if (nine) {
      Piece piece = NinePiece(*def, p.w, p.h, d.ui, Canvas::ScaleFactor());
      p.w = piece.w;
      p.h = piece.h;
    }
    key = RasterCache::Key(p.id, p.w, p.h, p.flipX, p.flipY, p.ui);
    return true;
  }
  if (d.kind == DrawCmd::Text && HasFont() && d.text && !d.text->empty()) {
    p.text = true;
    p.str = *d.text;
    p.px = std::clamp(static_cast<int>(std::lround(d.fontPx)), 1, 1024);
    if (p.px < 4) return false;
    p.fit = d.fit;
    p.wrap = d.wrap;
    p.maxW = d.dst.w;
    p.maxH = d.dst.h;
    key = Key(p);
    return true;
  }
  return false;
}

uint64_t PrepareQueue::Key(const Item& p) {
  if (!p.text && p.strip >= 0)
    return RasterCache::StripKey(RasterCache::Key(p.id, p.w, p.h, p.flipX, p.flipY, p.ui), p.strip);
  if (!p.text) return RasterCache::Key(p.id, p.w, p.h, p.flipX, p.flipY, p.ui);
  return Mix(Mix(Mix(HashBytes(p.str.data(), p.str.size()), static_cast<uint64_t>(p.px)),
                 static_cast<uint64_t>(std::lround(p.maxW))),
             static_cast<uint64_t>(std::lround(p.maxH)) * 2 + (p.wrap ? 1 : 0));
}

void PrepareQueue::Prepare(const std::vector<DrawCmd>& list, const Camera& camera, int outW,
                           int outH, const std::vector<DrawCmd>* shown) {
  // A raster under way carries on when the new list still has it (a map's page half made when
  // the map asks again before its loading window goes): first in line.
  RasterJob kept;
  std::swap(kept, job_);
  const uint64_t keptVersion = jobVersion_;
  Queue(list, camera, outW, outH, shown);
  // (Not a raster of a sprite replaced since it began.)
  if (!kept.active || keptVersion != Sprites::Version(kept.id)) {
    kept.Free();
    return;
  }
  for (size_t i = next_; i < items_.size(); ++i) {
    const Item& p = items_[i];
    if (p.text || Key(p) != kept.key) continue;
    std::rotate(items_.begin(), items_.begin() + static_cast<long>(i),
                items_.begin() + static_cast<long>(i) + 1);
    if (visibleEnd_ > 0 && i >= visibleEnd_) ++visibleEnd_;
    if (shownEnd_ > 0 && i >= shownEnd_) ++shownEnd_;
    std::swap(job_, kept);
    jobVersion_ = keptVersion;
    return;
  }
  const SpriteId keptId = kept.id;
  kept.Free();
  DoneWithShape(keptId);
}

void PrepareQueue::Queue(const std::vector<DrawCmd>& list, const Camera& camera, int outW,
                         int outH, const std::vector<DrawCmd>* shown) {
  ctx_.outW = outW;
  ctx_.outH = outH;
  ctx_.worldPpu = camera.PixelsPerUnit();
  job_.Free();
  job_.active = false;
  items_.clear();
  next_ = 0;
  visibleEnd_ = 0;
  shownEnd_ = 0;
  holdLeft_ = 0;
  rasters_->Unpin();
  texts_->Unpin();
  std::fill(std::begin(loopsQueued_), std::end(loopsQueued_), 0);
  // The large world sprites and their places: those with none near the output are not
  // prepared now (Near queues them as they come near).
  large_.clear();
  preparedAt_ = camera.position;
  preparedPpu_ = camera.PixelsPerUnit();
  std::unordered_map<uint64_t, size_t> largeAt;  // by strip key
  for (const DrawCmd& d : list) {
    Item p;
    uint64_t key = 0;
    if (d.kind != DrawCmd::Sprite || d.ui || !ItemFor(d, p, key) || p.text ||
        !RasterCache::Striped(p.id, p.w, p.h, p.ui))
      continue;
    for (int s = 0, n = RasterCache::StripCount(p.h, outH); s < n; ++s) {
      Item q = p;
      q.strip = s;
      auto [it, fresh] = largeAt.try_emplace(Key(q), large_.size());
      if (fresh) large_.push_back({Key(q), q, {}, false});
      large_[it->second].at.push_back(Place(d, q, s));
    }
  }
  for (Large& l : large_) l.released = (l.distance = Distance(l, 0, 0)) > kNearScreens;
  std::unordered_map<uint64_t, bool> seen;
  size_t texts = 0;
  for (const DrawCmd& d : list) {
    Item p;
    uint64_t key = 0;
    // Texts by the hundred are the labels of a long list (a map's level numbers), most far
    // off screen: those are rendered as they come.
    if (d.kind == DrawCmd::Text && HasFont() && d.text && !d.text->empty() &&
        ++texts > kMaxPreparedTexts)
      continue;
    if (!ItemFor(d, p, key)) continue;
    if (p.text) {
      if (!seen.emplace(key, true).second) continue;
      items_.push_back(std::move(p));
      continue;
    }
    const SpriteDef* def = Sprites::Get(p.id);
    if (d.loopSizes) QueueLoop(d, *def);
    rasters_->NoteRestSize(p.id, p.w, p.h, p.flipX, p.flipY, p.ui);
    if (!seen.emplace(key, true).second) continue;
    if (!p.ui && RasterCache::Striped(p.id, p.w, p.h, p.ui)) {
      // Its strips near the output, each on its own.
      for (int s = 0, n = RasterCache::StripCount(p.h, outH); s < n; ++s) {
        Item q = p;
        q.strip = s;
        const uint64_t k = Key(q);
        if (auto far = largeAt.find(k); far != largeAt.end() && large_[far->second].released)
          continue;
        if (Raster* r = rasters_->Find(k, q.id, q.w, q.h))
          r->pinned = true;
        else
          items_.push_back(std::move(q));
      }
      continue;
    }
    if (!def->family.empty() && !d.ui && !d.fixedSprite) {
      // The rest of its family at the same size (in the world, where one object shows any of
      // them: the board's blocks).
      for (size_t i = 0; i < Sprites::Count(); ++i) {
        if (Sprites::Family(static_cast<SpriteId>(i)) != def->family) continue;
        const SpriteDef* other = Sprites::Get(static_cast<SpriteId>(i));
        if (!other || other == def) continue;
        Item q = p;
        q.id = static_cast<SpriteId>(i);
        uint64_t k = RasterCache::Key(q.id, q.w, q.h, q.flipX, q.flipY, q.ui);
        if (!seen.emplace(k, true).second) continue;
        if (Raster* r = rasters_->Find(k, q.id, q.w, q.h)) {
          r->pinned = true;
        } else {
          items_.push_back(std::move(q));
        }
      }
    }
    if (Raster* r = rasters_->Find(key, p.id, p.w, p.h)) {
      r->pinned = true;
      continue;
    }
    items_.push_back(std::move(p));
  }
  // What this list showed built for the first time and has nothing to make of (a map's pages
  // far off, a sprite whose rasters are all there) goes back as a finished job's would.
  std::vector<SpriteId> ids;
  ids.reserve(seen.size());
  for (const DrawCmd& d : list)
    if (d.kind == DrawCmd::Sprite && d.sprite != kNoSprite) ids.push_back(d.sprite);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  GiveBackShapes(ids);
  if (!shown) return;
  // What the first frame draws comes first, and that frame waits for it (HoldFrame); then what
  // it draws under a cover, which the cover waits for before it goes (ShownReady).
  std::unordered_map<uint64_t, int> onScreen;  // 2: in sight, 1: covered
  size_t uncovered = FirstUncovered(*shown, outW, outH);
  for (size_t i = 0; i < shown->size(); ++i) {
    Item p;
    uint64_t key = 0;
    const DrawCmd& d = (*shown)[i];
    if (!ItemFor(d, p, key)) continue;
    const int at = i >= uncovered ? 2 : 1;
    if (!p.text && !p.ui && RasterCache::Striped(p.id, p.w, p.h, p.ui)) {
      // A large sprite's strips: those in the output as drawn there, the rest of those near
      // it (the others are not queued) as covered: waited for before a cover goes, but not
      // holding the picture.
      for (int s = 0, n = RasterCache::StripCount(p.h, outH); s < n; ++s) {
        const SDL_FRect r = Place(d, p, s);
        const bool out = r.x >= static_cast<float>(outW) || r.x + r.w <= 0 ||
                         r.y >= static_cast<float>(outH) || r.y + r.h <= 0;
        Item q = p;
        q.strip = s;
        int& rank = onScreen[Key(q)];
        rank = std::max(rank, out ? 1 : at);
      }
      continue;
    }
    int& rank = onScreen[key];
    rank = std::max(rank, at);
  }
  std::vector<std::pair<int, size_t>> order;  // (rank, index), sorted by rank first
  order.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    auto it = onScreen.find(Key(items_[i]));
    int rank = it == onScreen.end() ? 0 : it->second;
    order.emplace_back(rank, i);
    if (rank == 2) ++visibleEnd_;
    if (rank > 0) ++shownEnd_;
  }
  if (shownEnd_ == 0) return;
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (const auto& [rank, i] : order) sorted.push_back(std::move(items_[i]));
  items_ = std::move(sorted);
  holdLeft_ = visibleEnd_ > 0 ? kMaxHoldFrames : 0;
}

bool PrepareQueue::HoldFrame(double seconds, bool drewAny) {
  if (holdLeft_ == 0 || !drewAny) return false;
  if (next_ >= visibleEnd_ || !Preparing()) {
    holdLeft_ = 0;
    return false;
  }
  --holdLeft_;
  Step(seconds);
  return true;
}

void PrepareQueue::Run(Uint64 deadline) {
  bool worked = false;  // some item finished in this slice
  while (next_ < items_.size()) {
    if (deadline && SDL_GetPerformanceCounter() >= deadline) return;
    Item& p = items_[next_];
    if (p.text) {
      uint64_t hash = HashBytes(p.str.data(), p.str.size());
      const std::string& text = p.wrap ? texts_->Wrapped(p.str, hash, p.px, p.maxW) : p.str;
      int px = p.fit ? texts_->FitPixelSize(text, hash, p.px, p.maxW, p.maxH) : p.px;
      TextEntry* fb = nullptr;
      texts_->Get(text, hash, px, true, &fb);
      ++next_;
      worked = true;
      continue;
    }
    if (!job_.active) {
      const SpriteDef* def = Sprites::Get(p.id);
      const uint64_t key = Key(p);
      if (!def) {
        ++next_;
        continue;
      }
      if (Raster* r = rasters_->Find(key, p.id, p.w, p.h)) {  // drawn meanwhile
        r->pinned = true;
        ++next_;
        worked = true;
        DoneWithShape(p.id);
        continue;
      }
      if (!Sprites::HasShape(p.id)) {
        // Its triangles were given back: building them again (a map page: most of a
        // millisecond) is a step of its own, begun in a slice with room for the longest
        // rebuild yet (or at the start of one), and the bands wait for the next slice when it
        // used this one up.
        const Uint64 t0 = SDL_GetPerformanceCounter();
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        if (deadline && worked &&
            t0 + static_cast<Uint64>(rebuildWorst_ * freq) > deadline)
          return;
        Sprites::Shape(p.id);
        const double spent = draw::SecondsSince(t0);
        ++shapesRebuilt_;
        shapeRebuildSeconds_ += spent;
        rebuildWorst_ = std::max(rebuildWorst_, spent);
        if (deadline && SDL_GetPerformanceCounter() >= deadline) return;
      }
      job_ = RasterJob(key, p.id, Sprites::Shape(p.id), p.w, p.h, p.flipX, p.flipY, p.ui);
      if (p.strip >= 0) {
        int row0 = 0, row1 = 0;
        RasterCache::StripSpan(p.strip, p.h, ctx_.outH, row0, row1);
        job_.SetRows(p.strip, row0, row1);
      }
      jobVersion_ = Sprites::Version(p.id);
      job_.active = job_.Start(&ctx_);
      if (!job_.active) {
        job_.Free();
        ++next_;
        DoneWithShape(p.id);
        continue;
      }
    }
    if (!job_.Step(deadline)) return;
    SDL_Rect opaque{0, 0, 0, 0};
    std::vector<std::pair<int, int>> rows;
    SDL_Texture* tex = job_.Finish(
        ctx_, &opaque,
        static_cast<long>(job_.w) * job_.Rows() >= RasterCache::kRowsPixels ? &rows : nullptr);
    job_.Free();
    job_.active = false;
    rasters_->Store(job_, jobVersion_, tex, true, opaque, std::move(rows));
    ++next_;
    worked = true;
    DoneWithShape(job_.id);
  }
  if (!items_.empty()) {
    items_.clear();
    items_.shrink_to_fit();
    next_ = 0;
    visibleEnd_ = 0;
    shownEnd_ = 0;
  }
}

bool PrepareQueue::Step(double seconds) {
  if (!Preparing()) return false;
  if (seconds <= 0) return true;  // the frame's time is gone already
  Run(SDL_GetPerformanceCounter() +
             static_cast<Uint64>(seconds * static_cast<double>(SDL_GetPerformanceFrequency())));
  return Preparing();
}

SDL_FRect PrepareQueue::Place(const DrawCmd& d, const Item& p, int strip) const {
  const float w = std::fabs(d.dst.w), h = std::fabs(d.dst.h);
  SDL_FRect r{d.dst.cx - w / 2, static_cast<float>(ctx_.outH) - (d.dst.cy + h / 2), w, h};
  if (strip < 0) return r;
  int row0 = 0, row1 = 0;
  RasterCache::StripSpan(strip, p.h, ctx_.outH, row0, row1);
  r.y += static_cast<float>(p.flipY ? p.h - row1 : row0);
  r.h = static_cast<float>(row1 - row0);
  return r;
}

float PrepareQueue::Distance(const Large& l, float dx, float dy) const {
  const float w = static_cast<float>(ctx_.outW), h = static_cast<float>(ctx_.outH);
  float nearest = 1e9f;
  for (const SDL_FRect& r : l.at) {
    // The camera moved right by dx moves the world left; moved up, the world down (y down).
    float x = r.x - dx, y = r.y + dy;
    float gapX = std::max({0.f, x - w, -(x + r.w)}) / w;
    float gapY = std::max({0.f, y - h, -(y + r.h)}) / h;
    nearest = std::min(nearest, std::max(gapX, gapY));
  }
  return nearest;
}

void PrepareQueue::Still() {
  if (nearSeen_ && stillFrames_ < kRestFrames) Near(nearCamera_);
}

void PrepareQueue::Near(const Camera& camera) {
  nearCamera_ = camera;
  nearSeen_ = true;
  waitingLarge_ = 1e9f;
  // (A new scale, or a new size of output, comes with a new preparation.)
  if (large_.empty() || camera.PixelsPerUnit() != preparedPpu_) return;
  const float dx = (camera.position.x - preparedAt_.x) * preparedPpu_;
  const float dy = (camera.position.y - preparedAt_.y) * preparedPpu_;
  const bool still = camera.position.x == nearAt_.x && camera.position.y == nearAt_.y;
  stillFrames_ = still ? std::min(stillFrames_ + 1, kRestFrames) : 0;
  nearAt_ = camera.position;
  const float farOff = stillFrames_ >= kRestFrames ? kNearScreens : kFarScreens;
  for (Large& l : large_) {
    const float far = l.distance = Distance(l, dx, dy);
    const Item& p = l.item;
    if (l.released && far <= kNearScreens) {
      l.released = false;
      if (rasters_->Find(l.key, p.id, p.w, p.h)) continue;
      if (QueueSettled(p.id, p.w, p.h, p.flipX, p.flipY, p.ui, p.strip)) ++remade_;
      waitingLarge_ = std::min(waitingLarge_, far);
    } else if (!l.released && far > farOff) {
      Raster* r = rasters_->Find(l.key, p.id, p.w, p.h);
      if (!r) continue;  // not made yet: it is, and goes once it is
      if (r->lastUsed == ctx_.frame) continue;
      releasedBytes_ += static_cast<size_t>(r->w) * static_cast<size_t>(r->rows) * 4;
      rasters_->Release(l.key);
      l.released = true;
    } else if (!l.released && remade_ > 0 &&
               !rasters_->Find(l.key, p.id, p.w, p.h)) {
      waitingLarge_ = std::min(waitingLarge_, far);  // made again, not finished yet
    }
  }
}

float PrepareQueue::LargeDistance(uint64_t key) const {
  for (const Large& l : large_)
    if (l.key == key) return l.distance;
  return 1e9f;
}

bool PrepareQueue::Pending(SpriteId id) const {
  if (job_.active && job_.id == id) return true;
  for (size_t i = next_; i < items_.size(); ++i)
    if (!items_[i].text && items_[i].id == id) return true;
  return false;
}

bool PrepareQueue::KeepsShape(SpriteId id) {
  return !Sprites::Family(id).empty() || Sprites::ShapeBytes(id) < kKeepShapeBytes;
}

void PrepareQueue::DoneWithShape(SpriteId id) {
  if (!Sprites::HasShape(id) || KeepsShape(id) || Pending(id)) return;
  size_t bytes = Sprites::ReleaseShape(id);
  if (bytes == 0) return;
  shapeBytesGivenBack_ += bytes;
  ++shapesGivenBack_;
}

void PrepareQueue::GiveBackShapes(const std::vector<SpriteId>& sorted) {
  std::vector<SpriteId> pending;
  if (job_.active) pending.push_back(job_.id);
  for (size_t i = next_; i < items_.size(); ++i)
    if (!items_[i].text) pending.push_back(items_[i].id);
  std::sort(pending.begin(), pending.end());
  for (SpriteId id : sorted) {
    if (!Sprites::HasShape(id) || KeepsShape(id) ||
        std::binary_search(pending.begin(), pending.end(), id))
      continue;
    size_t bytes = Sprites::ReleaseShape(id);
    if (bytes == 0) continue;
    shapeBytesGivenBack_ += bytes;
    ++shapesGivenBack_;
  }
}
