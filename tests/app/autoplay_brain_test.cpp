#include "app/autoplay_brain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The neighbours of the centre of a 5 by 5 grid (row 2, column 2), by direction, as the
// game's board finds them.
constexpr int kAround[6][2] = {{2, 3}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 2}};

std::vector<std::vector<int>> Empty5() {
  return std::vector<std::vector<int>>(5, std::vector<int>(5, 0));
}

int Index(const BrainBoard& b, int row, int col) {
  for (size_t i = 0; i < b.cells->size(); ++i)
    if ((*b.cells)[i].row == row && (*b.cells)[i].col == col) return static_cast<int>(i);
  return -1;
}

TEST(AutoplayBrainTest, NeighboursFollowTheGameGrid) {
  BrainBoard b = BrainBoard::FromGrid(Empty5());
  const BrainBoard::Cell& centre = (*b.cells)[static_cast<size_t>(Index(b, 2, 2))];
  for (int d = 0; d < 6; ++d)
    EXPECT_EQ(centre.around[static_cast<size_t>(d)], Index(b, kAround[d][0], kAround[d][1]))
        << "direction " << d;
  // A corner has no cell outside the grid, and holes are no cells at all.
  auto codes = Empty5();
  codes[0][1] = -1;
  BrainBoard holed = BrainBoard::FromGrid(codes);
  EXPECT_EQ(holed.cells->size(), 24u);
  int around = 0;
  for (int n : (*holed.cells)[static_cast<size_t>(Index(holed, 0, 0))].around) around += n >= 0;
  EXPECT_EQ(around, 1);  // (1, 0) only: (0, 1) is a hole
}

