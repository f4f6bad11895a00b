// The difficulty report: plays levels many times with the built-in players (each a model of a
// kind of player: casual, a newcomer; smart, a strong player; greedy, for comparison), each
// play in an engine of its own (worker processes, each play on a fresh headless engine with a
// fresh in-memory preference store), and sums the plays up per level: score and placement
// percentiles, the share of plays that reach one, two and three stars with their confidence
// intervals, the pass turns spent and won, and whether the level sits on the target curve.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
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
  bool ended = false;   // reached the game over (else stopped: cut at the placement cap, or stuck)
  bool stuck = false;   // stopped because nothing was placed for two minutes of game time
  int missedDrops = 0;  // drops the game refused
  bool loadFailed = false;
};

// The players the report measures, in the order of its columns.
constexpr std::array<PlayerKind, 3> kReportPlayers = {PlayerKind::Casual, PlayerKind::Smart,
                                                      PlayerKind::Greedy};

// The seed of play `run` of `level` by `kind` in the set of plays chosen by `seed`: distinct
// for every level, run, player and seed.
uint64_t PlaySeed(int level, int run, PlayerKind kind, uint64_t seed);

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
  double scoreMean = 0, starsMean = 0;
  int placementsP10 = 0, placementsMedian = 0, placementsP90 = 0;
  int n1 = 0, n2 = 0, n3 = 0;              // plays reaching one, two, three stars
  double star1 = 0, star2 = 0, star3 = 0;  // shares of the runs, 0..1
  double passesSpent = 0, passesWon = 0;   // per run, on average
  int cut = 0;    // plays cut at the placement cap: not finished, their score a lower bound
  int stuck = 0;  // plays stopped because nothing moved
  int missedDrops = 0;
};

// The 95 % confidence interval (Wilson's) of a share of `hits` in `n` plays.
std::pair<double, double> ShareInterval(int hits, int n);

// What a level's board holds that a player meets for the first time somewhere on the curve.
enum class Element { Holes, Locks, Random, HighNumbers, OddShape };
constexpr int kElementCount = 5;
const char* ElementName(Element e);
// The elements of a level's grid (codes as in the level file, [row][col]):
//  holes        a position without a cell, walled in by cells;
//  locks        a locked cell;
//  random       a cell that starts with a random block;
//  high numbers a block of 5 or more on the board at the start;
//  odd shape    a gap without a cell between two cells of one row or one column that is no
//               hole (a notch, an arm, a ring), beyond trimmed corners.
std::array<bool, kElementCount> LevelElements(const std::vector<std::vector<int>>& grid);
// Cells no block can ever merge into: a cell, not locked, without a neighbour that is a cell
// and not locked (isolated, or walled in by locks).
int DeadCells(const std::vector<std::vector<int>>& grid);

// What the curve's notes in tools/levels.txt say: the level that introduces each element,
// the levels allowed to show an element early (the teaching levels use what their lesson
// needs), and the seeds the star scores were fitted on.
struct CurveNotes {
  std::map<Element, int> introduces;
  std::map<int, std::vector<Element>> teaches;
  std::vector<uint64_t> fittedSeeds;
};
// Reads lines "introduce NAME at LEVEL", "teach LEVEL NAME..." and "fitted seeds S...";
// other lines are skipped. False with `error` on a line of these kinds that can't be read.
bool ParseCurveNotes(const std::string& text, CurveNotes& notes, std::string& error);
// The notes the program was built with.
const CurveNotes& BuiltInCurveNotes();

// One line of the report.
struct LevelReportRow {
  int level = 0;
  int rows = 0, cols = 0, cells = 0;  // grid size and playable (free) cells at the start
  int64_t star1 = 0, star2 = 0, star3 = 0;
  std::array<bool, kElementCount> elements{};
  int deadCells = 0;
  PlayerStats casual, smart, greedy;
  std::vector<PlayResult> casualPlays, smartPlays, greedyPlays;  // by run
  std::string flags;  // empty when the level is on the target curve
  bool ok = true;     // false when the level could not be read or its plays could not be played

