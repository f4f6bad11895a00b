#include "app/autoplay.h"

#include "app/replay.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "game/game_manager.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "progress/data_utils.h"
#include "ui/button_x.h"
#include "ui/gui_ingame.h"
#include "ui/gui_main.h"
#include "ui/panels.h"
#include "ui/progress_bar.h"

namespace {

Vec2 ToScreen(Vec3 world) {
  Vec3 s = Camera::Main().WorldToScreenPoint(world);
  return {s.x, s.y};
}

// Frames to wait for a pressed pass button to swap the number before deciding again.
constexpr int kPassTimeoutFrames = 90;

thread_local bool tThinking = false;

// Marks the player's own work (not the game's) for as long as it lives.
class ThinkingScope {
 public:
  ThinkingScope() : outer_(tThinking) { tThinking = true; }
  ~ThinkingScope() { tThinking = outer_; }
  ThinkingScope(const ThinkingScope&) = delete;
  ThinkingScope& operator=(const ThinkingScope&) = delete;

 private:
  bool outer_;
};

}  // namespace

bool Autoplayer::ParseKind(const std::string& name, PlayerKind& kind) {
  if (name == "smart" || name.empty()) {
    kind = PlayerKind::Smart;
    return true;
  }
  if (name == "greedy") {
    kind = PlayerKind::Greedy;
    return true;
  }
  if (name == "casual") {
    kind = PlayerKind::Casual;
    return true;
  }
  return false;
}

bool Autoplayer::Thinking() { return tThinking; }

const char* Autoplayer::KindName(PlayerKind kind) {
  switch (kind) {
    case PlayerKind::Greedy:
      return "greedy";
    case PlayerKind::Casual:
      return "casual";
    case PlayerKind::Smart:
      break;
  }
  return "smart";
}

BrainChoice Autoplayer::Choose(const BrainBoard& board, int value, PlayerKind kind,
                              uint64_t& random) {
  switch (kind) {
    case PlayerKind::Greedy:
      return ChooseGreedy(board, value);
    case PlayerKind::Casual:
      return ChooseCasual(board, value, random);
    case PlayerKind::Smart:
      break;
  }
  return ChooseSmart(board, value);
}

Hex* Autoplayer::ChooseCell(GameManager* game, int value, PlayerKind kind, uint64_t& random) {
  BoardManager* board = game->boardManager;
  BrainBoard b = BrainBoard::FromScene(*board);
  BrainChoice c = Choose(b, value, kind, random);
  if (c.cell < 0) return nullptr;
  const BrainBoard::Cell& cell = (*b.cells)[static_cast<size_t>(c.cell)];
  return board->HexAtArray(cell.row, cell.col);
}

void Autoplayer::Awake() {
  Handle<Autoplayer> self(this);
  Engine::Get().preFrame = [self] {
    if (Autoplayer* a = self.get()) a->Tick();
  };
}

void Autoplayer::OnDestroy() { Engine::Get().preFrame = nullptr; }

void Autoplayer::Finish(GameManager* game) {
  ThinkingScope thinking;
  passTurnsEnd = DataUtils::GetPassTurns();
  if (out) *out << ResultLine(game) << "\n";
  finished = true;
}

// Presses the pass button the way a finger does; false when there is none to press.
bool Autoplayer::PressPass(GameManager* /*game*/) {
  GUIIngame* hud = GUIIngame::Instance();
  if (!hud || !hud->btPass || !hud->btPass->node()->ActiveInHierarchy() ||
      !hud->btPass->interactable || hud->btPass->clicked)
    return false;
  Rect r = UiScreenRect(hud->btPass->node());
  Input::PointerDown({r.cx, r.cy});
  grabAt = {r.cx, r.cy, 0};
  passBefore = DataUtils::GetPassTurns();
  phase = Phase::Passing;
  frames = 0;
  return true;
}

void Autoplayer::PlayAgain() {
  if (!finished) return;
  finished = false;
  exitCode = 0;
  placements = missedDrops = passesSpent = 0;
  passTurnsStart = passTurnsEnd = 0;
  settleFrames = 0;
  started = false;
  passRefused = false;
  phase = Phase::Replaying;
  frames = 0;
}

