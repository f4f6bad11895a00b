// A numbered block: shows its number as a sprite and as text, and knows how it is drawn
// while it is dragged, placed or grown. Its node carries a collider (what a touch hits)
// and a sorting group (the draw order of sprite and text together).
#pragma once
#include <functional>

#include "platform/graphics.h"
#include "platform/node.h"
#include "platform/tween.h"

class HexBackBlock;

class HexBlock : public Component {
 public:
  SpriteRenderer* renderer = nullptr;
  WorldText* text = nullptr;
  int number = 0;

  static constexpr int kPlacedOrder = 1;
  static constexpr int kSelectedOrder = 5;
  static constexpr int kUnselectedOrder = 2;

  int Value() const { return number; }
  // The number with its sprite (none outside the sprite table) and its decimal text.
  void Value(int value);
  // Up by one, with a short pulse that always starts from the normal size.
  void Grow();
  // A quick swell and settle of the waiting block when its number is swapped.
  void PlaySwapPop();
  // Placed: can no longer be picked up; drawn at the base layer.
  void Done();
  void Select();
  void UnSelect();
  // Fresh block for one taken from the pool: pickable, base layer, number shown.
  void Reset();
  // Hides the number text.
  void Locked();

  int SortingOrder() const;
  bool Pickable() const;

 private:
  friend class BoardManager;
  // The flight into a cell under way: the cell it lands in and what runs then. Held here, so
  // the flight's tween holds one pointer and handing it out allocates nothing.
  Handle<HexBackBlock> landingCell_;
  std::function<void()> onLanded_;
  // The running grow pulse: a new one replaces it so that every pulse starts from size 1.
  Tween pulse_ = Tween::Null();
  void SetSortingOrder(int order);
  void SetColliderEnabled(bool enabled);
};
