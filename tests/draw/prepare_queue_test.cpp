// The preparation scheduler: what a scene shows in sight comes first and holds the picture, what
// a cover hides comes next and is neither waited for nor drawn, and the work goes a slice at a
// time.
#include "backend/sdl/prepare_queue.h"

#include "draw_fixture.h"

namespace {

using PrepareQueueTest = DrawParts;

DrawCmd Backdrop(float w, float h, float alpha = 1) {
  DrawCmd d;
  d.dst = {w / 2, h / 2, w, h};
  d.color = {0.1f, 0.2f, 0.3f, alpha};
  return d;
}

TEST_F(PrepareQueueTest, AnOpaqueBackdropOverTheWholeOutputCoversWhatIsBefore) {
  const DrawCmd sprite = Sprite(SquareSprite(), 50, 50, 40, 40);
  struct Case {
    const char* name;
    std::vector<DrawCmd> list;
    size_t first;
  };
  DrawCmd partial = Backdrop(kW, kH - 2);
  DrawCmd cut = Backdrop(kW, kH);
  cut.fill = 0.5f;
  const Case cases[] = {
      {"no backdrop", {sprite, sprite}, 0},
      {"opaque backdrop", {sprite, Backdrop(kW, kH), sprite}, 1},
      {"the last of two", {Backdrop(kW, kH), sprite, Backdrop(kW + 10, kH + 10), sprite}, 2},
      {"see-through", {sprite, Backdrop(kW, kH, 0.99f), sprite}, 0},
      {"short of the edge", {sprite, partial, sprite}, 0},
      {"cut by its fill", {sprite, cut, sprite}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstUncovered(c.list, kW, kH), c.first) << c.name;
}

// The shown frame: a disc in sight, a square under a cover; the list has a third sprite the
// frame does not show. In sight first (the frames before hold for it), then covered, then the
// rest.
TEST_F(PrepareQueueTest, InSightFirstThenCoveredThenTheRest) {
  const DrawCmd disc = Sprite(DiscSprite(), 100, 100, 60, 60);
  const DrawCmd square = Sprite(SquareSprite(), 200, 300, 70, 70);
  const DrawCmd later = Sprite(SquareSprite(), 200, 300, 90, 90);
  const std::vector<DrawCmd> list{later, square, disc};
  const std::vector<DrawCmd> shown{square, Backdrop(kW, kH), disc};
  queue->Prepare(list, camera, kW, kH, &shown);
  ASSERT_EQ(queue->Items().size(), 3u);
  EXPECT_EQ(queue->Items()[0].id, DiscSprite());
  EXPECT_EQ(queue->Items()[1].w, 70);
  EXPECT_EQ(queue->Items()[2].w, 90);
  EXPECT_EQ(queue->VisibleEnd(), 1u);
  EXPECT_EQ(queue->ShownEnd(), 2u);

  // The program's first picture is not held: there is none before it.
  EXPECT_FALSE(queue->HoldFrame(1.0, false));
  // A hold works through its slice (here all of it) and ends once what is in sight is made.
  EXPECT_FALSE(queue->ShownReady());
  EXPECT_TRUE(queue->HoldFrame(1.0, true));
  EXPECT_FALSE(queue->HoldFrame(1.0, true)) << "in sight made: no more holding";
  EXPECT_TRUE(queue->ShownReady());
  EXPECT_FALSE(queue->Preparing());
  EXPECT_EQ(rasters->Count(), 3u);
}

// A hold with no time to work in keeps the picture up kMaxHoldFrames frames at most.
TEST_F(PrepareQueueTest, HoldsAreBounded) {
  const std::vector<DrawCmd> shown{Sprite(DiscSprite(), 100, 100, 300, 300)};
  queue->Prepare(shown, camera, kW, kH, &shown);
  int held = 0;
  while (held < 100 && queue->HoldFrame(0, true)) ++held;
  EXPECT_EQ(held, PrepareQueue::kMaxHoldFrames);
  EXPECT_TRUE(queue->Preparing());
}

// A large sprite is made a band of rows at a time: a short slice leaves it part made, the job
// carries on in the next, and a new preparation that still lists it keeps it going, first in
// line.
TEST_F(PrepareQueueTest, ALargeSpriteIsMadeOverSlices) {
  const DrawCmd page = Sprite(DiscSprite(), 160, 240, 700, 900);
  const DrawCmd small = Sprite(SquareSprite(), 20, 20, 30, 30);
  queue->Prepare({page}, camera, kW, kH, nullptr);
  EXPECT_TRUE(queue->Step(0.0005));
  EXPECT_TRUE(queue->Preparing());
  const uint64_t made = ctx->rasterCount;
  queue->Prepare({small, page}, camera, kW, kH, nullptr);
  ASSERT_EQ(queue->Items().size(), 2u);
  EXPECT_EQ(queue->Items()[0].w, 700) << "the page under way comes first";
  int slices = 0;
  while (slices < 1000 && queue->Step(0.004)) ++slices;
  EXPECT_GT(slices, 1);
  EXPECT_EQ(ctx->rasterCount, made + 2);
  EXPECT_EQ(rasters->Count(DiscSprite()), 1u);
}

// A frame whose time is gone (a slice of nothing, or less: the frame overran) makes nothing and
// leaves the work for the next one.
TEST_F(PrepareQueueTest, ASliceWithNoTimeLeftMakesNothing) {
  queue->Prepare({Sprite(SquareSprite(), 20, 20, 30, 30)}, camera, kW, kH, nullptr);
  const uint64_t made = ctx->rasterCount;
  for (double seconds : {0.0, -0.002, -1.0}) {
    EXPECT_TRUE(queue->Step(seconds)) << seconds;
    EXPECT_EQ(ctx->rasterCount, made) << seconds;
  }
  EXPECT_FALSE(queue->Step(1.0));
  EXPECT_EQ(ctx->rasterCount, made + 1);
}

// A size that settles in play goes next in line, ahead of what the scene shows only later, and
// is queued once.
TEST_F(PrepareQueueTest, SettledSizesGoNextInLine) {
  const std::vector<DrawCmd> list{Sprite(SquareSprite(), 20, 20, 30, 30),
                                  Sprite(DiscSprite(), 80, 80, 50, 50)};
  queue->Prepare(list, camera, kW, kH, &list);
  EXPECT_EQ(queue->VisibleEnd(), 2u);
  EXPECT_TRUE(queue->QueueSettled(DiscSprite(), 64, 64, false, false, true));
  EXPECT_FALSE(queue->QueueSettled(DiscSprite(), 64, 64, false, false, true));
  ASSERT_EQ(queue->Items().size(), 3u);
  EXPECT_EQ(queue->Items()[0].w, 64);
  EXPECT_EQ(queue->VisibleEnd(), 3u);
}

}  // namespace
