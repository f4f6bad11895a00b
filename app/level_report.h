// The difficulty report: plays levels many times with both built-in players, each play in
// an engine of its own (a worker process per core, each play on a fresh headless engine with
// a fresh in-memory preference store), and sums the plays up per level: score and
// placement percentiles, the share of plays that reach one, two and three stars, the pass
// turns spent and won, and whether the level sits on the target curve.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/autoplay_brain.h"

// One play of one level by one player.
struct PlayResult {
  int64_t score = 0;
  int stars = 0;
  int placements = 0;
  int passesSpent = 0;
  int passesWon = 0;    // pass turns won by merges during the play
  bool ended = false;   // reached the game over (else stopped at the placement limit)
  bool stuck = false;   // stopped because nothing was placed for two minutes of game time
  int missedDrops = 0;  // drops the game refused
  bool loadFailed = false;
};

// The seed of play `run` of `level` by `kind`: distinct for every level, run and player.
uint64_t PlaySeed(int level, int run, PlayerKind kind);

// Plays `levelText` as level `level` once, headless, on the current thread. The engine
// and every service it needs are created for this play and gone when it returns; nothing
// may be running in this process's engine slot meanwhile (the report calls it in a fresh
// worker process). A play stops at the game over, after `maxPlacements` blocks, or when
// nothing has been placed for two minutes of game time.
PlayResult PlayLevelOnce(const std::string& levelText, int level, PlayerKind kind, uint64_t seed,
                         int maxPlacements = 2000);

struct PlayerStats {
  int runs = 0;
  int64_t scoreP10 = 0, scoreMedian = 0, scoreP90 = 0;
  int placementsP10 = 0, placementsMedian = 0, placementsP90 = 0;
  double star1 = 0, star2 = 0, star3 = 0;  // shares of the runs, 0..1
  double passesSpent = 0, passesWon = 0;   // per run, on average
  int unfinished = 0;                      // plays stopped at the placement limit
  int stuck = 0;                           // plays stopped because nothing moved
  int missedDrops = 0;
};

// One line of the report.
struct LevelReportRow {
  int level = 0;
  int rows = 0, cols = 0, cells = 0;  // grid size and playable (free) cells at the start
  int64_t star1 = 0, star2 = 0, star3 = 0;
  PlayerStats smart, greedy;
  std::vector<PlayResult> smartPlays, greedyPlays;  // by run
  std::string flags;                                // empty when the level is on the target curve
  bool ok = true;                                   // false when the level could not be read
};

// Sums up a set of plays (nearest-rank percentiles).
PlayerStats Summarise(const std::vector<PlayResult>& plays);
// The target curve: the least share of plays that should reach one star on `level`, and
// the band for three stars. Returns the row's flags (space-separated words).
std::string CurveFlags(const LevelReportRow& row);

struct ReportOptions {
  int runs = 32;
  int jobs = 0;  // 0: one worker per core
  int maxPlacements = 2000;
};

// Measures one level given as text (what a "measure" button shows): both players, `runs`
// plays each, in parallel worker processes. Blocks until done; call it where no engine runs
// (a tool, a test). A running game measures with LevelMeasure instead.
LevelReportRow MeasureLevel(const std::string& levelText, int level,
                            const ReportOptions& options = {});

// Measures a level while the game runs, without holding up its frames: the plays run in a
// fresh copy of the program (`program --report-levels N --format plays` over a temporary
// assets folder); Poll once a frame until it gives the row.
class LevelMeasure {
 public:
  LevelMeasure() = default;
  ~LevelMeasure();
  LevelMeasure(const LevelMeasure&) = delete;
  LevelMeasure& operator=(const LevelMeasure&) = delete;

  // False (with `error`) when the program could not be started. In the game, `program` is
  // "/proc/self/exe".
  bool Start(const std::string& program, const std::string& levelText, int level,
             const ReportOptions& options, std::string& error);
  bool Running() const { return pid_ > 0; }
  // True once the measure is over: `row` then holds it (ok false, with the reason in its
  // flags, when the plays failed).
  bool Poll(LevelReportRow& row);
  // Stops a measure under way.
  void Cancel();

 private:
  int pid_ = -1;
  int fd_ = -1;
  int level_ = 0;
  std::string text_, output_, folder_;
};

// Rows from the plays listed by --format plays (for the measured levels' texts).
std::vector<LevelReportRow> RowsFromPlays(const std::string& playsCsv,
                                          const std::vector<std::pair<int, std::string>>& levels);
// Measures several levels at once, sharing the workers.
std::vector<LevelReportRow> MeasureLevels(const std::vector<std::pair<int, std::string>>& levels,
                                          const ReportOptions& options = {});

// Text, CSV and Markdown tables have a row a level; Plays lists every play on a line of its
// own (for setting a level's star scores from the spread of its scores).
enum class ReportFormat { Text, Csv, Markdown, Plays };
void WriteReport(const std::vector<LevelReportRow>& rows, ReportFormat format, std::ostream& out);

// --report-levels: `range` is "", "N" or "FIRST..LAST"; levels are read from the assets
// folder. Returns the exit code.
int RunReportLevels(const std::string& assetsDir, const std::string& range,
                    const ReportOptions& options, ReportFormat format, std::ostream& out,
                    std::ostream& err);
