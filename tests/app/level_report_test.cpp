/*
 * Checks the level report from its smallest sums up to the whole command. Hand-made plays and rows
 * pin down the summaries, the curve flags and the notes parser, while short level texts and the
 * shipped levels go through real measurement. Measured plays depend on their seeds, so several
 * tests measure the same thing twice, by another route, and demand equal results. Two tests kill
 * the worker processes from a second thread, which shares atomic flags with the test body and must
 * be told to stop before it is joined. Tests that need a level folder of their own put the process
 * id in its name and remove it at the end.
 */
#include "app/level_report.h"

#include "app/autoplay.h"
#include "board/level.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Compares whole words, since a plain substring search for a short flag such as "long" or "cut"
// would also match inside a longer flag's name.
bool HasFlag(const std::string& flags, const std::string& flag) {
  std::istringstream words(flags);
  for (std::string w; words >> w;)
    if (w == flag) return true;
  return false;
}

// Makes a play that ran to its end. With `ended` set, the summary below counts none of these plays
// as cut.
PlayResult Play(int64_t score, int stars, int placements, int spent = 0, int won = 0) {
  PlayResult p;
  p.score = score;
  p.stars = stars;
  p.placements = placements;
  p.passesSpent = spent;
  p.passesWon = won;
  p.ended = true;
  return p;
}

TEST(LevelReportTest, SummaryOfFourPlays) {
  // The plays are given out of order on purpose, so the ranks are right only if the values get
  // sorted. The scores become 100, 900, 2500, 5000, and nearest rank takes entry ceil(0.1 * 4) =
  // 1, ceil(0.5 * 4) = 2 and ceil(0.9 * 4) = 4.
  PlayerStats s = Summarise(
      {Play(900, 1, 40, 2, 1), Play(100, 0, 10), Play(5000, 3, 90, 4, 3), Play(2500, 2, 60, 2, 0)});
  EXPECT_EQ(s.runs, 4);
  EXPECT_EQ(s.scoreP10, 100);
  EXPECT_EQ(s.scoreMedian, 900);  // nearest rank: the lower of the middle two
  EXPECT_EQ(s.scoreP90, 5000);
  // Placements sort to 10, 40, 60, 90 and use the same ranks 1, 2 and 4.
  EXPECT_EQ(s.placementsP10, 10);
  EXPECT_EQ(s.placementsMedian, 40);
  EXPECT_EQ(s.placementsP90, 90);
  // The star shares are cumulative: a three-star play counts towards all three. Of the stars 1, 0,
  // 3, 2, three plays reach one star, two reach two and one reaches three.
  EXPECT_DOUBLE_EQ(s.star1, 0.75);
  EXPECT_DOUBLE_EQ(s.star2, 0.5);
  EXPECT_DOUBLE_EQ(s.star3, 0.25);
  // Passes are means over all plays, those with none included: (2 + 0 + 4 + 2) / 4 = 2 spent and
  // (1 + 0 + 3 + 0) / 4 = 1 won.
  EXPECT_DOUBLE_EQ(s.passesSpent, 2.0);
  EXPECT_DOUBLE_EQ(s.passesWon, 1.0);
  EXPECT_EQ(s.cut, 0);
  // With no plays there is no rank to pick and nothing to divide by, yet a summary must still come
  // back.
  EXPECT_EQ(Summarise({}).runs, 0);
}

// Level text: rows and columns, then the three star scores, and on the last line the cells row by
// row, 3 * 4 = 12 of them. A cell of -1 is not part of the board.
const char* kOpen = "3 4\n40 200 900\n2 8\n0 0 0 0 0 1 0 0 0 0 0 0\n";
const char* kHoles = "3 4\n40 200 900\n2 8\n0 -1 0 0 0 0 -1 0 0 2 0 0\n";

