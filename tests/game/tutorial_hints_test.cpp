// The first plays' lessons: each shows at its moment beside what it is about, once, is
// remembered under its HINT key, goes at a tap or when its moment passes, and waits for the
// first-play drag hint.
#include "game/tutorial_hints.h"

#include "game/drag_hint.h"
#include "game_fixture.h"
#include "platform/ui.h"

namespace {

using Hint = TutorialHints::Hint;

class TutorialHintsTest : public GameScene {
 protected:
  TutorialHintsTest() {
    h.prefs().SetInt(DataUtils::DragHintShown, 1);
    Engine::Get().RegisterScene("Empty", [] {});
  }
  TutorialHints* Hints() const { return game->GetComponent<TutorialHints>(); }
  Hint Shown() const { return Hints()->Shown(); }
  bool BubbleUp() const { return Hints()->bubble->ActiveInHierarchy(); }
  int Key(Hint hint) { return h.prefs().GetInt(TutorialHints::Key(hint), 0); }
  // The waiting block becomes `value`; a frame lets the hints look.
  void Wait(int value) {
    game->SpawnedBlock()->Value(value);
    h.Frames(2);
  }
  Vec2 ScreenOf(int row, int col) const {
    Vec3 s = Camera::Main().WorldToScreenPoint(CellPos(row, col));
    return {s.x, s.y};
  }
};

// Each lesson of the first levels, at the drop that shows it, pointing at that cell.
TEST_F(TutorialHintsTest, EachLessonShowsAtItsMomentBesideTheCell) {
  struct Case {
    const char* name;
    int level;
    std::vector<std::pair<int, int>> around;  // direction of the centre, number
    int waiting;
    Hint hint;
  };
  const Case cases[] = {
      {"level 1: a twin", 1, {{0, 2}}, 2, Hint::Twin},
      {"level 2: a chain", 2, {{0, 2}, {2, 3}}, 2, Hint::Chain},
      {"level 3: a 12", 3, {{0, 10}, {2, 11}}, 10, Hint::Twelve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.prefs().DeleteAll();
    h.prefs().SetInt(DataUtils::DragHintShown, 1);
    // Every cell but the centre is locked, so the centre is the one moment.
    Board5 b;
    for (int i = 0; i < 25; ++i) b.codes[static_cast<size_t>(i)] = -2;
    b.Set(kCentre[0], kCentre[1], 0).Set(0, 0, 0);
    for (auto [dir, number] : c.around) b.Set(kAround[dir][0], kAround[dir][1], number);
    Start(b.Text(), c.level);
    Wait(c.waiting);
    ASSERT_EQ(Shown(), c.hint);
    EXPECT_TRUE(BubbleUp());
    EXPECT_EQ(Key(c.hint), 1);
    EXPECT_EQ(Hints()->text->text, TutorialHints::Words(c.hint));
    // Beside the cell: above it, and over it across.
    Rect bubble = UiScreenRect(Hints()->bubble);
    Vec2 cell = ScreenOf(kCentre[0], kCentre[1]);
    EXPECT_GT(bubble.cy - bubble.h / 2, cell.y);
    EXPECT_LT(std::abs(bubble.cx - cell.x), bubble.w / 2);
    // Its moment passes once the block is picked up.
    DragTo(CellPos(kCentre[0], kCentre[1]));
    EXPECT_EQ(Shown(), Hint::None);
    EXPECT_FALSE(BubbleUp());
    Engine::Get().LoadSceneNow("Empty");
  }
}

// No lesson where the waiting block can't show it, and none on later levels.
TEST_F(TutorialHintsTest, NoLessonWithoutItsMoment) {
  Start(Board5().Set(2, 2, 5).Text(), 1);
  h.prefs().SetInt(DataUtils::PassTurn, 0);  // (else the pass button's lesson would show)
  Wait(3);  // no twin for a 3
  EXPECT_EQ(Shown(), Hint::None);
  Engine::Get().LoadSceneNow("Empty");
  Start(Board5().Set(2, 2, 2).Text(), 4);
  Wait(2);  // a twin, but level 4 teaches nothing
  EXPECT_EQ(Shown(), Hint::None);
  EXPECT_EQ(Key(Hint::Twin), 0);
}

// Shown once: a tap hides it, and the next moment (in this play or the next) shows nothing.
TEST_F(TutorialHintsTest, ATapSkipsItAndItNeverComesBack) {
  Start(Board5().Set(2, 2, 2).Set(4, 4, 3).Text(), 1);
  Wait(2);
  ASSERT_EQ(Shown(), Hint::Twin);
  h.Click(Hints()->bubble);
  h.Frames(2);
  EXPECT_EQ(Shown(), Hint::None);
  EXPECT_FALSE(BubbleUp());
  EXPECT_TRUE(BlockWaits());  // the tap touched nothing else
  Wait(3);
  Wait(2);
  EXPECT_EQ(Shown(), Hint::None);
  Engine::Get().LoadSceneNow("Empty");
  Start(Board5().Set(2, 2, 2).Text(), 1);
  Wait(2);
  EXPECT_EQ(Shown(), Hint::None);
}

// On the very first play the drag hint shows first; the lesson comes once a block is down.
TEST_F(TutorialHintsTest, TheLessonWaitsForTheFirstPlayDragHint) {
  h.prefs().SetInt(DataUtils::DragHintShown, 0);
  Start(Board5().Set(2, 2, 2).Text(), 1);
  Wait(2);
  h.RunSeconds(0.6);
  EXPECT_TRUE(game->GetComponent<DragHint>()->Showing());
  EXPECT_EQ(Shown(), Hint::None);
  Place(1, 0, 0);
  ASSERT_TRUE(RunUntilBlockWaits());
  Wait(2);
  EXPECT_FALSE(game->GetComponent<DragHint>()->Showing());
  EXPECT_EQ(Shown(), Hint::Twin);
}

// The pass button, the first time a block can merge nowhere and a pass turn is left.
TEST_F(TutorialHintsTest, ThePassButtonWhenTheBlockCanMergeNowhere) {
  Start(Board5().Set(2, 2, 5).Text(), 7);
  h.prefs().SetInt(DataUtils::PassTurn, 0);
  Wait(3);
  EXPECT_EQ(Shown(), Hint::None);  // no pass turn left to spend
  h.prefs().SetInt(DataUtils::PassTurn, 2);
  Wait(4);
  ASSERT_EQ(Shown(), Hint::Pass);
  EXPECT_EQ(Key(Hint::Pass), 1);
  Rect bubble = UiScreenRect(Hints()->bubble);
  Rect button = UiScreenRect(Hud()->btPass->node());
  EXPECT_GE(bubble.cy - bubble.h / 2, button.cy + button.h / 2);  // above the button
  Wait(5);  // now it merges: the moment has passed
  EXPECT_EQ(Shown(), Hint::None);
}

// The first result says what stars need, beside the panel's stars.
TEST_F(TutorialHintsTest, TheFirstResultExplainsTheStars) {
  Board5 b;
  b.Holes().Set(0, 0, 0).Set(4, 4, 0);
  Start(b.Text(), 9);
  Place(1, 0, 0);
  ASSERT_TRUE(RunUntilBlockWaits());
  Place(3, 4, 4);
  ASSERT_TRUE(h.RunUntil([&] { return Shown() == Hint::Stars; }, 60 * 10));
  EXPECT_EQ(Key(Hint::Stars), 1);
  Rect bubble = UiScreenRect(Hints()->bubble);
  Rect star = UiScreenRect(Panels()->gameOverPanel->stars.front());
  EXPECT_GE(std::abs(bubble.cy - star.cy), bubble.h / 2);  // beside the stars, not on them
  Press(Panels()->gameOverPanel->GetButtonAt(1));  // replay: the panel goes, and the hint
  h.RunSeconds(1);
  EXPECT_EQ(Shown(), Hint::None);
}

}  // namespace
