/*
 * Keeps a cell's lock flag and passes locking on to its block.
 */
#include "board/hex_back_block.h"

#include "board/hex_block.h"

void HexBackBlock::Locked(bool value) {
  locked = value;
  if (value && Block) Block->Locked();
}

void HexBackBlock::Reset() {
  locked = false;
  Block = nullptr;
}
