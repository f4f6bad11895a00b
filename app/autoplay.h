// The built-in player: plays every spawned block through the same pointer path a player
// uses (press on the block, drag, release over a cell), choosing the cell by a greedy
// look at the merge chain it would make. When the game-over panel has shown it prints
// one line: result level=N score=S stars=K passturns=P.
#pragma once
#include <ostream>

#include "geometry/hex.h"
#include "platform/engine.h"

class GameManager;

class Autoplayer : public Component {
 public:
  std::ostream* out = nullptr;
  bool finished = false;
  int exitCode = 0;
  // Frames to keep the pointer on its way (drag) before releasing.
  int dragFrames = 8;

  // The cell the player would choose for a block of `value`, or none when no cell is free.
  static Hex* ChooseCell(GameManager* game, int value);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void Tick();

  enum class Phase { Idle, Holding, Dragging };
  Phase phase = Phase::Idle;
  // Frames between the game-over panel showing and the result line, so that a screenshot
  // of the last frame shows the panel at rest.
  static constexpr int kSettleFrames = 30;
  int settleFrames = 0;
  int frames = 0;
  Vec3 grabAt, dropAt;
};
