// The built-in players: they play every spawned block through the same pointer path a
// player uses (press on the block, drag, release over a cell) and spend pass turns by
// pressing the pass button. The smart player (the default) plays as a strong player does:
// it weighs the chains the coming numbers could make around each free cell, looks ahead over
// the next number's odds and swaps a number that can't pay. The casual one plays as a
// newcomer: the best merge on this drop, a block let go on any free cell one time in four,
// never a swap. The greedy one takes the most points now and never passes. When the game-over panel has shown the player prints one line:
// result level=N score=S stars=K passturns=P.
#pragma once
#include <ostream>

#include "app/autoplay_brain.h"
#include "geometry/hex.h"
#include "platform/engine.h"

class GameManager;

class Autoplayer : public Component {
 public:
  PlayerKind kind = PlayerKind::Smart;
  // The casual player's own random state: its careless drops follow it, not the game's
  // random source, so the numbers a seed deals are the same for every player.
  uint64_t seed = 0;
  std::ostream* out = nullptr;
  bool finished = false;
  int exitCode = 0;
  // Frames to keep the pointer on its way (drag) before releasing.
  int dragFrames = 8;

  // What the play came to, read once `finished` is set.
  int placements = 0;      // blocks dropped on a cell
  int missedDrops = 0;     // drops the game refused (the block flew back): never expected
  int passesSpent = 0;     // pass turns spent on swaps
  int passTurnsStart = 0;  // the stored pass-turn count when the first block spawned
  int passTurnsEnd = 0;    // and when the result was printed

  // Once `finished`: presses the result panel's replay button as a finger does and plays
  // the next play of the level the same way, counting it afresh.
  void PlayAgain();

  // The cell a player of `kind` would choose for a block of `value` on the game's board, or
  // none when no cell is free.
  static Hex* ChooseCell(GameManager* game, int value, PlayerKind kind, uint64_t& random);
  static BrainChoice Choose(const BrainBoard& board, int value, PlayerKind kind, uint64_t& random);

  // True on a thread while a built-in player is choosing its move there (copying the board,
  // weighing cells, printing its result): what it allocates then is the player's, not the
  // game's, and the allocation counts of the benchmarks and tests leave it out.
  static bool Thinking();

  // "smart", "greedy" or "casual"; false for anything else.
  static bool ParseKind(const std::string& name, PlayerKind& kind);
  static const char* KindName(PlayerKind kind);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void Tick();
  void Finish(GameManager* game);
  bool PressPass(GameManager* game);

  bool Replay(GameManager* game);

  enum class Phase { Idle, Holding, Dragging, Landing, Passing, Replaying };
  Phase phase = Phase::Idle;
  // Frames between the game-over panel showing and the result line, so that a screenshot
  // of the last frame shows the panel at rest.
  static constexpr int kSettleFrames = 30;
  int settleFrames = 0;
  int frames = 0;
  bool started = false;
  int passBefore = 0;
  bool passRefused = false;
  Vec3 grabAt, dropAt;
};
