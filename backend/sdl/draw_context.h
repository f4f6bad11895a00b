// What the parts of the window's drawing share: the renderer and the frame being drawn, the
// count and serial numbers of rasters made, and the making of textures, so that the raster
// cache, the text textures and the preparation work on one set of them.
//
// Textures for SDL's software renderer are streaming ones (a static texture is run-length
// encoded, its pixels freed and decoded again, allocating, whenever it is tinted or scaled),
// and each is copied once as it is made (SDL sets up a texture's blitter, allocating, the
// first time it is copied). A texture copied scaled or tinted through SDL gets a twin with the
// same pixels for that kind of copy, as SDL sets its blitter up again, allocating, whenever a
// texture goes from one kind of copy to another; with a target surface, scaled and tinted
// copies go straight into it (blitters.h) and need no twin.
#pragma once
#include <SDL.h>

#include <cstdint>

// Copies of one texture's pixels for the other kinds of copy: scaled, tinted, both.
struct Twins {
  SDL_Texture* tex[3] = {};
  uint64_t used = 0;  // the frame one was last asked for
  void Destroy();
  // Destroyed when none was asked for in the last `keep` frames.
  void DropUnused(uint64_t frame, uint64_t keep);
  int Count() const { return (tex[0] != nullptr) + (tex[1] != nullptr) + (tex[2] != nullptr); }
};

// Sizes asked for that had no raster: a size asked for `frames` drawn frames running has
// settled. A fixed ring of recent requests, shared by sprites, texts and fitted text sizes.
class SettleTracker {
 public:
  // True once `key` was asked for `frames` frames running, counting this one (`frame`).
  bool Settled(uint64_t key, uint64_t frame, int frames);

 private:
  struct Pending {
    uint64_t key = 0;
    uint64_t lastFrame = 0;
    int frames = 0;
  };
  Pending pending_[64];
};

struct DrawContext {
  explicit DrawContext(SDL_Renderer* r);

  // A texture of the surface's pixels, set up to be copied; null when none could be made.
  SDL_Texture* MakeTexture(SDL_Surface* s);
  // For SDL's software renderer only: a texture of w x h ARGB pixels to be drawn in while
  // locked (a streaming one, whose locked pixels are its own), not yet set up to be copied;
  // null when none could be made or the renderer is another.
  SDL_Texture* NewPixelTexture(int w, int h);
  // Sets a texture up to be copied, once its pixels are in (MakeTexture does it).
  void SetUpCopy(SDL_Texture* tex);
  // A texture of w x h pixels for lines of text, set up to be copied.
  SDL_Texture* NewTextTexture(int w, int h);
  // The texture to copy `tex` with for the kind of copy asked: itself for a plain one-to-one
  // copy (or one drawn straight into the target), else its twin for that kind.
  SDL_Texture* Twin(SDL_Texture* tex, Twins& twins, bool scaled, bool tinted);
  // True once `key` was asked for `frames` drawn frames running (always when preparing).
  bool Settled(uint64_t key, bool prepare, int frames) {
    return prepare || settle.Settled(key, frame, frames);
  }
  // This frame draws over a cover, an opaque rectangle over the whole output that hides what
  // is drawn before it (a loading window's backdrop; FirstUncovered): what it draws belongs to
  // the cover.
  void NoteCover(bool on) {
    covered = on;
    if (on) coverFrame = frame;
  }
  // Something a cover drew, last drawn in frame `lastUsed`, is no longer wanted: no cover has
  // been drawn for kCoverKeepFrames frames, and neither has it.
  static constexpr uint64_t kCoverKeepFrames = 10;
  bool CoverGone(uint64_t lastUsed) const {
    return frame - coverFrame > kCoverKeepFrames && frame - lastUsed > kCoverKeepFrames;
  }
  // Rasterising this frame has not used up its budget.
  bool InBudget() const { return rasterSpent < kRasterBudget; }
  static constexpr double kRasterBudget = 0.004;  // seconds a frame may spend on settled texts

  SDL_Renderer* renderer;
  bool software = false;         // the renderer is SDL's software one
  SDL_Surface* target = nullptr;  // its surface, drawn into directly (SdlDraw::SetTarget)
  bool defer = false;            // SdlDraw::SetDeferRasters
  int outW = 0, outH = 0;
  float worldPpu = 100;   // screen pixels per world unit
  uint64_t frame = 0;     // frames rendered
  uint32_t nextSerial = 1;
  uint64_t rasterCount = 0;
  double rasterSpent = 0;  // seconds spent rasterising in this frame
  bool unsettled = false;  // this frame drew something in place of a size not settled yet
  bool covered = false;    // this frame draws over a cover (NoteCover)
  uint64_t coverFrame = 0;  // the last frame drawn over one
  SettleTracker settle;

 private:
  void PrimeCopy(SDL_Texture* tex);
};