// Two levels, four plays each by each player, with fixed seeds: the same numbers however the
// plays are spread over workers, and plays that follow the rules.
TEST(LevelReportTest, MeasuredPlaysAreRepeatableAndLegal) {
  std::vector<std::pair<int, std::string>> levels{{1, kOpen}, {2, kHoles}};
  // The fields are plays per player, worker processes and the cap on placements. The two option
  // sets differ in the workers alone, so any difference between `a` and `b` comes from how the
  // plays were shared out.
  ReportOptions one{4, 1, 2000};
  ReportOptions many{4, 3, 2000};
  std::vector<LevelReportRow> a = MeasureLevels(levels, one);
  std::vector<LevelReportRow> b = MeasureLevels(levels, many);
  ASSERT_EQ(a.size(), 2u);
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(a[i].level));
    EXPECT_TRUE(a[i].ok);
    // Just the cells that start free are counted: 12 less one filled cell is 11 on the first
    // board, and 12 less two holes and one filled cell is 9 on the second.
    EXPECT_EQ(a[i].cells, i == 0 ? 11 : 9);
    ASSERT_EQ(a[i].smartPlays.size(), 4u);
    ASSERT_EQ(a[i].greedyPlays.size(), 4u);
    ASSERT_EQ(a[i].casualPlays.size(), 4u);
    for (size_t r = 0; r < 4; ++r) {
      for (const auto* plays : {&a[i].smartPlays, &a[i].greedyPlays, &a[i].casualPlays}) {
        const PlayResult& p = (*plays)[r];
        EXPECT_TRUE(p.ended);
        EXPECT_EQ(p.missedDrops, 0);
        EXPECT_GE(p.placements, 1);
        // Each comparison adds 0 or 1, so a score of 250 gives 1 + 1 + 0 = 2 stars. A score equal
        // to a threshold earns its star.
        EXPECT_EQ(p.stars, (p.score >= 40) + (p.score >= 200) + (p.score >= 900));
      }
      EXPECT_EQ(a[i].smartPlays[r].score, b[i].smartPlays[r].score);
      EXPECT_EQ(a[i].smartPlays[r].placements, b[i].smartPlays[r].placements);
      EXPECT_EQ(a[i].greedyPlays[r].score, b[i].greedyPlays[r].score);
      EXPECT_EQ(a[i].casualPlays[r].score, b[i].casualPlays[r].score);
      EXPECT_EQ(a[i].greedyPlays[r].passesSpent, 0);  // the greedy player never passes
      EXPECT_EQ(a[i].casualPlays[r].passesSpent, 0);  // nor does the newcomer
    }
    EXPECT_EQ(a[i].smart.scoreMedian, b[i].smart.scoreMedian);
    // Distinct seeds: four plays that are not all the same game.
    std::set<int64_t> scores;
    // Packs score and placements into one number, so that two plays count as the same game only
    // when both agree. A score of 250 in 31 placements becomes 2500031; the cap of 2000 placements
    // keeps the lower four digits from spilling into the score.
    for (const PlayResult& p : a[i].smartPlays) scores.insert(p.score * 10000 + p.placements);
    EXPECT_GT(scores.size(), 1u);
  }
  std::ostringstream csv, md;
  WriteReport(a, ReportFormat::Csv, csv);
  WriteReport(a, ReportFormat::Markdown, md);
  std::string c = csv.str(), m = md.str();
  // One line for the header and one for each of the two levels, the last also ending in a newline.
  EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 3);
  EXPECT_EQ(c.rfind("level,grid,cells,stars,casual median,", 0), 0u);
  // The leading newline ties the match to the start of a row, so the 1 can't be the tail of
  // another number.
  EXPECT_NE(c.find("\n1,3x4,11,40/200/900,"), std::string::npos);
  // The table and the players' strength on level 1 (level 2 is not one of those shown).
  EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 4 + 3 + 2 + 3);
  EXPECT_NE(m.find("| casual |"), std::string::npos);
}

// Every shipped level plays with every player, without a refused drop or a stall (cut short
// at 150 placements, so that the test stays quick).
TEST(LevelReportTest, EveryPlayerPlaysEveryShippedLevel) {
  std::vector<std::pair<int, std::string>> levels;
  // Levels are read from 1 upwards until a file is missing, so a gap in the numbering ends the
  // list early. The size check after the loop turns a gap below 60, or a wrong assets folder, into
  // a failure instead of a test that passes on few or no levels.
  for (int n = 1;; ++n) {
    std::ifstream in(std::filesystem::path(HEXFUSE_SOURCE_ASSETS) / "Levels" / std::to_string(n));
    if (!in) break;
    std::ostringstream text;
    text << in.rdbuf();
    levels.emplace_back(n, text.str());
  }
  ASSERT_GE(levels.size(), 60u);
  ReportOptions options{1, 8, 150};
  for (const LevelReportRow& row : MeasureLevels(levels, options)) {
    SCOPED_TRACE("level " + std::to_string(row.level));
    ASSERT_TRUE(row.ok);
    EXPECT_EQ(row.deadCells, 0);
    for (const char* flag : {"dead-cells", "stars-too-close"}) EXPECT_FALSE(HasFlag(row.flags, flag));
    // Searches for the bare prefix instead of a whole flag, because the rest of the flag names the
    // element, as in "early-locks".
    EXPECT_EQ(row.flags.find("early-"), std::string::npos) << row.flags;
    for (PlayerKind kind : kReportPlayers) {
      SCOPED_TRACE(Autoplayer::KindName(kind));
      ASSERT_EQ(row.Plays(kind).size(), 1u);
      const PlayResult& p = row.Plays(kind)[0];
      // A play may stop for two reasons only: its game ended, or it reached the cap exactly.
      EXPECT_TRUE(p.ended || p.placements == 150);
      EXPECT_FALSE(p.loadFailed);
      EXPECT_FALSE(p.stuck);
      EXPECT_EQ(p.missedDrops, 0);
    }
  }
}

