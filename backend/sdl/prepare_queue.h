// The preparation scheduler: what a scene may show (Engine::BuildPrepareList) is rasterised
// ahead of its first frames on screen, a slice of time at a time, so that no frame stalls on a
// new sprite or text.
//
// Slices. The work runs at the end of each frame drawn (what the drawing left of kRenderSeconds,
// at most kDrawnPrepareSeconds) and in frames that draw nothing (kStillPrepareSeconds); a large
// sprite is made a band of rows at a time (RasterJob) and carries on in the next slice.
//
// Holds. Given the frame the scene shows first, what it shows in sight is prepared before the
// rest, and HoldFrame tells the caller to keep the last picture up (at most kMaxHoldFrames
// frames) until that is made, so that a new scene's first frame makes nothing. The program's
// first picture is not held: there is none before it to keep up.
//
// Covers. An opaque rectangle over the whole output (a loading window's backdrop) hides what is
// drawn before it (FirstUncovered): that is neither waited for nor drawn, but it comes next in
// line, and ShownReady says when it is all made (a cover fading away then reveals no new work).
// While such a cover is up the slices are longer (kCoveredSeconds).
//
// Besides the scene's list it takes sizes that settled in play (RasterCache) and the sizes a
// looping sprite steps through.
//
// Near and far. A large sprite of the scene's world (a map's page: kLargeBytes or more) is
// rasterised only while one of its places lies within kNearScreens screens of the output; one
// whose places are all further than kFarScreens is given back, and queued again, next in line,
// as one of them comes within kNearScreens (Near, each frame, with the camera as it is then).
// Such a sprite is held as strips of rows (RasterCache::Striped), and each strip is near or far
// on its own, by where its rows lie: at rest only the strips within kNearScreens are held.
// The shown frame holds (HoldFrame) for the strips in the output, and a cover waits (ShownReady)
// for all those near it. Once the camera has stood still kRestFrames frames, the strips further
// than kNearScreens go too: the margin up to kFarScreens only keeps a moving picture from making
// a strip again and again.
//
// Shapes. A sprite's triangles are needed only while a raster of it is being made. Once a raster
// job of a sprite finishes (or a preparation finds nothing to make of a sprite it shows) and no
// other job or queued size of it is waiting, its triangles are given back (Sprites::ReleaseShape)
// when they hold kKeepShapeBytes or more and it is of no family: the map's pages (190-300 KB
// each), the buttons, panels and other large art (20-60 KB). They are built again from their
// builders when a size of them is queued (a page come near again: 0.4-0.6 ms, a step of its own
// in the slice; a button 0.03-0.16 ms). Small shapes stay, and so do a family's (the board's
// blocks, rasterised at new sizes as tweens run): play does not wait for its blocks' shapes.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backend/sdl/draw_context.h"
#include "backend/sdl/sprite_raster.h"
#include "platform/engine.h"

class RasterCache;
class TextCache;

// The first command of `list` not hidden under an opaque one covering the whole outW x outH
// output (0 when none is).
size_t FirstUncovered(const std::vector<DrawCmd>& list, int outW, int outH);

class PrepareQueue {
 public:
  static constexpr int kMaxHoldFrames = 10;
  static constexpr double kRenderSeconds = 0.005;         // a frame's drawing and preparation
  static constexpr double kDrawnPrepareSeconds = 0.0035;  // and the most of it preparation takes
  static constexpr double kStillPrepareSeconds = 0.0045;  // a frame that draws nothing
  static constexpr double kMinPrepareSlice = 0.0005;      // less is not worth starting
  // Behind a cover over the whole output (a loading window) a frame's drawing and preparation
  // may take 6 ms, all of it preparation if need be: the cover's picture hardly changes, and
  // what it waits for comes sooner (a frame still keeps well inside 8 ms with its copy to the
  // screen and a band's slack).
  static constexpr double kCoveredSeconds = 0.006;
  static constexpr size_t kMaxPreparedTexts = 200;        // texts a scene prepares
  // The preparation a held frame takes on when `spent` seconds of it have gone already: the
  // rest of 4.5 ms, at least 1.5 ms (a band of a large sprite can run past its deadline).
  static double HoldSeconds(double spent) { return spent < 0.003 ? 0.0045 - spent : 0.0015; }

  explicit PrepareQueue(DrawContext& ctx) : ctx_(ctx) {}
  void Attach(RasterCache* rasters, TextCache* texts) {
    rasters_ = rasters;
    texts_ = texts;
  }

  // Queues what `list` draws, made anew; `shown` (when given) is what the scene draws first.
  void Prepare(const std::vector<DrawCmd>& list, const Camera& camera, int outW, int outH,
               const std::vector<DrawCmd>* shown);
  // While what the shown frame has in sight is not all made: does up to `seconds` of it and
  // returns true (the caller keeps the last picture up), at most kMaxHoldFrames times.
  bool HoldFrame(double seconds, bool drewAny);
  // Does up to `seconds` of the work; true while some is left.
  bool Step(double seconds);
  bool Preparing() const { return next_ < items_.size(); }
  bool ShownReady() const { return next_ >= shownEnd_ || !Preparing(); }

  // Sprite `id` at w x h next in line (after a job under way); false when it is queued or
  // under way already.
  // `strip` >= 0: that strip of a large sprite (RasterCache::Striped).
  bool QueueSettled(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui, int strip = -1);
  // Queues (pinned, as the scene's preparation) the sizes a looping sprite steps through, once
  // each loop.
  void QueueLoop(const DrawCmd& d, const SpriteDef& def);
  // The job under way when it is the raster `key` of version `version` of its sprite: moved to
  // `out` (to be finished at once) and taken off the queue.
  bool TakeJob(uint64_t key, uint64_t version, RasterJob& out);

