#include "app/autoplay.h"

#include <set>

#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "game/game_manager.h"
#include "platform/input.h"
#include "platform/log.h"
#include "ui/progress_bar.h"

namespace {

Vec2 ToScreen(Vec3 world) {
  Vec3 s = Camera::Main().WorldToScreenPoint(world);
  return {s.x, s.y};
}

// Points of the merge chain a block of `value` would start at `hex`, looking only at the
// blocks on the board now.
long long ChainValue(BoardManager* board, Hex* hex, int value) {
  std::set<Hex*> gone;
  long long total = 0;
  int depth = 0;
  for (int v = value; v < 12; ++v) {
    std::vector<Hex*> same;
    for (Hex* n : board->FindNeighborsForMerge(hex, v))
      if (!gone.count(n)) same.push_back(n);
    if (same.empty()) break;
    ++depth;
    long long p = 1;
    for (int i = 0; i < static_cast<int>(same.size()) + depth - 2; ++i) p *= depth + 1;
    total += p * static_cast<long long>(same.size()) * (v + 1);
    gone.insert(same.begin(), same.end());
    if (v + 1 == 12) total += 3456;
  }
  return total;
}

}  // namespace

Hex* Autoplayer::ChooseCell(GameManager* game, int value) {
  BoardManager* board = game->boardManager;
  Hex* best = nullptr;
  long long bestScore = 0;
  for (int row = 0; row < BoardManager::ROW; ++row) {
    for (int col = 0; col < BoardManager::COL; ++col) {
      Hex* hex = board->HexAtArray(row, col);
      if (!hex || !board->CanPlaceBlockAt(hex->q, hex->r)) continue;
      long long s = ChainValue(board, hex, value);
      if (!best || s > bestScore) {
        best = hex;
        bestScore = s;
      }
    }
  }
  return best;
}

void Autoplayer::Awake() {
  Handle<Autoplayer> self(this);
  Engine::Get().preFrame = [self] {
    if (Autoplayer* a = self.get()) a->Tick();
  };
}

void Autoplayer::OnDestroy() { Engine::Get().preFrame = nullptr; }

void Autoplayer::Tick() {
  GameManager* game = GameManager::Instance();
  if (!game || finished) return;
  if (game->LoadFailed()) {
    if (out) *out << "result level=" << game->CurrentLevel() << " error=level-not-loaded\n";
    finished = true;
    exitCode = 1;
    return;
  }
  if (game->ResultShown() && ++settleFrames < kSettleFrames) return;  // let the panel settle
  if (game->ResultShown()) {
    ProgressBar* bar = ProgressBar::Instance();
    if (out)
      *out << "result level=" << game->CurrentLevel() << " score=" << game->Score()
           << " stars=" << (bar ? bar->StarsCount() : 0) << " passturns=" << game->PassTurnsWon()
           << "\n";
    finished = true;
    return;
  }
  switch (phase) {
    case Phase::Idle: {
      HexBlock* block = game->SpawnedBlock();
      if (game->GameState() != GameManager::State::Playing || !block || game->DraggedBlock())
        return;
      Hex* target = ChooseCell(game, block->Value());
      if (!target) return;
      grabAt = block->node()->WorldPosition();
      Vec3 cell = target->Data->node()->WorldPosition();
      // The block rides above the finger: aim the finger below the cell.
      dropAt = {cell.x - game->deltaPos.x, cell.y - game->deltaPos.y, 0};
      Input::PointerDown(ToScreen(grabAt));
      phase = Phase::Holding;
      frames = 0;
      break;
    }
    case Phase::Holding:
      if (++frames >= 5) {
        phase = Phase::Dragging;
        frames = 0;
      }
      break;
    case Phase::Dragging: {
      ++frames;
      float t = std::min(1.f, static_cast<float>(frames) / dragFrames);
      Vec3 p = grabAt + (dropAt - grabAt) * t;
      if (frames <= dragFrames) {
        Input::PointerMove(ToScreen(p));
      } else {
        Input::PointerUp(ToScreen(dropAt));
        phase = Phase::Idle;
      }
      break;
    }
  }
}
