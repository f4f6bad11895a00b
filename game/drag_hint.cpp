/*
 * Shows the player how to drag the waiting block onto the board, over and over, until a block has
 * been put down, then stores that in the preferences so later starts skip it. Update decides on
 * each call whether a drag is possible, and starts the looping routine or hides the pointer to
 * match. The routine takes its start from the waiting block and its end from TargetCell, and moves
 * the pointer with tweens. Hide stops routine and tweens together, so it may cut in at any step.
 */
#include "game/drag_hint.h"

#include <limits>

#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "game/game_manager.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "progress/data_utils.h"
#include "ui/gui_ingame.h"

void DragHint::Start() {
  current_ = this;
  PrefStore* prefs = PrefStore::Current();
  // Without a preference store the hint counts as done and stays hidden.
  done_ = !prefs || prefs->GetInt(DataUtils::DragHintShown, 0) == 1;
  Hide();
}

void DragHint::OnDestroy() {
  // A later hint may have put itself here in its Start; its entry must survive this one's end.
  if (current_ == this) current_ = nullptr;
}

void DragHint::Hide() {
  StopAllRoutines();
  running_ = false;
  if (!pointer) return;
  Tween::CancelAll(pointer);
  pointer->SetActive(false);
}

void DragHint::FadeTo(float alpha, float time) {
  fade_.Cancel();
  if (time <= 0) {
    if (hand) hand->color.a = alpha;
    if (ghost) ghost->color.a = alpha * ghostAlpha;
    if (ghostNumber) ghostNumber->color.a = alpha * ghostAlpha;
    return;
  }
  float from = hand ? hand->color.a : 0;
  // The pointer is compared with current_ before it is followed, and the serial tells this hint
  // from a later one at the same address.
  fade_ = Tween::Value(pointer, from, alpha, time, [self = this, serial = serial_](float a) {
    if (DragHint* h = current_; h == self && !h->IsDestroying() && h->serial_ == serial)
      h->ApplyFade(a);
  });
}

void DragHint::ApplyFade(float a) const {
  if (hand) hand->color.a = a;
  if (ghost) ghost->color.a = a * ghostAlpha;
  if (ghostNumber) ghostNumber->color.a = a * ghostAlpha;
}

void DragHint::Update() {
  if (done_ || !pointer) return;
  GameManager* game = GameManager::Instance();
  if (!game) return;
  HexBlock* waiting = game->SpawnedBlock();
  // The first block the player put down ends the hint for good.
  if (HexBlock* seen = watched_.get();
      seen && seen->node()->ActiveInHierarchy() && !seen->Pickable()) {
    done_ = true;
    if (PrefStore* prefs = PrefStore::Current()) prefs->SetInt(DataUtils::DragHintShown, 1);
    Hide();
    return;
  }
  GUIIngame* hud = GUIIngame::Instance();
  bool canDrag = game->Ready() && game->GameState() == GameManager::State::Playing && waiting &&
                 waiting->Pickable() && !game->DraggedBlock() && !(hud && hud->CoveredByPanel());
  // Moved on only after the check above, so a block just put down is still tested once the game
  // has a new waiting block or none.
  if (waiting) watched_ = Handle<HexBlock>(waiting);
  if (running_ && waiting) SyncGhost(waiting);  // a swap changes the number mid-way
  if (canDrag && !running_) {
    // Set before the start, because the routine clears it itself when it finds no waiting block.
    running_ = true;
    StartRoutine(_Demonstrate());
  } else if (!canDrag && running_) {
    Hide();
  }
}

void DragHint::SyncGhost(const HexBlock* waiting) {
  if (ghost && waiting->renderer) ghost->sprite = waiting->renderer->sprite;
  if (ghostNumber && waiting->text && ghostNumber->text != waiting->text->text) {
    ghostNumber->text = waiting->text->text;
    // Colour follows the block, but alpha stays with the running fade.
    Color c = waiting->text->color;
    ghostNumber->color = {c.r, c.g, c.b, ghostNumber->color.a};
  }
}

// Averages the positions of the cells, then takes the placeable one nearest that point. With cells
// at x 0, 2 and 4 the middle is 2; if that cell is taken, the other two tie and the first scanned
// wins. Gives the origin when nothing is free.
Vec3 DragHint::TargetCell() const {
  GameManager* game = GameManager::Instance();
  BoardManager* board = game ? game->boardManager : nullptr;
  if (!board) return {};
  // The free cell nearest the middle of the board: a drag that crosses into the board.
  Vec3 middle;
  int cells = 0;
  for (int row = 0; row < BoardManager::ROW; ++row)
    for (int col = 0; col < BoardManager::COL; ++col) {
      Hex* hex = board->HexAtArray(row, col);
      if (!hex || !hex->Data) continue;
      middle = middle + hex->Data->node()->WorldPosition();
      ++cells;
    }
  if (cells == 0) return {};
  middle = middle * (1.0f / static_cast<float>(cells));
  bool found = false;
  Vec3 best;
  float bestDistance = std::numeric_limits<float>::max();
  for (int row = 0; row < BoardManager::ROW; ++row)
    for (int col = 0; col < BoardManager::COL; ++col) {
      Hex* hex = board->HexAtArray(row, col);
      if (!hex || !hex->Data || !board->CanPlaceBlockAt(hex->q, hex->r)) continue;
      Vec3 p = hex->Data->node()->WorldPosition();
      if (!found) best = p;
      found = true;
      float d = Vec3::Distance(p, middle);
      if (d < bestDistance) {
        bestDistance = d;
        best = p;
      }
    }
  if (!found) return {};
  return {best.x, best.y, 0};
}

Routine DragHint::_Demonstrate() {
  Node* n = pointer;
  for (;;) {
    GameManager* game = GameManager::Instance();
    HexBlock* waiting = game ? game->SpawnedBlock() : nullptr;
    if (!waiting) {
      running_ = false;
      co_return;
    }
    Vec3 from = waiting->node()->WorldPosition();
    Vec3 to = TargetCell();
    SyncGhost(waiting);
    // Fingertip on the block: appear, press, drag a copy of it to the cell, lift, rest.
    n->SetWorldPosition(Vec3{from.x, from.y, 0} - ghostOffset);
    // Hide may have stopped the last pass mid-press, at 0.92.
    n->localScale = {1, 1, 1};
    n->SetActive(true);
    // Gives the next fade its start, since FadeTo begins from the hand's present alpha.
    FadeTo(0, 0);
    FadeTo(1, 0.25f);
    co_await Seconds(0.3f);
    Tween::Scale(n, {0.92f, 0.92f, 1}, 0.15f);
    co_await Seconds(0.2f);
    Tween::Move(n, to - ghostOffset, dragTime).SetEase(Ease::InOutQuad);
    co_await Seconds(dragTime + 0.15f);
    Tween::Scale(n, {1, 1, 1}, 0.15f);
    FadeTo(0, 0.3f);
    // The fade takes 0.3 of this, leaving 0.5 s unseen before the next pass reads block and target
    // afresh.
    co_await Seconds(0.8f);
  }
}