// Presses and releases the replay button, then waits for the next play to begin; false once
// it has (or there is no button to press).
bool Autoplayer::Replay(GameManager* game) {
  GUIMain* main = GUIMain::Instance();
  ButtonX* button = main && main->gameOverPanel ? main->gameOverPanel->GetButtonAt(1) : nullptr;
  ++frames;
  if (frames == 1) {
    if (!button) return false;
    Rect r = UiScreenRect(button->node());
    grabAt = {r.cx, r.cy, 0};
    Input::PointerDown({r.cx, r.cy});
    return true;
  }
  if (frames == 2) {
    Input::PointerUp({grabAt.x, grabAt.y});
    return true;
  }
  // The panel closes, then the new play starts.
  return game->ResultShown() && frames < 60 * 60;
}

void Autoplayer::Tick() {
  GameManager* game = GameManager::Instance();
  if (!game || finished) return;
  if (game->LoadFailed()) {
    ThinkingScope thinking;
    if (out) *out << "result level=" << game->CurrentLevel() << " error=level-not-loaded\n";
    finished = true;
    exitCode = 1;
    return;
  }
  if (phase == Phase::Replaying) {
    if (Replay(game)) return;
    phase = Phase::Idle;
  }
  if (game->ResultShown() && ++settleFrames < kSettleFrames) return;  // let the panel settle
  if (game->ResultShown()) {
    Finish(game);
    return;
  }
  switch (phase) {
    case Phase::Idle: {
      HexBlock* block = game->SpawnedBlock();
      if (game->GameState() != GameManager::State::Playing || !block || game->DraggedBlock() ||
          !block->Pickable())
        return;
      if (!started) {
        started = true;
        passTurnsStart = DataUtils::GetPassTurns();
      }
      // The player's own work (copying the board, weighing the cells) is marked; the
      // presses are the finger's, and what the game does with them counts.
      BrainBoard board;
      bool pass = false;
      {
        ThinkingScope thinking;
        board = BrainBoard::FromScene(*game->boardManager);
        pass = kind == PlayerKind::Smart && !passRefused &&
               SmartWantsPass(board, block->Value(), DataUtils::GetPassTurns());
      }
      if (pass && PressPass(game)) return;
      Hex* target = nullptr;
      {
        ThinkingScope thinking;
        BrainChoice choice = Choose(board, block->Value(), kind, seed);
        if (choice.cell < 0) return;
        const BrainBoard::Cell& at = (*board.cells)[static_cast<size_t>(choice.cell)];
        target = game->boardManager->HexAtArray(at.row, at.col);
      }
      if (!target || !target->Data) return;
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
      float t = std::min(1.f, static_cast<float>(frames) / static_cast<float>(dragFrames));
      Vec3 p = grabAt + (dropAt - grabAt) * t;
      if (frames <= dragFrames) {
        Input::PointerMove(ToScreen(p));
      } else {
        Input::PointerUp(ToScreen(dropAt));
        phase = Phase::Landing;
      }
      break;
    }
    case Phase::Landing: {
      // The release has been handled: a refused drop leaves the block pickable on its way
      // back to the spawn point.
      HexBlock* block = game->SpawnedBlock();
      if (!game->DraggedBlock() && block && block->Pickable()) {
        ++missedDrops;
        ThinkingScope thinking;
        Log::Warning("Built-in player: the drop was refused");
      } else {
        ++placements;
        passRefused = false;
      }
      phase = Phase::Idle;
      break;
    }
    case Phase::Passing: {
      ++frames;
      if (frames == 1) {
        Input::PointerUp({grabAt.x, grabAt.y});
        break;
      }
      if (DataUtils::GetPassTurns() < passBefore) {
        ++passesSpent;
        phase = Phase::Idle;
      } else if (frames > kPassTimeoutFrames) {
        passRefused = true;  // the press did not take (a panel in the way): place this one
        phase = Phase::Idle;
      }
      break;
    }
    case Phase::Replaying:
      break;
  }
}
