/*
 * Checks the level report from the bottom up: statistics over hand-made plays, the flags that
 * compare a level with the target curve, then real plays by the smart and the greedy player.
 * Measuring gives one row per level, with the plays, their summaries and the flags, and the row is
 * what gets written as CSV or Markdown. Because the seeds are fixed, the same level can be
 * measured with other worker counts or in a child process and compared number by number.
 */
#include "app/level_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// A finished play with the given numbers; `ended` is set so that Summarise doesn't count it as
// unfinished.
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
  // The plays are given out of order on purpose of the ranks: sorted, the scores are 100, 900,
  // 2500, 5000. Nearest rank takes number ceil(0.1 x 4) = 1 for P10, 2 for the median and
  // ceil(3.6) = 4 for P90.
  PlayerStats s = Summarise(
      {Play(900, 1, 40, 2, 1), Play(100, 0, 10), Play(5000, 3, 90, 4, 3), Play(2500, 2, 60, 2, 0)});
  EXPECT_EQ(s.runs, 4);
  EXPECT_EQ(s.scoreP10, 100);
  EXPECT_EQ(s.scoreMedian, 900);  // nearest rank: the lower of the middle two
  EXPECT_EQ(s.scoreP90, 5000);
  EXPECT_EQ(s.placementsP10, 10);
  EXPECT_EQ(s.placementsMedian, 40);
  EXPECT_EQ(s.placementsP90, 90);
  // Each share counts the plays with at least that many stars: of 1, 0, 3 and 2 stars, three plays
  // have one or more, two have two or more and one has three.
  EXPECT_DOUBLE_EQ(s.star1, 0.75);
  EXPECT_DOUBLE_EQ(s.star2, 0.5);
  EXPECT_DOUBLE_EQ(s.star3, 0.25);
  // Averages per play: 2 + 0 + 4 + 2 = 8 passes spent and 1 + 0 + 3 + 0 = 4 won, over 4 plays.
  EXPECT_DOUBLE_EQ(s.passesSpent, 2.0);
  EXPECT_DOUBLE_EQ(s.passesWon, 1.0);
  EXPECT_EQ(s.unfinished, 0);
  EXPECT_EQ(Summarise({}).runs, 0);
}

TEST(LevelReportTest, FlagsAgainstTheTargetCurve) {
  LevelReportRow row;
  row.level = 5;
  // The base case without flags: all four smart plays earn a star, one in four earns three, and
  // the smart median of 20 beats the greedy 5.
  row.smart = Summarise({Play(10, 1, 30), Play(20, 1, 30), Play(30, 2, 30), Play(40, 3, 30)});
  row.greedy = Summarise({Play(5, 0, 30)});
  EXPECT_EQ(CurveFlags(row), "");
  row.smart.star1 = 0.85;  // below 90 % on the first ten levels
  row.smart.star3 = 0.5;
  EXPECT_EQ(CurveFlags(row), "one-star-low three-star-high");
  row.level = 60;  // 60 % is the target there: 55 % is near enough, 95 % is far too easy
  row.smart.star1 = 0.55;
  row.smart.star3 = 0.1;
  EXPECT_EQ(CurveFlags(row), "");
  row.smart.star1 = 0.95;
  row.smart.unfinished = 1;
  // Equal medians already count as not beaten. One unfinished play is enough for "endless".
  row.greedy.scoreMedian = row.smart.scoreMedian;
  EXPECT_EQ(CurveFlags(row), "one-star-high endless greedy-not-beaten");
  row.level = 1;
  // The same scores and stars as the base case, so the 80 placements in place of 30 are what
  // brings the flag.
  row.smart = Summarise({Play(10, 1, 80), Play(20, 1, 80), Play(30, 2, 80), Play(40, 3, 80)});
  row.greedy = Summarise({Play(5, 0, 30)});
  EXPECT_EQ(CurveFlags(row), "long");
}

