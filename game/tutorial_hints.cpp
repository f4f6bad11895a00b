#include "game/tutorial_hints.h"

#include <algorithm>
#include <array>

#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "game/drag_hint.h"
#include "game/game_manager.h"
#include "geometry/hex.h"
#include "platform/graphics.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "progress/data_utils.h"
#include "ui/button_x.h"
#include "ui/gui_ingame.h"
#include "ui/gui_main.h"
#include "ui/panels.h"
#include "ui/progress_bar.h"

namespace {

constexpr int kTop = 12;

// The depth of the chain a block of `number` makes on free cell `hex`, and whether it ends in
// a 12: only the blocks around the cell take part.
int ChainDepth(const BoardManager& board, Hex* hex, int number, bool& twelve) {
  std::array<int, 6> near{};
  for (int d = 0; d < 6; ++d) {
    Hex* n = board.GetHexInBoard(hex->Neighbor(d));
    near[static_cast<size_t>(d)] = n && n->Data && n->Data->Block ? n->Data->Block->Value() : 0;
  }
  int v = number, depth = 0;
  for (;;) {
    bool merged = false;
    for (int& w : near)
      if (w == v) {
        w = 0;
        merged = true;
      }
    if (!merged) break;
    ++depth;
    ++v;
  }
  twelve = v >= kTop;
  return depth;
}

}  // namespace

const char* TutorialHints::Key(Hint hint) {
  switch (hint) {
    case Hint::Twin:
      return DataUtils::HintTwin;
    case Hint::Chain:
      return DataUtils::HintChain;
    case Hint::Twelve:
      return DataUtils::HintTwelve;
    case Hint::Pass:
      return DataUtils::HintPass;
    case Hint::Stars:
      return DataUtils::HintStars;
    case Hint::None:
      break;
  }
  return "";
}

const char* TutorialHints::Words(Hint hint) {
  switch (hint) {
    case Hint::Twin:
      return "Put it next to the same number:\nthe two merge into one number higher";
    case Hint::Chain:
      return "Drop it here: the new number\nmerges again. That's a chain!";
    case Hint::Twelve:
      return "Make a 12 here:\nit blasts every block around it";
    case Hint::Pass:
      return "Nowhere to merge it?\nTap here to swap the number";
    case Hint::Stars:
      return "Reach the marks on the star bar for stars.\nOne star opens the next level";
    case Hint::None:
      break;
  }
  return "";
}

void TutorialHints::Start() { Hide(); }

double TutorialHints::UpdateDueIn() const {
  // A hint on show is read, not animated: its moment passing is looked for 4 times a second
  // (a tap, and the play moving on, come with frames of their own), so the screen can stand
  // still while the player reads it.
  if (shown_ != Hint::None) return 0.25;
  if (!bubble) return kNotDue;
  GameManager* game = GameManager::Instance();
  int level = game ? game->CurrentLevel() : 0;
  bool lesson = (level == 1 && !Seen(Hint::Twin)) || (level == 2 && !Seen(Hint::Chain)) ||
                (level == 3 && !Seen(Hint::Twelve));
  return lesson || !Seen(Hint::Pass) || !Seen(Hint::Stars) ? 0.25 : kNotDue;
}

bool TutorialHints::Seen(Hint hint) const {
  PrefStore* prefs = PrefStore::Current();
  return !prefs || prefs->GetInt(Key(hint), 0) == 1;
}

void TutorialHints::Skip() { Hide(); }

void TutorialHints::Hide() {
  shown_ = Hint::None;
  if (bubble) bubble->SetActive(false);
  if (marker) {
    Tween::CancelAll(marker);
    marker->SetActive(false);
  }
}

Vec2 TutorialHints::Beside(Rect r, float ceiling, bool preferBelow) const {
  Rect canvas = Canvas::ScreenRect();
  float scale = Canvas::ScaleFactor() > 0 ? Canvas::ScaleFactor() : 1;
  Vec2 size = bubble->ui.size;
  float halfW = canvas.w / scale / 2;
  float top = (ceiling - canvas.cy) / scale;
  float tx = (r.cx - canvas.cx) / scale, ty = (r.cy - canvas.cy) / scale, th = r.h / scale;
  float above = ty + th / 2 + gap + size.y / 2;
  float below = ty - th / 2 - gap - size.y / 2;
  float floor = -canvas.h / scale / 2 + bottomRoom;
  bool fitsAbove = above + size.y / 2 <= top - gap / 2;
  bool fitsBelow = below - size.y / 2 >= floor + gap / 2;
  float y = preferBelow ? (fitsBelow || !fitsAbove ? below : above) : (fitsAbove ? above : below);
  float x = std::clamp(tx, -halfW + size.x / 2 + 10, halfW - size.x / 2 - 10);
  return {x, y};
}

