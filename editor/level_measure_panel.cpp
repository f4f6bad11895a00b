#include "editor/level_measure_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/level_editor.h"
#include "platform/input.h"

namespace {

std::string Percent(double share) {
  return std::to_string(static_cast<long>(std::lround(share * 100))) + " %";
}

std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

void Put(Text* t, const std::string& text) {
  if (t) t->text = text;
}

}  // namespace

void LevelMeasurePanel::Start() {
  if (card) card->SetActive(false);
  RefreshButton();
}

bool LevelMeasurePanel::CardShown() const { return card && card->ActiveSelf(); }

void LevelMeasurePanel::CloseCard() {
  if (card) card->SetActive(false);
}

void LevelMeasurePanel::RefreshButton() {
  if (buttonLabel) buttonLabel->text = task_ ? busyLabel : idleLabel;
  if (buttonGroup) buttonGroup->alpha = LevelMeasurer::Current() ? 1.0f : 0.4f;
}

void LevelMeasurePanel::ShowProgress() {
  // Another message on the status line (a save, say) stays until the measure is over.
  if (!editor || (!progress_.empty() && editor->Status() != progress_)) return;
  progress_ = "Measuring level " + std::to_string(level_) + " with the built-in players, " +
              std::to_string(runs_) + " plays each\u2026 " + std::to_string(shownSeconds_) + " s";
  editor->SetStatus(progress_, false);
}

void LevelMeasurePanel::Measure() {
  if (task_ || !editor) return;  // one measure at a time
  LevelMeasurer* service = LevelMeasurer::Current();
  if (!service) {
    editor->SetStatus("Measuring is not available here (no measuring service)", true);
    return;
  }
  std::string text, reason;
  if (!editor->ComposeLevelText(text, reason)) {
    editor->SetStatus("Not measured: " + reason, true);
    return;
  }
  std::string error;
  std::unique_ptr<LevelMeasureTask> task = service->Start(text, editor->levelNumber, error);
  if (!task) {
    editor->SetStatus("Not measured: " + (error.empty() ? std::string("it didn't start") : error),
                      true);
    return;
  }
  task_ = std::move(task);
  text_ = std::move(text);
  level_ = editor->levelNumber;
  startedAt_ = Time::time();
  runs_ = service->Runs();
  shownSeconds_ = 0;
  progress_.clear();
  CloseCard();
  RefreshButton();
  ShowProgress();
}

void LevelMeasurePanel::Update() {
  if (task_) {
    LevelMeasurement m;
    if (task_->Poll(m)) {
      task_.reset();
      RefreshButton();
      Finish(m);
    } else if (int seconds = static_cast<int>(Time::time() - startedAt_);
               seconds != shownSeconds_) {
      shownSeconds_ = seconds;
      ShowProgress();
    }
  }
  if (CardShown() && Input::GetKeyDown(Key::Escape)) CloseCard();
}

void LevelMeasurePanel::OnDestroy() {
  // Destroying the task stops its plays and removes what it made.
  task_.reset();
}

void LevelMeasurePanel::Finish(const LevelMeasurement& m) {
  if (!editor) return;
  if (!m.ok) {
    editor->SetStatus(
        "The measure failed: " + (m.error.empty() ? std::string("no result") : m.error), true);
    return;
  }
  ShowCard(m);
  editor->SetStatus("Measured level " + std::to_string(m.level), false);
}

void LevelMeasurePanel::ShowCard(const LevelMeasurement& m) {
  shown_ = m;
  const MeasuredPlayer& s = m.smart;
  Put(txtTitle, "Level " + std::to_string(m.level) + " measured");
  Put(txtInfo, std::to_string(m.rows) + " x " + std::to_string(m.cols) + " grid, " +
                   std::to_string(m.cells) + " free cells   stars " + std::to_string(m.star1) +
                   " / " + std::to_string(m.star2) + " / " + std::to_string(m.star3) + "   " +
                   std::to_string(s.runs) + " plays each");
  const int64_t scores[3] = {s.scoreP10, s.scoreMedian, s.scoreP90};
  const int placements[3] = {s.placementsP10, s.placementsMedian, s.placementsP90};
  const double stars[3] = {s.star1, s.star2, s.star3};
  for (int i = 0; i < 3; ++i) {
    Put(txtScore[i], std::to_string(scores[i]));
    Put(txtPlacements[i], std::to_string(placements[i]));
    Put(txtStars[i], Percent(stars[i]));
  }
  Put(txtPasses, OneDecimal(s.passesSpent) + " spent, " + OneDecimal(s.passesWon) + " won a play");
  Put(txtGreedy,
      "median " + std::to_string(m.greedy.scoreMedian) + ", 1 star " + Percent(m.greedy.star1));
  Put(txtCasual, "median " + std::to_string(m.casual.scoreMedian) + ", 1 star " +
                     Percent(m.casual.star1) + ", " +
                     std::to_string(m.casual.placementsMedian) + " placed");
  if (txtFlags) {
    txtFlags->text = m.flags.empty() ? "On the target curve" : "Flags: " + m.flags;
    txtFlags->color = m.flags.empty() ? good : warn;
  }
  // The author may have gone on editing while it ran.
  std::string now, reason;
  bool same = editor && editor->levelNumber == m.level && editor->ComposeLevelText(now, reason) &&
              now == text_;
  Put(txtNote, same ? "" : "The level has changed since this measure started");
  if (card) card->SetActive(true);
}