// Level texts: the grid size, the three star scores, another pair of numbers, then twelve cell
// entries for the 3x4 grid.
const char* kOpen = "3 4\n40 200 900\n2 8\n0 0 0 0 0 1 0 0 0 0 0 0\n";
const char* kHoles = "3 4\n40 200 900\n2 8\n0 -1 0 0 0 0 -1 0 0 2 0 0\n";

// Two levels, four plays each by each player, with fixed seeds: the same numbers however the
// plays are spread over workers, and plays that follow the rules.
TEST(LevelReportTest, MeasuredPlaysAreRepeatableAndLegal) {
  std::vector<std::pair<int, std::string>> levels{{1, kOpen}, {2, kHoles}};
  // Four plays per player in both cases; only the number of workers differs, one against three.
  ReportOptions one{4, 1, 2000};
  ReportOptions many{4, 3, 2000};
  std::vector<LevelReportRow> a = MeasureLevels(levels, one);
  std::vector<LevelReportRow> b = MeasureLevels(levels, many);
  ASSERT_EQ(a.size(), 2u);
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(a[i].level));
    EXPECT_TRUE(a[i].ok);
    // In these two levels the count is the twelve entries less the non-zero ones: 12 - 1 = 11 and
    // 12 - 3 = 9.
    EXPECT_EQ(a[i].cells, i == 0 ? 11 : 9);
    ASSERT_EQ(a[i].smartPlays.size(), 4u);
    ASSERT_EQ(a[i].greedyPlays.size(), 4u);
    for (size_t r = 0; r < 4; ++r) {
      for (const auto* plays : {&a[i].smartPlays, &a[i].greedyPlays}) {
        const PlayResult& p = (*plays)[r];
        EXPECT_TRUE(p.ended);
        EXPECT_EQ(p.missedDrops, 0);
        EXPECT_GE(p.placements, 1);
        // Both levels use the star scores 40, 200 and 900, and reaching one exactly is enough. A
        // score of 250 gives 1 + 1 + 0 = 2 stars.
        EXPECT_EQ(p.stars, (p.score >= 40) + (p.score >= 200) + (p.score >= 900));
      }
      EXPECT_EQ(a[i].smartPlays[r].score, b[i].smartPlays[r].score);
      EXPECT_EQ(a[i].smartPlays[r].placements, b[i].smartPlays[r].placements);
      EXPECT_EQ(a[i].greedyPlays[r].score, b[i].greedyPlays[r].score);
      EXPECT_EQ(a[i].greedyPlays[r].passesSpent, 0);  // the greedy player never passes
    }
    EXPECT_EQ(a[i].smart.scoreMedian, b[i].smart.scoreMedian);
    // Distinct seeds: four plays that are not all the same game.
    std::set<int64_t> scores;
    // Packs score and placements into one number, so plays with equal scores but different lengths
    // still count as different games.
    for (const PlayResult& p : a[i].smartPlays) scores.insert(p.score * 10000 + p.placements);
    EXPECT_GT(scores.size(), 1u);
  }
  std::ostringstream csv, md;
  WriteReport(a, ReportFormat::Csv, csv);
  WriteReport(a, ReportFormat::Markdown, md);
  std::string c = csv.str(), m = md.str();
  // A header and two rows; the Markdown table below has one line more, the separator under its
  // header.
  EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 3);
  EXPECT_EQ(c.rfind("level,grid,cells,stars,score p10,", 0), 0u);
  EXPECT_NE(c.find("\n1,3x4,11,40/200/900,"), std::string::npos);
  EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 4);
}

