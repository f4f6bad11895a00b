/*
 * Builds a hexagonal board from a level's grid and answers questions about it, such as which hex
 * lies under a point or which neighbours carry a value. Building runs as two chained routines,
 * cells first and starting blocks second, spread over time by short waits. The level's codes and
 * the table of Hex pointers share the same row and column; a Hex leads through Data to its cell,
 * and the cell to the block on it. Tiles, lock marks and blocks are taken from one object pool.
 */
#include "board/board_manager.h"

#include <algorithm>
#include <cmath>

#include "board/game_utils.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "effects/audio_manager.h"
#include "effects/movements.h"
#include "platform/graphics.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "platform/tween.h"
#include "progress/data_utils.h"

// Static, so shared by all boards; _CreateGrid overwrites both with the size of the level's grid.
int BoardManager::COL = 5;
int BoardManager::ROW = 5;

namespace {
constexpr float kCellWait = 0.05f;
// Positions farther out than this are never on a board (and would overflow the rounding).
constexpr float kFarAway = 1.0e6f;

void PlayBlop() {
  if (auto* audio = AudioManager::Instance()) audio->PlayBlockBlop();
}
void PlayDrop() {
  if (auto* audio = AudioManager::Instance()) audio->PlayBlockDrop();
}
}  // namespace

void BoardManager::Awake() {
  COL_2 = COL / 2;
  ROW_2 = ROW / 2;
}

void BoardManager::Start() {
  gamePool = ObjectPool::Find(kPoolName);
  if (!gamePool) Log::Error("BoardManager: no pool named \"gamepool\"");
  // The origin stays at zero because deltaX and delatY do the centring.
  layout = Layout(Layout::flat, Point(0.5, 0.5), Point(0, 0));
  if (highLight) highLight->SetActive(false);
}

ObjectPool* BoardManager::Pool() {
  // A level started before the board's first frame still finds its pool.
  if (!gamePool) gamePool = ObjectPool::Find(kPoolName);
  return gamePool;
}

// Each column is checked against its own row, so rows may differ in length; a position outside the
// grid reads as NONE.
int BoardManager::CodeAt(int row, int col) const {
  if (!level || row < 0 || col < 0) return NONE;
  const auto& grid = level->Grid;
  if (static_cast<size_t>(row) >= grid.size()) return NONE;
  const auto& line = grid[static_cast<size_t>(row)];
  if (static_cast<size_t>(col) >= line.size()) return NONE;
  return line[static_cast<size_t>(col)];
}

HexBackBlock* BoardManager::CellAt(int row, int col) const {
  Hex* hex = HexAtArray(row, col);
  return hex ? hex->Data : nullptr;
}

// ---- Building a level ----------------------------------------------------------------------

void BoardManager::CreateLevel(int levelNumber, Node* parent, Action begin, Action callback,
                               bool again) {
  blocksParent = parent ? parent : node();
  // A replay keeps the loaded level only if it is OK and has the same number; asking for 7 while 6
  // is held loads afresh.
  if (!again || !level || !level->OK || level->level != levelNumber)
    level = std::make_unique<Level>(levelNumber);
  if (!level->HasGrid())
    Log::Warning("Level " + std::to_string(levelNumber) +
                 " has no grid: the board is built without cells");
  // Runs at once, before the new grid's first cell is made.
  if (begin) begin();
  // The grid's routine is this board's own, so the step after it runs only while the board
  // lives; it holds the board alone, and the level's callback waits here.
  levelBuilt_ = std::move(callback);
  StartRoutine(_CreateGrid([this] { StartRoutine(_CreateBlocks(std::move(levelBuilt_))); }));
}