// A placement scores and changes the board as the game's merge chain and blast do.
TEST(AutoplayBrainTest, PlacementRunsTheChainAndTheBlast) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> around;  // direction, number
    int placed;
    int64_t points;
    int depth;
    int centreAfter;
    int left;  // blocks left around the centre
  };
  const Case cases[] = {
      {"one neighbour", {{0, 3}}, 3, 4, 1, 4, 0},
      {"three neighbours grow by one", {{0, 2}, {2, 2}, {4, 2}}, 2, 36, 1, 3, 0},
      {"a chain of two", {{0, 3}, {1, 4}}, 3, 4 + 15, 2, 5, 0},
      {"a chain of three", {{0, 3}, {1, 4}, {3, 5}}, 3, 4 + 15 + 96, 3, 6, 0},
      {"no merge", {{0, 4}, {1, 5}}, 3, 0, 0, 3, 2},
      {"twelve blasts its neighbours", {{0, 11}, {2, 2}, {5, 3}}, 11, 12 + 3456 + 2 + 3, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto codes = Empty5();
    for (auto [dir, number] : c.around) codes[kAround[dir][0]][kAround[dir][1]] = number;
    BrainBoard b = BrainBoard::FromGrid(codes);
    int depth = -1;
    EXPECT_EQ(b.Place(Index(b, 2, 2), c.placed, &depth), c.points) << c.name;
    EXPECT_EQ(depth, c.depth) << c.name;
    EXPECT_EQ(b.value[static_cast<size_t>(Index(b, 2, 2))], c.centreAfter) << c.name;
    int left = 0;
    for (auto& at : kAround) left += b.value[static_cast<size_t>(Index(b, at[0], at[1]))] > 0;
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST(AutoplayBrainTest, SpawnOddsFollowTheWeightTable) {
  auto odds = SpawnOdds(4);
  EXPECT_DOUBLE_EQ(odds[1], 3.0 / 16);
  EXPECT_DOUBLE_EQ(odds[4], 5.0 / 16);
  EXPECT_DOUBLE_EQ(odds[5], 0);
  auto swap = SpawnOdds(6, 3);
  EXPECT_DOUBLE_EQ(swap[3], 0);
  EXPECT_DOUBLE_EQ(swap[6], 4.0 / 20);
  EXPECT_DOUBLE_EQ(SpawnOdds(12)[11], 1);
}

TEST(AutoplayBrainTest, PlayersChooseFreeCellsAndTheMergeThatPays) {
  auto codes = Empty5();
  codes[2][3] = 5;
  codes[0][0] = -2;  // a lock is never chosen
  BrainBoard b = BrainBoard::FromGrid(codes);
  uint64_t random = 7;
  for (BrainChoice c : {ChooseGreedy(b, 5), ChooseSmart(b, 5)}) {
    ASSERT_GE(c.cell, 0);
    EXPECT_EQ(b.value[static_cast<size_t>(c.cell)], 0);
    // Next to the 5 (the merge makes points now).
    const auto& around = (*b.cells)[static_cast<size_t>(c.cell)].around;
    EXPECT_NE(std::find(around.begin(), around.end(), Index(b, 2, 3)), around.end());
  }
  // A full board leaves no choice.
  auto full = std::vector<std::vector<int>>(2, std::vector<int>(2, 1));
  EXPECT_EQ(ChooseSmart(BrainBoard::FromGrid(full), 2).cell, -1);
  EXPECT_EQ(ChooseGreedy(BrainBoard::FromGrid(full), 2).cell, -1);
  EXPECT_EQ(ChooseCasual(BrainBoard::FromGrid(full), 2, random).cell, -1);
  EXPECT_FALSE(SmartWantsPass(BrainBoard::FromGrid(full), 2, 5));
}

TEST(AutoplayBrainTest, SmartPlayerSwapsANumberThatCannotMergeOnACrampedBoard) {
  // Two free cells, each next to 1s and 2s only; a 4 waits. Passing is worth it, but not
  // without a pass turn.
  std::vector<std::vector<int>> codes = {{1, 2, 1, 2}, {2, 0, 1, 0}, {1, 2, 1, 2}};
  BrainBoard b = BrainBoard::FromGrid(codes);
  EXPECT_TRUE(SmartWantsPass(b, 4, 3));
  EXPECT_FALSE(SmartWantsPass(b, 4, 0));
  EXPECT_FALSE(SmartWantsPass(b, 1, 3));  // a 1 merges where it lands
}

// The newcomer takes the merge that pays, but one drop in four lands anywhere: over many
// drops the merging cell is taken about 3 times in 4 (plus its share of the careless ones),
// never a lock or a block, and the same random state gives the same drops.
TEST(AutoplayBrainTest, CasualPlayerMergesMostlyAndDropsCarelesslyOneTimeInFour) {
  auto codes = Empty5();
  codes[2][3] = 5;
  codes[0][0] = -2;
  BrainBoard b = BrainBoard::FromGrid(codes);
  std::vector<int> merging;
  for (size_t i = 0; i < b.cells->size(); ++i) {
    const auto& around = (*b.cells)[i].around;
    if (b.value[i] == 0 && std::find(around.begin(), around.end(), Index(b, 2, 3)) != around.end())
      merging.push_back(static_cast<int>(i));
  }
  ASSERT_EQ(merging.size(), 6u);
  uint64_t random = 1, again = 1;
  int merged = 0;
  const int kDrops = 4000;
  for (int i = 0; i < kDrops; ++i) {
    BrainChoice c = ChooseCasual(b, 5, random);
    ASSERT_GE(c.cell, 0);
    ASSERT_EQ(b.value[static_cast<size_t>(c.cell)], 0);
    merged += std::find(merging.begin(), merging.end(), c.cell) != merging.end();
    EXPECT_EQ(ChooseCasual(b, 5, again).cell, c.cell);
  }
  // 3/4 + 1/4 * 6/23 of the drops merge: 0.818.
  EXPECT_NEAR(static_cast<double>(merged) / kDrops, 0.818, 0.03);
  EXPECT_EQ(random, again);
}

// A free cell ringed by consecutive numbers is what pays: the strong player drops the 3 that
// starts the chain 3-4-5-6 there, not next to the lone 3 elsewhere that merges at once.
TEST(AutoplayBrainTest, SmartPlayerCashesTheChainAroundAFreeCell) {
  auto codes = Empty5();
  codes[kAround[0][0]][kAround[0][1]] = 3;
  codes[kAround[2][0]][kAround[2][1]] = 4;
  codes[kAround[4][0]][kAround[4][1]] = 5;
  codes[0][0] = 3;
  BrainBoard b = BrainBoard::FromGrid(codes);
  EXPECT_EQ(ChooseSmart(b, 3).cell, Index(b, 2, 2));
}

}  // namespace

