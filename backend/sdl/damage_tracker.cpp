/*
 * Compares two frames' item lists and reduces their differences to a few rectangles inside the
 * output. Find gathers bounds through Add, widens them over scaled copies, merges overlaps and
 * finally enforces the limit, each step working in place on rects_. The returned reference is to
 * that same vector, so the next Find or Clear changes it.
 */
#include "backend/sdl/damage_tracker.h"

#include "backend/sdl/draw_util.h"

using draw::Overlap;
using draw::SameRect;
using draw::Union;

// firstVert is left out, so a run of lines that only moved within the vertex list counts as
// unchanged; vertCount and vertHash stand for its content.
bool RenderItem::Same(const RenderItem& o) const {
  return kind == o.kind && serial == o.serial && tex == o.tex && color.r == o.color.r &&
         color.g == o.color.g && color.b == o.color.b && color.a == o.color.a &&
         SameRect(src, o.src) && dst.x == o.dst.x && dst.y == o.dst.y && dst.w == o.dst.w &&
         dst.h == o.dst.h && vertCount == o.vertCount && vertHash == o.vertHash &&
         SameRect(bounds, o.bounds);
}

void DamageTracker::Add(SDL_Rect r, const SDL_Rect& screen) {
  // Empty or wholly off-screen bounds end here.
  if (!SDL_IntersectRect(&r, &screen, &r)) return;
  // Into an overlapping rectangle when there is one.
  for (SDL_Rect& d : rects_)
    if (Overlap(d, r)) {
      // The grown rectangle may now overlap others; Find's merging loop deals with that.
      d = Union(d, r);
      return;
    }
  rects_.push_back(r);
}

long DamageTracker::Area() const {
  long area = 0;
  for (const SDL_Rect& r : rects_) area += draw::Area(r);
  return area;
}

const std::vector<SDL_Rect>& DamageTracker::Find(const std::vector<RenderItem>& now,
                                                 const std::vector<RenderItem>& last, int outW,
                                                 int outH) {
  rects_.clear();
  const SDL_Rect screen{0, 0, outW, outH};
  size_t n = now.size(), m = last.size();
  if (n == m) {
    for (size_t i = 0; i < n; ++i)
      if (!now[i].Same(last[i])) {
        Add(last[i].bounds, screen);
        Add(now[i].bounds, screen);
      }
  } else {
    // With last = A B C and now = A X B C, p is 1 and q is 2, so only X's bounds are added.
    // Limiting q to what the prefix left keeps an item from being matched twice.
    size_t p = 0;
    while (p < n && p < m && now[p].Same(last[p])) ++p;
    size_t q = 0;
    while (q < n - p && q < m - p && now[n - 1 - q].Same(last[m - 1 - q])) ++q;
    for (size_t i = p; i < m - q; ++i) Add(last[i].bounds, screen);
    for (size_t i = p; i < n - q; ++i) Add(now[i].bounds, screen);
  }
  // A scaled copy is drawn whole or not at all: SDL rounds where a clipped part of one samples
  // from, so a part drawn again could differ from the rest by a pixel.
  for (int pass = 0; pass < 8; ++pass) {
    // Growing over one scaled copy can reach another, hence the repeated passes.
    bool grew = false;
    for (const RenderItem& it : now) {
      if (!it.Scaled()) continue;
      SDL_Rect b;
      if (!SDL_IntersectRect(&it.bounds, &screen, &b)) continue;
      for (SDL_Rect& d : rects_)
        if (Overlap(d, b)) {
          SDL_Rect u = Union(d, b);
          if (!SameRect(u, d)) {
            d = u;
            grew = true;
          }
        }
    }
    if (!grew) break;
  }
  // Merging can make new overlaps; then too many rectangles cost more than they save.
  for (bool merged = true; merged;) {
    // Starts over after each merge, as the union may overlap a rectangle already passed.
    merged = false;
    for (size_t i = 0; i < rects_.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects_.size(); ++j)
        if (Overlap(rects_[i], rects_[j])) {
          rects_[i] = Union(rects_[i], rects_[j]);
          rects_.erase(rects_.begin() + static_cast<long>(j));
          merged = true;
          break;
        }
  }
  while (rects_.size() > static_cast<size_t>(kMaxRects)) {
    size_t bi = 0, bj = 1;
    long best = -1;
    for (size_t i = 0; i < rects_.size(); ++i)
      for (size_t j = i + 1; j < rects_.size(); ++j) {
        // Two 10x10 rectangles with a 10 pixel gap between them in a row: 300 - 100 - 100 = 100
        // wasted.
        long grow = draw::Area(Union(rects_[i], rects_[j])) - draw::Area(rects_[i]) -
                    draw::Area(rects_[j]);
        if (best < 0 || grow < best) {
          best = grow;
          bi = i;
          bj = j;
        }
      }
    rects_[bi] = Union(rects_[bi], rects_[bj]);
    // bj is always above bi, so erasing it leaves the union in place.
    rects_.erase(rects_.begin() + static_cast<long>(bj));
  }
  return rects_;
}
