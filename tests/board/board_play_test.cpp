// The board during play: placement, highlight, neighbour searches, top number, full-board
// test, the game-over sweep, and the block and cell objects.
#include <cmath>
#include <vector>

#include "board_scene.h"

namespace {

// Counts how often a clip has been played since the list was last cleared, not how many are
// sounding now.
int Count(const Headless& h, const std::string& clip) {
  int n = 0;
  for (auto& p : h.audio.played) n += p.name == clip;
  return n;
}

// A 5 by 5 board whose centre (row 2, column 2) has: direction 0 (row 2, col 3) a 5,
// direction 1 (row 1, col 3) a 3, direction 2 (row 1, col 2) locked, direction 3 (row 1,
// col 1) no cell, direction 4 (row 2, col 1) a 3, direction 5 (row 3, col 2) empty.
class NeighbourTest : public BoardScene {
 protected:
  void SetUp() override {
    Build(Text(5, 5, "0 0 0 0 0  0 -1 -2 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 0 0"));
    centre = At(2, 2);
    // Must follow Build, because the pointers belong to the current grid. The hole in direction 3
    // leaves a null entry.
    for (int d = 0; d < 6; ++d) around[d] = board->GetHexInBoard(centre->Neighbor(d));
    Put(2, 3, 5);
    Put(1, 3, 3);
    Put(2, 1, 3);
    Put(2, 2, 3);
  }
  Hex* centre = nullptr;
  Hex* around[6] = {};
};

TEST_F(NeighbourTest, SearchesWalkTheDirectionsInOrder) {
  EXPECT_EQ(around[0], At(2, 3));
  EXPECT_EQ(around[1], At(1, 3));
  EXPECT_EQ(around[2], At(1, 2));
  EXPECT_EQ(around[3], nullptr);
  EXPECT_EQ(around[4], At(2, 1));
  EXPECT_EQ(around[5], At(3, 2));
  // Vectors compare in order, so this fixes the sequence of directions as well as the set. The
  // centre holds a 3 itself but is not among its own neighbours.
  EXPECT_EQ(board->FindNeighborsForMerge(centre, 3), (std::vector<Hex*>{around[1], around[4]}));
  // Any block counts here whatever its number, while the locked and the empty neighbour are left
  // out.
  EXPECT_EQ(board->FindRealNeighbors(centre), (std::vector<Hex*>{around[0], around[1], around[4]}));
  EXPECT_EQ(board->FindNeighborsForMerge(centre, 5), (std::vector<Hex*>{around[0]}));
  EXPECT_TRUE(board->FindNeighborsForMerge(centre, 7).empty());
}

TEST_F(NeighbourTest, EdgeCellsOnlySeeNeighboursOnTheBoard) {
  Put(0, 1, 4);
  Put(1, 0, 4);
  // Row 0, column 0: four of its six neighbours lie off the board.
  EXPECT_EQ(board->FindRealNeighbors(At(0, 0)), (std::vector<Hex*>{At(0, 1), At(1, 0)}));
  // Both neighbours hold a 4, so the search by number returns the same list as the search for any
  // block.
  EXPECT_EQ(board->FindNeighborsForMerge(At(0, 0), 4), (std::vector<Hex*>{At(0, 1), At(1, 0)}));
}

TEST_F(NeighbourTest, DestroyFreesTheCellAndIsHarmlessTwice) {
  // Kept beforehand because the cell drops its pointer. The block object lives on, switched off,
  // so it can still be examined.
  HexBlock* gone = Cell(2, 1)->Block;
  board->DestroyHexBlockAt(At(2, 1));
  EXPECT_EQ(Cell(2, 1)->Block, nullptr);
  EXPECT_FALSE(gone->node()->ActiveSelf());
  board->DestroyHexBlockAt(At(2, 1));
  // Far off the board and without a cell, so there is nothing to free and the call must simply
  // return.
  Hex loose(40, 0, -40);
  board->DestroyHexBlockAt(&loose);
  // The 3 in direction 4 is gone, so only the one in direction 1 is left to merge with.
  EXPECT_EQ(board->FindNeighborsForMerge(centre, 3), (std::vector<Hex*>{around[1]}));
}

TEST_F(NeighbourTest, CanPlaceOnlyOnFreeUnlockedCells) {
  // Takes the row first like the other helpers and swaps the pair for ArrayToHex. It goes through
  // coordinates, so places without a hex can be asked about too.
  auto can = [&](int row, int col) {
    int q = 0, r = 0;
    HexConverterAOA::ArrayToHex(col, row, q, r);
    return board->CanPlaceBlockAt(q, r);
  };
  EXPECT_TRUE(can(3, 2));    // free
  EXPECT_FALSE(can(1, 2));   // locked
  EXPECT_FALSE(can(2, 3));   // occupied
  EXPECT_FALSE(can(1, 1));   // no cell
  EXPECT_FALSE(can(5, 0));   // beyond the last row
  EXPECT_FALSE(can(0, -1));  // left of the board
}

struct MaxCase {
  std::vector<int> values;  // placed in row 0 from column 0
  int expected;
};

class MaxPowerTest : public BoardScene, public ::testing::WithParamInterface<MaxCase> {};

// The result is the highest number in the cells minus one, but at least 2: {2, 7, 4} gives 6,
// while {3} and {1, 1} both give 2. If the waiting 12 were counted, the boards with lower numbers
// would wrongly give 11.
TEST_P(MaxPowerTest, OneBelowTheTopNumberAndAtLeastTwo) {
  Build(Empty(5, 5));
  // Values wrap into the next row after five, so in the list of ten the last one, k = 9, stands at
  // row 1, column 4.
  for (size_t k = 0; k < GetParam().values.size(); ++k)
    Put(static_cast<int>(k / 5), static_cast<int>(k % 5), GetParam().values[k]);
  // The block waiting at the spawn point stands in no cell.
  board->CreateHexBlock(0, -3.75f, 12);
  EXPECT_EQ(board->FindMaxPower(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Boards, MaxPowerTest,
                         ::testing::Values(MaxCase{{}, 2}, MaxCase{{1, 1}, 2}, MaxCase{{3}, 2},
                                           MaxCase{{2, 7, 4}, 6}, MaxCase{{12, 5, 11}, 11},
                                           MaxCase{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9}));

TEST_F(BoardScene, GameOverWhenNoFreeUnlockedCellIsLeft) {
  // Holes and locks never count as free.
  Build(Text(2, 3, "-1 -2 0 0 -2 0"));
  EXPECT_FALSE(board->CheckForGameOver());
  Put(0, 2, 1);
  Put(1, 0, 2);
  EXPECT_FALSE(board->CheckForGameOver());
  Put(1, 2, 3);
  EXPECT_TRUE(board->CheckForGameOver());
  board->DestroyHexBlockAt(At(1, 0));
  EXPECT_FALSE(board->CheckForGameOver());
}

// Four holes, then two locked cells: with nowhere to put a block, both boards are over from the
// start.
TEST_F(BoardScene, BoardWithoutCellsIsOver) {
  Build(Text(2, 2, "-1 -1 -1 -1"));
  EXPECT_TRUE(board->CheckForGameOver());
  Build(Text(1, 2, "-2 -2"));
  EXPECT_TRUE(board->CheckForGameOver());
}

TEST_F(BoardScene, PlacedBlockFliesInAndLandsWithItsCallback) {
  Build(Empty(5, 5));
  HexBlock* block = board->CreateHexBlock(0, -3.75f, 4);
  EXPECT_TRUE(block->Pickable());
  Vec3 target = CellPos(0, 2);
  // The block starts at (0, -3.75) and the cell is at (0, -2.165), so the distance is about 1.585.
  float d = Vec2(target.x, target.y + 3.75f).Length();
  int landed = 0;
  board->PlaceHexBlockAt(block, At(0, 2), [&] { ++landed; });
  // Not the cell's block in flight.
  int frames = static_cast<int>(std::floor(d * 0.7f * 60));
  float biggest = 0;
  for (int i = 0; i < frames - 1; ++i) {
    h.Frame();
    biggest = std::max(biggest, block->node()->localScale.x);
  }
  EXPECT_EQ(landed, 0);
  EXPECT_EQ(Cell(0, 2)->Block, nullptr);
  EXPECT_EQ(Count(h, "drop"), 0);
  // The block swells on the way and is back at scale 1 when it lands.
  EXPECT_GT(biggest, 1.2f);
  h.Frames(3);
  EXPECT_EQ(landed, 1);
  EXPECT_EQ(Cell(0, 2)->Block, block);
  EXPECT_EQ(Count(h, "drop"), 1);
  EXPECT_FALSE(block->Pickable());
  EXPECT_EQ(block->SortingOrder(), 1);
  EXPECT_EQ(block->node()->WorldPosition(), target);
  EXPECT_NEAR(block->node()->localScale.x, 1, 1e-5);
  // One more second shows that the callback does not run again.
  h.Frames(60);
  EXPECT_EQ(landed, 1);
}

TEST_F(BoardScene, PlacingOnAHexWithoutACellDoesNothing) {
  Build(Empty(3, 3));
  HexBlock* block = board->CreateHexBlock(0, -3.75f, 4);
  Hex loose(1, 0, -1);  // made by arithmetic: no cell
  bool called = false;
  board->PlaceHexBlockAt(block, &loose, [&] { called = true; });
  // Two seconds give a wrongly started flight time to move the block or make a sound.
  h.Frames(120);
  EXPECT_FALSE(called);
  EXPECT_EQ(block->node()->WorldPosition(), Vec3(0, -3.75f, 0));
  EXPECT_TRUE(block->Pickable());
  EXPECT_EQ(Count(h, "drop"), 0);
}

TEST_F(BoardScene, HighlightFollowsFreeCellsAndShowsAgainAfterLeaving) {
  Build(Empty(3, 3));
  Put(1, 1, 6);
  // NumberToSprite counts from zero, so 3 gives block_4. HighlightAt shows this sprite, so it has
  // to be set before the first call.
  utils->HLSprite = utils->NumberToSprite(3);
  Node* hl = board->highLight;
  ASSERT_FALSE(hl->ActiveSelf());

  board->HighlightAt(At(0, 0));
  EXPECT_TRUE(hl->ActiveSelf());
  EXPECT_EQ(hl->WorldPosition(), CellPos(0, 0));
  EXPECT_EQ(hl->GetComponent<SpriteRenderer>()->sprite, Sprites::Find("block_4"));
  EXPECT_EQ(board->currentHexBackBlock, Cell(0, 0));

  board->HighlightAt(At(1, 1));  // occupied: hidden, the marked cell stays
  EXPECT_FALSE(hl->ActiveSelf());
  EXPECT_EQ(board->currentHexBackBlock, Cell(0, 0));

  board->HighlightAt(At(2, 0));
  EXPECT_TRUE(hl->ActiveSelf());
  EXPECT_EQ(hl->WorldPosition(), CellPos(2, 0));

  board->HighlightAt(nullptr);  // off the board
  EXPECT_FALSE(hl->ActiveSelf());
  EXPECT_EQ(board->currentHexBackBlock, nullptr);

  // Dragged out (the controller un-highlights) and back to the same cell: shown again.
  board->HighlightAt(At(2, 0));
  board->UnHighlightAt(nullptr);
  EXPECT_FALSE(hl->ActiveSelf());
  // The cell is the same as before the drag, so a check that skipped unchanged cells without
  // looking at the hidden state would leave the highlight off.
  board->HighlightAt(At(2, 0));
  EXPECT_TRUE(hl->ActiveSelf());
  EXPECT_EQ(board->currentHexBackBlock, Cell(2, 0));
}

struct SweepCase {
  const char* codes;  // 5 by 5
  // Must equal the number of -2 codes, since the expected timing is worked out from it.
  int locks;
};

class GameOverSweepTest : public BoardScene, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(GameOverSweepTest, PulsesUnlockedCellsTopRowFirst) {
  Build(Text(5, 5, GetParam().codes));
  // Fills every unlocked cell with a number from 1 to 9, because the sweep is tested on a board
  // that really is over.
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 5; ++col)
      if (!Cell(row, col)->Locked()) Put(row, col, 1 + (row + col) % 9);
  ASSERT_TRUE(board->CheckForGameOver());
  h.audio.played.clear();
  uint64_t start = h.engine().frameCount;
  uint64_t actionFrame = 0;
  board->PlayGameOverEffect([&] { actionFrame = h.engine().frameCount - start; });
  // Without locks the end comes at 30 + 6 * 25 + 6 = 186 frames. With three locks it is 30 + 6 *
  // 22 + 3 + 6 = 171.
  int pulses = 25 - GetParam().locks;
  // 0.5 s, then 0.1 s per pulsed cell and one frame per locked cell, then 0.1 s.
  uint64_t expected = 30 + 6 * pulses + GetParam().locks + 6;
  h.Frames(30);
  EXPECT_EQ(Count(h, "drop"), 1);
  h.Frame();
  // Row 4 is the top row. One frame after its drop sound, the first cell and its block are already
  // growing, while row 0 is still at rest.
  EXPECT_GT(Cell(4, 0)->node()->localScale.x, 1.0f);  // top row, first column first
  EXPECT_GT(Cell(4, 0)->Block->node()->localScale.x, 1.0f);
  EXPECT_EQ(Cell(0, 0)->node()->localScale.x, 1.0f);
  // 31 frames have run, so expected - 32 more end one frame early: 31 + 154 = 185 of 186. The
  // callback must be silent there and run on the next frame.
  h.Frames(static_cast<int>(expected) - 32);
  EXPECT_EQ(actionFrame, 0u);
  h.Frame();
  EXPECT_EQ(actionFrame, expected);
  EXPECT_EQ(Count(h, "drop"), pulses);
  // Starts at 1 to compare each sound with the one before it. Six frames are the 0.1 s step, so
  // two cells never pulse together.
  for (size_t k = 1; k < h.audio.played.size(); ++k)
    EXPECT_GE(h.audio.played[k].frame - h.audio.played[k - 1].frame, 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, GameOverSweepTest,
    ::testing::Values(SweepCase{"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", 0},
                      SweepCase{"0 0 0 0 0 0 -2 0 0 0 0 0 0 0 -2 0 0 0 0 0 0 -2 0 0 0", 3}));

TEST_F(BoardScene, SweepOnFiveByFiveTakesThreePointOneSeconds) {
  Build(Empty(5, 5));
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 5; ++col) Put(row, col, 2);
  double start = h.engine().time;
  double at = -1;
  board->PlayGameOverEffect([&] { at = h.engine().time - start; });
  // The sweep needs about 186 frames, so 400 leaves room and still ends the wait if the callback
  // never comes.
  ASSERT_TRUE(h.RunUntil([&] { return at >= 0; }, 400));
  EXPECT_NEAR(at, 0.5 + 25 * 0.1 + 0.1, 1e-4);
}

// ---- Blocks and cells ----------------------------------------------------------------------

TEST_F(BoardScene, BlockValueShowsSpriteAndText) {
  HexBlock* block = board->CreateHexBlock(0, 0, 12);
  EXPECT_EQ(block->renderer->sprite, Sprites::Find("block_12"));
  EXPECT_EQ(block->text->text, "12");
  EXPECT_EQ(block->text->color, NumberTextColor(12));
  // The values just outside 1 to 12 have no sprite, but the text still shows the number.
  for (int outside : {0, 13}) {
    block->Value(outside);
    EXPECT_EQ(block->renderer->sprite, kNoSprite);
    EXPECT_EQ(block->text->text, std::to_string(outside));
  }
}

TEST_F(BoardScene, GrowAddsOneAndPulsesFromNormalSize) {
  HexBlock* block = board->CreateHexBlock(0, 0, 4);
  // Selecting raises the sorting order to 5, so the check after Grow proves that growing sets it
  // back to 1.
  block->Select();
  block->Grow();
  EXPECT_EQ(block->Value(), 5);
  EXPECT_EQ(block->renderer->sprite, Sprites::Find("block_5"));
  EXPECT_EQ(block->SortingOrder(), 1);
  h.Frames(4);
  EXPECT_GT(block->node()->localScale.x, 1.2f);
  // If the second pulse built on the enlarged size, the block would pass the peak of 1.3 checked
  // below or settle away from 1.
  block->Grow();  // again mid-pulse: starts over from 1
  EXPECT_EQ(block->node()->localScale, Vec3(1, 1, 1));
  EXPECT_EQ(block->Value(), 6);
  float biggest = 0;
  for (int i = 0; i < 15; ++i) {
    h.Frame();
    biggest = std::max(biggest, block->node()->localScale.x);
  }
  EXPECT_LE(biggest, 1.3f + 1e-5f);
  EXPECT_EQ(block->node()->localScale, Vec3(1, 1, 1));
}

TEST_F(BoardScene, BlockStatesSetOrderAndPickability) {
  HexBlock* block = board->CreateHexBlock(0, 0, 3);
  EXPECT_TRUE(block->Pickable());
  EXPECT_EQ(block->SortingOrder(), 1);
  block->Select();
  EXPECT_EQ(block->SortingOrder(), 5);
  block->UnSelect();
  EXPECT_EQ(block->SortingOrder(), 2);
  block->Done();
  EXPECT_FALSE(block->Pickable());
  EXPECT_EQ(block->SortingOrder(), 1);
  // Only a pickable block answers a touch.
  EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
  block->Reset();
  EXPECT_NE(Physics2D::OverlapPoint({0.3f, 0.2f}), nullptr);
  // The point lies within the box around a hexagon one unit wide, since 0.45 < 0.5 and 0.4 <
  // 0.433, but beyond its slanted edge. A box-shaped touch area would answer here.
  EXPECT_EQ(Physics2D::OverlapPoint({0.45f, 0.4f}), nullptr);  // outside the hexagon
}

TEST_F(BoardScene, LockingACellHidesTheNumberOfItsBlock) {
  Build(Empty(1, 2));
  Cell(0, 0)->Locked(true);
  EXPECT_TRUE(Cell(0, 0)->Locked());
  HexBlock* block = Put(0, 1, 7);
  Cell(0, 1)->Locked(true);
  EXPECT_FALSE(block->text->enabled());
  // Unlocks the cell and drops its pointer to the block; handing the block to the pool is a
  // separate step.
  Cell(0, 1)->Reset();
  EXPECT_FALSE(Cell(0, 1)->Locked());
  EXPECT_EQ(Cell(0, 1)->Block, nullptr);
  // The same block, back from the pool, is pickable and shows its number again.
  board->gamePool->GiveBack(block->node());
  HexBlock* again = board->CreateHexBlock(0, 0, 2);
  // The checks that follow mean something only if the pool returns the very block whose number was
  // hidden.
  EXPECT_EQ(again, block);
  EXPECT_TRUE(again->Pickable());
  EXPECT_TRUE(again->text->enabled());
}

TEST_F(BoardScene, BlockGivenBackInFlightStartsFreshWhenTakenAgain) {
  Build(Empty(3, 3));
  HexBlock* block = board->CreateHexBlock(0, -3.75f, 4);
  bool landed = false;
  board->PlaceHexBlockAt(block, At(0, 0), [&] { landed = true; });
  // The way to row 0, column 0 is about 2.56 units, or 107 frames, so after 5 the block is still
  // in flight.
  h.Frames(5);
  board->ClearLevel();  // a restart while the block is landing
  HexBlock* next = board->CreateHexBlock(0, -3.75f, 2);
  ASSERT_EQ(next, block);
  // Longer than the whole flight, so a movement left over from before the restart would have
  // pulled the block away or called back by now.
  h.Frames(120);
  EXPECT_FALSE(landed);
  EXPECT_EQ(next->node()->WorldPosition(), Vec3(0, -3.75f, 0));
  EXPECT_EQ(next->node()->localScale, Vec3(1, 1, 1));
}

}  // namespace
