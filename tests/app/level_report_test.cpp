#include "app/level_report.h"

#include "app/autoplay.h"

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
  PlayerStats s = Summarise(
      {Play(900, 1, 40, 2, 1), Play(100, 0, 10), Play(5000, 3, 90, 4, 3), Play(2500, 2, 60, 2, 0)});
  EXPECT_EQ(s.runs, 4);
  EXPECT_EQ(s.scoreP10, 100);
  EXPECT_EQ(s.scoreMedian, 900);  // nearest rank: the lower of the middle two
  EXPECT_EQ(s.scoreP90, 5000);
  EXPECT_EQ(s.placementsP10, 10);
  EXPECT_EQ(s.placementsMedian, 40);
  EXPECT_EQ(s.placementsP90, 90);
  EXPECT_DOUBLE_EQ(s.star1, 0.75);
  EXPECT_DOUBLE_EQ(s.star2, 0.5);
  EXPECT_DOUBLE_EQ(s.star3, 0.25);
  EXPECT_DOUBLE_EQ(s.passesSpent, 2.0);
  EXPECT_DOUBLE_EQ(s.passesWon, 1.0);
  EXPECT_EQ(s.cut, 0);
  EXPECT_EQ(Summarise({}).runs, 0);
}

const char* kOpen = "3 4\n40 200 900\n2 8\n0 0 0 0 0 1 0 0 0 0 0 0\n";
const char* kHoles = "3 4\n40 200 900\n2 8\n0 -1 0 0 0 0 -1 0 0 2 0 0\n";

// Two levels, four plays each by each player, with fixed seeds: the same numbers however the
// plays are spread over workers, and plays that follow the rules.
TEST(LevelReportTest, MeasuredPlaysAreRepeatableAndLegal) {
  std::vector<std::pair<int, std::string>> levels{{1, kOpen}, {2, kHoles}};
  ReportOptions one{4, 1, 2000};
  ReportOptions many{4, 3, 2000};
  std::vector<LevelReportRow> a = MeasureLevels(levels, one);
  std::vector<LevelReportRow> b = MeasureLevels(levels, many);
  ASSERT_EQ(a.size(), 2u);
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(a[i].level));
    EXPECT_TRUE(a[i].ok);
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
    for (const PlayResult& p : a[i].smartPlays) scores.insert(p.score * 10000 + p.placements);
    EXPECT_GT(scores.size(), 1u);
  }
  std::ostringstream csv, md;
  WriteReport(a, ReportFormat::Csv, csv);
  WriteReport(a, ReportFormat::Markdown, md);
  std::string c = csv.str(), m = md.str();
  EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 3);
  EXPECT_EQ(c.rfind("level,grid,cells,stars,casual median,", 0), 0u);
  EXPECT_NE(c.find("\n1,3x4,11,40/200/900,"), std::string::npos);
  // The table and the players' strength on level 1 (level 2 is not one of those shown).
  EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 4 + 3 + 2 + 3);
  EXPECT_NE(m.find("| casual |"), std::string::npos);
}

// Every shipped level plays with every player, without a refused drop or a stall (cut short
// at 150 placements, so that the test stays quick).
TEST(LevelReportTest, EveryPlayerPlaysEveryShippedLevel) {
  std::vector<std::pair<int, std::string>> levels;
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
    for (PlayerKind kind : kReportPlayers) {
      SCOPED_TRACE(Autoplayer::KindName(kind));
      ASSERT_EQ(row.Plays(kind).size(), 1u);
      const PlayResult& p = row.Plays(kind)[0];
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
  EXPECT_FALSE(missing.Start("/nonexistent/hexfuse", kHoles, 7, options, error));
  EXPECT_FALSE(missing.Running());
}

TEST(LevelReportTest, CommandRefusesBadRangesAndMissingLevels) {
  std::ostringstream out, err;
  ReportOptions options{1, 1, 50};
  auto run = [&](const std::string& range) {
    ReportRequest request;
    request.range = range;
    return RunReportLevels(HEXFUSE_SOURCE_ASSETS, request, options, CurveNotes{}, out, err);
  };
  EXPECT_EQ(run("9..3"), 2);
  EXPECT_NE(err.str().find("FIRST..LAST"), std::string::npos);
  EXPECT_EQ(run("x"), 2);
  err.str("");
  EXPECT_EQ(run("99999"), 1);
  EXPECT_NE(err.str().find("there is no level 99999"), std::string::npos);
  EXPECT_EQ(out.str(), "");
}

}  // namespace

namespace {

// The worker processes of this test process (children whose parent is us).
std::vector<pid_t> Workers() {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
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
  ReportOptions options{3, 1, 300};
  std::atomic<bool> killed{false}, over{false};
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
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
  ASSERT_TRUE(killed) << "the plays were over within a second: nothing was killed";
  EXPECT_EQ(failure, "");
  EXPECT_NE(notes.str().find("killed by signal 9"), std::string::npos) << notes.str();
  EXPECT_NE(notes.str().find("playing again"), std::string::npos) << notes.str();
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
  std::ofstream(dir / "Levels" / "1") << kWide;
  std::atomic<bool> over{false};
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
  over = true;
  killer.join();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("lost"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("no report written"), std::string::npos) << err.str();
}
