// A cell tile of the play board: it may hold one block and may be locked.
#pragma once
#include "platform/node.h"

class HexBlock;

class HexBackBlock : public Component {
 public:
  // The block standing in this cell, or none.
  HexBlock* Block = nullptr;
  // A locked cell never takes a block.
  bool locked = false;

  bool Locked() const { return locked; }
  // Sets the flag; locking a cell that holds a block also hides that block's number.
  void Locked(bool value);
  // Fresh cell for a tile taken from the pool: unlocked, no block.
  void Reset();
};
