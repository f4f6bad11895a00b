// The editor's Measure button against a measuring service that the test finishes by hand:
// what is measured, how the button and the card behave while and after it runs, what is
// refused, and that leaving the scene stops a measure under way.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/level_measure_panel.h"
#include "editor/level_measurer.h"
#include "editor_fixture.h"
#include "platform/input.h"

namespace {

struct FakeMeasures {
  int started = 0;
  int polls = 0;
  bool running = false;
  bool cancelled = false;
  bool finish = false;  // the next poll gives `result`
  std::string text;
  int level = 0;
  std::string startError;  // Start fails with it when set
  LevelMeasurement result;
};

class FakeTask : public LevelMeasureTask {
 public:
  explicit FakeTask(std::shared_ptr<FakeMeasures> s) : s_(std::move(s)) {}
  ~FakeTask() override {
    if (s_->running) s_->cancelled = true;
    s_->running = false;
  }
  bool Poll(LevelMeasurement& out) override {
    ++s_->polls;
    if (!s_->finish) return false;
    s_->running = false;
    out = s_->result;
    out.level = s_->level;
    return true;
  }

 private:
  std::shared_ptr<FakeMeasures> s_;
};

class FakeMeasurer : public LevelMeasurer {
 public:
  std::shared_ptr<FakeMeasures> s = std::make_shared<FakeMeasures>();
  std::unique_ptr<LevelMeasureTask> Start(const std::string& text, int level,
                                          std::string& error) override {
    if (!s->startError.empty()) {
      error = s->startError;
      return nullptr;
    }
    ++s->started;
    s->running = true;
    s->text = text;
    s->level = level;
    return std::make_unique<FakeTask>(s);
  }
  int Runs() const override { return 8; }
};

LevelMeasurement SomeRow() {
  LevelMeasurement m;
  m.ok = true;
  m.rows = 3;
  m.cols = 4;
  m.cells = 11;
  m.star1 = 100;
  m.star2 = 200;
  m.star3 = 300;
  m.smart = {8, 120, 480, 910, 14, 22, 37, 0.875, 0.5, 0.125, 1.25, 0.75, 0, 0};
  m.greedy.runs = 8;
  m.greedy.scoreMedian = 260;
  m.greedy.star1 = 0.625;
  m.casual.runs = 8;
  m.casual.scoreMedian = 75;
  m.casual.placementsMedian = 31;
  m.casual.star1 = 0.75;
  m.flags = "three-star-low";
  return m;
}

class EditorMeasure : public EditorScene {
 protected:
  EditorMeasure() { LevelMeasurer::SetCurrent(&fake); }
  ~EditorMeasure() override { LevelMeasurer::SetCurrent(nullptr); }

  LevelMeasurePanel* Panel() {
    return editor ? editor->node()->GetComponent<LevelMeasurePanel>() : nullptr;
  }
  std::string ButtonLabel() {
    return Find("EditorTopBar/Measure/Label")->GetComponent<Text>()->text;
  }
  std::string CardText(const std::string& name) {
    return Find("MeasureCard/Root/Dim/Card/" + name)->GetComponent<Text>()->text;
  }

