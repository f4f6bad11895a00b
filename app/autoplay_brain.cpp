#include "app/autoplay_brain.h"

#include <algorithm>
#include <cmath>

#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "game/number_generator.h"
#include "geometry/hex.h"

namespace {

constexpr int kTop = NumberGenerator::MaxPower;

// Neighbour indices of every cell, from which positions hold a cell.
std::shared_ptr<const std::vector<BrainBoard::Cell>> Topology(
    const std::vector<std::pair<int, int>>& at, int rows, int cols) {
  // Maps a grid position to a cell index through row * cols + col; positions without a cell stay
  // -1. In a grid 5 columns wide, row 2, column 3 is slot 13.
  std::vector<int> index(static_cast<size_t>(rows * cols), -1);
  for (size_t i = 0; i < at.size(); ++i)
    index[static_cast<size_t>(at[i].first * cols + at[i].second)] = static_cast<int>(i);
  auto cells = std::make_shared<std::vector<BrainBoard::Cell>>(at.size());
  for (size_t i = 0; i < at.size(); ++i) {
    BrainBoard::Cell& c = (*cells)[i];
    c.row = at[i].first;
    c.col = at[i].second;
    int q = 0, r = 0;
    HexConverterAOA::ArrayToHex(c.col, c.row, q, r);
    Hex self(q, r, -q - r);
    for (int d = 0; d < 6; ++d) {
      Hex n = self.Neighbor(d);
      int col = 0, row = 0;
      HexConverterAOA::HexToArray(n.q, n.r, col, row);
      // Tested before the slot is computed: column -1 of row 2 would otherwise read the last
      // column of row 1.
      bool inside = col >= 0 && col < cols && row >= 0 && row < rows;
      c.around[static_cast<size_t>(d)] = inside ? index[static_cast<size_t>(row * cols + col)] : -1;
    }
  }
  return cells;
}

}  // namespace

BrainBoard BrainBoard::FromScene(const BoardManager& board) {
  std::vector<std::pair<int, int>> at;
  BrainBoard out;
  for (int row = 0; row < BoardManager::ROW; ++row) {
    for (int col = 0; col < BoardManager::COL; ++col) {
      Hex* hex = board.HexAtArray(row, col);
      if (!hex || !hex->Data) continue;
      at.emplace_back(row, col);
      const HexBackBlock* cell = hex->Data;
      out.value.push_back(cell->Block ? cell->Block->Value() : cell->Locked() ? kLocked : 0);
    }
  }
  out.cells = Topology(at, BoardManager::ROW, BoardManager::COL);
  return out;
}

BrainBoard BrainBoard::FromGrid(const std::vector<std::vector<int>>& codes) {
  std::vector<std::pair<int, int>> at;
  BrainBoard out;
  int cols = 0;
  for (size_t row = 0; row < codes.size(); ++row) {
    // Rows may differ in length: the widest sets the column count, and the positions a shorter row
    // lacks hold no cell.
    cols = std::max(cols, static_cast<int>(codes[row].size()));
    for (size_t col = 0; col < codes[row].size(); ++col) {
      int code = codes[row][col];
      if (code == -1) continue;
      at.emplace_back(static_cast<int>(row), static_cast<int>(col));
      // A code of -2 is a locked cell; other negative codes that get here count as free.
      out.value.push_back(code == -2 ? kLocked : std::max(code, 0));
    }
  }
  out.cells = Topology(at, static_cast<int>(codes.size()), cols);
  return out;
}

int BrainBoard::FreeCount() const {
  return static_cast<int>(std::count(value.begin(), value.end(), 0));
}

// Free and locked cells (0 and -1) cannot raise the start of 1, so an empty board gives 2; a
// highest number of 7 gives 6.
int BrainBoard::MaxPower() const {
  int m = 1;
  for (int v : value) m = std::max(m, v);
  return std::max(m - 1, 2);
}

// The index must name a free cell and the number must be above 0, since 0 would match the free
// cells around it. Placing a 3 beside two 3s and a 4 takes two steps: the 3s go and the cell
// becomes 4, then the 4 goes and it becomes 5. The cell rises by one a step however many blocks
// join, and each step empties at least one neighbour, so the loop ends after six steps at the
// latest.
int64_t BrainBoard::Place(int index, int number, int* depthOut) {
  const std::vector<Cell>& topo = *cells;
  auto at = static_cast<size_t>(index);
  value[at] = number;
  int64_t points = 0;
  int depth = 0;
  for (;;) {
    int v = value[at];
    int same[6];
    int num = 0;
    for (int n : topo[at].around)
      if (n >= 0 && value[static_cast<size_t>(n)] == v) same[num++] = n;
    if (num == 0) break;
    ++depth;
    // Grows with the blocks merged in this step and with the length of the chain. When it is
    // negative the power is below 1 and the cast turns it into 0, so the step scores nothing.
    float exponent = static_cast<float>(num - 1 + depth - NumberGenerator::NumberForMerge);
    auto p = static_cast<int64_t>(std::pow(static_cast<float>(depth + 1), exponent));
    points += static_cast<int64_t>(num) * p * (v + 1);
    for (int i = 0; i < num; ++i) value[static_cast<size_t>(same[i])] = 0;
    value[at] = v + 1;
  }
  // The blast waits for the chain to end. It pays a fixed bonus plus the number of each block
  // around, then clears those blocks and the cell itself; locked cells are negative and stay.
  if (value[at] == kTop) {
    points += 2 * static_cast<int64_t>(std::pow(static_cast<float>(kTop), 3.0f));
    for (int n : topo[at].around) {
      if (n < 0) continue;
      int& w = value[static_cast<size_t>(n)];
      if (w > 0) {
        points += w;
        w = 0;
      }
    }
    value[at] = 0;
  }
  if (depthOut) *depthOut = depth;
  return points;
}

