// The level editor's measuring service in the running program: each measure runs the plays
// of the difficulty report in a fresh copy of the program (see LevelMeasure), so the
// editor's frames go on meanwhile.
#pragma once
#include <memory>
#include <string>

#include "app/level_report.h"
#include "editor/level_measurer.h"

class ReportLevelMeasurer : public LevelMeasurer {
 public:
  // `program` is the executable that plays the levels ("/proc/self/exe" in the game).
  ReportLevelMeasurer(std::string program, ReportOptions options)
      : program_(std::move(program)), options_(options) {}
  std::unique_ptr<LevelMeasureTask> Start(const std::string& levelText, int level,
                                          std::string& error) override;
  int Runs() const override { return options_.runs; }

 private:
  std::string program_;
  ReportOptions options_;
};

// The editor's form of a report row.
LevelMeasurement ToMeasurement(const LevelReportRow& row);