void TutorialHints::SetWidth(float width) {
  bubble->ui.size.x = width;
  if (text) text->node()->ui.size.x = width - 60;
}

void TutorialHints::Show(Hint hint, Rect target, const Vec3* cell) {
  if (!bubble || !text) return;
  if (fullWidth_ <= 0) fullWidth_ = bubble->ui.size.x;
  SetWidth(fullWidth_);
  shown_ = hint;
  // Seen as soon as it shows: a hint is given once.
  if (PrefStore* prefs = PrefStore::Current()) prefs->SetInt(Key(hint), 1);
  text->text = Words(hint);
  Rect canvas = Canvas::ScreenRect();
  float ceiling = canvas.cy + canvas.h / 2;
  Vec2 at = Beside(target, ceiling, hint == Hint::Stars);
  GameManager* game = GameManager::Instance();
  BoardManager* board = game ? game->boardManager : nullptr;
  if (cell && board) {
    // Off the board: in the room between the board and the star bar, else between the
    // board and the waiting block, each side measured where the game stands now.
    Camera& cam = Camera::Main();
    float lo = 1e9f, hi = -1e9f;
    for (int row = 0; row < BoardManager::ROW; ++row)
      for (int col = 0; col < BoardManager::COL; ++col) {
        Hex* hex = board->HexAtArray(row, col);
        if (!hex || !hex->Data) continue;
        float y = cam.WorldToScreenPoint(hex->Data->node()->WorldPosition()).y;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
      }
    float half = target.h / 2;
    float barBottom = ceiling;
    if (ProgressBar* bar = ProgressBar::Instance()) {
      Rect r = UiScreenRect(bar->node());
      if (r.h > 0) barBottom = r.cy - r.h / 2;
    }
    float spawnTop = canvas.cy - canvas.h / 2;
    if (HexBlock* waiting = game->SpawnedBlock())
      spawnTop = cam.WorldToScreenPoint(waiting->node()->WorldPosition()).y + half;
    float scale = Canvas::ScaleFactor() > 0 ? Canvas::ScaleFactor() : 1;
    float need = (bubble->ui.size.y + gap / 2) * scale;
    float halfW = canvas.w / scale / 2, w = bubble->ui.size.x;
    float x = std::clamp((target.cx - canvas.cx) / scale, -halfW + w / 2 + 10, halfW - w / 2 - 10);
    // In the middle of the free band that has room for it.
    if (barBottom - (hi + half) >= need)
      at = {x, ((hi + half + barBottom) / 2 - canvas.cy) / scale};
    else if ((lo - half) - spawnTop >= need)
      at = {x, ((lo - half + spawnTop) / 2 - canvas.cy) / scale};
    if (marker) {
      marker->SetWorldPosition(*cell);
      marker->localScale = {1, 1, 1};
      Tween::CancelAll(marker);
      marker->SetActive(true);
      Tween::Scale(marker, {1.12f, 1.12f, 1}, 0.45f).SetLoops(2000);
    }
  }
  // A board's lesson keeps clear of the swap button beside the waiting block: slid across
  // when it would cover it.
  GUIIngame* hud = GUIIngame::Instance();
  if (cell && hud && hud->btPass && hud->btPass->node()->ActiveInHierarchy()) {
    float scale = Canvas::ScaleFactor() > 0 ? Canvas::ScaleFactor() : 1;
    Rect b = UiScreenRect(hud->btPass->node());
    float bx = (b.cx - canvas.cx) / scale, by = (b.cy - canvas.cy) / scale;
    float bw = b.w / scale, bh = b.h / scale;
    Vec2 size = bubble->ui.size;
    bool across = std::abs(at.x - bx) < (size.x + bw) / 2;
    bool along = std::abs(at.y - by) < (size.y + bh) / 2;
    float halfW = canvas.w / scale / 2;
    if (across && along) {
      // The wider side of the button takes the bubble, narrowed to fit it if need be (its
      // words shrink to fit).
      float leftRoom = (bx - bw / 2 - gap / 2) - (-halfW + 10);
      float rightRoom = (halfW - 10) - (bx + bw / 2 + gap / 2);
      bool left = leftRoom >= rightRoom;
      float width = std::min(fullWidth_, std::max(left ? leftRoom : rightRoom, 0.6f * fullWidth_));
      SetWidth(width);
      at.x = left ? bx - bw / 2 - gap / 2 - width / 2 : bx + bw / 2 + gap / 2 + width / 2;
    }
  }
  bubble->localPosition = {at.x, at.y, 0};
  bubble->SetActive(true);
}

