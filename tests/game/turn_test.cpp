// Turns in the game scene played with the pointer: merges and their points, chains, the
// top-number blast, releases that fly back, and the landing that ends the play.
#include <cmath>

#include "game_fixture.h"

namespace {

using State = GameManager::State;

struct MergeCase {
  const char* name;
  std::vector<std::pair<int, int>> placed;  // (direction from the centre, number)
  int value;                                // number dropped on the centre
  int64_t score;
  int centre;                // the centre's number once the turn is over, 0 for none
  std::vector<int> emptied;  // directions whose cells are empty afterwards
  std::vector<int> kept;     // directions whose blocks stay
};

class MergeTest : public GameScene, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTest, DropOnTheCentreScoresAndLeavesTheBoard) {
  const MergeCase& c = GetParam();
  Board5 level;
  for (auto [dir, number] : c.placed) level.Set(kAround[dir][0], kAround[dir][1], number);
  level.Set(0, 4, 3);  // far from the centre: never part of the turn
  Start(level.Text());

  Place(c.value, kCentre[0], kCentre[1]);
  ASSERT_NE(game->GameState(), State::Playing);
  ASSERT_TRUE(RunUntilBlockWaits());

  EXPECT_EQ(game->Score(), c.score);
  EXPECT_EQ(Hud()->txtScore->text, std::to_string(c.score));
  HexBlock* centre = BlockAt(kCentre[0], kCentre[1]);
  if (c.centre == 0) {
    EXPECT_EQ(centre, nullptr);
  } else {
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->Value(), c.centre);
  }
  for (int dir : c.emptied) EXPECT_EQ(BlockAt(kAround[dir][0], kAround[dir][1]), nullptr) << dir;
  for (int dir : c.kept) EXPECT_NE(BlockAt(kAround[dir][0], kAround[dir][1]), nullptr) << dir;
  ASSERT_NE(BlockAt(0, 4), nullptr);
  EXPECT_EQ(BlockAt(0, 4)->Value(), 3);
  // The next block waits at the spawn point, drawn from what the board now holds.
  Vec3 spawn = game->SpawnedBlock()->node()->WorldPosition();
  EXPECT_NEAR(spawn.x, game->StartPos().x, 1e-4);
  EXPECT_NEAR(spawn.y, game->StartPos().y, 1e-4);
  EXPECT_LE(game->SpawnedBlock()->Value(), board->FindMaxPower());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MergeTest,
    ::testing::Values(
        MergeCase{"ThreeNextToOneThree", {{0, 3}, {5, 6}}, 3, 4, 4, {0}, {5}},
        MergeCase{"TwoNextToThreeTwos", {{0, 2}, {2, 2}, {4, 2}, {5, 4}}, 2, 36, 3, {0, 2, 4}, {5}},
        // 3 with the 3 (4 points), the 4 (15 at depth 2), then the 5 (96 at depth 3).
        MergeCase{"ChainOfThreeSteps",
                  {{0, 3}, {2, 4}, {4, 5}, {5, 8}},
                  3,
                  4 + 15 + 96,
                  6,
                  {0, 2, 4},
                  {5}},
        // 11 with the 11 (12 points), the 12 blasts (3456) and takes its neighbours along
        // (5 + 7); the 12 itself vanishes.
        MergeCase{"MergeToTwelveBlasts",
                  {{0, 11}, {2, 5}, {4, 7}},
                  11,
                  12 + 3456 + 5 + 7,
                  0,
                  {0, 2, 4},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameScene, BlastRemovesNeighboursOneAfterAnother) {
  Board5 level;
  level.Set(2, 3, 11).Set(1, 2, 5).Set(2, 1, 7).Set(3, 2, 9);
  Start(level.Text());
  Place(11, kCentre[0], kCentre[1]);
  // The step's points and the blast's 3456 come first; each neighbour adds its own number
  // when it has shrunk away, direction order first, 0.1 s apart.
  ASSERT_TRUE(h.RunUntil([&] { return game->Score() >= 12 + 3456; }, 120));
  EXPECT_EQ(game->Score(), 12 + 3456);
  std::vector<int64_t> steps;
  int64_t last = game->Score();
  ASSERT_TRUE(h.RunUntil(
      [&] {
        if (game->Score() != last) steps.push_back(game->Score() - last);
        last = game->Score();
        return BlockWaits();
      },
      240));
  EXPECT_EQ(steps, (std::vector<int64_t>{5, 7, 9}));
  EXPECT_EQ(BlockAt(1, 2), nullptr);
  EXPECT_EQ(BlockAt(2, 1), nullptr);
  EXPECT_EQ(BlockAt(3, 2), nullptr);
  EXPECT_EQ(BlockAt(kCentre[0], kCentre[1]), nullptr);
}

// Where a released block may not go; it flies back and can be taken again.
enum class Drop { Locked, Occupied, Hole, Outside };
std::string DropName(Drop d) {
  static const char* const names[] = {"Locked", "Occupied", "Hole", "Outside"};
  return names[static_cast<int>(d)];
}

class FlyBackTest : public GameScene, public ::testing::WithParamInterface<Drop> {};

TEST_P(FlyBackTest, ReleaseElsewhereReturnsTheBlockToTheSpawnPoint) {
  Board5 level;
  level.Set(2, 3, -2).Set(2, 1, 9).Set(3, 2, -1);
  Start(level.Text());
  Vec3 target;
  switch (GetParam()) {
    case Drop::Locked: target = CellPos(2, 3); break;
    case Drop::Occupied: target = CellPos(2, 1); break;
    case Drop::Hole: {
      target = (CellPos(2, 2) + CellPos(4, 2)) * 0.5f;  // the missing cell between them
      Hex* there = board->GetHexAt(target.x, target.y);
      ASSERT_TRUE(!there || !there->Data);
      break;
    }
    case Drop::Outside: target = {2.0f, 3.6f, 0}; break;
  }
  HexBlock* block = game->SpawnedBlock();
  int value = block->Value();
  DragTo(target);
  EXPECT_EQ(game->GameState(), State::Wait);
  ASSERT_TRUE(RunUntilBlockWaits(120));
  EXPECT_EQ(game->SpawnedBlock(), block);
  Vec3 p = block->node()->WorldPosition();
  EXPECT_NEAR(p.x, game->StartPos().x, 1e-4);
  EXPECT_NEAR(p.y, game->StartPos().y, 1e-4);
  EXPECT_EQ(BlockAt(2, 1)->Value(), 9);
  EXPECT_EQ(BlockAt(2, 3), nullptr);

  // Taken again, it lands on a free cell.
  Place(value, 0, 0);
  ASSERT_TRUE(RunUntilBlockWaits());
  EXPECT_EQ(BlockAt(0, 0), block);
}

INSTANTIATE_TEST_SUITE_P(Targets, FlyBackTest,
                         ::testing::Values(Drop::Locked, Drop::Occupied, Drop::Hole, Drop::Outside),
                         [](const auto& info) { return DropName(info.param); });

struct LastCellCase {
  const char* name;
  bool secondFreeCell;
};

class LastCellTest : public GameScene, public ::testing::WithParamInterface<LastCellCase> {};

TEST_P(LastCellTest, LandingWithoutMergeOnTheLastFreeCellEndsThePlay) {
  Board5 level;
  level.Holes().Set(2, 2, 0).Set(2, 3, 9);
  if (GetParam().secondFreeCell) level.Set(0, 0, 0);
  Start(level.Text());
  HexBlock* dropped = game->SpawnedBlock();
  Place(1, 2, 2);
  if (GetParam().secondFreeCell) {
    ASSERT_TRUE(RunUntilBlockWaits());
    EXPECT_NE(game->SpawnedBlock(), dropped);
    EXPECT_EQ(game->GameState(), State::Playing);
    return;
  }
  ASSERT_TRUE(h.RunUntil([&] { return game->GameState() == State::GameOver; }, 60));
  PanelGameOver* over = Panels()->gameOverPanel;
  EXPECT_FALSE(over->background->ActiveInHierarchy());  // the sweep runs first
  ASSERT_TRUE(h.RunUntil([&] { return game->ResultShown(); }, 60 * 5));
  EXPECT_TRUE(Shown(over));
  // No block was spawned: the last one spawned is the one on the board.
  EXPECT_EQ(game->SpawnedBlock(), dropped);
  EXPECT_EQ(BlockAt(2, 2), dropped);
  EXPECT_EQ(game->GameState(), State::GameOver);
}

INSTANTIATE_TEST_SUITE_P(FreeCells, LastCellTest,
                         ::testing::Values(LastCellCase{"OneLeft", false},
                                           LastCellCase{"TwoLeft", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A chain of three steps is called out; a chain of two is not.
class ChainCalloutTest : public GameScene, public ::testing::WithParamInterface<bool> {};

TEST_P(ChainCalloutTest, FromTheThirdStep) {
  bool three = GetParam();
  Board5 level;
  level.Set(kAround[0][0], kAround[0][1], 3).Set(kAround[2][0], kAround[2][1], 4);
  if (three) level.Set(kAround[4][0], kAround[4][1], 5);
  level.Set(0, 4, 3);
  Start(level.Text());
  Place(3, kCentre[0], kCentre[1]);
  bool called = h.RunUntil([&] { return h.ShowsText("Chain x3"); }, 120);
  EXPECT_EQ(called, three);
  EXPECT_FALSE(h.ShowsText("Chain x2"));
}

INSTANTIATE_TEST_SUITE_P(Steps, ChainCalloutTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Three" : "Two"; });

}  // namespace