// Every shipped level ends with either player, without a refused drop.
TEST(LevelReportTest, SmartPlayerEndsEveryShippedLevel) {
  std::vector<std::pair<int, std::string>> levels;
  // Reads levels 1, 2, 3 and so on until a number has no file, so a gap in the numbering would
  // hide the levels after it. The minimum of 60 below keeps the test from passing on an empty
  // list.
  for (int n = 1;; ++n) {
    std::ifstream in(std::filesystem::path(HEXFUSE_SOURCE_ASSETS) / "Levels" / std::to_string(n));
    if (!in) break;
    std::ostringstream text;
    text << in.rdbuf();
    levels.emplace_back(n, text.str());
  }
  ASSERT_GE(levels.size(), 60u);
  ReportOptions options{1, 0, 2000};
  for (const LevelReportRow& row : MeasureLevels(levels, options)) {
    SCOPED_TRACE("level " + std::to_string(row.level));
    ASSERT_TRUE(row.ok);
    ASSERT_EQ(row.smartPlays.size(), 1u);
    EXPECT_TRUE(row.smartPlays[0].ended);
    EXPECT_FALSE(row.smartPlays[0].loadFailed);
    EXPECT_EQ(row.smartPlays[0].missedDrops, 0);
    EXPECT_TRUE(row.greedyPlays[0].ended);
    EXPECT_EQ(row.greedyPlays[0].missedDrops, 0);
  }
}

// A running game measures a level in a fresh copy of the program, polling for the row: the
// same numbers as measuring in this process.
TEST(LevelReportTest, MeasureInTheBackgroundGivesTheSameRow) {
  std::error_code ec;
  // The program is looked for in the folder of the running test binary, not in the working
  // directory.
  std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "hexfuse";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "no program beside the tests";
  ReportOptions options{3, 2, 2000};
  LevelMeasure measure;
  std::string error;
  ASSERT_TRUE(measure.Start(program.string(), kHoles, 7, options, error)) << error;
  EXPECT_TRUE(measure.Running());
  LevelReportRow row;
  bool done = false;
  // Polls every 10 ms, up to 3000 times, which gives the child about 30 seconds before the test
  // fails.
  for (int i = 0; i < 3000 && !done; ++i) {
    done = measure.Poll(row);
    if (!done) usleep(10000);
  }
  ASSERT_TRUE(done);
  EXPECT_FALSE(measure.Running());
  LevelReportRow here = MeasureLevel(kHoles, 7, options);
  EXPECT_TRUE(row.ok) << row.flags;
  EXPECT_EQ(row.level, 7);
  EXPECT_EQ(row.smart.scoreMedian, here.smart.scoreMedian);
  EXPECT_EQ(row.smart.placementsP90, here.smart.placementsP90);
  EXPECT_EQ(row.greedy.scoreMedian, here.greedy.scoreMedian);
  EXPECT_EQ(row.smart.star1, here.smart.star1);
  EXPECT_EQ(row.flags, here.flags);

  LevelMeasure missing;
  // A program that can't be run is refused by Start itself, so there is nothing to poll
  // afterwards.
  EXPECT_FALSE(missing.Start("/nonexistent/hexfuse", kHoles, 7, options, error));
  EXPECT_FALSE(missing.Running());
}

TEST(LevelReportTest, CommandRefusesBadRangesAndMissingLevels) {
  std::ostringstream out, err;
  ReportOptions options{1, 1, 50};
  // The command tells two failures apart: 2 for a range it can't use, whether reversed or not a
  // number, and 1 for a well-formed range whose level doesn't exist.
  EXPECT_EQ(RunReportLevels(HEXFUSE_SOURCE_ASSETS, "9..3", options, ReportFormat::Text, out, err),
            2);
  EXPECT_NE(err.str().find("FIRST..LAST"), std::string::npos);
  EXPECT_EQ(RunReportLevels(HEXFUSE_SOURCE_ASSETS, "x", options, ReportFormat::Text, out, err), 2);
  // Emptied so that the next search sees only the message of the next call.
  err.str("");
  EXPECT_EQ(RunReportLevels(HEXFUSE_SOURCE_ASSETS, "99999", options, ReportFormat::Text, out, err),
            1);
  EXPECT_NE(err.str().find("there is no level 99999"), std::string::npos);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
