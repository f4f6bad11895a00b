// Building a board from a level: layout, order and timing of the build, lookups, and
// levels that failed to load.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "board_scene.h"

namespace {

// The expected shifts that centre the grid. deltaX is half the span of the column centres, 0.75 *
// (cols - 1) / 2, so 6 columns give 1.875. delatY is rows * 0.4330127, so 4 rows give 1.7320508.
struct LayoutCase {
  int rows, cols;
  float deltaX, delatY;
};

class BoardLayoutTest : public BoardScene, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BoardLayoutTest, CentresTheGridAndPlacesEveryCell) {
  const LayoutCase& c = GetParam();
  Build(Empty(c.rows, c.cols));
  EXPECT_EQ(BoardManager::ROW, c.rows);
  EXPECT_EQ(BoardManager::COL, c.cols);
  EXPECT_FLOAT_EQ(board->deltaX, c.deltaX);
  EXPECT_FLOAT_EQ(board->delatY, c.delatY);
  for (int row = 0; row < c.rows; ++row) {
    for (int col = 0; col < c.cols; ++col) {
      Vec3 p = CellPos(row, col);
      // Rows are 0.8660254 apart and odd columns stand half a row higher. On the 5 by 5 board, row
      // 1, column 1 is at 0.8660254 + 0.4330127 - 2.1650634, about -0.866.
      float y = 0.8660254f * row + (col % 2 ? 0.4330127f : 0) - c.delatY;
      EXPECT_NEAR(p.x, 0.75f * col - c.deltaX, 1e-5) << row << "," << col;
      EXPECT_NEAR(p.y, y, 1e-5) << row << "," << col;
      EXPECT_EQ(p.z, 0);
      // Every board hex links to its own cell, and the world position leads back to it.
      EXPECT_EQ(board->GetHexAt(p.x, p.y), At(row, col));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BoardLayoutTest,
                         ::testing::Values(LayoutCase{5, 5, 1.5f, 2.1650634f},
                                           LayoutCase{4, 4, 1.125f, 1.7320508f},
                                           LayoutCase{7, 6, 1.875f, 3.0310888f}));

TEST_F(BoardScene, FiveByFiveCornersStandWhereExpected) {
  Build(Empty(5, 5));
  EXPECT_FLOAT_EQ(CellPos(0, 0).x, -1.5f);
  EXPECT_FLOAT_EQ(CellPos(0, 0).y, -2.1650634f);
  // Column 4 is even and gets no half-row lift, so y is 4 * 0.8660254 - 2.1650634 = 1.2990382.
  EXPECT_NEAR(CellPos(4, 4).x, 1.5f, 1e-6);
  EXPECT_NEAR(CellPos(4, 4).y, 1.2990382f, 1e-6);
}

TEST_F(BoardScene, LookupsMissHolesAndPositionsOffTheBoard) {
  // 3 by 3 with a hole at row 0, column 0.
  Build(Text(3, 3, "-1 0 0 0 0 0 0 0 0"));
  EXPECT_EQ(At(0, 0), nullptr);
  // A hole has no node to ask for its position, so it is worked out from the right-hand neighbour:
  // one column left, and half a row down because column 1 is odd.
  Vec3 hole = CellPos(0, 1) - Vec3(0.75f, 0.4330127f, 0);
  EXPECT_EQ(board->GetHexAt(hole.x, hole.y), nullptr);
  // The last pair is far beyond the range of an int, so the lookup has to cope with coordinates
  // that a plain cast could not convert.
  for (Vec2 far : {Vec2(10, 0), Vec2(0, -10), Vec2(-3, 3), Vec2(1e30f, -1e30f)})
    EXPECT_EQ(board->GetHexAt(far.x, far.y), nullptr) << far.x << "," << far.y;
  // Near the edge of a cell still finds it.
  Vec3 p = CellPos(1, 1);
  // In a flat-topped hexagon one unit wide, the edge at x = 0.3 lies about 0.346 from the middle
  // line, so an offset of 0.3 is still just inside.
  EXPECT_EQ(board->GetHexAt(p.x + 0.3f, p.y - 0.3f), At(1, 1));

  int q = 0, r = 0;
  // ArrayToHex takes the column first and then the row, the reverse of At and Cell.
  HexConverterAOA::ArrayToHex(1, 1, q, r);
  EXPECT_TRUE(board->IsHexInGrid(q, r));
  struct Miss {
    int col, row;
  };
  // One step past each side of the 3 by 3 board, then the hole itself, then a place far away.
  for (Miss m : {Miss{-1, 0}, Miss{3, 0}, Miss{0, 3}, Miss{1, -1}, Miss{0, 0}, Miss{7, 9}}) {
    HexConverterAOA::ArrayToHex(m.col, m.row, q, r);
    EXPECT_FALSE(board->IsHexInGrid(q, r)) << m.col << "," << m.row;
  }
  EXPECT_EQ(board->GetHexInBoard(Hex(-1, 0, 1)), nullptr);
  // The argument is a copy at another address, so the lookup must go by coordinates and return the
  // board's own hex.
  EXPECT_EQ(board->GetHexInBoard(Hex(*At(2, 2))), At(2, 2));
}

TEST_F(BoardScene, NoGridYetFindsNothing) {
  // Before any level: the default 5 by 5 size has no hexes behind it.
  EXPECT_FALSE(board->IsHexInGrid(0, 0));
  EXPECT_EQ(board->GetHexAt(0, 0), nullptr);
  // 2 is the lowest value FindMaxPower gives, also with no blocks to look at.
  EXPECT_EQ(board->FindMaxPower(), 2);
}

// The three-by-three example: a missing corner, a random block, a lock and a 5.
const char* kExample = "3 3\n100 200 400\n2 6\n-1 0 0 0 -3 0 -2 5 0";

TEST_F(BoardScene, ExampleLevelBuildsTilesLockAndBlocks) {
  // The codes fill the board from row 0 upwards, column by column within a row. The fifth, -3, is
  // therefore the random block at row 1, column 1, and the seventh, -2, is the lock at row 2,
  // column 0.
  Build(kExample);
  EXPECT_EQ(begins, 1);
  int tiles = 0;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      if (HexBackBlock* cell = Cell(row, col)) {
        ++tiles;
        EXPECT_EQ(cell->node()->Parent(), board->blocksParent);
      }
  EXPECT_EQ(tiles, 8);
  EXPECT_EQ(Cell(0, 0), nullptr);

  HexBackBlock* locked = Cell(2, 0);
  EXPECT_TRUE(locked->Locked());
  Node* mark = locked->node()->FindChild("lock");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->localPosition, Vec3(0, 0, 0));
  EXPECT_FALSE(board->CanPlaceBlockAt(At(2, 0)->q, At(2, 0)->r));

  ASSERT_NE(Cell(2, 1)->Block, nullptr);
  EXPECT_EQ(Cell(2, 1)->Block->Value(), 5);
  EXPECT_FALSE(Cell(2, 1)->Block->Pickable());
  ASSERT_NE(Cell(1, 1)->Block, nullptr);
  EXPECT_GE(Cell(1, 1)->Block->Value(), 2);
  // The upper bound of the level's range is exclusive: "2 6" gives 2 to 5.
  EXPECT_LT(Cell(1, 1)->Block->Value(), 6);
  int blocks = 0, locks = 0;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      if (HexBackBlock* cell = Cell(row, col)) {
        blocks += cell->Block != nullptr;
        locks += cell->Locked();
      }
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(locks, 1);
  // 8 tiles, 1 lock mark, 2 blocks out of the pool.
  EXPECT_EQ(board->gamePool->TakenCount(), 11u);
}

TEST_F(BoardScene, ExampleLevelTimingAndOrder) {
  h.memoryResources().Set("Levels/1", kExample);
  // Taken before CreateLevel, so the frame numbers below count from the request. The level is not
  // built through Build, which would run the frames without a chance to look at each one.
  uint64_t start = h.engine().frameCount;
  bool done = false;
  uint64_t doneFrame = 0;
  board->CreateLevel(1, board->blocksParent, nullptr, [&] {
    done = true;
    doneFrame = h.engine().frameCount;
  });
  // Filled with emplace, which leaves an existing entry alone, so each key keeps the first frame
  // on which its cell or block was seen.
  std::map<std::pair<int, int>, uint64_t> cellFrame, blockFrame;
  while (!done && h.engine().frameCount < start + 200) {
    h.Frame();
    for (int row = 0; row < BoardManager::ROW; ++row)
      for (int col = 0; col < BoardManager::COL; ++col)
        if (HexBackBlock* cell = Cell(row, col)) {
          cellFrame.emplace(std::make_pair(row, col), h.engine().frameCount - start);
          if (cell->Block)
            blockFrame.emplace(std::make_pair(row, col), h.engine().frameCount - start);
        }
  }
  ASSERT_TRUE(done);
  // Cells from the bottom row up, one frame first, then one every 0.05 s (3 frames); the
  // missing corner costs nothing.
  std::vector<std::pair<int, int>> cells{{0, 1}, {0, 2}, {1, 0}, {1, 1},
                                         {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  for (size_t k = 0; k < cells.size(); ++k) EXPECT_EQ(cellFrame[cells[k]], 1 + 3 * k) << k;
  // Blocks from the top row down: one frame after the last cell's wait, then 3 frames each.
  EXPECT_EQ(blockFrame.size(), 2u);
  // The eighth cell appears at frame 1 + 3 * 7 = 22 and its wait ends at 25, so the first block
  // comes at 26. The second follows at 29, and its own wait ends at 32, when the callback runs.
  EXPECT_EQ(blockFrame[std::make_pair(2, 1)], 26u);
  EXPECT_EQ(blockFrame[std::make_pair(1, 1)], 29u);
  EXPECT_EQ(doneFrame - start, 32u);
  // A pop for every tile and every block.
  int pops = 0;
  for (auto& p : h.audio.played) pops += p.name == "pop";
  EXPECT_EQ(pops, 10);
}

TEST_F(BoardScene, RandomBlocksStayBelowTheUpperBound) {
  std::set<int> seen;
  // The range "2 8" allows six values. If they are drawn evenly, 40 draws have practically no
  // chance of showing three or fewer, so the last check catches a stuck generator without failing
  // by luck.
  for (int i = 0; i < 40; ++i) {
    Build(Text(1, 1, "-3", "2 8"));
    int v = Cell(0, 0)->Block->Value();
    EXPECT_GE(v, 2);
    EXPECT_LT(v, 8);
    seen.insert(v);
    board->ClearLevel();
  }
  EXPECT_GT(seen.size(), 3u);
}

struct BadLevel {
  const char* name;
  const char* text;  // nullptr: no resource at all
};

class BoardBadLevelTest : public BoardScene, public ::testing::WithParamInterface<BadLevel> {};

// A failed load must still run both callbacks, or a caller waiting for the board would wait
// forever. BuildLevel asserts the second one. With no free cell, the empty board also counts as
// game over.
TEST_P(BoardBadLevelTest, BuildsAnEmptyBoardAndStillCallsBack) {
  if (GetParam().text) h.memoryResources().Set("Levels/3", GetParam().text);
  BuildLevel(3);
  EXPECT_EQ(begins, 1);
  EXPECT_FALSE(board->GetLevel()->OK);
  EXPECT_EQ(board->gamePool->TakenCount(), 0u);
  EXPECT_EQ(board->GetHexAt(0, 0), nullptr);
  EXPECT_TRUE(board->CheckForGameOver());
  EXPECT_EQ(board->FindMaxPower(), 2);
}

// The last size multiplies to 10,000,000,000 cells, more than a 32-bit int can hold, so it must be
// turned down before a grid of that size is made. The names become part of the test names, so they
// consist of letters.
INSTANTIATE_TEST_SUITE_P(Levels, BoardBadLevelTest,
                         ::testing::Values(BadLevel{"Missing", nullptr},
                                           BadLevel{"WrongCellCount", "5 5\n1 2 3\n2 8\n0 0 0"},
                                           BadLevel{"HugeSizeNoGrid",
                                                    "100000 100000\n1 2 3\n2 8\n0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardScene, RebuildReplacesTheGridAndReusesPooledPieces) {
  Build(Text(2, 2, "-2 3 0 0"));
  ASSERT_TRUE(Cell(0, 0)->Locked());
  board->ClearLevel();
  EXPECT_EQ(board->gamePool->TakenCount(), 0u);
  // The fallbacks differ from the expected values, so these checks fail if ClearLevel leaves
  // either key unstored.
  EXPECT_EQ(h.prefs().GetString("SAVE_LEVEL", "x"), "");
  EXPECT_EQ(h.prefs().GetInt("POWER", -1), 0);
  Build(Empty(2, 2));
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      // The new cells may be pooled tiles from the first level, so no lock, block or lock mark may
      // stick to them.
      EXPECT_FALSE(Cell(row, col)->Locked());
      EXPECT_EQ(Cell(row, col)->Block, nullptr);
      EXPECT_EQ(Cell(row, col)->node()->FindChild("lock"), nullptr);
    }
  EXPECT_EQ(board->gamePool->TakenCount(), 4u);
}

}  // namespace