namespace {

// A number's chance is its share of the list, so repeats act as weights: two entries in a list of
// eight make 0.25. From the top bound up only kTop - 1 has a chance, whatever is excluded.
std::array<double, 13> ComputeOdds(int maxPower, int exclude) {
  std::array<double, 13> odds{};
  if (maxPower >= kTop) {
    odds[kTop - 1] = 1;
    return odds;
  }
  std::vector<int> list = NumberGenerator::CreatePowerList(maxPower, exclude);
  for (int k : list) odds[static_cast<size_t>(k)] += 1.0 / static_cast<double>(list.size());
  return odds;
}

}  // namespace

std::array<double, 13> SpawnOdds(int maxPower, int exclude) {
  // The spawn itself (nothing excluded) is asked for at every look ahead: kept per bound.
  static const std::array<std::array<double, 13>, 13> kSpawn = [] {
    std::array<std::array<double, 13>, 13> t{};
    for (int m = 1; m <= 12; ++m) t[static_cast<size_t>(m)] = ComputeOdds(m, 0);
    return t;
  }();
  if (exclude == 0 && maxPower >= 1 && maxPower <= 12) return kSpawn[static_cast<size_t>(maxPower)];
  return ComputeOdds(maxPower, exclude);
}

// ---- Greedy: the most points now, the first such cell in row order --------------------------

BrainChoice ChooseGreedy(const BrainBoard& board, int number) {
  BrainChoice best;
  for (size_t i = 0; i < board.value.size(); ++i) {
    if (board.value[i] != 0) continue;
    BrainBoard b = board;
    auto points = static_cast<double>(b.Place(static_cast<int>(i), number));
    if (best.cell < 0 || points > best.value) best = {static_cast<int>(i), points};
  }
  return best;
}

// ---- Smart: a strong player --------------------------------------------------------------

namespace {

// The points of a block of `number` dropped on free cell `at`, chain and blast included,
// without touching the board: a chain only ever takes blocks from around its own cell.
int64_t ChainAt(const BrainBoard& b, int at, int number) {
  const auto& around = (*b.cells)[static_cast<size_t>(at)].around;
  int near[6];
  for (int d = 0; d < 6; ++d) {
    int n = around[static_cast<size_t>(d)];
    near[d] = n >= 0 ? b.value[static_cast<size_t>(n)] : 0;
  }
  int v = number, depth = 0;
  int64_t points = 0;
  for (;;) {
    int num = 0;
    for (int& w : near)
      if (w == v) {
        ++num;
        w = 0;
      }
    if (num == 0) break;
    ++depth;
    float exponent = static_cast<float>(num - 1 + depth - NumberGenerator::NumberForMerge);
    auto p = static_cast<int64_t>(std::pow(static_cast<float>(depth + 1), exponent));
    points += static_cast<int64_t>(num) * p * (v + 1);
    ++v;
  }
  if (v == kTop) {
    points += 2 * static_cast<int64_t>(std::pow(static_cast<float>(kTop), 3.0f));
    for (int w : near)
      if (w > 0) points += w;
  }
  return points;
}

// What a board promises: every free cell is worth the chains the coming numbers could make
// there (a cell ringed by consecutive numbers pays), weighted by the odds of each number; and
// every free cell is a turn that need not end the play.
double Potential(const BrainBoard& b) {
  std::array<double, 13> odds = SpawnOdds(b.MaxPower());
  int free = 0;
  double chains = 0;
  for (size_t i = 0; i < b.value.size(); ++i) {
    if (b.value[i] != 0) continue;
    ++free;
    for (int k = 1; k < kTop; ++k)
      if (odds[static_cast<size_t>(k)] > 0)
        chains += odds[static_cast<size_t>(k)] *
                  static_cast<double>(ChainAt(b, static_cast<int>(i), k));
  }
  if (free == 0) return -1e12;
  constexpr double kRoom = 600;
  return chains + kRoom * free - 4.0 * kRoom / free;
}

double OnePly(const BrainBoard& board, int cell, int number, BrainBoard* after = nullptr) {
  BrainBoard b = board;
  auto points = static_cast<double>(b.Place(cell, number));
  double v = points + Potential(b);
  if (after) *after = std::move(b);
  return v;
}

// The best the next block can do on `board`, on average over the numbers it may carry.
double NextTurn(const BrainBoard& board) {
  if (board.FreeCount() == 0) return -1e12;
  std::array<double, 13> odds = SpawnOdds(board.MaxPower());
  double total = 0;
  for (int k = 1; k <= 12; ++k) {
    double p = odds[static_cast<size_t>(k)];
    if (p <= 0) continue;
    double best = -1e18;
    for (size_t i = 0; i < board.value.size(); ++i)
      if (board.value[i] == 0) best = std::max(best, OnePly(board, static_cast<int>(i), k));
    total += p * best;
  }
  return total;
}

constexpr size_t kCandidates = 5;

// The points are kept apart from now because the second pass puts NextTurn's value in place of the
// outlook.
struct Ranked {
  int cell;
  double now;
  int64_t points;
  BrainBoard after;
};

double BestOnePly(const BrainBoard& board, int number) {
  double best = -1e18;
  for (size_t i = 0; i < board.value.size(); ++i)
    if (board.value[i] == 0) best = std::max(best, OnePly(board, static_cast<int>(i), number));
  return best;
}

}  // namespace


