// A headless game scene for scenario tests: level texts kept in memory, the scene built and
// run until its first block waits at the spawn point, and a finger that drags blocks the way
// a player does (press on the block, a few moves, release with the block over the cell).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/headless/headless.h"
#include "board/board_manager.h"
#include "board/hex_back_block.h"
#include "board/hex_block.h"
#include "content/content.h"
#include "game/game_manager.h"
#include "platform/prefs.h"
#include "progress/data_utils.h"
#include "scenes/game_scene.h"
#include "ui/gui_ingame.h"
#include "ui/gui_main.h"
#include "ui/panels.h"
#include "ui/progress_bar.h"

// The codes of a 5 by 5 level, row 0 (bottom) first; every cell empty unless set.
struct Board5 {
  std::vector<int> codes = std::vector<int>(25, 0);
  std::string stars = "100 200 300";

  Board5& Set(int row, int col, int code) {
    codes[static_cast<size_t>(row * 5 + col)] = code;
    return *this;
  }
  // Every position without a cell except the ones set afterwards.
  Board5& Holes() {
    codes.assign(25, -1);
    return *this;
  }
  Board5& Stars(std::string s) {
    stars = std::move(s);
    return *this;
  }
  std::string Text() const {
    std::string t = "5 5\n" + stars + "\n2 8\n";
    for (int c : codes) t += std::to_string(c) + " ";
    return t + "\n";
  }
};

// The neighbours of the centre cell (row 2, column 2), by direction.
inline constexpr int kCentre[2] = {2, 2};
inline constexpr int kAround[6][2] = {{2, 3}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 2}};

class GameScene : public ::testing::Test {
 protected:
  GameScene() { LoadContent(); }

  // Stores `text` as level `number`, makes it the current level and builds the scene.
  void Build(const std::string& text, int number = 1) {
    h.memoryResources().Set("Levels/" + std::to_string(number), text);
    h.prefs().SetInt(DataUtils::CurrentLevel, number);
    game = BuildGameScene();
    board = game->boardManager;
  }
  // Builds the scene and runs it until the first block can be picked up.
  void Start(const std::string& text, int number = 1) {
    Build(text, number);
    ASSERT_TRUE(RunUntilBlockWaits());
  }

  // A freshly spawned block stands at the spawn point and input is read.
  bool BlockWaits() const {
    HexBlock* b = game->SpawnedBlock();
    return game->GameState() == GameManager::State::Playing && b && b->Pickable() &&
           !game->DraggedBlock();
  }
  bool RunUntilBlockWaits(int maxFrames = 60 * 10) {
    return h.RunUntil([this] { return BlockWaits(); }, maxFrames);
  }

  Hex* At(int row, int col) const { return board->HexAtArray(row, col); }
  HexBlock* BlockAt(int row, int col) const {
    Hex* hex = At(row, col);
    return hex && hex->Data ? hex->Data->Block : nullptr;
  }
  Vec3 CellPos(int row, int col) const {
    Vec3 p = At(row, col)->Data->node()->WorldPosition();
    return {p.x, p.y, 0};
  }

  // Drags the waiting block so that it ends over `blockAt` and lets go there.
  void DragTo(Vec3 blockAt) {
    HexBlock* block = game->SpawnedBlock();
    ASSERT_NE(block, nullptr);
    Vec3 from = block->node()->WorldPosition();
    Vec3 finger{blockAt.x - game->deltaPos.x, blockAt.y - game->deltaPos.y, 0};
    h.PressWorld(from);
    h.Frames(5);
    const int steps = 6;
    for (int i = 1; i <= steps; ++i) {
      float t = static_cast<float>(i) / steps;
      h.MoveWorld(from + (finger - from) * t);
      h.Frame();
    }
    h.Frame();
    h.ReleaseWorld(finger);
    h.Frame();
  }
  // Spawned number `value`, dropped on the cell.
  void Place(int value, int row, int col) {
    game->SpawnedBlock()->Value(value);
    DragTo(CellPos(row, col));
  }

  // Clicks a button and runs until its pop has played and its listener has run.
  void Press(ButtonX* button) {
    h.Click(button->node());
    h.RunSeconds(0.25);
  }
  static bool Shown(const GUIPanel* panel) {
    return panel->background && panel->background->ActiveInHierarchy() && !panel->Animating();
  }

  int PassTurns() { return h.prefs().GetInt(DataUtils::PassTurn, -100); }
  GUIIngame* Hud() const { return GUIIngame::Instance(); }
  GUIMain* Panels() const { return GUIMain::Instance(); }

  Headless h;
  GameManager* game = nullptr;
  BoardManager* board = nullptr;
};