Routine BoardManager::_CreateGrid(Action callback) {
  co_await NextFrame();
  // A level without a grid (it failed to load) gives a board without cells.
  bool hasGrid = level && level->HasGrid();
  COL = hasGrid ? level->Col() : 0;
  ROW = hasGrid ? level->Row() : 0;
  COL_2 = COL / 2;
  ROW_2 = ROW / 2;
  currentHexBackBlock = nullptr;
  // The rows and hexes of an earlier build are reused (a level played again allocates
  // nothing); hexes beyond the new grid's count stay unused.
  board.resize(static_cast<size_t>(ROW));
  size_t hexCount = 0;

  // Half the board's extent, used to centre it. With size 0.5, w is 0.75 and h about 0.866. Five
  // columns give deltaX = 2 * 0.75 = 1.5; four give 1.5 - 0.375 = 1.125, half of their three
  // steps. For rows both cases come to ROW * h / 2.
  float w = static_cast<float>(layout.size.x) * 0.5f * 3;
  float h = static_cast<float>(layout.size.y) * 1.7320508f;
  deltaX = w * COL_2;
  delatY = h * ROW_2;
  if (COL % 2 == 0) deltaX = deltaX + w * (-0.5f);
  if (ROW % 2 == 1) delatY = h * 0.5f + delatY;

  for (int i = 0; i < ROW; ++i) {
    board[static_cast<size_t>(i)].assign(static_cast<size_t>(COL), nullptr);
    for (int j = 0; j < COL; ++j) {
      int code = CodeAt(i, j);
      // The entry stays null, so lookups treat the position as a hole.
      if (code == NONE) continue;
      int q = 0;
      int r = 0;
      HexConverterAOA::ArrayToHex(j, i, q, r);
      // The vector owns each Hex through a pointer, so growing it leaves the addresses already
      // stored in the board valid. Reuse means a Hex pointer kept from an earlier build may now
      // stand for another position.
      if (hexCount == hexes.size())
        hexes.push_back(std::make_unique<Hex>(q, r, -q - r));
      else
        *hexes[hexCount] = Hex(q, r, -q - r);
      Hex* hex = hexes[hexCount++].get();
      board[static_cast<size_t>(i)][static_cast<size_t>(j)] = hex;
      Point p = layout.HexToPixel(*hex);

      ObjectPool* pool = Pool();
      Node* tile = pool ? pool->Take(cellTemplate) : nullptr;
      HexBackBlock* cell = tile ? tile->GetComponent<HexBackBlock>() : nullptr;
      if (cell) {
        Tween::CancelAll(tile);
        tile->SetParent(blocksParent);
        tile->SetWorldPosition(
            {static_cast<float>(p.x - deltaX), static_cast<float>(p.y - delatY), 0});
        hex->Data = cell;
        cell->Reset();
        Movements::PlayShowBlockEffect(tile, nullptr);
        PlayBlop();
        // Comes after Reset, so nothing done there can undo the lock.
        if (code == LOCK) CreateLockBlock(i, j);
      } else {
        Log::Error("BoardManager: the cell template \"" + cellTemplate + "\" is missing");
      }
      co_await Seconds(kCellWait);
    }
  }
  if (callback) callback();
}

void BoardManager::CreateLockBlock(int row, int col) {
  HexBackBlock* cell = CellAt(row, col);
  if (!cell) return;
  // The flag is set before the mark is fetched, so the cell is locked even if the pool has no mark
  // to give.
  cell->Locked(true);
  ObjectPool* pool = Pool();
  Node* mark = pool ? pool->Take(lockTemplate) : nullptr;
  if (!mark) return;
  Tween::CancelAll(mark);
  mark->SetParent(cell->node());
  mark->localPosition = {0, 0, 0};
  Movements::PlayShowBlockEffect(mark, nullptr);
}

Routine BoardManager::_CreateBlocks(Action callback) {
  co_await NextFrame();
  for (int i = ROW - 1; i >= 0; --i) {
    for (int j = 0; j < COL; ++j) {
      int c = CodeAt(i, j);
      // A code above zero is the block's value itself, so 3 makes a block of value 3. RANDOM draws
      // one from the level's limits, and any other code leaves the cell empty.
      if (!(c > 0 || c == RANDOM)) continue;
      HexBackBlock* cell = CellAt(i, j);
      if (!cell) continue;
      int value = c;
      if (c == RANDOM) value = Random::Current().Range(level->MinRandom(), level->MaxRandom());
      // The cell's own position already includes the centring offsets.
      Vec3 at = cell->node()->WorldPosition();
      HexBlock* block = CreateHexBlock(at.x, at.y, value);
      if (!block) continue;
      block->Done();
      cell->Block = block;
      Movements::PlayShowBlockEffect(block->node(), nullptr);
      PlayBlop();
      co_await Seconds(kCellWait);
    }
  }
  if (callback) callback();
}

// Takes world coordinates and returns a block that belongs to no cell yet; the caller must set the
// cell's Block. Returns null if the pool or the template fails.
HexBlock* BoardManager::CreateHexBlock(float x, float y, int value) {
  ObjectPool* pool = Pool();
  Node* n = pool ? pool->Take(blockTemplate) : nullptr;
  HexBlock* block = n ? n->GetComponent<HexBlock>() : nullptr;
  if (!block) {
    Log::Error("BoardManager: the block template \"" + blockTemplate + "\" is missing");
    return nullptr;
  }
  // A block given back in mid-flight must not carry on with its old tweens.
  Tween::CancelAll(n);
  // A flight cut short can leave the block enlarged, since PlaceHexBlockAt scales it up on the
  // way.
  n->localScale = {1, 1, 1};
  n->SetParent(blocksParent ? blocksParent : node());
  n->SetWorldPosition({x, y, 0});
  block->Value(value);
  block->Reset();
  return block;
}