  // Shapes (see above). A raster of sprite `id` was made, or found made: gives its triangles
  // back when they are large and nothing more waits to be made of it.
  void DoneWithShape(SpriteId id);
  static constexpr size_t kKeepShapeBytes = 16 * 1024;
  // Whether a job of sprite `id` is under way or a size of it waits in the queue.
  bool Pending(SpriteId id) const;
  // Shapes given back so far and their bytes; shapes built again for a job and the time that took.
  size_t ShapesGivenBack() const { return shapesGivenBack_; }
  size_t ShapeBytesGivenBack() const { return shapeBytesGivenBack_; }
  size_t ShapesRebuilt() const { return shapesRebuilt_; }
  double ShapeRebuildSeconds() const { return shapeRebuildSeconds_; }

  // Gives back the rasters of large world sprites now far off and queues those come near
  // (see above); the camera as it is this frame.
  void Near(const Camera& camera);
  // A frame that draws nothing (the camera as Near last saw it): it counts towards the rest.
  void Still();
  static constexpr size_t kLargeBytes = 1024 * 1024;
  static constexpr float kNearScreens = 0.5f, kFarScreens = 1.0f;
  static constexpr int kRestFrames = 30;
  // How far (in screens) the nearest large sprite waiting to be made again lies from the output
  // (as Near last saw it; a large number when none waits). While the picture moves and that is
  // further than kUrgentScreens, the work takes short slices (kMovingSeconds): the page comes
  // in sight only some frames later, and the frames of a drag stay light.
  float WaitingLargeDistance() const { return waitingLarge_; }
  static constexpr float kUrgentScreens = 0.2f;
  static constexpr double kMovingSeconds = 0.0015;
  // How far (in screens) the strip of a large sprite under raster key `key` lay from the output
  // as Near last saw it (a large number when the scene has no such strip).
  float LargeDistance(uint64_t key) const;
  // Bytes of large sprites' rasters given back so far, and the rasters of them queued again.
  size_t ReleasedBytes() const { return releasedBytes_; }
  size_t Remade() const { return remade_; }

  // Drops the work queued (textures went).
  void Clear();

  // Something a scene may show, waiting to be prepared.
  struct Item {
    bool text = false;
    SpriteId id = kNoSprite;
    int w = 0, h = 0;
    bool flipX = false, flipY = false, ui = false, fit = false, wrap = false;
    int strip = -1;  // a strip of a large sprite (-1: the whole sprite)
    std::string str;
    int px = 0;
    float maxW = 0, maxH = 0;
  };
  // The item that prepares what `d` draws, and its key; false when it draws nothing to prepare.
  bool ItemFor(const DrawCmd& d, Item& p, uint64_t& key) const;
  static uint64_t Key(const Item& p);
  // The queue, for tests: the items, the next one, and the ends of what the shown frame has in
  // sight and of all it draws.
  const std::vector<Item>& Items() const { return items_; }
  size_t Next() const { return next_; }
  size_t VisibleEnd() const { return visibleEnd_; }
  size_t ShownEnd() const { return shownEnd_; }

 private:
  void Queue(const std::vector<DrawCmd>& list, const Camera& camera, int outW, int outH,
             const std::vector<DrawCmd>* shown);
  void Run(Uint64 deadline);
  bool HasFont() const;
  // Whether sprite `id` keeps its triangles whatever is made of it.
  static bool KeepsShape(SpriteId id);
  // DoneWithShape for each of `sorted` (ascending ids).
  void GiveBackShapes(const std::vector<SpriteId>& sorted);

  DrawContext& ctx_;
  RasterCache* rasters_ = nullptr;
  TextCache* texts_ = nullptr;
  std::vector<Item> items_;
  uint64_t loopsQueued_[16] = {};  // the loops queued since the scene's preparation
  size_t nextLoop_ = 0;
  size_t next_ = 0;
  size_t visibleEnd_ = 0;  // items_ before this index are in sight in the shown frame,
  size_t shownEnd_ = 0;    // and before this one drawn in it, in sight or covered
  int holdLeft_ = 0;       // frames HoldFrame may still keep the last picture up
  RasterJob job_;
  uint64_t jobVersion_ = 0;  // the version of job_'s sprite it is made of
  // The places of sprite `d` draws in output pixels (y down), strip `strip` of it when >= 0.
  SDL_FRect Place(const DrawCmd& d, const Item& p, int strip) const;
  // The scene's large world sprites' strips, each with its places (output pixels, y down, the camera
  // where it was at the preparation) and whether its raster is given back (or was never made).
  struct Large {
    uint64_t key = 0;
    Item item;
    std::vector<SDL_FRect> at;
    bool released = false;
    float distance = 0;  // as Near last saw it
  };
  // How far (in screens) the nearest place of `l` lies from the output, the camera moved by
  // (dx, dy) output pixels since the preparation.
  float Distance(const Large& l, float dx, float dy) const;
  std::vector<Large> large_;
  Vec3 preparedAt_;
  float preparedPpu_ = 0;
  size_t releasedBytes_ = 0, remade_ = 0;
  size_t shapesGivenBack_ = 0, shapeBytesGivenBack_ = 0, shapesRebuilt_ = 0;
  double shapeRebuildSeconds_ = 0;
  double rebuildWorst_ = 0.001;  // the longest rebuild of a shape yet (at first a guess)
  float waitingLarge_ = 1e9f;
  Camera nearCamera_;    // the camera as Near last saw it
  bool nearSeen_ = false;
  Vec3 nearAt_;
  int stillFrames_ = 0;  // frames running it has not moved
};
