// Board queries on a full 9 by 9 board (headless engine, board built by running frames),
// and the level reader on a 9 by 9 text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "backend/headless/headless.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "board/level.h"
#include "content/content.h"
#include "scenes/game_objects.h"

namespace {

std::string NineByNineText() {
  std::string codes;
  // The codes run 1, 8, 4, 11 and so on, staying within 1 to 11, so no cell gets 0. Cells next to
  // each other in a row or column of the text differ.
  for (int i = 0; i < 81; ++i) codes += std::to_string(1 + (i * 7) % 11) + " ";
  return "9 9\n1000 2000 3000\n2 8\n" + codes + "\n";
}

// One headless scene with a full 9 by 9 board, shared by every benchmark.
struct FullBoard {
  // The Headless member is constructed before this body runs, so the engine exists when content
  // and objects are built. The level text has to be stored before CreateLevel asks for level 1.
  FullBoard() {
    LoadContent();
    BuildGameUtils(nullptr);
    board = BuildBoard(nullptr);
    h.Frame();
    h.memoryResources().Set("Levels/1", NineByNineText());
    bool built = false;
    board->CreateLevel(1, board->blocksParent, nullptr, [&] { built = true; });
    // The callback holds a reference to the local flag, so the wait for it belongs in this
    // constructor. The centre cell is looked up only afterwards.
    h.RunUntil([&] { return built; }, 60 * 60);
    centre = board->HexAtArray(4, 4);
    Vec3 p = centre->Data->node()->WorldPosition();
    x = p.x;
    y = p.y;
  }
  Headless h;
  BoardManager* board = nullptr;
  Hex* centre = nullptr;
  float x = 0, y = 0;
};

// The first benchmark to call this pays for the build, before its timing loop starts. Later ones
// reuse the same board, so a timed call that changed it would alter their figures.
FullBoard& Board() {
  static FullBoard* b = new FullBoard();  // lives until the program ends
  return *b;
}

void BM_FindNeighborsForMerge(benchmark::State& state) {
  FullBoard& b = Board();
  // Searches with the value the centre block already holds, read once outside the timed loop.
  int value = b.centre->Data->Block->Value();
  for (auto _ : state) benchmark::DoNotOptimize(b.board->FindNeighborsForMerge(b.centre, value));
}
BENCHMARK(BM_FindNeighborsForMerge);

void BM_FindRealNeighbors(benchmark::State& state) {
  FullBoard& b = Board();
  for (auto _ : state) benchmark::DoNotOptimize(b.board->FindRealNeighbors(b.centre));
}
BENCHMARK(BM_FindRealNeighbors);

void BM_FindMaxPower(benchmark::State& state) {
  FullBoard& b = Board();
  for (auto _ : state) benchmark::DoNotOptimize(b.board->FindMaxPower());
}
BENCHMARK(BM_FindMaxPower);

void BM_CheckForGameOver(benchmark::State& state) {
  FullBoard& b = Board();
  for (auto _ : state) benchmark::DoNotOptimize(b.board->CheckForGameOver());
}
BENCHMARK(BM_CheckForGameOver);

// Looks up the centre cell's own world position, so the point lies on the board.
void BM_GetHexAt(benchmark::State& state) {
  FullBoard& b = Board();
  for (auto _ : state) benchmark::DoNotOptimize(b.board->GetHexAt(b.x, b.y));
}
BENCHMARK(BM_GetHexAt);

// Needs no board: the text is made once before the loop, leaving only the parsing timed.
void BM_LevelFromText(benchmark::State& state) {
  std::string text = NineByNineText();
  for (auto _ : state) benchmark::DoNotOptimize(Level::FromText(1, text));
}
BENCHMARK(BM_LevelFromText);

}  // namespace

BENCHMARK_MAIN();
