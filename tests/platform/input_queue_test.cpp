// The pointer queue: events that arrive between two frames are handed out so that a press and
// its release never share a frame, and nothing of a quick gesture is lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "platform/input.h"
#include "scenes/ui_kit.h"
#include "tests/game/game_fixture.h"
#include "ui/button_x.h"

namespace {

struct Ev {
  char kind;  // 'd' press, 'm' move, 'u' release
  float x;
};

// What one frame saw: d press, u release, h held, and the pointer's x.
struct Seen {
  std::string flags;
  float x;
  bool operator==(const Seen& o) const { return flags == o.flags && x == o.x; }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.flags << " @" << s.x << "}";
}

std::vector<Seen> RunFrames(const std::vector<Ev>& events, int frames) {
  Input::Reset();
  for (const Ev& e : events) {
    Vec2 p{e.x, 0};
    if (e.kind == 'd') Input::PointerDown(p);
    if (e.kind == 'm') Input::PointerMove(p);
    if (e.kind == 'u') Input::PointerUp(p);
  }
  std::vector<Seen> seen;
  for (int i = 0; i < frames; ++i) {
    Input::BeginFrame();
    std::string f;
    if (Input::GetPointerDown()) f += 'd';
    if (Input::GetPointerUp()) f += 'u';
    if (Input::GetPointer()) f += 'h';
    seen.push_back({f, Input::PointerPosition().x});
    Input::EndFrame();
  }
  Input::Reset();
  return seen;
}

struct QueueCase {
  const char* name;
  std::vector<Ev> events;  // all before the first frame
  std::vector<Seen> frames;
};

TEST(InputQueue, EventsBetweenTwoFramesAreHandedOutOneTransitionAFrame) {
  const std::vector<QueueCase> cases = {
      {"a tap: pressed in one frame, released in the next",
       {{'d', 10}, {'u', 10}},
       {{"dh", 10}, {"u", 10}, {"", 10}}},
      {"a flick: pressed where it started, released where it ended",
       {{'d', 10}, {'m', 40}, {'m', 80}, {'u', 90}},
       {{"dh", 10}, {"u", 90}, {"", 90}}},
      {"moves alone: the last position",
       {{'m', 5}, {'m', 6}, {'m', 7}},
       {{"", 7}, {"", 7}}},
      {"moves before a press are taken with it",
       {{'m', 5}, {'d', 6}},
       {{"dh", 6}, {"h", 6}}},
      {"two taps: four frames, in order",
       {{'d', 1}, {'u', 2}, {'d', 3}, {'u', 4}},
       {{"dh", 1}, {"u", 2}, {"dh", 3}, {"u", 4}, {"", 4}}},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunFrames(c.events, static_cast<int>(c.frames.size())), c.frames);
  }
}

TEST(InputQueue, AReleaseAndTheNextPressInOneFrameAreSeenApart) {
  Input::Reset();
  Input::PointerDown({1, 0});
  Input::BeginFrame();
  Input::EndFrame();
  Input::PointerUp({2, 0});
  Input::PointerDown({3, 0});
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetPointerUp());
  EXPECT_FALSE(Input::GetPointerDown());
  EXPECT_FALSE(Input::GetPointer());
  Input::EndFrame();
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetPointerDown());
  EXPECT_EQ(Input::PointerPosition().x, 3);
  Input::Reset();
}

TEST(InputQueue, AStormOfTapsStaysBoundedAndEndsWhereThePointerIs) {
  Input::Reset();
  for (int i = 0; i < 1000; ++i) {
    Input::PointerDown({static_cast<float>(i), 0});
    Input::PointerMove({static_cast<float>(i) + 0.5f, 0});
    Input::PointerUp({static_cast<float>(i) + 0.75f, 0});
  }
  EXPECT_LE(Input::QueuedPointerEvents(), Input::kMaxQueuedPointerEvents);
  int presses = 0, releases = 0;
  bool held = false;
  for (int f = 0; f < 200 && Input::QueuedPointerEvents() > 0; ++f) {
    Input::BeginFrame();
    ASSERT_FALSE(Input::GetPointerDown() && Input::GetPointerUp());
    presses += Input::GetPointerDown();
    releases += Input::GetPointerUp();
    held = Input::GetPointer();
    Input::EndFrame();
  }
  EXPECT_EQ(Input::QueuedPointerEvents(), 0u);
  EXPECT_EQ(presses, releases);  // every press that was handed out was released
  EXPECT_GT(presses, 0);
  EXPECT_FALSE(held);
  EXPECT_EQ(Input::PointerPosition().x, 999.75f);
  Input::Reset();
}

TEST(InputQueue, ARestoredFrameDropsWhatWasQueued) {
  Input::Reset();
  Input::PointerDown({50, 0});
  InputState recorded;
  recorded.pos = {7, 0};
  Input::Restore(recorded);
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetPointerDown());
  EXPECT_EQ(Input::PointerPosition().x, 7);
  EXPECT_EQ(Input::QueuedPointerEvents(), 0u);
  Input::Reset();
}

// Through the engine: a tap whose touch starts and ends between two frames presses a button.
TEST(InputQueue, ATapWithinOneFramePressesAButton) {
  LoadContent();
  Headless h;
  Node* canvas = ui_kit::MakeCanvas("Canvas", 0);
  ButtonX* b =
      ui_kit::MakeButton("Ok", canvas, {"btn_pill_green", "", "OK", 96, 60}, {0, 0}, {400, 140});
  int clicks = 0;
  b->SetListener([&](ButtonX*) { ++clicks; });
  h.Frame();
  Rect r = UiScreenRect(b->node());
  h.Press({r.cx, r.cy});
  h.Release({r.cx, r.cy});
  h.RunSeconds(0.5);
  EXPECT_EQ(clicks, 1);
}

// A flick: press on the block, move and release over a cell, all before the next frame.
TEST_F(GameScene, AFlickWithinOneFrameDropsTheBlockWhereItEnds) {
  Start(Board5{}.Text());
  HexBlock* block = game->SpawnedBlock();
  ASSERT_NE(block, nullptr);
  Vec3 cell = CellPos(1, 1);
  Vec3 finger{cell.x - game->deltaPos.x, cell.y - game->deltaPos.y, 0};
  h.PressWorld(block->node()->WorldPosition());
  h.MoveWorld(finger);
  h.ReleaseWorld(finger);
  h.RunSeconds(1.0);
  EXPECT_EQ(BlockAt(1, 1), block);
}

}  // namespace
