// The editor's "Measure" button and its result card: the level as it stands in the editor
// (the text that Save would store, left unsaved) is measured in the background by the
// program's measuring service, while the editor goes on working; the button shows that it
// runs, and the numbers come up on a card over the grid that a tap or Escape closes.
// Leaving the scene stops a measure under way.
#pragma once
#include <memory>
#include <string>

#include "editor/level_measurer.h"
#include "platform/engine.h"
#include "platform/ui.h"

class LevelEditor;

class LevelMeasurePanel : public Component {
 public:
  // ---- Scene data ----
  LevelEditor* editor = nullptr;
  Selectable* button = nullptr;
  Text* buttonLabel = nullptr;
  CanvasGroup* buttonGroup = nullptr;  // dims the button when there is no service
  Node* card = nullptr;                // the card and the backdrop that closes it
  Text* txtTitle = nullptr;
  Text* txtInfo = nullptr;
  Text* txtScore[3] = {};       // p10, median, p90
  Text* txtPlacements[3] = {};  // p10, median, p90
  Text* txtStars[3] = {};       // shares of plays reaching 1, 2, 3 stars
  Text* txtPasses = nullptr;
  Text* txtGreedy = nullptr;
  Text* txtCasual = nullptr;
  Text* txtFlags = nullptr;
  Text* txtNote = nullptr;
  Color good = Color::Hex(0x2f9e5a);
  Color warn = Color::Hex(0xd9771a);
  std::string idleLabel = "Measure";
  std::string busyLabel = "Measuring\u2026";

  // The button: starts a measure of the level as edited, unless one runs.
  void Measure();
  void CloseCard();
  bool Running() const { return task_ != nullptr; }
  bool CardShown() const;
  // The last measure shown on the card.
  const LevelMeasurement& Shown() const { return shown_; }

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Finish(const LevelMeasurement& m);
  void ShowCard(const LevelMeasurement& m);
  void RefreshButton();
  void ShowProgress();

  std::unique_ptr<LevelMeasureTask> task_;
  double startedAt_ = 0;
  int shownSeconds_ = 0;
  int runs_ = 0;
  std::string progress_;  // the status line while it runs
  int level_ = 0;
  std::string text_;
  LevelMeasurement shown_;
};