  FakeMeasurer fake;
};

TEST_F(EditorMeasure, MeasuresTheLevelAsEditedAndShowsTheRow) {
  const std::string stored = LevelText(3, 4, 0, {{0, 0, -1}});
  SetLevel(1, LevelText(2, 2));
  SetLevel(2, stored);
  Open();
  ASSERT_EQ(editor->levelNumber, 2);
  LevelMeasurePanel* panel = Panel();
  ASSERT_NE(panel, nullptr);
  // Unsaved edits: a painted cell, an emptied star score and a random range out of bounds.
  Pick("Lock");
  TapCell(1, 1);
  TypeInto(editor->inStar1, "");
  TypeInto(editor->inMaxRandom, "15");

  Press("Measure");
  ASSERT_EQ(fake.s->started, 1);
  EXPECT_TRUE(panel->Running());
  EXPECT_EQ(fake.s->level, 2);
  // The text that Save would store, with the default and the correction in it...
  EXPECT_EQ(fake.s->text, "3 4\n1000 200 300\n2 8\n-1 0 0 0 0 -2 0 0 0 0 0 0 ");
  // ...but nothing is stored or written back.
  EXPECT_EQ(*h.memoryResources().LoadText("Levels/2"), stored);
  EXPECT_EQ(editor->inStar1->text, "");
  EXPECT_EQ(editor->inMaxRandom->text, "15");
  EXPECT_TRUE(editor->HasUnsavedChanges());
  EXPECT_EQ(ButtonLabel(), "Measuring\u2026");
  EXPECT_EQ(editor->Status(), "Measuring level 2 with the built-in players, 8 plays each\u2026 0 s");
  EXPECT_FALSE(editor->StatusIsError());

  // Polled once a frame; the editor keeps painting; a second press does nothing.
  int polls = fake.s->polls;
  h.Frames(5);
  EXPECT_EQ(fake.s->polls, polls + 5);
  Pick("7");
  TapCell(2, 3);
  EXPECT_EQ(editor->CodeAt(2, 3), 7);
  Press("Measure");
  EXPECT_EQ(fake.s->started, 1);
  h.RunSeconds(1.5);
  EXPECT_EQ(editor->Status(), "Measuring level 2 with the built-in players, 8 plays each\u2026 2 s");
  // A message of the author's own stays on the status line.
  editor->SaveLevel();
  h.RunSeconds(1);
  EXPECT_EQ(editor->Status(), "Saved level 2 to Levels/2; random maximum 15 became 8");
  EXPECT_FALSE(panel->CardShown());

  fake.s->result = SomeRow();
  fake.s->finish = true;
  h.Frame();
  EXPECT_FALSE(panel->Running());
  ASSERT_TRUE(panel->CardShown());
  EXPECT_EQ(ButtonLabel(), "Measure");
  EXPECT_EQ(CardText("Title"), "Level 2 measured");
  EXPECT_EQ(CardText("Info"), "3 x 4 grid, 11 free cells   stars 100 / 200 / 300   8 plays each");
  EXPECT_EQ(CardText("Score1") + " " + CardText("Score2") + " " + CardText("Score3"),
            "120 480 910");
  EXPECT_EQ(CardText("Placements1") + " " + CardText("Placements2") + " " + CardText("Placements3"),
            "14 22 37");
  EXPECT_EQ(CardText("Stars1") + " " + CardText("Stars2") + " " + CardText("Stars3"),
            "88 % 50 % 13 %");
  EXPECT_EQ(CardText("Passes"), "1.2 spent, 0.8 won a play");
  EXPECT_EQ(CardText("GreedyLine"), "median 260, 1 star 63 %");
  EXPECT_EQ(CardText("CasualLine"), "median 75, 1 star 75 %, 31 placed");
  EXPECT_EQ(CardText("Flags"), "Flags: three-star-low");
  // The 7 was painted after the measure started.
  EXPECT_EQ(CardText("Note"), "The level has changed since this measure started");

  // Escape closes the card, and only the card; a tap on the card closes it without painting
  // the grid below.
  h.KeyPress(Key::Escape);
  h.Frame();
  EXPECT_FALSE(panel->CardShown());
  EXPECT_FALSE(editor->LeaveCardShown());
  h.Frames(2);
  EXPECT_EQ(h.engine().ActiveScene(), kEditorSceneName);
  fake.s->finish = false;
  Press("Measure");
  EXPECT_EQ(fake.s->started, 2);
  fake.s->result.flags = "";
  fake.s->finish = true;
  h.Frame();
  ASSERT_TRUE(panel->CardShown());
  EXPECT_EQ(CardText("Flags"), "On the target curve");
  EXPECT_EQ(CardText("Note"), "");
  Pick("12");  // the palette is under the card: the tap lands on the card
  EXPECT_FALSE(panel->CardShown());
  EXPECT_NE(editor->blockType, TWELVE);
  std::vector<int> before = Codes();
  TapCell(0, 1);
  EXPECT_NE(Codes(), before);  // closed, the grid paints again
}

TEST_F(EditorMeasure, RefusesWhatCannotBeMeasured) {
  struct Case {
    const char* what;
    std::string level;
    const char* input;  // "star1", "min" or "" (none typed)
    std::string typed;
    std::string message;
  } cases[] = {
      {"no free cell", LevelText(2, 2, -2), "", "",
       "Not measured: the level needs at least one empty cell to play on"},
      {"a star score that is no number", LevelText(2, 2), "star1", "lots",
       "Not measured: star score 1 must be a whole number, not \"lots\""},
      {"a random range that is no number", LevelText(2, 2), "min", "x",
       "Not measured: the random range needs two whole numbers"},
  };
  for (const Case& c : cases) {
    SetLevel(1, c.level);
    Open();
    if (std::string(c.input) == "star1") TypeInto(editor->inStar1, c.typed);
    if (std::string(c.input) == "min") TypeInto(editor->inMinRandom, c.typed);
    Press("Measure");
    EXPECT_EQ(fake.s->started, 0) << c.what;
    EXPECT_FALSE(Panel()->Running()) << c.what;
    EXPECT_TRUE(editor->StatusIsError()) << c.what;
    EXPECT_EQ(editor->Status(), c.message) << c.what;
    EXPECT_TRUE(h.ShowsText(c.message)) << c.what;
  }

  // A service that can't start, a measure that fails, and no service at all.
  SetLevel(1, LevelText(2, 2));
  Open();
  fake.s->startError = "couldn't run the players";
  Press("Measure");
  EXPECT_FALSE(Panel()->Running());
  EXPECT_EQ(editor->Status(), "Not measured: couldn't run the players");
  fake.s->startError.clear();
  Press("Measure");
  fake.s->result.ok = false;
  fake.s->result.error = "the measure failed";
  fake.s->finish = true;
  h.Frame();
  EXPECT_FALSE(Panel()->Running());
  EXPECT_FALSE(Panel()->CardShown());
  EXPECT_TRUE(editor->StatusIsError());
  EXPECT_EQ(editor->Status(), "The measure failed: the measure failed");

  LevelMeasurer::SetCurrent(nullptr);
  Open();
  Press("Measure");
  EXPECT_TRUE(editor->StatusIsError());
  EXPECT_NE(editor->Status().find("Measuring is not available"), std::string::npos);
  EXPECT_FLOAT_EQ(Find("EditorTopBar/Measure")->GetComponent<CanvasGroup>()->alpha, 0.4f);
}

TEST_F(EditorMeasure, LeavingTheSceneStopsTheMeasure) {
  SetLevel(1, LevelText(3, 3));
  for (const std::string via : {"another scene", "a test play"}) {
    Open();
    fake.s->cancelled = false;
    Press("Measure");
    ASSERT_TRUE(fake.s->running) << via;
    if (via == "a test play")
      Press("Play");
    else
      SceneManager::LoadScene("Menu");
    h.Frames(2);
    EXPECT_EQ(LevelEditor::Instance(), nullptr) << via;
    EXPECT_FALSE(fake.s->running) << via;
    EXPECT_TRUE(fake.s->cancelled) << via;
  }
  EXPECT_EQ(fake.s->started, 2);
}

}  // namespace