// A running game measures a level in a fresh copy of the program, polling for the row: the
// same numbers as measuring in this process.
TEST(LevelReportTest, MeasureInTheBackgroundGivesTheSameRow) {
  std::error_code ec;
  // The link /proc/self/exe leads to the running test binary, and the program is expected in the
  // same folder.
  std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "hexfuse";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "no program beside the tests";
  ReportOptions options{3, 2, 2000};
  LevelMeasure measure;
  std::string error;
  ASSERT_TRUE(measure.Start(program.string(), kHoles, 7, options, error)) << error;
  // `Start` must return while the plays are still going, as a running game can't wait for them.
  EXPECT_TRUE(measure.Running());
  LevelReportRow row;
  bool done = false;
  // Gives up after 3000 polls with 10 ms of sleep between them, about 30 seconds, so a row that
  // doesn't arrive fails the test instead of hanging it.
  for (int i = 0; i < 3000 && !done; ++i) {
    done = measure.Poll(row);
    if (!done) usleep(10000);
  }
  ASSERT_TRUE(done);
  EXPECT_FALSE(measure.Running());
  // The text, level number and options have to match those given to `Start`, or the two rows would
  // not be comparable.
  LevelReportRow here = MeasureLevel(kHoles, 7, options);
  EXPECT_TRUE(row.ok) << row.flags;
  EXPECT_EQ(row.level, 7);
  EXPECT_EQ(row.smart.scoreMedian, here.smart.scoreMedian);
  EXPECT_EQ(row.smart.placementsP90, here.smart.placementsP90);
  EXPECT_EQ(row.greedy.scoreMedian, here.greedy.scoreMedian);
  // Compared exactly, not within a tolerance. With three plays the share can be 1/3 or 2/3, so a
  // value rounded on its way between the processes would show up here.
  EXPECT_EQ(row.smart.star1, here.smart.star1);
  EXPECT_EQ(row.flags, here.flags);

  // A program that can't be started is reported by `Start` itself, and the object must not be left
  // looking busy.
  LevelMeasure missing;
  EXPECT_FALSE(missing.Start("/nonexistent/hexfuse", kHoles, 7, options, error));
  EXPECT_FALSE(missing.Running());
}

TEST(LevelReportTest, CommandRefusesBadRangesAndMissingLevels) {
  std::ostringstream out, err;
  ReportOptions options{1, 1, 50};
  // Returns the exit code. `out` and `err` are shared by all the calls and keep growing, which
  // matters for the checks below.
  auto run = [&](const std::string& range) {
    ReportRequest request;
    request.range = range;
    return RunReportLevels(HEXFUSE_SOURCE_ASSETS, request, options, CurveNotes{}, out, err);
  };
  // Code 2 stands for a range that makes no sense, backwards or not a number; code 1 for a
  // well-formed range whose level doesn't exist.
  EXPECT_EQ(run("9..3"), 2);
  EXPECT_NE(err.str().find("FIRST..LAST"), std::string::npos);
  EXPECT_EQ(run("x"), 2);
  // Empties the collected messages, so that the next search sees only what the run for 99999
  // wrote.
  err.str("");
  EXPECT_EQ(run("99999"), 1);
  EXPECT_NE(err.str().find("there is no level 99999"), std::string::npos);
  // Covers all three runs at once, as `out` was not emptied between them.
  EXPECT_EQ(out.str(), "");
}

}  // namespace

