#include "app/editor_measurer.h"

namespace {

MeasuredPlayer ToPlayer(const PlayerStats& s) {
  MeasuredPlayer p;
  p.runs = s.runs;
  p.scoreP10 = s.scoreP10;
  p.scoreMedian = s.scoreMedian;
  p.scoreP90 = s.scoreP90;
  p.placementsP10 = s.placementsP10;
  p.placementsMedian = s.placementsMedian;
  p.placementsP90 = s.placementsP90;
  p.star1 = s.star1;
  p.star2 = s.star2;
  p.star3 = s.star3;
  p.passesSpent = s.passesSpent;
  p.passesWon = s.passesWon;
  p.unfinished = s.cut;
  p.stuck = s.stuck;
  return p;
}

class ReportTask : public LevelMeasureTask {
 public:
  bool Poll(LevelMeasurement& result) override {
    LevelReportRow row;
    if (!measure.Poll(row)) return false;
    result = ToMeasurement(row);
    return true;
  }
  LevelMeasure measure;  // its destructor stops the plays and removes the temporary folder
};

}  // namespace

LevelMeasurement ToMeasurement(const LevelReportRow& row) {
  LevelMeasurement m;
  m.ok = row.ok;
  m.level = row.level;
  m.rows = row.rows;
  m.cols = row.cols;
  m.cells = row.cells;
  m.star1 = row.star1;
  m.star2 = row.star2;
  m.star3 = row.star3;
  m.smart = ToPlayer(row.smart);
  m.greedy = ToPlayer(row.greedy);
  m.casual = ToPlayer(row.casual);
  if (row.ok)
    m.flags = row.flags;
  else
    m.error = row.flags.empty() ? "the plays gave no result" : row.flags;
  return m;
}

std::unique_ptr<LevelMeasureTask> ReportLevelMeasurer::Start(const std::string& levelText,
                                                             int level, std::string& error) {
  auto task = std::make_unique<ReportTask>();
  if (!task->measure.Start(program_, levelText, level, options_, error)) return nullptr;
  return task;
}
