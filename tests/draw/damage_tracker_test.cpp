// The damage tracker: the rectangles a frame draws again are where its items differ from the
// last frame's, and no more than that.
#include "backend/sdl/damage_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frames are built by hand as lists of items from Copy, and Find gets the new list, then the
// previous one, then the screen size. The first test demands exact rectangles in order. The other
// two allow larger, merged ones and use Covers to ask only that nothing changed is left out.
constexpr int kW = 400, kH = 600;

RenderItem Copy(int x, int y, int w, int h, uint32_t serial = 1) {
  RenderItem it;
  it.kind = RenderItem::Copy;
  it.serial = serial;
  it.src = {0, 0, w, h};
  it.dst = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
            static_cast<float>(h)};
  // One pixel wider than dst on every side, so the rectangles expected below are too: a 50 by 50
  // copy at (10, 10) gives {9, 9, 52, 52}.
  it.bounds = {x - 1, y - 1, w + 2, h + 2};
  return it;
}

bool Covers(const std::vector<SDL_Rect>& rects, const SDL_Rect& r) {
  SDL_Rect screen{0, 0, kW, kH}, want;
  // Only the part on screen has to be drawn, so a rectangle wholly outside counts as covered.
  if (!SDL_IntersectRect(&r, &screen, &want)) return true;
  for (const SDL_Rect& d : rects) {
    SDL_Rect in;
    // One rectangle must hold the whole visible part; pieces spread over several don't count.
    if (SDL_IntersectRect(&d, &want, &in) && in.w == want.w && in.h == want.h) return true;
  }
  return false;
}

TEST(DamageTracker, FindsWhatChangedAndNothingElse) {
  const std::vector<RenderItem> base{Copy(10, 10, 50, 50), Copy(200, 300, 40, 40, 2),
                                     Copy(100, 500, 30, 30, 3)};
  struct Case {
    const char* name;
    std::vector<RenderItem> now;
    std::vector<SDL_Rect> expect;  // exactly these rectangles
  };
  std::vector<RenderItem> moved = base, tinted = base, added = base, removed = base,
                          offscreen = base;
  // Old bounds span x 199 to 241 and new ones 204 to 246, so their union is 47 wide.
  moved[1] = Copy(205, 300, 40, 40, 2);
  tinted[2].color.a = 128;
  // Inserting in the middle shifts the later items by one index, yet they must not be reported as
  // changed.
  added.insert(added.begin() + 1, Copy(300, 100, 20, 20, 9));
  removed.erase(removed.begin());
  offscreen.push_back(Copy(500, 700, 20, 20, 7));
  const Case cases[] = {
      {"the same", base, {}},
      {"moved", moved, {{199, 299, 47, 42}}},
      {"tinted", tinted, {{99, 499, 32, 32}}},
      {"added between", added, {{299, 99, 22, 22}}},
      {"removed", removed, {{9, 9, 52, 52}}},
      {"added off screen", offscreen, {}},
  };
  // Shared by all cases, so nothing found in one may show up in the next.
  DamageTracker t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SDL_Rect>& got = t.Find(c.now, base, kW, kH);
    ASSERT_EQ(got.size(), c.expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.expect[i].x);
      EXPECT_EQ(got[i].y, c.expect[i].y);
      EXPECT_EQ(got[i].w, c.expect[i].w);
      EXPECT_EQ(got[i].h, c.expect[i].h);
    }
  }
}

// A scaled copy that a change touches is drawn again whole, and so is what it then touches.
TEST(DamageTracker, AScaledCopyTouchedIsTakenInWhole) {
  RenderItem scaled = Copy(50, 50, 100, 100, 5);
  // An 80 pixel source drawn 100 wide makes this copy scaled.
  scaled.src = {0, 0, 80, 80};
  std::vector<RenderItem> last{scaled, Copy(140, 60, 20, 20, 6)};
  std::vector<RenderItem> now = last;
  // Only the small copy changes; its bounds start at x 139, inside the scaled copy's, which end at
  // 151.
  now[1].color.g = 10;
  DamageTracker t;
  const std::vector<SDL_Rect>& got = t.Find(now, last, kW, kH);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(Covers(got, scaled.bounds));
}

// Many scattered changes come to at most kMaxRects rectangles, which still hold every change.
TEST(DamageTracker, ManyChangesAreMergedWithinTheBound) {
  std::vector<RenderItem> last, now;
  for (int i = 0; i < 40; ++i) {
    // Eight columns by five rows, with gaps of 36 and 98 pixels between bounds, so no two changes
    // touch.
    last.push_back(Copy((i % 8) * 48, (i / 8) * 110, 10, 10, static_cast<uint32_t>(i + 1)));
    now.push_back(last.back());
    now.back().color.r = 0;
  }
  DamageTracker t;
  const std::vector<SDL_Rect>& got = t.Find(now, last, kW, kH);
  EXPECT_LE(got.size(), static_cast<size_t>(DamageTracker::kMaxRects));
  for (const RenderItem& it : now) EXPECT_TRUE(Covers(got, it.bounds));
}

}  // namespace