namespace {

// The worker processes of this test process (children whose parent is us).
std::vector<pid_t> Workers() {
  // Works from /proc because the measuring code doesn't hand out its workers' process ids. The
  // result is a snapshot: a worker may end, or a new one start, right after it is taken.
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can vanish between the listing and the read. Its file then gives no line, and it
    // is skipped.
    if (!std::getline(stat, line)) continue;
    // The second field is the program's name in parentheses, which may itself hold spaces or a
    // ')'. Only after the last ')' can the fields be split at spaces: "123 (a b) S 77 ..." gives
    // state S and parent 77.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // Zombies are left out: they have already ended but stay listed until the parent collects
    // them. Signalling one would have no effect, yet the test below would record a kill.
    if (parent == getpid() && state != 'Z') out.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return out;
}

// An open 5 by 5 board: the strong player's plays take a while there.
const char* kWide = "5 5\n40 200 900\n2 8\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

}  // namespace

// A worker killed a second into the report takes its play with it: the play is played again
// by a fresh worker, and the report is the one an undisturbed run gives.
TEST(LevelReportTest, AWorkerKilledMidwayHasItsPlaysPlayedAgain) {
  std::vector<std::pair<int, std::string>> levels{{1, kWide}};
  // With a single worker, the one that is killed is the one playing, and the report can only
  // finish through a replacement.
  ReportOptions options{3, 1, 300};
  std::atomic<bool> killed{false}, over{false};
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // `over` lets the thread leave if the plays finish before a worker is found; without it the
    // join below would wait forever. `killed` ends the loop after one kill, so the replacement is
    // left alone.
    while (!over && !killed) {
      std::vector<pid_t> workers = Workers();
      if (!workers.empty()) {
        kill(workers.front(), SIGKILL);
        killed = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::ostringstream notes;
  std::string failure;
  std::vector<LevelReportRow> rows = MeasureLevels(levels, options, &failure, &notes);
  over = true;
  killer.join();
  // Without a kill the comparison further down would pass while proving nothing, so this counts as
  // a failure.
  ASSERT_TRUE(killed) << "the plays were over within a second: nothing was killed";
  EXPECT_EQ(failure, "");
  EXPECT_NE(notes.str().find("killed by signal 9"), std::string::npos) << notes.str();
  EXPECT_NE(notes.str().find("playing again"), std::string::npos) << notes.str();
  // The same levels and options with no killer thread running, as the reference for the disturbed
  // report.
  std::vector<LevelReportRow> undisturbed = MeasureLevels(levels, options);
  ASSERT_TRUE(rows[0].ok);
  for (PlayerKind kind : kReportPlayers) {
    SCOPED_TRACE(Autoplayer::KindName(kind));
    ASSERT_EQ(rows[0].Plays(kind).size(), 3u);
    for (size_t r = 0; r < 3; ++r) {
      EXPECT_EQ(rows[0].Plays(kind)[r].score, undisturbed[0].Plays(kind)[r].score);
      EXPECT_EQ(rows[0].Plays(kind)[r].placements, undisturbed[0].Plays(kind)[r].placements);
    }
  }
}

// Workers that die each time they are started: the report says so and writes no row, rather
// than counting plays that never ran.
TEST(LevelReportTest, PlaysLostOnEveryRerunFailTheReportWithoutRows) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("hexfuse_report_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Levels");
  // The temporary stream closes at the end of this statement, so the level is fully written before
  // the report reads it.
  std::ofstream(dir / "Levels" / "1") << kWide;
  std::atomic<bool> over{false};
  // Sweeps every 2 ms for as long as the report runs, so replacements are struck down as well as
  // the first workers.
  std::thread killer([&] {
    while (!over) {
      for (pid_t w : Workers()) kill(w, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::ostringstream out, err;
  ReportOptions options{4, 2, 300};
  ReportRequest request;
  int code = RunReportLevels(dir.string(), request, options, CurveNotes{}, out, err);
  // Has to come before the join, since the thread loops until it sees this flag.
  over = true;
  killer.join();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("lost"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("no report written"), std::string::npos) << err.str();
}

namespace {

// A row whose casual player reaches one star on `casualOne` of 100 plays in `length`
// placements, and whose strong player reaches three on `strongThree` of 100.
LevelReportRow Row(int level, int casualOne, int length, int strongThree) {
  // A hundred plays make each count a percentage: `casualOne` = 78 gives a one-star share of 0.78.
  // Every casual play has the same length, so the median and both outer ranks all equal `length`.
  // The summaries are taken from the very plays stored in the row, so the two agree.
  LevelReportRow row;
  row.level = level;
  row.star1 = 100;
  row.star2 = 500;
  row.star3 = 1000;
  std::vector<PlayResult> casual, strong, greedy;
  for (int i = 0; i < 100; ++i) {
    casual.push_back(Play(i < casualOne ? 100 : 10, i < casualOne ? 1 : 0, length));
    strong.push_back(Play(i < strongThree ? 1000 : 500, i < strongThree ? 3 : 2, 200));
    greedy.push_back(Play(5, 0, 20));
  }
  row.casualPlays = casual;
  row.smartPlays = strong;
  row.greedyPlays = greedy;
  row.casual = Summarise(casual);
  row.smart = Summarise(strong);
  row.greedy = Summarise(greedy);
  return row;
}

}  // namespace

// The flags against the targets, each from a row that is on the curve but for one thing.
TEST(LevelReportTest, FlagsAgainstTheTargets) {
  // Locks belong to level 14 onwards. High numbers are introduced at 26 but also listed as taught
  // on level 3, which sets up the exception checked after the table.
  CurveNotes notes;
  notes.introduces[Element::Locks] = 14;
  notes.teaches[3].push_back(Element::HighNumbers);
  notes.introduces[Element::HighNumbers] = 26;
  struct Case {
    const char* name;
    LevelReportRow row;
    const char* flag;  // expected among the flags; "" for none at all
  };
  // Takes the row by value and returns the changed copy, so each case can spoil one field of an
  // otherwise good row.
  auto with = [](LevelReportRow r, auto change) {
    change(r);
    return r;
  };
  // The limits move with the level. 78 newcomers in 100 is fine on level 4 while 75 is too many on
  // level 40, and 90 placements are too long on level 7 while 120 pass on level 60. A change to a
  // target may therefore upset cases at one level and not another.
  std::vector<Case> cases = {
      {"on the curve, level 4", Row(4, 78, 50, 25), ""},
      {"on the curve, level 60", Row(60, 35, 120, 25), ""},
      {"newcomers fail the first levels", Row(4, 65, 50, 25), "one-star-low"},
      {"newcomers fail later on", Row(40, 30, 50, 25), "one-star-low"},
      {"far too easy later on", Row(40, 75, 50, 25), "one-star-high"},
      {"strong players rarely get three stars", Row(4, 78, 50, 5), "three-star-low"},
      {"strong players nearly always do", Row(4, 78, 50, 50), "three-star-high"},
      {"level 1 drags on", Row(1, 90, 45, 25), "long"},
      {"level 1 is over at once", Row(1, 90, 20, 25), "short"},
      {"an early level drags on", Row(7, 78, 90, 25), "long"},
      {"any level drags on", Row(33, 50, 160, 25), "long"},
      {"a play cut at the cap",
       with(Row(4, 78, 50, 25), [](LevelReportRow& r) { r.smart.cut = 1; }), "cut"},
      {"two markers on top of each other",
       with(Row(4, 78, 50, 25), [](LevelReportRow& r) { r.star2 = 150; }), "stars-too-close"},
      {"two stars at the end of the bar",
       with(Row(4, 78, 50, 25), [](LevelReportRow& r) { r.star2 = 900; }), "stars-too-close"},
      {"a cell walled in", with(Row(4, 78, 50, 25), [](LevelReportRow& r) { r.deadCells = 1; }),
       "dead-cells"},
      {"locks before their level",
       with(Row(12, 70, 50, 25),
            [](LevelReportRow& r) { r.elements[static_cast<int>(Element::Locks)] = true; }),
       "early-locks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is also passed as the entire report, so it has no neighbours to be compared with.
    std::string flags = CurveFlags(c.row, {c.row}, notes);
    // An empty flag demands a clean row. For the others it is enough that the named flag is
    // present, so a case may raise further flags too.
    if (std::string(c.flag).empty())
      EXPECT_EQ(flags, "");
    else
      EXPECT_TRUE(HasFlag(flags, c.flag)) << flags;
  }
  // Locks on their own level, and a high number on the level that teaches with it, are fine.
  LevelReportRow locks = Row(14, 68, 50, 25);
  locks.elements[static_cast<int>(Element::Locks)] = true;
  EXPECT_EQ(CurveFlags(locks, {locks}, notes), "");
  LevelReportRow taught = Row(3, 95, 30, 25);
  taught.elements[static_cast<int>(Element::HighNumbers)] = true;
  EXPECT_EQ(CurveFlags(taught, {taught}, notes), "");
  // A breather stands ten points above both neighbours for the newcomer.
  std::vector<LevelReportRow> run = {Row(24, 55, 50, 25), Row(25, 85, 50, 25),
                                     Row(26, 55, 50, 25)};
  // Writes the flags into the rows themselves. Level 25 stands at 85 against 55 on both sides, 30
  // points clear.
  FlagRows(run, notes);
  EXPECT_EQ(run[1].flags, "");
  // Raising one neighbour is enough to lose the breather: 85 - 78 = 7, short of the ten points,
  // although the other side is still 30 below.
  run[2] = Row(26, 78, 50, 25);
  FlagRows(run, notes);
  EXPECT_TRUE(HasFlag(run[1].flags, "breather-not-easier")) << run[1].flags;
  // The last level is no breather.
  std::vector<LevelReportRow> end = {Row(59, 36, 50, 25), Row(60, 36, 50, 25)};
  // Level 60 is no easier than level 59 here, 36 against 36, and must still come out without a
  // flag.
  FlagRows(end, notes);
  EXPECT_EQ(end[1].flags, "");
}

// What a board holds, from its cell codes ([row][col], row 0 at the bottom).
TEST(LevelReportTest, ElementsAndDeadCellsOfABoard) {
  using Grid = std::vector<std::vector<int>>;
  struct Case {
    const char* name;
    Grid grid;
    std::vector<Element> elements;
    int dead;
  };
  // The cases separate look-alikes. A -1 with board all round it is a hole, one that cuts in from
  // an edge makes an odd shape, and single trimmed corners are neither. -2 is a lock and -3 a
  // random block. A dead cell is an open one shut in by locks or by missing cells.
  const Case cases[] = {
      {"a plain board with trimmed corners",
       {{-1, 0, 0, 0, -1}, {0, 0, 0, 0, 0}, {0, 1, 0, 2, 0}, {-1, 0, 0, 0, -1}},
       {},
       0},
      {"a hole", {{0, 0, 0, 0, 0}, {0, 0, -1, 0, 0}, {0, 0, 0, 0, 0}}, {Element::Holes}, 0},
      {"a notch from the edge", {{0, 0, -1, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
       {Element::OddShape}, 0},
      {"locks, a random block and a 7",
       {{0, -2, 0, 0}, {0, -3, 0, 7}, {0, 0, 0, 0}},
       {Element::Locks, Element::Random, Element::HighNumbers},
       0},
      {"a 4 is not a high number", {{0, 0, 0}, {0, 4, 0}}, {}, 0},
      {"a cell walled in by locks",
       {{-2, -2, -2, 0}, {-2, 0, -2, 0}, {-2, -2, -2, 0}},
       {Element::Locks},
       1},
      {"a cell alone in a corner", {{0, -1, 0, 0}, {-1, -1, 0, 0}}, {Element::OddShape}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts all false, so an element the case doesn't list must be reported as absent, not merely
    // ignored.
    std::array<bool, kElementCount> expected{};
    for (Element e : c.elements) expected[static_cast<int>(e)] = true;
    std::array<bool, kElementCount> found = LevelElements(c.grid);
    for (int i = 0; i < kElementCount; ++i)
      EXPECT_EQ(found[i], expected[i]) << ElementName(static_cast<Element>(i));
    EXPECT_EQ(DeadCells(c.grid), c.dead);
  }
}

TEST(LevelReportTest, CurveNotesAreReadAndBuiltFromTheDrawings) {
  CurveNotes notes;
  std::string error;
  // Comment lines and a bare "level" line must be accepted among the notes. `teach` takes a level
  // and then a list of elements, here two.
  ASSERT_TRUE(ParseCurveNotes(
      "# a comment\nintroduce locks at 14\nteach 3 high-numbers holes\nlevel 1\nfitted seeds 1 7\n",
      notes, error))
      << error;
  EXPECT_EQ(notes.introduces.at(Element::Locks), 14);
  EXPECT_EQ(notes.teaches.at(3).size(), 2u);
  EXPECT_EQ(notes.fittedSeeds, (std::vector<uint64_t>{1, 7}));
  for (const char* bad : {"introduce walls at 3", "introduce locks 14", "teach x holes",
                          "teach 3 walls", "fitted seeds", "fitted seeds -1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseCurveNotes(bad, notes, error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
  // The program carries the notes of tools/levels.txt.
  std::ifstream in(std::filesystem::path(HEXFUSE_SOURCE_ASSETS).parent_path() / "tools" /
                   "levels.txt");
  std::ostringstream text;
  text << in.rdbuf();
  CurveNotes drawn;
  ASSERT_TRUE(ParseCurveNotes(text.str(), drawn, error)) << error;
  const CurveNotes& built = BuiltInCurveNotes();
  EXPECT_FALSE(built.fittedSeeds.empty());
  // Guards against the two drifting apart: an edit to the text file that doesn't reach the
  // program's own copy fails here.
  EXPECT_EQ(built.fittedSeeds, drawn.fittedSeeds);
  EXPECT_EQ(built.introduces, drawn.introduces);
  EXPECT_EQ(built.introduces.size(), static_cast<size_t>(kElementCount));
}

// --seed chooses the plays; --holdout never plays a seed the star scores were fitted on.
TEST(LevelReportTest, SeedsChooseThePlaysAndHoldoutKeepsOffTheFittedOnes) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("hexfuse_seeds_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Levels");
  std::ofstream(dir / "Levels" / "1") << kOpen;
  CurveNotes notes;
  // Seed 1 is the default and counts as fitted, as does 2, so 3 is the first seed that holding out
  // can use.
  notes.fittedSeeds = {1, 2};
  ReportOptions options{3, 2, 100};
  // Puts the exit code in front of the output, so one string comparison covers both. `err` is
  // overwritten by each call and must be checked before the next one.
  auto run = [&](std::optional<uint64_t> seed, bool holdout, std::string& err) {
    std::ostringstream out, e;
    ReportRequest request{"1", seed, holdout, ReportFormat::Plays};
    int code = RunReportLevels(dir.string(), request, options, notes, out, e);
    err = e.str();
    return std::to_string(code) + "\n" + out.str();
  };
  std::string err;
  std::string fitted = run(std::nullopt, false, err);
  EXPECT_NE(err.find("seed 1, one the star scores were fitted on"), std::string::npos) << err;
  // Naming the default seed outright must change nothing.
  EXPECT_EQ(run(1, false, err), fitted);
  std::string other = run(9, false, err);
  EXPECT_EQ(other.substr(0, 2), "0\n");
  EXPECT_NE(other, fitted);
  std::string held = run(std::nullopt, true, err);
  EXPECT_NE(err.find("seed 3, held out"), std::string::npos) << err;
  EXPECT_NE(held, fitted);
  // Asking for a fitted seed while holding out is refused with code 2 and no output, not quietly
  // moved to another seed.
  EXPECT_EQ(run(2, true, err), "2\n");
  EXPECT_NE(err.find("seed 2 is one the star scores were fitted on"), std::string::npos) << err;
  // Holding out only restricts the choice of seed: with 9, which is not fitted, the plays are the
  // same as without it.
  EXPECT_EQ(run(9, true, err), other);
  std::filesystem::remove_all(dir);
}

// Each element first shows on a level of its own: the level that introduces it holds it and
// nothing else a player meets for the first time on the curve.
TEST(LevelReportTest, EachElementIsIntroducedAloneOnItsLevel) {
  const CurveNotes& notes = BuiltInCurveNotes();
  // The loop below visits only what the notes list, so this makes sure that no element is left out
  // of it.
  ASSERT_EQ(notes.introduces.size(), static_cast<size_t>(kElementCount));
  for (const auto& [element, at] : notes.introduces) {
    SCOPED_TRACE(std::string(ElementName(element)) + " on level " + std::to_string(at));
    std::ifstream in(std::filesystem::path(HEXFUSE_SOURCE_ASSETS) / "Levels" / std::to_string(at));
    std::ostringstream text;
    text << in.rdbuf();
    Level level = Level::FromText(at, text.str(), false);
    ASSERT_TRUE(level.OK);
    // Compared element by element: the introduced one must be present and every other one absent,
    // even those that earlier levels have already shown.
    std::array<bool, kElementCount> has = LevelElements(level.Grid);
    for (int i = 0; i < kElementCount; ++i)
      EXPECT_EQ(has[i], static_cast<Element>(i) == element) << ElementName(static_cast<Element>(i));
  }
}
