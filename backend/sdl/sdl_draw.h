// Draws the engine's draw list with an SDL renderer. Sprites are rasterised (supersampled) at
// the exact pixel size they are drawn at and text is rendered through FreeType at its pixel size,
// so that a frame is a list of one-to-one copies: no scaled copy, which SDL's software renderer
// makes through temporary surfaces. A size that changes from frame to frame (a pop, a panel
// opening) is drawn scaled from the nearest raster until it settles; the line overlay is drawn
// as soft 2-pixel quads. With partial redraw on, only the rectangles whose drawing differs from
// the last frame are drawn again. On the software renderer, what large opaque items cover (a
// map's pages, a backdrop) is neither cleared first nor drawn under them, and opaque fills go
// straight into the frame.
//
// SdlDraw resolves each draw command into render items and puts them on the output; the work
// behind that lives in parts of its own, each with its header:
//   raster_cache.h    sprites rasterised at the sizes drawn: sizes, settling, eviction
//   sprite_raster.h   rasterising one sprite, a band of rows at a time
//   prepare_queue.h   the preparation of what a scene may show: slices, holds, covers
//   text_cache.h      text textures, a texture a line
//   damage_tracker.h  the rectangles that changed since the last frame
//   line_layers.h     runs of the line overlay drawn from rasterised layers
//   blitters.h        tinted and scaled copies and fills straight into the software renderer's
//                     pixels
//   draw_context.h    what they share: the renderer, the frame, textures and their twins
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backend/sdl/damage_tracker.h"
#include "backend/sdl/draw_context.h"
#include "backend/sdl/line_layers.h"
#include "backend/sdl/prepare_queue.h"
#include "backend/sdl/raster_cache.h"
#include "backend/sdl/text_cache.h"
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

  // Opens the font; false (text is then not drawn), with the reason in *error when given, when
  // it cannot be read.
  bool SetFont(const std::string& path, std::string* error = nullptr);
  bool HasFont() const { return texts_.HasFont(); }

  // Draws the list over the camera background. Output height is needed to flip y.
  void Render(const std::vector<DrawCmd>& list, const Camera& camera, int outWidth, int outHeight);
  // The surface the software renderer draws into (the window's surface, or the frame's): scaled
  // and tinted copies are then drawn into it directly. Null (the default, and for a GPU
  // renderer): all through SDL. Only 32-bit XRGB and ARGB surfaces are drawn into.
  void SetTarget(SDL_Surface* surface) {
    ctx_.target = ctx_.software && surface && surface->format->BytesPerPixel == 4 &&
                          (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                           surface->format->format == SDL_PIXELFORMAT_ARGB8888)
                      ? surface
                      : nullptr;
  }
  // A sprite size with no raster to stand in for it is queued to be made between frames and
  // left out until it is (a frame or more), rather than made at once (the window's frames). Off
  // (the default, for screenshots): made at once, and every text is made at its own size too
  // rather than drawn scaled from another size of it for a few frames.
  void SetDeferRasters(bool on) { ctx_.defer = on; }
  // Draw only the rectangles that differ from the last frame drawn (for a target that keeps
  // its pixels between frames: the software renderer). Off: every frame is drawn whole.
  void SetPartialRedraw(bool on) { partial_ = on; }
  // The next frame is drawn whole (the target's pixels were lost or are unknown).
  void Invalidate() { haveLast_ = false; }
  // What the last Render drew: the whole output, or these rectangles (output pixels, origin
  // top-left; none when nothing had changed).
  bool DrewWhole() const { return drewWhole_; }
  const std::vector<SDL_Rect>& DrawnRects() const { return damage_.Rects(); }
  // The last frame drew something scaled in place of a size that had not settled yet: draw
  // again next frame even if nothing changed, so that it ends sharp.
  bool Unsettled() const { return ctx_.unsettled; }

  // Queues the sprites and texts of `list` (Engine::BuildPrepareList) to be rasterised at the
  // sizes they are drawn at and kept until the next Prepare, so that their first frames on
  // screen cost no more than any other. The work is done a slice at a time, at the end of
  // each Render and in PrepareStep. `shown`, when given, is what the scene draws first
  // (Engine::BuildDrawList): that is prepared before the rest, and HoldFrame says to wait for it.
  // `newScene`: `list` is a new scene's, and what the scene before it alone drew is given back
  // at once, before the new one's is made (its picture stays up, but is not drawn again).
  void Prepare(const std::vector<DrawCmd>& list, const Camera& camera, int outWidth, int outHeight,
               const std::vector<DrawCmd>* shown = nullptr, bool newScene = false);
  // After a Prepare given what is shown: while some of that is not rasterised yet, does up to
  // `seconds` of it and returns true, and the caller draws nothing this frame (the last picture,
  // the scene before or its loading cover, stays up). At most kMaxHoldFrames frames, so that a
  // scene with much to show first is not held back long; then false until the next Prepare.
  // The program's first picture is not held: there is none before it to keep up.
  bool HoldFrame(double seconds) { return queue_.HoldFrame(seconds, drewAny_); }
  // Everything drawn in the frame given to Prepare as shown, in sight or under a cover, is
  // rasterised (a cover fading away then reveals no new work).
  bool ShownReady() const { return queue_.ShownReady(); }
  static constexpr int kMaxHoldFrames = PrepareQueue::kMaxHoldFrames;
  // The preparation a held frame takes on when `spent` seconds of it have gone already: the
  // rest of 4.5 ms, at least 1.5 ms (a band of a large sprite can run past its deadline).
  static double HoldSeconds(double spent) { return PrepareQueue::HoldSeconds(spent); }
  // Does up to `seconds` of the queued preparation (for frames that draw nothing); true while
  // some is left.
  bool PrepareStep(double seconds) {
    queue_.Still();  // a frame that draws nothing: the camera has not moved
    return queue_.Step(seconds);
  }
  // The preparation a frame that draws nothing takes on, in seconds; a frame that draws takes
  // what its drawing leaves of 5 ms, up to 3.5 ms.
  static constexpr double kStillPrepareSeconds = PrepareQueue::kStillPrepareSeconds;
  // What a frame that draws nothing gives the preparation now, `spent` seconds into it:
  // kStillPrepareSeconds, or while the last frame drawn lay under a cover over the whole output
  // (a loading window) the rest of kCoveredSeconds.
  double StillPrepareSeconds(double spent) const {
    return ctx_.covered ? PrepareQueue::kCoveredSeconds - spent : kStillPrepareSeconds;
  }
  // The seconds the frame about to be drawn has taken before its Render (the step): a covered
  // frame's preparation keeps the whole frame inside kCoveredSeconds.
  void FrameSpent(double seconds) { spentBefore_ = seconds; }
  // The last frame drawn lay under an opaque cover over the whole output.
  bool Covered() const { return ctx_.covered; }
  bool Preparing() const { return queue_.Preparing(); }
  // Textures became invalid (device reset) or the screen size changed: rebuild as needed.
  void DropTextures();

  // The screen has stopped changing: gives back what the last drawn frame did not use and was
  // not prepared, and returns freed memory to the system.
  void Trim();

  // Cache sizes, for diagnostics and tests.
  size_t CachedSpriteCount() const { return rasters_.Count(); }
  // Sizes of sprite `id` rasterised.
  size_t CachedSpriteCount(SpriteId id) const { return rasters_.Count(id); }
  size_t CachedTextCount() const { return texts_.Count(); }
  // Bytes of pixels held in textures (sprites and texts with their twins).
  size_t TextureBytes() const { return rasters_.Bytes() + texts_.Bytes() + lines_.Bytes(); }
  // Runs of the line overlay drawn from layers (on, the default) or through SDL's triangles.
  void SetLineLayers(bool on) { lineLayers_ = on; }
  size_t LineRunsLayered() const { return lines_.Count(); }
  // Sprites and texts rasterised so far.
  uint64_t RasterCount() const { return ctx_.rasterCount; }
  // Pixels left uncleared so far because opaque items cover them.
  uint64_t CoveredPixels() const { return coveredPixels_; }
  // The parts, for tests and benchmarks.
  const RasterCache& Rasters() const { return rasters_; }
  const PrepareQueue& Queue() const { return queue_; }

 private:
  void Resolve(const DrawCmd& d, float uiScale);
  void ResolveSprite(const DrawCmd& d, float uiScale);
  // A large sprite held as strips (RasterCache::Striped): the strips that lie in the output.
  void ResolveStrips(const DrawCmd& d, int w, int h, bool flipX, bool flipY, float fill);
  void ResolveNineSlice(const DrawCmd& d, const SpriteDef& def, float uiScale, float fill, int w,
                        int h);
  void ResolveText(const DrawCmd& d);
  void ResolveLine(const DrawCmd& d);
  // Adds a copy of `tex` (a raster's or a text line's, with its twins and serial).
  // `opaque`: the texture's pixels that are fully opaque, when known, and `opaqueRows` the bands
  // of its rows opaque from edge to edge (for a copy of its whole width).
  void AddCopy(SDL_Texture* tex, Twins& twins, uint32_t serial, SDL_Rect src, SDL_FRect dst,
               SDL_Color c, const SDL_Rect* opaque,
               const std::vector<std::pair<int, int>>* opaqueRows);
  void DrawItem(const RenderItem& it, const SDL_Rect* clip);
  // A copy drawn straight into the target rather than through SDL (every copy, with the
  // software renderer).
  bool Direct(const RenderItem& it) const;
  // Draws the items that meet `clip` (all of them without one) and show in `area`.
  void DrawItems(const SDL_Rect* clip, const SDL_Rect& area);
  // The items of this frame that paint a large rectangle opaque (RenderItem::opaque).
  void FindCovers();
  // Item `i` shows nowhere in `area`: a later cover paints all of that part of it.
  bool Hidden(size_t i, const SDL_Rect& area) const;
  // Fills `r` with the background but for the rows of it that covers as wide as it hide.
  void ClearUncovered(const SDL_Rect& r, SDL_Color bg);

  DrawContext ctx_;
  PrepareQueue queue_;
  RasterCache rasters_;
  TextCache texts_;
  LineLayers lines_;
  DamageTracker damage_;
  bool lineLayers_ = true;

  std::vector<RenderItem> items_, lastItems_;
  std::vector<SDL_Vertex> lineVerts_;
  bool partial_ = false;
  std::vector<int> columns_;  // source columns of a scaled copy's output pixels
  bool haveLast_ = false;
  bool drewAny_ = false;  // a picture has been drawn since the target was set up
  bool drewWhole_ = false;
  int lastW_ = 0, lastH_ = 0;
  SDL_Color lastBg_{0, 0, 0, 0};
  std::vector<std::pair<size_t, SDL_Rect>> covers_;  // (item, its opaque rectangle)
  double spentBefore_ = 0;  // FrameSpent, for the next Render
  Vec3 lastCamera_;  // the camera of the last Render
  bool haveCamera_ = false;
  std::vector<std::pair<int, int>> bands_;
  uint64_t coveredPixels_ = 0;
};
