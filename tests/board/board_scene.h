// A headless game scene with the board, its pools, the number sprites and the sound
// manager, and helpers to build a level from text and to put blocks into cells.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "backend/headless/headless.h"
#include "board/board_manager.h"
#include "board/game_utils.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "effects/audio_manager.h"
#include "scenes/game_objects.h"

class BoardScene : public ::testing::Test {
 protected:
  BoardScene() {
    LoadContent();
    audio = BuildAudioManager();
    utils = BuildGameUtils(nullptr);
    board = BuildBoard(nullptr);
    h.Frame();  // the board starts: pool, layout, hidden highlight
  }

  // Builds level 1 from its four lines and runs frames until the board is built.
  void Build(const std::string& text) {
    h.memoryResources().Set("Levels/1", text);
    BuildLevel(1);
  }
  void BuildLevel(int number) {
    built = false;
    board->CreateLevel(
        number, board->blocksParent, [this] { ++begins; }, [this] { built = true; });
    ASSERT_TRUE(h.RunUntil([this] { return built; }));
  }
  // "rows cols / 100 200 300 / 2 8 / codes": a level with the given codes.
  static std::string Text(int rows, int cols, const std::string& codes,
                          const std::string& range = "2 8") {
    return std::to_string(rows) + " " + std::to_string(cols) + "\n100 200 300\n" + range + "\n" +
           codes + "\n";
  }
  static std::string Empty(int rows, int cols) {
    std::string codes;
    for (int i = 0; i < rows * cols; ++i) codes += "0 ";
    return Text(rows, cols, codes);
  }

  Hex* At(int row, int col) const { return board->HexAtArray(row, col); }
  HexBackBlock* Cell(int row, int col) const {
    Hex* hex = At(row, col);
    return hex ? hex->Data : nullptr;
  }
  Vec3 CellPos(int row, int col) const { return Cell(row, col)->node()->WorldPosition(); }
  // A placed block of `value` standing in the cell, as after a landing.
  HexBlock* Put(int row, int col, int value) {
    Vec3 p = CellPos(row, col);
    HexBlock* block = board->CreateHexBlock(p.x, p.y, value);
    block->Done();
    Cell(row, col)->Block = block;
    return block;
  }

  Headless h;
  AudioManager* audio = nullptr;
  GameUtils* utils = nullptr;
  BoardManager* board = nullptr;
  bool built = false;
  int begins = 0;
};
