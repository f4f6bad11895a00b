// The raster cache: sprites rasterised at the exact pixel sizes they are drawn at, so that a frame
// is a list of one-to-one copies.
//
// Sizes. A sprite asked for at a size with no raster is drawn from the nearest raster of it (and
// of its mirroring) that is no smaller (else the largest), scaled, when that is near enough (at least 60 % of the size
// asked; a pixel off either way is taken as it is); with none near enough it is rasterised now
// (or, in the window's frames, queued and left out a frame or more). A sprite whose size is still
// changing (a pop) is rasterised once at its size at rest (the largest it was prepared at, or its
// own size in the world) and drawn scaled from that.
//
// Settling. A size asked for kSettleFrames frames running has settled: it is queued to be made
// between frames (PrepareQueue) while the nearest raster stands in. A sprite that settles at new
// sizes again and again (a pulse) counts as churning: it then needs kChurnFrames / 4 frames.
//
// Eviction. Every raster remembers the frame it was last drawn in; one not drawn for
// kKeepFrames frames goes, unless the scene's preparation pinned it, and the twins of one not
// copied scaled or tinted for kTwinKeepFrames go sooner. What was drawn over a cover (a loading
// window over the scene being built under it: DrawContext::NoteCover) goes, pinned or not, once
// neither a cover nor it has been drawn for DrawContext::kCoverKeepFrames frames: a loading
// window comes back only with the next scene, which prepares it again (and anything asked for
// again is made again). Trim, when the screen stands still, gives back everything the last
// frame did not draw and nothing pinned, and what a cover drew when none is up. The scene's
// large world sprites (a map's pages) are given back when far off screen and made again when
// they come near (PrepareQueue::Near).
//
// Strips. A large world sprite (Striped: a map's page, the size of the output) is held as
// strips of StripRows rows, each its own raster (StripKey), made, kept and given back on its
// own: at rest only the strips near the screen are held. A strip's pixels are those rows of the
// whole raster (RasterJob::SetRows), and drawing the sprite copies the strips that lie in the
// output where the whole copy would have put those rows.
//
// Sprites. A raster stays its sprite's picture while the sprite's version (Sprites::Version) is
// the one it was made of: a sprite whose triangles were given back once rasterised (large art:
// PrepareQueue, "Shapes"), and perhaps built again since, keeps its rasters; one added again
// under its name (the editor, tests) loses them, and none of them stands in for a new size.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/sdl/draw_context.h"
#include "backend/sdl/sprite_raster.h"
#include "platform/graphics.h"

class PrepareQueue;

// One sprite at one exact size (and mirroring).
struct Raster {
  SDL_Texture* tex = nullptr;
  Twins twins;  // the same pixels for other kinds of copy
  SpriteId id = kNoSprite;
  uint64_t version = 0;  // the sprite's definition it was made of (Sprites::Version)
  int w = 0, h = 0;
  bool flipX = false, flipY = false;
  uint32_t serial = 0;
  uint64_t lastUsed = 0;
  bool pinned = false;
  bool overCover = false;  // drawn over a cover
  SDL_Rect opaque{0, 0, 0, 0};  // texture pixels that are all fully opaque
  // For a large raster, the bands of its rows fully opaque from edge to edge.
  std::vector<std::pair<int, int>> opaqueRows;
  // A strip of a large sprite (strip >= 0): its rows (w x rows, the texture's size) begin at
  // row y of the sprite as drawn; w and h are the whole sprite's.
  int strip = -1;
  int y = 0, rows = 0;
};

// The size a nine-slice sprite is rasterised at for a w x h box: its corners at the canvas scale
// (in the world: the drawn scale), shrunk together when the box is too small for them.
struct Piece {
  int w, h;
};
Piece NinePiece(const SpriteDef& def, int w, int h, bool ui, float uiScale);

class RasterCache {
 public:
  static constexpr uint64_t kKeepFrames = 600;      // an unused sprite size is kept
  static constexpr uint64_t kTwinKeepFrames = 600;  // and a copy of one for scaled or tinted use
  static constexpr int kSettleFrames = 3;           // frames running a new size settles in
  static constexpr uint64_t kChurnFrames = 120;     // settling at new sizes this often: a pulse

  RasterCache(DrawContext& ctx, PrepareQueue& queue) : ctx_(ctx), queue_(queue) {
    rasters_.reserve(512);
  }
  ~RasterCache() { Clear(); }
  RasterCache(const RasterCache&) = delete;
  RasterCache& operator=(const RasterCache&) = delete;