BrainChoice ChooseSmart(const BrainBoard& board, int number) {
  std::vector<Ranked> ranked;
  for (size_t i = 0; i < board.value.size(); ++i) {
    if (board.value[i] != 0) continue;
    BrainBoard b = board;
    int64_t points = b.Place(static_cast<int>(i), number);
    double now = static_cast<double>(points) + Potential(b);
    ranked.push_back({static_cast<int>(i), now, points, std::move(b)});
  }
  if (ranked.empty()) return {};
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.now > b.now; });
  if (ranked.size() > kCandidates) ranked.resize(kCandidates);
  BrainChoice best;
  for (const Ranked& r : ranked) {
    double v = static_cast<double>(r.points) + NextTurn(r.after);
    if (best.cell < 0 || v > best.value) best = {r.cell, v};
  }
  return best;
}

bool SmartWantsPass(const BrainBoard& board, int number, int passTurns) {
  if (passTurns <= 0 || board.FreeCount() == 0) return false;
  // A number that merges somewhere pays: it is played.
  for (size_t i = 0; i < board.value.size(); ++i)
    if (board.value[i] == 0 && ChainAt(board, static_cast<int>(i), number) > 0) return false;
  double now = BestOnePly(board, number);
  // The swap draws from the same bound as the spawn, never the number it replaces.
  std::array<double, 13> odds = SpawnOdds(board.MaxPower(), number);
  double swapped = 0;
  for (int k = 1; k <= 12; ++k)
    if (odds[static_cast<size_t>(k)] > 0) swapped += odds[static_cast<size_t>(k)] * BestOnePly(board, k);
  // A pass turn is kept for when it matters: the fewer are left, the more a swap must win.
  // A swap is kept for when it wins clearly: a pass turn spent on a small gain is missed
  // later, when a number would end the play.
  double margin = (passTurns >= 3 ? 0.2 : 0.4) * std::abs(now) + 20.0;
  return swapped - now > margin;
}

// ---- Casual: a newcomer -------------------------------------------------------------------

namespace {

int RandomBelow(uint64_t& state, int n) {
  // splitmix64: the player's own stream, apart from the game's random source.
  state += 0x9e3779b97f4a7c15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return static_cast<int>(z % static_cast<uint64_t>(n));
}

// The best points the next block can make on `b` at once, on average over its numbers.
double NextMerge(const BrainBoard& b) {
  std::array<double, 13> odds = SpawnOdds(b.MaxPower());
  double total = 0;
  for (int k = 1; k < kTop; ++k) {
    if (odds[static_cast<size_t>(k)] <= 0) continue;
    int64_t top = 0;
    for (size_t i = 0; i < b.value.size(); ++i)
      if (b.value[i] == 0) top = std::max(top, ChainAt(b, static_cast<int>(i), k));
    total += odds[static_cast<size_t>(k)] * static_cast<double>(top);
  }
  return total;
}

}  // namespace

BrainChoice ChooseCasual(const BrainBoard& board, int number, uint64_t& random) {
  std::vector<int> free;
  for (size_t i = 0; i < board.value.size(); ++i)
    if (board.value[i] == 0) free.push_back(static_cast<int>(i));
  if (free.empty()) return {};
  // One time in four the block goes wherever the finger happens to let go.
  if (RandomBelow(random, 4) == 0) {
    int cell = free[static_cast<size_t>(RandomBelow(random, static_cast<int>(free.size())))];
    BrainBoard b = board;
    return {cell, static_cast<double>(b.Place(cell, number))};
  }
  // Otherwise the merge that pays most, looking one step ahead: this drop's points (its whole
  // chain) and the best merge the next block could then make, on average over its numbers;
  // no thought for room, or for chains further off. Among cells that pay the same, any one.
  std::vector<int> best;
  double top = -1;
  for (int cell : free) {
    BrainBoard b = board;
    auto v = static_cast<double>(b.Place(cell, number)) + NextMerge(b);
    if (v > top + 1e-9) {
      top = v;
      best.clear();
    }
    if (std::abs(v - top) <= 1e-9) best.push_back(cell);
  }
  int cell = best[static_cast<size_t>(RandomBelow(random, static_cast<int>(best.size())))];
  return {cell, top};
}

