// What the built-in players think with: a plain copy of the board (cells, neighbours in
// direction order, numbers) on which a placement and its whole merge chain, with the top
// number's blast, can be tried without touching the scene; and the two ways of choosing
// a cell, each a model of a kind of player: the greedy one (most points now), the casual one
// (a newcomer: the best merge on this drop, a careless drop now and then, never a swap) and
// the smart one (a strong player: the chains that coming numbers could make around each free
// cell, a look ahead over the next number's odds, a swap when the waiting number can't pay).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class BoardManager;

struct BrainBoard {
  static constexpr int kLocked = -1;
  struct Cell {
    int row = 0, col = 0;
    std::array<int, 6> around{};  // neighbour indices by direction, -1 where none
  };
  // The cells in row-major order (row 0 first); shared by every copy of a board.
  std::shared_ptr<const std::vector<Cell>> cells;
  // Per cell: 0 free, kLocked, else the block's number.
  std::vector<int> value;

  // A board from cell positions and numbers (tests); neighbours follow the game's grid.
  static BrainBoard FromGrid(const std::vector<std::vector<int>>& codes);

  // The board of the scene as it stands now (blocks in flight are not on it yet).
  static BrainBoard FromScene(const BoardManager& board);

  int FreeCount() const;
  // One below the highest number on the board, and at least 2: the spawn bound.
  int MaxPower() const;
  // Places `value` at free cell `index` and runs the chain and the blast as the game does.
  // Returns the points it makes; `depth` (optional) gets the number of merge steps.
  int64_t Place(int index, int value, int* depth = nullptr);
};

// Chance of every spawned number for a spawn bound (the game's weight table); index = number.
std::array<double, 13> SpawnOdds(int maxPower, int exclude = 0);

enum class PlayerKind { Smart, Greedy, Casual };

struct BrainChoice {
  int cell = -1;     // index into BrainBoard::cells, -1 when no cell is free
  double value = 0;  // how good the smart player thinks the move is
};

// The cell for a block of `value`.
BrainChoice ChooseGreedy(const BrainBoard& board, int value);
BrainChoice ChooseSmart(const BrainBoard& board, int value);
// `random` is the player's own random state (any seed), advanced by each call.
BrainChoice ChooseCasual(const BrainBoard& board, int value, uint64_t& random);
// Whether the smart player would spend a pass turn on a waiting block of `value`, with
// `passTurns` left.
bool SmartWantsPass(const BrainBoard& board, int value, int passTurns);