  static uint64_t Key(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui);
  // The key of strip `strip` of the raster under `key`.
  static uint64_t StripKey(uint64_t key, int strip);
  // Whether sprite `id` drawn at w x h is held as strips: a large sprite of the world, no
  // nine-slice and of no family (the board's blocks change size as they move).
  static bool Striped(SpriteId id, int w, int h, bool ui);
  // The rows of a strip for an output outH pixels high: a quarter of it, in whole bands of
  // rasterising (RasterJob::kBandRows).
  static int StripRows(int outH);
  // Strip `strip` of a sprite h rows high: rows [row0, row1) as drawn unmirrored; the number of
  // strips.
  static void StripSpan(int strip, int h, int outH, int& row0, int& row1);
  static int StripCount(int h, int outH);
  // The raster of strip `strip` of sprite `id` at w x h (Striped), made now when missing, or,
  // in the window's frames, queued and left out (null) a frame or more.
  Raster* GetStrip(SpriteId id, int w, int h, bool flipX, bool flipY, int strip);

  // The raster of sprite `id` at w x h pixels; when it is missing and the size has not
  // settled, `fallback` receives the nearest raster of the same sprite to draw scaled.
  Raster* Get(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui, Raster** fallback);
  // The raster stored under `key` when it is still of that sprite and size, else null. One whose
  // sprite was replaced since (a new version) is dropped; one whose sprite's triangles were
  // only given back and built again is still its picture.
  Raster* Find(uint64_t key, SpriteId id, int w, int h);
  // Keeps a finished job's texture (null: nothing), made of version `version` of its sprite
  // (as it was when the job began); the raster kept.
  Raster* Store(const RasterJob& j, uint64_t version, SDL_Texture* tex, bool pinned,
                SDL_Rect opaque, std::vector<std::pair<int, int>> rows = {});
  // A raster this large records its opaque rows.
  static constexpr long kRowsPixels = 256 * 256;

  // A new preparation: nothing is pinned, and no size at rest is known.
  void Unpin();
  // Gives back every raster not pinned: after a new scene's preparation, what the scene
  // before it alone drew (its picture is not drawn again). The bytes of pixels given back.
  size_t ReleaseUnpinned();
  // Sprite `id` (mirrored, canvas or world) was prepared at w x h: its size at rest is the
  // largest of those.
  void NoteRestSize(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui);

  // Gives back the raster under `key`; true when there was one.
  bool Release(uint64_t key);
  // Every kKeepFrames frames, what has not been drawn that long (see above).
  void Evict();
  // Each frame, what a cover drew once it went (see above); the bytes of pixels given back.
  size_t ReleaseCovered();
  // Gives back every raster not drawn in the last frame and not pinned, and, when the last
  // frame drew no cover, what a cover drew.
  void Trim();
  void Clear();

  size_t Count() const { return rasters_.size(); }
  size_t Count(SpriteId id) const;
  // Bytes of pixels held in textures, twins included.
  size_t Bytes() const;
  // Every raster kept, for the preparation's bookkeeping and tests.
  const std::unordered_map<uint64_t, Raster>& All() const { return rasters_; }

 private:
  // Makes the raster under `key` now (strip `strip` of the sprite when >= 0), finishing the
  // preparation's job of it when that is part way through, and keeps it: pinned when `pin` or
  // when the preparation was making it.
  Raster* MakeNow(uint64_t key, SpriteId id, uint64_t version, int w, int h, bool flipX,
                  bool flipY, bool ui, int strip, bool pin);
  void Destroy(Raster& r);
  static size_t RasterBytes(const Raster& r);
  // Gives back every raster `gone` says so of; the bytes of pixels given back.
  template <class Pred>
  size_t ReleaseIf(Pred gone);
  // `r` is drawn in this frame.
  void Use(Raster& r) {
    r.lastUsed = ctx_.frame;
    if (ctx_.covered) r.overCover = overCover_ = true;
  }

  DrawContext& ctx_;
  PrepareQueue& queue_;
  std::unordered_map<uint64_t, Raster> rasters_;
  bool overCover_ = false;  // some raster may have been drawn over a cover
  struct Churn {
    uint64_t lastFrame = 0;
    int count = 0;
    uint64_t lastBest = 0;  // the raster last drawn scaled in its place
  };
  std::unordered_map<uint64_t, Churn> churn_;  // per sprite: recent rasters of new sizes
  // Per sprite (and mirroring, and canvas or world): the largest size it was prepared at.
  std::unordered_map<uint64_t, std::pair<int, int>> restSize_;
};