bool TutorialHints::FindBoardMoment(Hint hint, Rect& target, Vec3* cellAt) const {
  GameManager* game = GameManager::Instance();
  BoardManager* board = game ? game->boardManager : nullptr;
  HexBlock* waiting = game ? game->SpawnedBlock() : nullptr;
  if (!board || !waiting) return false;
  int number = waiting->Value();
  bool anyMerge = false;
  for (int row = 0; row < BoardManager::ROW; ++row)
    for (int col = 0; col < BoardManager::COL; ++col) {
      Hex* hex = board->HexAtArray(row, col);
      if (!hex || !hex->Data || !board->CanPlaceBlockAt(hex->q, hex->r)) continue;
      bool twelve = false;
      int depth = ChainDepth(*board, hex, number, twelve);
      anyMerge = anyMerge || depth > 0;
      bool moment = (hint == Hint::Twin && depth >= 1) || (hint == Hint::Chain && depth >= 2) ||
                    (hint == Hint::Twelve && twelve);
      if (moment) {
        Vec3 w = hex->Data->node()->WorldPosition();
        Vec3 s = Camera::Main().WorldToScreenPoint(w);
        float cell = Camera::Main().PixelsPerUnit();  // a cell is about a unit across
        target = {s.x, s.y, cell, cell};
        if (cellAt) *cellAt = {w.x, w.y, 0};
        return true;
      }
    }
  if (hint != Hint::Pass || anyMerge || DataUtils::GetPassTurns() <= 0) return false;
  GUIIngame* hud = GUIIngame::Instance();
  if (!hud || !hud->btPass || !hud->btPass->node()->ActiveInHierarchy() ||
      !hud->btPass->interactable)
    return false;
  target = UiScreenRect(hud->btPass->node());
  return true;
}

bool TutorialHints::StillDue() const {
  GameManager* game = GameManager::Instance();
  if (!game) return false;
  if (shown_ == Hint::Stars) {
    GUIMain* gui = GUIMain::Instance();
    return game->ResultShown() && gui && gui->gameOverPanel && gui->gameOverPanel->IsOpen();
  }
  HexBlock* waiting = game->SpawnedBlock();
  GUIIngame* hud = GUIIngame::Instance();
  Rect target;
  // A swap changes the number: the lesson must still be there for it.
  return game->GameState() == GameManager::State::Playing && waiting && waiting->Pickable() &&
         !game->DraggedBlock() && !(hud && hud->CoveredByPanel()) &&
         FindBoardMoment(shown_, target);
}

void TutorialHints::Update() {
  if (shown_ != Hint::None) {
    if (!StillDue()) Hide();
    return;
  }
  GameManager* game = GameManager::Instance();
  if (!game || !bubble) return;
  // The result panel's lesson, once it is up and still.
  if (!Seen(Hint::Stars) && game->ResultShown()) {
    GUIMain* gui = GUIMain::Instance();
    PanelGameOver* panel = gui ? gui->gameOverPanel : nullptr;
    if (panel && panel->IsOpen() && !panel->Animating() && !panel->stars.empty()) {
      // Under the panel's buttons (or over its stars), off what it shows.
      Rect stars = UiScreenRect(panel->stars[1]);
      ButtonX* button = panel->GetButtonAt(1);
      Rect low = button ? UiScreenRect(button->node()) : stars;
      float top = stars.cy + stars.h / 2, bottom = low.cy - low.h / 2 - gap;
      Show(Hint::Stars, {stars.cx, (top + bottom) / 2, stars.w, top - bottom});
    }
    return;
  }
  // The board's lessons: while a block waits to be picked up, and never over the first-play
  // drag hint (which shows until the first block is down).
  HexBlock* waiting = game->SpawnedBlock();
  GUIIngame* hud = GUIIngame::Instance();
  if (!game->Ready() || game->GameState() != GameManager::State::Playing || !waiting ||
      !waiting->Pickable() || game->DraggedBlock() || (hud && hud->CoveredByPanel()))
    return;
  const DragHint* drag = node()->GetComponent<DragHint>();
  PrefStore* prefs = PrefStore::Current();
  if ((drag && drag->Showing()) || !prefs || prefs->GetInt(DataUtils::DragHintShown, 0) != 1)
    return;
  int level = game->CurrentLevel();
  Hint lesson = level == 1 ? Hint::Twin : level == 2 ? Hint::Chain : level == 3 ? Hint::Twelve
                                                                                : Hint::None;
  Rect target;
  Vec3 cell;
  if (lesson != Hint::None && !Seen(lesson) && FindBoardMoment(lesson, target, &cell)) {
    Show(lesson, target, &cell);
    return;
  }
  if (!Seen(Hint::Pass) && FindBoardMoment(Hint::Pass, target)) Show(Hint::Pass, target);
}
