// The play board of the game scene: a rectangular array of flat-topped hex cells built from
// a level and centred on the world origin, with numbered blocks standing in some cells; the
// lookups from world positions and hexes to cells, placement, the neighbour searches, the
// highest number on the board, the full-board test, the game-over sweep and clearing.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/level.h"
#include "geometry/hex.h"
#include "platform/engine.h"
#include "platform/pool.h"

class HexBackBlock;
class HexBlock;

// The cells around one cell that a search kept, in direction order: at most six, held in
// place, so a search in play allocates nothing.
struct HexRing {
  Hex* cells[6] = {};
  int count = 0;
  Hex* const* begin() const { return cells; }
  Hex* const* end() const { return cells + count; }
  int size() const { return count; }
  bool empty() const { return count == 0; }
  Hex* operator[](int i) const { return cells[i]; }
  void Add(Hex* h) {
    if (count < 6) cells[count++] = h;
  }
};

class BoardManager : public Component {
 public:
  using Action = std::function<void()>;

  // The board's hexes, [row][column]; an entry is empty where the level has no cell.
  std::vector<std::vector<Hex*>> board;
  // Column and row counts of the current grid, shared by every use of the class.
  static int COL;
  static int ROW;
  int COL_2 = 0;
  int ROW_2 = 0;
  Layout layout{Layout::flat, Point(0.5, 0.5), Point(0, 0)};

  // Scene data: template names in the pool "gamepool", the highlight, the parent node.
  std::string cellTemplate = "cell";
  std::string blockTemplate = "block";
  std::string lockTemplate = "lock";
  Node* highLight = nullptr;
  HexBackBlock* currentHexBackBlock = nullptr;
  Node* blocksParent = nullptr;
  ObjectPool* gamePool = nullptr;

  float deltaX = 0;
  float delatY = 0;

  static constexpr const char* kPoolName = "gamepool";

  // The level being played (none before the first CreateLevel).
  const Level* GetLevel() const { return level.get(); }

  // Reads the level (with `again`, the same level played again keeps the level as read for
  // the last build), calls `begin`, then builds the cells and the pre-placed blocks over the
  // next frames and calls `callback`. A level that failed to load builds a board without
  // cells; both callbacks are still called.
  void CreateLevel(int levelNumber, Node* parent, Action begin, Action callback,
                   bool again = false);
  bool IsHexInGrid(int q, int r) const;
  // The board's own hex at a world position, or none.
  Hex* GetHexAt(float x, float y) const;
  // The board's own hex with the coordinates of `hex`, or none.
  Hex* GetHexInBoard(const Hex& hex) const;
  // The board's hex at an array position, or none.
  Hex* HexAtArray(int row, int col) const;
  // A new pickable block at (x, y) under the blocks' parent.
  HexBlock* CreateHexBlock(float x, float y, int value);
  void CreateLockBlock(int row, int col);

  void HighlightAt(Hex* hex);
  void UnHighlightAt(Hex* hex);
  bool CanPlaceBlockAt(int q, int r) const;
  // Flies the block into the cell of `hex`; on landing the block is placed, becomes the
  // cell's block and `callback` runs. A hex without a cell does nothing.
  void PlaceHexBlockAt(HexBlock* block, Hex* hex, Action callback);
  // Neighbours, in direction order, whose cell holds a block of `value`.
  HexRing NeighborsForMerge(Hex* hex, int value) const;
  std::vector<Hex*> FindNeighborsForMerge(Hex* hex, int value) const;
  // Neighbours, in direction order, whose cell holds any block.
  HexRing RealNeighbors(Hex* hex) const;
  std::vector<Hex*> FindRealNeighbors(Hex* hex) const;
  // One below the highest number on the board, and at least 2.
  int FindMaxPower() const;
  void DestroyHexBlockAt(Hex* hex);
  // True when no cell is free and unlocked (also for a board without cells).
  bool CheckForGameOver() const;
  void PlayGameOverEffect(Action action);
  // Forgets the saved game and gives every tile, block and lock mark back to the pool.
  void ClearLevel();

  Routine _CreateGrid(Action callback);
  Routine _CreateBlocks(Action callback);
  Routine _PlayGameOverEffect(Action action);

 protected:
  void Awake() override;
  void Start() override;

 private:
  ObjectPool* Pool();
  // The level's code at [row][col], NONE where the level has no grid there.
  int CodeAt(int row, int col) const;
  HexBackBlock* CellAt(int row, int col) const;

  std::unique_ptr<Level> level;
  // Owns the hexes of the current grid; `board` and every returned list point into it.
  std::vector<std::unique_ptr<Hex>> hexes;
  // What CreateLevel calls once the blocks stand.
  Action levelBuilt_;
};
