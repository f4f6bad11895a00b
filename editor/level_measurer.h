// Measuring how hard a level plays, from inside the editor: a service started with the
// text of a level plays it many times with the game's built-in players (a strong one, a
// newcomer and a greedy one), away from the frame loop, and hands back the numbers of the
// difficulty report for that level. The program installs a service at start-up; without
// one (tests, tools) the editor says that measuring is not available.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// How one built-in player did over its plays of the level.
struct MeasuredPlayer {
  int runs = 0;
  int64_t scoreP10 = 0, scoreMedian = 0, scoreP90 = 0;
  int placementsP10 = 0, placementsMedian = 0, placementsP90 = 0;
  double star1 = 0, star2 = 0, star3 = 0;  // shares of the plays, 0..1
  double passesSpent = 0, passesWon = 0;   // per play, on average
  int unfinished = 0;                      // plays stopped at the placement limit
  int stuck = 0;                           // plays stopped because nothing moved
};

struct LevelMeasurement {
  bool ok = false;
  std::string error;  // why not, when !ok
  int level = 0;
  int rows = 0, cols = 0, cells = 0;  // grid size and free cells at the start
  int64_t star1 = 0, star2 = 0, star3 = 0;
  MeasuredPlayer smart, greedy, casual;
  std::string flags;  // space-separated words; empty when the level is on the target curve
};

// One measure under way. Destroying it stops the measure and removes whatever it made.
class LevelMeasureTask {
 public:
  virtual ~LevelMeasureTask() = default;
  // Called once a frame; never waits. True once the measure is over, with `result` set.
  virtual bool Poll(LevelMeasurement& result) = 0;
};

class LevelMeasurer {
 public:
  virtual ~LevelMeasurer() = default;
  // Starts measuring `levelText` as level `level`; null with `error` when it can't start.
  virtual std::unique_ptr<LevelMeasureTask> Start(const std::string& levelText, int level,
                                                  std::string& error) = 0;
  // Plays by each player in one measure.
  virtual int Runs() const = 0;

  // The program's service, or null.
  static LevelMeasurer* Current();
  static void SetCurrent(LevelMeasurer* measurer);
};