// ---- Lookups -------------------------------------------------------------------------------

bool BoardManager::IsHexInGrid(int q, int r) const {
  int col = 0;
  int row = 0;
  HexConverterAOA::HexToArray(q, r, col, row);
  return HexAtArray(row, col) != nullptr;
}

// Checks the table's real size as well as COL and ROW, because the two can differ: before the
// first build COL is 5 while the table has no rows. Null means either outside the board or a hole.
Hex* BoardManager::HexAtArray(int row, int col) const {
  if (col < 0 || col >= COL || row < 0 || row >= ROW) return nullptr;
  if (static_cast<size_t>(row) >= board.size()) return nullptr;
  const auto& line = board[static_cast<size_t>(row)];
  if (static_cast<size_t>(col) >= line.size()) return nullptr;
  return line[static_cast<size_t>(col)];
}

Hex* BoardManager::GetHexInBoard(const Hex& hex) const {
  int col = 0;
  int row = 0;
  HexConverterAOA::HexToArray(hex.q, hex.r, col, row);
  return HexAtArray(row, col);
}

Hex* BoardManager::GetHexAt(float x, float y) const {
  // Undoes the shift applied when the tiles were placed: on a 5 by 5 board, world (0, 0) becomes
  // about (1.5, 2.165) in layout space.
  float px = x + deltaX;
  float py = y + delatY;
  // Written as a negated "less than" so that NaN, which fails every comparison, is turned away
  // too.
  if (!(std::fabs(px) < kFarAway && std::fabs(py) < kFarAway)) return nullptr;
  Hex h = layout.PixelToHex(Point(static_cast<double>(px), static_cast<double>(py))).HexRound();
  return GetHexInBoard(h);
}

// ---- Highlight and placement ---------------------------------------------------------------

void BoardManager::HighlightAt(Hex* hex) {
  HexBackBlock* cell = hex ? hex->Data : nullptr;
  if (!cell) {
    if (currentHexBackBlock) {
      if (highLight) highLight->SetActive(false);
      currentHexBackBlock = nullptr;
    }
    return;
  }
  if (cell == currentHexBackBlock) return;
  if (cell->Block) {
    if (highLight) highLight->SetActive(false);
    return;
  }
  currentHexBackBlock = cell;
  if (!highLight) return;
  highLight->SetWorldPosition(cell->node()->WorldPosition());
  if (auto* sr = highLight->GetComponent<SpriteRenderer>()) {
    GameUtils* utils = GameUtils::Instance();
    sr->sprite = utils ? utils->HLSprite : kNoSprite;
  }
  highLight->SetActive(true);
}

// There is a single marker, so it makes no difference which hex is passed.
void BoardManager::UnHighlightAt(Hex* /*hex*/) {
  if (highLight) highLight->SetActive(false);
  currentHexBackBlock = nullptr;
}

bool BoardManager::CanPlaceBlockAt(int q, int r) const {
  int col = 0;
  int row = 0;
  HexConverterAOA::HexToArray(q, r, col, row);
  Hex* hex = HexAtArray(row, col);
  if (!hex) return false;
  if (hex->Data && hex->Data->Block) return false;
  // The lock is read from the level's code here, while CheckForGameOver asks the cell, so the two
  // must agree.
  if (CodeAt(row, col) == LOCK) return false;
  return true;
}

// Flies the block to the cell and links them only on landing; until then the cell still counts as
// empty. With a null argument or no cell it returns without running the callback.
void BoardManager::PlaceHexBlockAt(HexBlock* block, Hex* hex, Action callback) {
  if (!block || !hex || !hex->Data) return;
  Node* n = block->node();
  Vec3 from = n->WorldPosition();
  Vec3 to = hex->Data->node()->WorldPosition();
  float d = Vec2(to.x - from.x, to.y - from.y).Length();
  block->landingCell_ = Handle<HexBackBlock>(hex->Data);
  block->onLanded_ = std::move(callback);
  // The tween ends with the block's node, so the block outlives every call of this.
  Tween::Move(n, to, d * 0.7f).OnComplete([block] {
    HexBackBlock* c = block->landingCell_.get();
    // Moved out and cleared before it runs, so the callback may start another placement of this
    // block without losing the new one.
    Action landed = std::move(block->onLanded_);
    block->onLanded_ = nullptr;
    block->landingCell_.reset();
    // The cell may have gone during the flight; the block is then not linked and the callback is
    // dropped.
    if (!c) return;
    PlayDrop();
    block->Done();
    c->Block = block;
    if (landed) landed();
  });
  // Two loops of 0.35 * d last as long as the move: over 2 units, 2 * 0.7 = 1.4 seconds.
  Tween::Scale(n, {1.3f, 1.3f, 1}, d * 0.35f).SetLoops(2);
}

