// The damage tracker: which rectangles of the output a frame must draw again. A frame is resolved
// into a list of render items (texture copies, filled rectangles, runs of line-overlay
// triangles); the tracker compares it with the last frame's list and gives the rectangles where
// the two differ: the old and the new bounds of every item that changed, appeared or went. A
// scaled copy that meets a changed rectangle takes the whole copy in (a part of one drawn again
// could differ from the rest by a pixel), overlapping rectangles are merged, and past
// kMaxRects the two whose union wastes least are merged until no more are left.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <utility>
#include <vector>

// One thing to put on the output, resolved from a draw command.
struct RenderItem {
  enum Kind : uint8_t { Copy, Fill, Lines };
  Kind kind = Copy;
  SDL_Color color{255, 255, 255, 255};
  SDL_Texture* tex = nullptr;
  uint32_t serial = 0;  // the raster's (a texture made anew may have the same address)
  SDL_Rect src{0, 0, 0, 0};
  SDL_FRect dst{0, 0, 0, 0};
  uint32_t firstVert = 0, vertCount = 0;  // Lines: the run's vertices
  uint64_t vertHash = 0;
  SDL_Rect bounds{0, 0, 0, 0};  // every pixel it may touch
  // Output pixels it paints fully opaque, whatever lies under it (empty when none); and, for a
  // large copy, the bands of its texture's rows that are opaque from edge to edge (texture
  // rows; null when not known), which it paints opaque where its copy takes them in.
  SDL_Rect opaque{0, 0, 0, 0};
  const std::vector<std::pair<int, int>>* opaqueRows = nullptr;

  bool Same(const RenderItem& o) const;
  bool Scaled() const {
    return kind == Copy &&
           (static_cast<float>(src.w) != dst.w || static_cast<float>(src.h) != dst.h);
  }
  bool Tinted() const { return (color.r & color.g & color.b & color.a) != 255; }
};

class DamageTracker {
 public:
  static constexpr int kMaxRects = 12;

  // The rectangles (clipped to the outW x outH output) where `now` draws differently from
  // `last`; none when they draw the same.
  const std::vector<SDL_Rect>& Find(const std::vector<RenderItem>& now,
                                    const std::vector<RenderItem>& last, int outW, int outH);
  const std::vector<SDL_Rect>& Rects() const { return rects_; }
  // The pixels the rectangles cover.
  long Area() const;
  void Clear() { rects_.clear(); }

 private:
  void Add(SDL_Rect r, const SDL_Rect& screen);
  std::vector<SDL_Rect> rects_;
};
