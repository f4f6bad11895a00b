// Draws the engine's draw list with an SDL renderer. Sprites are rasterised (supersampled) at
// the exact pixel size they are drawn at and text is rendered through FreeType at its pixel size,
// so that a frame is a list of one-to-one copies: no scaled copy, which SDL's software renderer
// makes through temporary surfaces. A size that changes from frame to frame (a pop, a panel
// opening) is drawn scaled from the nearest raster until it settles; the line overlay is drawn
// as soft 2-pixel quads. With partial redraw on, only the rectangles whose drawing differs from
// the last frame are drawn again.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine.h"

class SdlFont;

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
  bool HasFont() const { return !fontPath_.empty(); }

  // Draws the list over the camera background. Output height is needed to flip y.
  void Render(const std::vector<DrawCmd>& list, const Camera& camera, int outWidth, int outHeight);
  // The surface the software renderer draws into (the window's surface, or the frame's): scaled
  // and tinted copies are then drawn into it directly. Null (the default, and for a GPU
  // renderer): all through SDL. Only 32-bit XRGB and ARGB surfaces are drawn into.
  void SetTarget(SDL_Surface* surface) {
    target_ = software_ && surface && surface->format->BytesPerPixel == 4 &&
                      (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                       surface->format->format == SDL_PIXELFORMAT_ARGB8888)
                  ? surface
                  : nullptr;
  }
  // A sprite size with no raster to stand in for it is queued to be made between frames and
  // left out until it is (a frame or more), rather than made at once (the window's frames). Off
  // (the default, for screenshots): made at once, and every text is made at its own size too
  // rather than drawn scaled from another size of it for a few frames.
  void SetDeferRasters(bool on) { defer_ = on; }
  // Draw only the rectangles that differ from the last frame drawn (for a target that keeps
  // its pixels between frames: the software renderer). Off: every frame is drawn whole.
  void SetPartialRedraw(bool on) { partial_ = on; }
  // The next frame is drawn whole (the target's pixels were lost or are unknown).
  void Invalidate() { haveLast_ = false; }
  // What the last Render drew: the whole output, or these rectangles (output pixels, origin
  // top-left; none when nothing had changed).
  bool DrewWhole() const { return drewWhole_; }
  const std::vector<SDL_Rect>& DrawnRects() const { return dirty_; }
  // The last frame drew something scaled in place of a size that had not settled yet: draw
  // again next frame even if nothing changed, so that it ends sharp.
  bool Unsettled() const { return unsettled_; }

  // Queues the sprites and texts of `list` (Engine::BuildPrepareList) to be rasterised at the
  // sizes they are drawn at and kept until the next Prepare, so that their first frames on
  // screen cost no more than any other. The work is done a slice at a time, at the end of
  // each Render and in PrepareStep. `shown`, when given, is what the scene draws first
  // (Engine::BuildDrawList): that is prepared before the rest, and HoldFrame says to wait for it.
  void Prepare(const std::vector<DrawCmd>& list, const Camera& camera, int outWidth, int outHeight,
               const std::vector<DrawCmd>* shown = nullptr);
  // After a Prepare given what is shown: while some of that is not rasterised yet, does up to
  // `seconds` of it and returns true, and the caller draws nothing this frame (the last picture,
  // the scene before or its loading cover, stays up). At most kMaxHoldFrames frames, so that a
  // scene with much to show first is not held back long; then false until the next Prepare.
  // The program's first picture is not held: there is none before it to keep up.
  bool HoldFrame(double seconds);
  // Everything drawn in the frame given to Prepare as shown, in sight or under a cover, is
  // rasterised (a cover fading away then reveals no new work).
  bool ShownReady() const { return prepNext_ >= shownEnd_ || !Preparing(); }
  static constexpr int kMaxHoldFrames = 10;
  // The preparation a held frame takes on when `spent` seconds of it have gone already: the
  // rest of 4.5 ms, at least 1.5 ms (a band of a large sprite can run past its deadline).
  static double HoldSeconds(double spent) { return spent < 0.003 ? 0.0045 - spent : 0.0015; }
  // Does up to `seconds` of the queued preparation (for frames that draw nothing); true while
  // some is left.
  bool PrepareStep(double seconds);
  // The preparation a frame that draws nothing takes on, in seconds; a frame that draws takes
  // what its drawing leaves of 5 ms, up to 3.5 ms.
  static constexpr double kStillPrepareSeconds = 0.0045;
  bool Preparing() const { return prepNext_ < prep_.size(); }
  // Textures became invalid (device reset) or the screen size changed: rebuild as needed.
  void DropTextures();

  // The screen has stopped changing: gives back what the last drawn frame did not use and was
  // not prepared, and returns freed memory to the system.
  void Trim();

  // Cache sizes, for diagnostics and tests.
  size_t CachedSpriteCount() const { return rasters_.size(); }
  // Sizes of sprite `id` rasterised.
  size_t CachedSpriteCount(SpriteId id) const;
  size_t CachedTextCount() const { return texts_.size(); }
  // Bytes of pixels held in textures (sprites and texts with their twins).
  size_t TextureBytes() const;
  // Sprites and texts rasterised so far.
  uint64_t RasterCount() const { return rasterCount_; }

 private:
  // One sprite at one exact size (and mirroring).
  struct Raster {
    SDL_Texture* tex = nullptr;
    SDL_Texture* twins[3] = {};  // the same pixels for other kinds of copy (see Twin)
    uint64_t twinUsed = 0;
    const SpriteDef* def = nullptr;
    size_t vertexCount = 0;
    SpriteId id = kNoSprite;
    int w = 0, h = 0;
    uint32_t serial = 0;
    uint64_t lastUsed = 0;
    bool pinned = false;
  };
  struct TextLine {
    SDL_Texture* tex = nullptr;  // the line in its top-left w x h pixels
    SDL_Texture* twins[3] = {};
    uint64_t twinUsed = 0;
    int w = 0, h = 0;
    int texW = 0, texH = 0;  // the texture's own size
  };
  // A text texture kept for the next new line it can hold.
  struct SpareTexture {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
  };
  struct TextEntry {
    std::string text;
    uint64_t textHash = 0;
    int px = 0;
    std::vector<TextLine> lines;
    int lineSkip = 0;
    uint32_t serial = 0;
    uint64_t lastUsed = 0;
    bool pinned = false;
  };
  // One thing to put on the output, resolved from a draw command: a texture copy, a filled
  // rectangle or a run of line-overlay triangles. Compared with the last frame's to find what
  // changed.
  struct Item {
    enum Kind : uint8_t { Copy, Fill, Lines };
    Kind kind = Copy;
    SDL_Color color{255, 255, 255, 255};
    SDL_Texture* tex = nullptr;
    uint32_t serial = 0;
    SDL_Rect src{0, 0, 0, 0};
    SDL_FRect dst{0, 0, 0, 0};
    uint32_t firstVert = 0, vertCount = 0;
    uint64_t vertHash = 0;
    SDL_Rect bounds{0, 0, 0, 0};  // every pixel it may touch
    bool Same(const Item& o) const;
  };
  // Recent requests for a size that had no raster: a size asked for a few frames running has
  // settled and is rasterised; one that changes every frame is drawn scaled meanwhile.
  struct Pending {
    uint64_t key = 0;
    uint64_t lastFrame = 0;
    int frames = 0;
  };

  void Resolve(const DrawCmd& d, float uiScale);
  // The first command of `list` not hidden under an opaque one covering the whole output.
  size_t FirstUncovered(const std::vector<DrawCmd>& list) const;
  void ResolveSprite(const DrawCmd& d, float uiScale);
  struct Piece {
    int w, h;
  };
  // The size a nine-slice sprite is rasterised at for a w x h box.
  static Piece NinePiece(const SpriteDef& def, int w, int h, bool ui, float uiScale);
  void ResolveNineSlice(const DrawCmd& d, const SpriteDef& def, float uiScale, float fill, int w,
                        int h);
  void ResolveText(const DrawCmd& d);
  // Queues (pinned, as a scene's preparation) the sizes a sprite's loop steps through, once
  // each loop.
  void PrepareLoop(const DrawCmd& d, const SpriteDef& def);
  void ResolveLine(const DrawCmd& d);
  void AddCopy(SDL_Texture* tex, SDL_Texture* (&twins)[3], uint64_t& twinUsed, uint32_t serial,
               SDL_Rect src, SDL_FRect dst, SDL_Color c);
  void DrawItem(const Item& it, const SDL_Rect* clip);
  // A copy drawn straight into the target rather than through SDL: scaled or tinted.
  bool Direct(const Item& it) const;
  void BlitScaled(const Item& it, const SDL_Rect* clip);
  void BlitTinted(const Item& it, const SDL_Rect* clip);
  void DrawItems(const SDL_Rect* clip);
  void FindDirty();

  // The raster of sprite `id` at w x h pixels; when it is missing and the size has not
  // settled, `fallback` receives the nearest raster of the same sprite to draw scaled.
  Raster* SpriteRaster(SpriteId id, int w, int h, bool flipX, bool flipY, float uiScale, bool ui,
                       Raster** fallback);
  // A sprite rasterised a band of rows at a time: supersampled into `band`, averaged into
  // `small` (the sprite at its size, or the piece a nine-slice box is stretched from).
  struct RasterJob {
    bool active = false;
    uint64_t key = 0;
    SpriteId id = kNoSprite;
    const SpriteDef* def = nullptr;
    int w = 0, h = 0, pw = 0, ph = 0, ss = 1;
    bool flipX = false, flipY = false, ui = false;
    int nextRow = 0;
    double bandSeconds = 0;  // what the last band took: a band that would end past a deadline waits
    SDL_Surface* small = nullptr;
    SDL_Surface* band = nullptr;
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
  };
  // Something a scene may show, waiting to be prepared.
  struct PrepItem {
    bool text = false;
    SpriteId id = kNoSprite;
    int w = 0, h = 0;
    bool flipX = false, flipY = false, ui = false, fit = false, wrap = false;
    std::string str;
    int px = 0;
    float maxW = 0, maxH = 0;
  };
  static uint64_t RasterKey(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui);
  // The item that prepares what `d` draws, and its key; false when it draws nothing to prepare.
  bool PrepItemFor(const DrawCmd& d, PrepItem& p, uint64_t& key) const;
  static uint64_t PrepKey(const PrepItem& p);
  RasterJob MakeJob(SpriteId id, const SpriteDef* def, int w, int h, bool flipX, bool flipY,
                    bool ui);
  bool StartJob(RasterJob& j);
  // Rasterises bands until done (true) or the performance counter passes `deadline` (0: none);
  // a band that would end well past the deadline (kBandSlack), as long as the last one took,
  // waits for the next call.
  bool StepJob(RasterJob& j, Uint64 deadline);
  SDL_Texture* FinishJob(RasterJob& j);
  void FreeJob(RasterJob& j);
  Raster* Store(RasterJob& j, SDL_Texture* tex, bool pinned);
  Raster* FindRaster(uint64_t key, SpriteId id, const SpriteDef* def, int w, int h);
  void RunPrepare(Uint64 deadline);
  // Prepare's list, made anew.
  void Queue(const std::vector<DrawCmd>& list, const Camera& camera, int outWidth, int outHeight,
             const std::vector<DrawCmd>* shown);
  SDL_Texture* MakeTexture(SDL_Surface* s);
  void PrimeCopy(SDL_Texture* tex);
  // The texture to copy `tex` with: itself for a plain one-to-one copy, else a twin with the
  // same pixels kept for that kind of copy (scaled, tinted or both). SDL's software renderer
  // sets its blitter up again, allocating, whenever a texture goes from one kind to another.
  SDL_Texture* Twin(SDL_Texture* tex, SDL_Texture* (&twins)[3], uint64_t& twinUsed, bool scaled,
                    bool tinted);
  void DropTwins(SDL_Texture* (&twins)[3], uint64_t twinUsed, uint64_t keep);
  // True once `key` was asked for `frames` drawn frames running (always when preparing).
  bool Settled(uint64_t key, bool prepare, int frames);
  // Queues sprite `id` at w x h to be rasterised next by the preparation; false when it is
  // already queued or under way.
  bool QueueSettled(SpriteId id, int w, int h, bool flipX, bool flipY, bool ui);
  bool InBudget() const;

  SdlFont* Font(int px);
  // A texture of at least w x h pixels for a line of text (exactly w x h for a GPU renderer,
  // which filters past the line's edge): a spare one, else a new one; null when none can be
  // made.
  SpareTexture TextTexture(int w, int h);
  // A texture of w x h pixels for lines of text, set up to be copied; null when none can be made.
  SDL_Texture* NewTextTexture(int w, int h);
  // The entry a new text is stored in (its first line w x h pixels): a spare one, else, when
  // there are many, the least recently used text not drawn in this frame (one whose texture
  // holds the line if any does), else a new one. Its textures are given back.
  std::unordered_map<uint64_t, TextEntry>::node_type TextNode(int w, int h);
  // Gives a text's textures back to the spares (destroyed past the spares' bound).
  void ReleaseText(TextEntry& e);
  // Drops a text from the cache, keeping its entry and textures for the next new text.
  std::unordered_map<uint64_t, TextEntry>::iterator RetireText(
      std::unordered_map<uint64_t, TextEntry>::iterator it);
  void DropSpareTexts();
  TextEntry* TextFor(const std::string& text, uint64_t textHash, int px, bool prepare,
                     TextEntry** fallback);
  int FitPixelSize(const std::string& text, uint64_t textHash, int px, float maxW, float maxH);
  void Evict();
  void DestroyRaster(Raster& r);
  void DestroyText(TextEntry& e);

  SDL_Renderer* renderer_;
  bool software_ = false;  // the renderer is SDL's software one
  int outW_ = 0, outH_ = 0;
  float worldPpu_ = 100;  // screen pixels per world unit
  uint64_t frame_ = 0;
  uint32_t nextSerial_ = 1;
  uint64_t rasterCount_ = 0;
  double rasterSpent_ = 0;  // seconds spent rasterising in this frame
  std::string fontPath_;
  std::unique_ptr<SdlFont> font_;  // one face, set to the size in use
  std::unordered_map<uint64_t, Raster> rasters_;
  std::unordered_map<uint64_t, TextEntry> texts_;
  // Entries and textures of texts no longer cached, kept for new ones (bounded: see
  // kSpareTexts and kSpareTextBytes), and the pixels a new line is composed in.
  std::vector<std::unordered_map<uint64_t, TextEntry>::node_type> spareTexts_;
  std::vector<SpareTexture> spareTextures_;
  size_t spareTextureBytes_ = 0;
  std::vector<uint32_t> lineBuf_;
  // Fitted sizes by text, size and box; and per text the last size it was fitted at. Kept in
  // slots chosen by the key (a newer key takes an older one's slot): a memo only.
  struct FitSlot {
    uint64_t key = 0;
    int size = 0;  // 0: empty
  };
  std::vector<FitSlot> fitted_;
  struct FitMemo {
    uint64_t text = 0;
    int px = 0, size = 0;
  };
  std::vector<FitMemo> fitLast_;
  // Texts broken into lines that fit a box (DrawCmd::wrap), by text and by the box's width in
  // ems, so that a box scaling with its text keeps its lines: a memo as fitted_ is.
  struct WrapSlot {
    uint64_t key = 0;
    bool used = false;
    std::string text;
    uint64_t hash = 0;
  };
  std::vector<WrapSlot> wrapped_;
  // `text` (of hash `hash`) with each line broken at spaces to fit `maxW` at `px`; `hash`
  // becomes the result's.
  const std::string& Wrapped(const std::string& text, uint64_t& hash, int px, float maxW);
  Pending pending_[64];
  struct Churn {
    uint64_t lastFrame = 0;
    int count = 0;
    uint64_t lastBest = 0;  // the raster last drawn scaled in its place
  };
  std::unordered_map<uint64_t, Churn> churn_;  // per sprite: recent rasters of new sizes
  // Per sprite (and mirroring, and canvas or world): the largest size it was prepared at.
  std::unordered_map<uint64_t, std::pair<int, int>> restSize_;
  std::vector<PrepItem> prep_;
  uint64_t loopsQueued_[16] = {};  // the loops queued since the scene's preparation
  size_t nextLoop_ = 0;
  size_t prepNext_ = 0;
  size_t visibleEnd_ = 0;  // prep_ before this index is in sight in the shown frame,
  size_t shownEnd_ = 0;    // and before this one drawn in it, in sight or covered
  int holdLeft_ = 0;     // frames HoldFrame may still keep the last picture up
  RasterJob job_;

  std::vector<Item> items_, lastItems_;
  std::vector<SDL_Vertex> lineVerts_;
  std::vector<SDL_Rect> dirty_;
  bool partial_ = false;
  bool defer_ = false;
  SDL_Surface* target_ = nullptr;
  std::vector<int> columns_;  // source columns of a scaled copy's output pixels
  bool haveLast_ = false;
  bool drewAny_ = false;  // a picture has been drawn since the target was set up
  bool drewWhole_ = false;
  bool unsettled_ = false;
  int lastW_ = 0, lastH_ = 0;
  SDL_Color lastBg_{0, 0, 0, 0};
};