// ---- Searches ------------------------------------------------------------------------------

HexRing BoardManager::NeighborsForMerge(Hex* hex, int value) const {
  HexRing out;
  if (!hex) return out;
  for (int direction = 0; direction < 6; ++direction) {
    // Swaps the computed neighbour for the board's own Hex, which holds the cell; gives null past
    // the edge or at a hole.
    Hex* n = GetHexInBoard(hex->Neighbor(direction));
    if (n && n->Data && n->Data->Block && n->Data->Block->Value() == value) out.Add(n);
  }
  return out;
}

std::vector<Hex*> BoardManager::FindNeighborsForMerge(Hex* hex, int value) const {
  HexRing ring = NeighborsForMerge(hex, value);
  return {ring.begin(), ring.end()};
}

// The same walk as NeighborsForMerge, but any block counts, whatever its value.
HexRing BoardManager::RealNeighbors(Hex* hex) const {
  HexRing out;
  if (!hex) return out;
  for (int direction = 0; direction < 6; ++direction) {
    Hex* n = GetHexInBoard(hex->Neighbor(direction));
    if (n && n->Data && n->Data->Block) out.Add(n);
  }
  return out;
}

std::vector<Hex*> BoardManager::FindRealNeighbors(Hex* hex) const {
  HexRing ring = RealNeighbors(hex);
  return {ring.begin(), ring.end()};
}

int BoardManager::FindMaxPower() const {
  int m = 1;
  for (int col = 0; col < COL; ++col) {
    for (int row = 0; row < ROW; ++row) {
      Hex* hex = HexAtArray(row, col);
      if (hex && hex->Data && hex->Data->Block && hex->Data->Block->Value() > m)
        m = hex->Data->Block->Value();
    }
  }
  // One below the highest value on the board, but at least 2: a highest of 6 gives 5, and an empty
  // board gives 2.
  return std::max(m - 1, 2);
}

void BoardManager::DestroyHexBlockAt(Hex* hex) {
  HexBackBlock* cell = hex ? hex->Data : nullptr;
  if (!cell || !cell->Block) return;
  if (ObjectPool* pool = Pool()) pool->GiveBack(cell->Block->node());
  // Cleared last, since the node is reached through this link. Left in place, it would keep the
  // cell occupied by a block the pool may hand out again.
  cell->Block = nullptr;
}

// Play is over when no unlocked cell is free. Holes and locked cells are passed over, so a board
// without cells also returns true.
bool BoardManager::CheckForGameOver() const {
  for (int row = 0; row < ROW; ++row) {
    for (int col = 0; col < COL; ++col) {
      HexBackBlock* cell = CellAt(row, col);
      if (cell && !cell->Locked() && !cell->Block) return false;
    }
  }
  return true;
}

// ---- End of play ---------------------------------------------------------------------------

void BoardManager::PlayGameOverEffect(Action action) {
  StartRoutine(_PlayGameOverEffect(std::move(action)));
}

// Pulses the open cells one by one, last row first, then runs the action. With 25 open cells that
// takes about 0.5 + 2.5 + 0.1 = 3.1 seconds; a hole or locked cell costs only a frame.
Routine BoardManager::_PlayGameOverEffect(Action action) {
  co_await Seconds(0.5f);
  for (int row = ROW - 1; row >= 0; --row) {
    for (int col = 0; col < COL; ++col) {
      HexBackBlock* cell = CellAt(row, col);
      if (cell && !cell->Locked()) {
        PlayDrop();
        Tween::Scale(cell->node(), {1.2f, 1.2f, 1}, 0.07f).SetLoops(2);
        // Blocks are parented to blocksParent, not to the cell, so the cell's pulse does not carry
        // them.
        if (cell->Block) Tween::Scale(cell->Block->node(), {1.2f, 1.2f, 1}, 0.07f).SetLoops(2);
        co_await Seconds(0.1f);
      } else {
        co_await NextFrame();
      }
    }
  }
  co_await Seconds(0.1f);
  if (action) action();
}

// Overwrites the saved level and last power, then returns everything to the pool in one call; the
// table of hexes is left alone until the next build.
void BoardManager::ClearLevel() {
  if (PrefStore* prefs = PrefStore::Current()) {
    prefs->SetString(DataUtils::SaveLevel, "");
    prefs->SetInt(DataUtils::LastPower, 0);
  }
  if (ObjectPool* pool = Pool()) pool->GiveBackAll();
}
