/*
 * Keeps a block's number, sprite and text in step, and switches its draw order and collider as it
 * is selected, placed or reused. Growing goes through the same setter as any other number change,
 * and both scale effects share one tween handle, so starting either cancels the other.
 */
#include "board/hex_block.h"

#include <string>

#include "board/game_utils.h"
#include "platform/tween.h"

void HexBlock::Value(int value) {
  number = value;
  GameUtils* utils = GameUtils::Instance();
  // The tables start at number 1: number 3 reads entry 2, while 0 asks for entry -1 and gets no
  // sprite.
  if (renderer) renderer->sprite = utils ? utils->NumberToSprite(value - 1) : kNoSprite;
  if (text) {
    text->text = std::to_string(value);
    if (utils) text->color = utils->NumberToTextColor(value - 1);
  }
}

void HexBlock::PlaySwapPop() {
  // Cancel first, then restore the scale; a pulse interrupted halfway would otherwise leave its
  // size as the new starting point.
  pulse_.Cancel();
  node()->localScale = {1, 1, 1};
  pulse_ = Tween::Scale(node(), {1.25f, 1.25f, 1}, 0.09f).SetLoops(2).SetEase(Ease::OutQuad);
}

void HexBlock::Grow() {
  Value(number + 1);
  pulse_.Cancel();
  node()->localScale = {1, 1, 1};
  SetSortingOrder(kPlacedOrder);
  pulse_ = Tween::Scale(node(), {1.3f, 1.3f, 1}, 0.075f).SetLoops(2);
}

void HexBlock::Done() {
  SetColliderEnabled(false);
  SetSortingOrder(kPlacedOrder);
}

void HexBlock::Select() { SetSortingOrder(kSelectedOrder); }

void HexBlock::UnSelect() { SetSortingOrder(kUnselectedOrder); }

void HexBlock::Reset() {
  onLanded_ = nullptr;  // a flight cut short by the pool lands nowhere
  landingCell_.reset();
  SetColliderEnabled(true);
  SetSortingOrder(kPlacedOrder);
  // A block hidden by a lock in an earlier use shows its number again.
  if (text) text->SetEnabled(true);
}

void HexBlock::Locked() {
  if (text) text->SetEnabled(false);
}

int HexBlock::SortingOrder() const {
  auto* group = GetComponent<SortingGroup>();
  return group ? group->sortingOrder : 0;
}

// No separate flag exists: the collider's enabled state is the answer, so Done and Reset change
// it.
bool HexBlock::Pickable() const {
  auto* collider = GetComponent<Collider2D>();
  return collider && collider->enabled();
}

void HexBlock::SetSortingOrder(int order) {
  if (auto* group = GetComponent<SortingGroup>()) group->sortingOrder = order;
}

void HexBlock::SetColliderEnabled(bool enabled) {
  if (auto* collider = GetComponent<Collider2D>()) collider->SetEnabled(enabled);
}