  PlayerStats& Stats(PlayerKind kind);
  const PlayerStats& Stats(PlayerKind kind) const;
  std::vector<PlayResult>& Plays(PlayerKind kind);
  const std::vector<PlayResult>& Plays(PlayerKind kind) const;
};

// Sums up a set of plays (nearest-rank percentiles).
PlayerStats Summarise(const std::vector<PlayResult>& plays);

// The targets the star scores and levels are fitted to.
// The share of casual plays that should reach one star on `level`: at least 70 % on levels
// 1-10, then down to 35 % by level 60 (and flat beyond); a breather (every fifth level from 5,
// the last one excepted) is aimed 25 points above the curve (at most 97 %).
double OneStarTarget(int level, bool breather);
bool IsBreather(int level, int lastLevel);
// The share of the strong player's plays that should reach three stars.
constexpr double kThreeStarLow = 0.10, kThreeStarHigh = 0.40;
// The casual player's median length in placements: 25-40 on level 1, at most 80 on 2-10, at
// most 150 anywhere.
int MaxMedianLength(int level);
int MinMedianLength(int level);
// Star markers on the bar nearer than this share of the three-star score overlap: the bar is
// 660 units long and a marker 84 wide, so centres must be a marker and a quarter apart.
constexpr double kStarMarkerGap = 84.0 * 1.25 / 660.0;

// The row's flags against the targets (space-separated words). Breathers are judged against
// their neighbours in `rows`, so flag every row of a report together.
void FlagRows(std::vector<LevelReportRow>& rows, const CurveNotes& notes);
std::string CurveFlags(const LevelReportRow& row, const std::vector<LevelReportRow>& rows,
                       const CurveNotes& notes);

struct ReportOptions {
  int runs = 32;
  int jobs = 0;  // 0: one worker per core
  int maxPlacements = 2000;
  uint64_t seed = 1;  // chooses the plays' seeds
};

// Measures one level given as text (what a "measure" button shows): every player, `runs`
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
  int runs_ = 0;
  std::string text_, output_, folder_;
};

// Rows from the plays listed by --format plays (for the measured levels' texts). A level
// whose plays are not all there (`runs` by each player) is not ok.
std::vector<LevelReportRow> RowsFromPlays(const std::string& playsCsv,
                                          const std::vector<std::pair<int, std::string>>& levels,
                                          int runs);
// Measures several levels at once, sharing the workers. When a play can't be played (its
// worker died, and again on its reruns), every row is returned not ok, without statistics,
// and `failure` (if given) says why. `notes` (if given) hears of plays played again.
std::vector<LevelReportRow> MeasureLevels(const std::vector<std::pair<int, std::string>>& levels,
                                          const ReportOptions& options = {},
                                          std::string* failure = nullptr,
                                          std::ostream* notes = nullptr);

// Text, CSV and Markdown tables have a row a level (text and Markdown then add a table of the
// players' strength on levels 1, 5, 10, 20, 40 and 60); Plays lists every play on a line of its
// own (for setting a level's star scores from the spread of its scores).
enum class ReportFormat { Text, Csv, Markdown, Plays };
void WriteReport(const std::vector<LevelReportRow>& rows, ReportFormat format, std::ostream& out);
// The players' strength: mean score and mean stars on levels 1, 5, 10, 20, 40 and 60 (those
// in `rows`).
void WriteStrength(const std::vector<LevelReportRow>& rows, bool markdown, std::ostream& out);

// What --report-levels was asked.
struct ReportRequest {
  std::string range;  // "", "N" or "FIRST..LAST"
  std::optional<uint64_t> seed;
  bool holdout = false;  // seeds the star scores were not fitted on
  ReportFormat format = ReportFormat::Text;
};

// --report-levels: levels are read from the assets folder. The seeds are --seed's, else
// the first seed the star scores were fitted on; with `holdout`, --seed's if it is not a
// fitted one (else refused), else the first seed after them. Returns the exit code; when a
// play could not be played it writes no row and fails.
int RunReportLevels(const std::string& assetsDir, const ReportRequest& request,
                    ReportOptions options, const CurveNotes& notes, std::ostream& out,
                    std::ostream& err);
