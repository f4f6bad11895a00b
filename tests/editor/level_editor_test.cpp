#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/log.h"
#include "ui/button_x.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// ---- Grid, camera and taps ----------------------------------------------------------------

TEST_F(EditorScene, CameraFitsTheGridBySize) {
  // On the reference screen a grid of up to 9 keeps the cell size it was designed with.
  struct Case {
    int size;
    float halfHeight;
  };
  const Case cases[] = {{9, 7.5f}, {5, 5.5f}, {1, 3.5f}};
  SetLevel(1, LevelText(3, 3));
  Open();
  for (const Case& c : cases) {
    SetLevel(1, LevelText(c.size, c.size));
    editor->FirstLevel();
    ASSERT_EQ(editor->COL, c.size);
    const Camera& cam = Camera::Main();
    EXPECT_FLOAT_EQ(cam.orthographicSize, c.halfHeight) << c.size;
    EXPECT_EQ(cam.position.z, -10);
  }
}

// Every size the reader takes, on phones, a tablet and a landscape window: the whole grid
// shows between the panels, centred, and a grid too big for the reference view fills the
// space it has in one direction.
TEST_F(EditorScene, EveryGridShowsWholeBetweenThePanelsOnEveryScreen) {
  const Vec2 screens[] = {{540, 960}, {1080, 1920}, {1080, 2400}, {1536, 2048}, {1920, 1080}};
  const int sizes[][2] = {{1, 1},   {5, 5},  {9, 9},  {10, 10}, {20, 20},
                          {32, 32}, {3, 20}, {20, 3}, {32, 1},  {1, 32}};
  SetLevel(1, LevelText(3, 3));
  Open();
  Camera& cam = Camera::Main();
  for (Vec2 screen : screens) {
    cam.pixelWidth = screen.x;
    cam.pixelHeight = screen.y;
    h.Frame();  // a new shape of the window: fitted again
    for (const auto& size : sizes) {
      const int rows = size[0], cols = size[1];
      SetLevel(1, LevelText(rows, cols));
      editor->FirstLevel();
      ASSERT_EQ(editor->ROW, rows);
      ASSERT_EQ(editor->COL, cols);
      std::string what = std::to_string(rows) + "x" + std::to_string(cols) + " on " +
                         std::to_string(static_cast<int>(screen.x)) + "x" +
                         std::to_string(static_cast<int>(screen.y));
      Rect top = UiScreenRect(Find("EditorTopBar/Bar"));
      Rect bottom = UiScreenRect(Find("EditorPanel/Back"));
      float areaLo = bottom.cy + bottom.h / 2, areaHi = top.cy - top.h / 2;
      float lo = 1e9f, hi = -1e9f, left = 1e9f, right = -1e9f;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          Vec2 p = editor->CellCenter(r, c);
          for (Vec2 corner : {Vec2{-0.5f, -0.433f}, Vec2{0.5f, 0.433f}}) {
            Vec2 s = h.WorldToScreen({p.x + corner.x, p.y + corner.y, 0});
            lo = std::min(lo, s.y);
            hi = std::max(hi, s.y);
            left = std::min(left, s.x);
            right = std::max(right, s.x);
          }
        }
      EXPECT_GE(lo, areaLo) << what;
      EXPECT_LE(hi, areaHi) << what;
      EXPECT_GE(left, 0) << what;
      EXPECT_LE(right, screen.x) << what;
      EXPECT_NEAR((left + right) / 2, screen.x / 2, 1) << what;
      EXPECT_NEAR((lo + hi) / 2, (areaLo + areaHi) / 2, 1) << what;
      if (rows == cols && rows >= 20) {
        EXPECT_TRUE(right - left > 0.9f * screen.x || hi - lo > 0.9f * (areaHi - areaLo)) << what;
      }
      // A tap on a corner cell paints it.
      Pick("Lock");
      TapCell(rows - 1, cols - 1);
      EXPECT_EQ(editor->CodeAt(rows - 1, cols - 1), LOCK) << what;
    }
  }
}

TEST_F(EditorScene, CellsFollowTheBoardMappingAndTapsPaintThem) {
  SetLevel(1, LevelText(5, 5, -1, {{0, 0, 0}}));
  Open();
  // Row 3, column 4: q 4, r 3 - 2 = 1 in the flat layout of size 0.5.
  const LevelEditor::HexBlockData& cell = editor->board[3][4];
  EXPECT_EQ(cell.hex, Hex(4, 1, -5));
  Point p = editor->layoutFlat.HexToPixel(cell.hex);
  EXPECT_NEAR(editor->CellCenter(3, 4).x, p.x, 1e-6);
  EXPECT_NEAR(editor->CellCenter(3, 4).y, p.y, 1e-6);

  Pick("Lock");
  TapCell(3, 4);
  Pick("7");
  TapCell(4, 1);
  EXPECT_EQ(editor->CodeAt(3, 4), LOCK);
  EXPECT_EQ(editor->CodeAt(4, 1), 7);
  HexBlockEditor* seven = editor->board[4][1].block.get();
  ASSERT_NE(seven, nullptr);
  Vec3 at = seven->node()->WorldPosition();
  EXPECT_NEAR(at.x, editor->CellCenter(4, 1).x, 1e-5);
  EXPECT_NEAR(at.y, editor->CellCenter(4, 1).y, 1e-5);
  EXPECT_TRUE(seven->txtNumber->enabled());
  EXPECT_EQ(seven->txtNumber->text, "7");
  EXPECT_EQ(seven->renderer->sprite, Sprites::Find("block_7"));
  EXPECT_EQ(editor->board[3][4].block->renderer->sprite, Sprites::Find("cell_locked"));
  EXPECT_FALSE(editor->board[3][4].block->txtNumber->enabled());
  // A tap off the side of the cell still lands on it: the nearest hex counts.
  Vec2 c = editor->CellCenter(2, 2);
  TapWorld({c.x + 0.3f, c.y + 0.2f});
  EXPECT_EQ(editor->CodeAt(2, 2), 7);
}

TEST_F(EditorScene, TapsOutsideTheGridOrOnAControlChangeNothing) {
  SetLevel(1, LevelText(5, 5));
  Open();
  Pick("Lock");
  ASSERT_TRUE(editor->SaveLevel());
  ASSERT_FALSE(editor->needSave);
  std::vector<int> before = Codes();
  const Vec2 outside[] = {{-1.0f, 1.0f}, {1.0f, -0.8f}, {5.0f, 2.0f}, {2.0f, 5.0f}};
  for (Vec2 p : outside) TapWorld(p);
  EXPECT_EQ(Codes(), before);
  EXPECT_FALSE(editor->needSave);

  // Bring cell (0, 0) under the "Random" entry of the palette and press there.
  Node* toggle = Find("EditorPanel/Palette/Random");
  Rect r = UiScreenRect(toggle);
  Camera& cam = Camera::Main();
  Vec3 under = cam.ScreenToWorldPoint({r.cx, r.cy, 0});
  Vec2 cell = editor->CellCenter(0, 0);
  cam.position.x += cell.x - under.x;
  cam.position.y += cell.y - under.y;
  h.Click(toggle);
  EXPECT_EQ(editor->blockType, RANDOM);  // the control took the press
  EXPECT_EQ(Codes(), before);
  EXPECT_FALSE(editor->needSave);
}

TEST_F(EditorScene, NoneRemovesAndAPaintedCellIsReplacedOneFrameLater) {
  SetLevel(1, LevelText(2, 3, -1, {{0, 0, 0}, {1, 2, 4}}));
  Open();
  ASSERT_TRUE(editor->SaveLevel());
  // None on a cell without a block: only needSave.
  TapCell(1, 1);
  EXPECT_TRUE(editor->needSave);
  EXPECT_FALSE(editor->CanUndo());
  EXPECT_EQ(editor->BlockCount(), 2u);
  // None on a painted cell removes it; the saved text has -1 there.
  TapCell(1, 2);
  EXPECT_EQ(editor->CodeAt(1, 2), NONE);
  editor->SaveLevel();
  EXPECT_EQ(Lines(editor->LastComposedText())[3], "0 -1 -1 -1 -1 -1 ");

  // The same type again: the block goes at once and a new one comes a frame later.
  Pick("Empty");
  Handle<HexBlockEditor> old = editor->board[0][0].block;
  ASSERT_TRUE(old);
  Vec2 c = editor->CellCenter(0, 0);
  h.PressWorld({c.x, c.y, 0});
  h.Frame();
  EXPECT_EQ(editor->CodeAt(0, 0), NONE);
  EXPECT_FALSE(old);  // gone at the end of the tap's frame
  h.ReleaseWorld({c.x, c.y, 0});
  h.Frame();
  EXPECT_EQ(editor->CodeAt(0, 0), EMPTY);
  EXPECT_TRUE(editor->board[0][0].block);
  EXPECT_EQ(editor->BlockCount(), 1u);
  EXPECT_EQ(editor->blocksParent->ChildCount(), 1u);  // the old block is gone
}

TEST_F(EditorScene, PaletteTogglesSelectTheirTypeAndLogItsName) {
  SetLevel(1, LevelText(3, 3));
  Open();
  struct Case {
    const char* toggle;
    BlockType type;
    const char* logged;
  };
  const Case cases[] = {{"Lock", LOCK, "LOCK"},    {"Random", RANDOM, "RANDOM"},
                        {"Empty", EMPTY, "EMPTY"}, {"5", FIVE, "FIVE"},
                        {"12", TWELVE, "TWELVE"},  {"None", NONE, "NONE"}};
  for (const Case& c : cases) {
    Pick(c.toggle);
    EXPECT_EQ(editor->blockType, c.type) << c.toggle;
    EXPECT_TRUE(h.log.Contains(c.logged)) << c.toggle;
    // Only the picked entry is marked.
    auto* group = Find("EditorPanel/Palette")->GetComponent<ToggleGroup>();
    ASSERT_NE(group->ActiveToggle(), nullptr);
    EXPECT_EQ(group->ActiveToggle()->node()->name, c.toggle);
  }
  // Clicking the selected entry keeps it selected.
  Pick("None");
  EXPECT_TRUE(Find("EditorPanel/Palette/None")->GetComponent<Toggle>()->isOn);

  // A toggle that is off, or whose name is neither a word nor a number, changes nothing.
  Pick("3");
  Node* odd = Node::Create("Bogus");
  auto* bogus = odd->AddComponent<Toggle>();
  bogus->isOn = true;
  editor->SelectBlock(bogus);
  auto* off = Find("EditorPanel/Palette/Lock")->GetComponent<Toggle>();
  ASSERT_FALSE(off->isOn);
  editor->SelectBlock(off);
  EXPECT_EQ(editor->blockType, THREE);
}

// ---- Size inputs --------------------------------------------------------------------------

TEST_F(EditorScene, ColumnAndRowInputsRebuildTheGrid) {
  SetLevel(1, LevelText(5, 7));
  Open();
  ASSERT_EQ(editor->COL, 7);
  struct Case {
    const char* typed;
    int cols;
  };
  // Out of range becomes 5; 5 when 5 is already the count, or no number, changes nothing.
  const Case cases[] = {{"9", 9}, {"10", 5},  {"9", 9}, {"-3", 5},
                        {"0", 5}, {"abc", 5}, {"1", 1}, {"0", 5}};
  for (const Case& c : cases) {
    int before = editor->COL;
    Pick("2");
    TapCell(0, 0);
    TypeInto(editor->inQ, c.typed);
    EXPECT_EQ(editor->COL, c.cols) << c.typed;
    // A new count clears the grid; the same count leaves the painted cell.
    EXPECT_EQ(editor->CodeAt(0, 0), before == c.cols ? 2 : NONE) << c.typed;
    EXPECT_EQ(editor->Q, c.cols) << c.typed;
    EXPECT_EQ(editor->inQ->text, c.typed);  // the input keeps what was typed
    EXPECT_EQ(static_cast<int>(editor->board[0].size()), c.cols);
  }
  TypeInto(editor->inR, "3");
  EXPECT_EQ(editor->ROW, 3);
  EXPECT_EQ(editor->BlockCount(), 0u);
  EXPECT_TRUE(editor->needSave);
}

// A level file may be wider than the inputs let an author type (the reader takes up to 32):
// passing through its size inputs, or ending their edit unchanged, keeps the grid; typing
// a size still rebuilds it.
TEST_F(EditorScene, ASizeFromTheFileBeyondNineSurvivesItsInputs) {
  SetLevel(1, LevelText(12, 20, 0, {{11, 19, 7}}));
  Open();
  ASSERT_EQ(editor->COL, 20);
  h.Click(editor->inStar3->node());
  for (int i = 0; i < 4; ++i) {  // on through the random range, the columns and the rows
    h.KeyPress(Key::Tab);
    h.Frame();
  }
  ASSERT_TRUE(editor->inR->focused);
  h.KeyPress(Key::Return);
  h.Frame();
  EXPECT_EQ(editor->COL, 20);
  EXPECT_EQ(editor->ROW, 12);
  EXPECT_EQ(editor->CodeAt(11, 19), 7);
  EXPECT_FALSE(editor->HasUnsavedChanges());
  TypeInto(editor->inQ, "25");  // typed: out of range, so 5
  EXPECT_EQ(editor->COL, 5);
  EXPECT_EQ(editor->ROW, 12);
}

// ---- Composing the level text -------------------------------------------------------------

TEST_F(EditorScene, TwoByThreeWithALockComposesItsFourLines) {
  SetLevel(1, LevelText(2, 3, -1, {{0, 1, -2}}));
  Open();
  for (InputField* in : {editor->inStar1, editor->inStar2, editor->inStar3}) TypeInto(in, "");
  editor->fileName = "level";
  editor->SaveLevel();
  const std::string want = "2 3\n1000 2000 3000\n2 8\n-1 -2 -1 -1 -1 -1 ";
  EXPECT_EQ(editor->LastComposedText(), want);
  EXPECT_EQ(h.log.Count(want), 1);
  EXPECT_EQ(editor->fileName, "level.txt");
  EXPECT_EQ(editor->inStar1->text, "1000");
  EXPECT_EQ(editor->inStar2->text, "2000");
  EXPECT_EQ(editor->inStar3->text, "3000");
  // A level without a cell to play on is logged but not written.
  EXPECT_NE(*h.memoryResources().LoadText("Levels/1"), want);
  EXPECT_TRUE(editor->StatusIsError());
  EXPECT_TRUE(h.ShowsText(editor->Status()));
}

TEST_F(EditorScene, RandomRangeIsCorrectedAndWrittenBack) {
  SetLevel(1, LevelText(3, 3));
  Open();
  struct Case {
    const char *lo, *hi, *line, *shownLo, *shownHi, *said;
  };
  // The status says what the save changed.
  const Case cases[] = {{"0", "1", "2 8", "2", "8", "; random range 0 1 became 2 8"},
                        {"3", "3", "3 8", "3", "8", "; random maximum 3 became 8"},
                        {"5", "11", "5 11", "5", "11", ""},
                        {"5", "12", "5 8", "5", "8", "; random maximum 12 became 8"},
                        {"11", "12", "2 8", "2", "8", "; random range 11 12 became 2 8"},
                        {"0", "9", "2 9", "2", "9", "; random minimum 0 became 2"},
                        {"11", "9", "2 9", "2", "9", "; random minimum 11 became 2"},
                        {"12", "9", "2 9", "2", "9", "; random minimum 12 became 2"},
                        {"15", "9", "2 9", "2", "9", "; random minimum 15 became 2"},
                        {"4", "9", "4 9", "4", "9", ""}};
  for (const Case& c : cases) {
    TypeInto(editor->inMinRandom, c.lo);
    TypeInto(editor->inMaxRandom, c.hi);
    ASSERT_TRUE(editor->needSave) << c.lo << " " << c.hi;
    editor->SaveLevel();
    EXPECT_EQ(Lines(editor->LastComposedText())[2], c.line) << c.lo << " " << c.hi;
    EXPECT_EQ(editor->inMinRandom->text, c.shownLo);
    EXPECT_EQ(editor->inMaxRandom->text, c.shownHi);
    EXPECT_EQ(editor->Status(), std::string("Saved level 1 to Levels/1") + c.said);
    EXPECT_TRUE(h.ShowsText(editor->Status()));
  }
  // Not a number: nothing is composed and the level stays unsaved.
  std::string last = editor->LastComposedText();
  size_t logged = h.log.entries.size();
  TypeInto(editor->inMaxRandom, "x");
  EXPECT_FALSE(editor->SaveLevel());
  EXPECT_EQ(editor->LastComposedText(), last);
  EXPECT_TRUE(editor->needSave);
  for (size_t i = logged; i < h.log.entries.size(); ++i)
    EXPECT_EQ(h.log.entries[i].message.find("3 3\n"), std::string::npos);
  EXPECT_TRUE(h.ShowsText("Not saved: the random range needs two whole numbers"));
}

// "Saved" stands only while it is true: the first change after a save takes it away, and
// the unsaved mark stands alone.
TEST_F(EditorScene, TheSavedLineGoesWithTheFirstChange) {
  SetLevel(1, LevelText(3, 3));
  Open();
  Node* mark = Find("EditorTopBar/Unsaved");
  const std::string saved = "Saved level 1 to Levels/1";
  using Change = std::function<void()>;
  const Change changes[] = {[&] {
                              Pick("6");
                              TapCell(1, 1);
                            },
                            [&] { TypeInto(editor->inStar2, "250"); },
                            [&] { TypeInto(editor->inQ, "4"); }, [&] { editor->Clear(); }};
  for (const Change& change : changes) {
    Pick("Empty");
    TapCell(0, 0);
    Press("Save");
    ASSERT_TRUE(h.ShowsText(saved)) << editor->Status();
    ASSERT_FALSE(mark->ActiveSelf());
    change();
    h.Frame();
    EXPECT_TRUE(mark->ActiveSelf());
    EXPECT_FALSE(h.ShowsText(saved));
    EXPECT_EQ(editor->Status(), "");
  }
  // A failed save keeps its reason beside the mark.
  TypeInto(editor->inMaxRandom, "x");
  Press("Save");
  EXPECT_TRUE(mark->ActiveSelf());
  EXPECT_TRUE(h.ShowsText("Not saved: the random range needs two whole numbers"));
}

TEST_F(EditorScene, SavingTwiceWithoutAChangeWritesOnce) {
  SetLevel(1, LevelText(3, 3));
  Open();
  Pick("6");
  TapCell(1, 1);
  ASSERT_TRUE(editor->SaveLevel());
  std::string text = editor->LastComposedText();
  EXPECT_TRUE(editor->SaveLevel());
  EXPECT_EQ(h.log.Count(text), 1);
  EXPECT_EQ(*h.memoryResources().LoadText("Levels/1"), text);
  // An edit of the star scores alone is something to save too.
  TypeInto(editor->inStar2, "250");
  EXPECT_TRUE(editor->needSave);
  EXPECT_TRUE(editor->SaveLevel());
  EXPECT_EQ(Lines(*h.memoryResources().LoadText("Levels/1"))[1], "100 250 300");
}

TEST_F(EditorScene, ARejectedTextIsNotWrittenAndTheReasonShows) {
  SetLevel(1, LevelText(3, 3));
  Open();
  std::string before = *h.memoryResources().LoadText("Levels/1");
  Node* mark = Find("EditorTopBar/Unsaved");
  EXPECT_FALSE(mark->ActiveSelf());
  TypeInto(editor->inStar2, "abc");
  EXPECT_TRUE(mark->ActiveSelf());
  Press("Save");
  // The composed text goes to the log as it stands, but not into the file.
  EXPECT_EQ(Lines(editor->LastComposedText())[1], "100 abc 300");
  EXPECT_TRUE(h.log.Contains(editor->LastComposedText()));
  EXPECT_EQ(*h.memoryResources().LoadText("Levels/1"), before);
  EXPECT_TRUE(h.ShowsText("Not saved: star score 2 must be a whole number, not \"abc\""));
  EXPECT_TRUE(mark->ActiveSelf());
  EXPECT_TRUE(editor->needSave);

  TypeInto(editor->inStar2, "200");
  Press("Save");
  EXPECT_TRUE(h.ShowsText("Saved level 1 to Levels/1"));
  EXPECT_FALSE(mark->ActiveSelf());
}

// ---- Navigation ---------------------------------------------------------------------------

class EditorNavigation : public EditorScene {
 protected:
  // Levels 1 to 7, told apart by their first star score (100 * n).
  void SetLevels(int last) {
    for (int n = 1; n <= last; ++n)
      SetLevel(n, LevelText(4, 5, 0, {}, std::to_string(100 * n) + " 5000 9000"));
  }
};

TEST_F(EditorNavigation, StepsThroughTheLevelFiles) {
  SetLevels(7);
  Open();
  EXPECT_EQ(editor->levelNumber, 7);  // the editor opens the last level
  EXPECT_EQ(editor->inStar1->text, "700");
  EXPECT_EQ(editor->txtLevel->text, "7");

  editor->NextLevel();  // past the last: nothing changes
  EXPECT_EQ(editor->levelNumber, 7);
  EXPECT_EQ(editor->inStar1->text, "700");

  Press("First");
  EXPECT_EQ(editor->levelNumber, 1);
  EXPECT_EQ(editor->inStar1->text, "100");
  Pick("9");
  TapCell(0, 0);
  Press("Previous");  // at 1: reloads level 1, the change is gone
  EXPECT_EQ(editor->levelNumber, 1);
  EXPECT_EQ(editor->CodeAt(0, 0), EMPTY);

  Press("Next");
  Press("Next");
  EXPECT_EQ(editor->levelNumber, 3);
  EXPECT_EQ(editor->inStar1->text, "300");
  TypeInto(editor->inQ, "6");
  Pick("Empty");
  TapCell(0, 0);
  editor->AddLevel();
  EXPECT_EQ(editor->levelNumber, 8);
  EXPECT_EQ(editor->txtLevel->text, "8");
  EXPECT_EQ(editor->COL, 6);
  EXPECT_EQ(editor->BlockCount(), 0u);
  EXPECT_EQ(Lines(*h.memoryResources().LoadText("Levels/3"))[0], "4 6");  // saved first
  editor->AddLevel();  // level 8 is still missing (an empty level isn't stored)
  EXPECT_EQ(editor->levelNumber, 8);
  EXPECT_FALSE(h.memoryResources().LoadText("Levels/8").has_value());

  Press("Last");
  EXPECT_EQ(editor->levelNumber, 7);
  EXPECT_EQ(editor->inStar1->text, "700");
}

TEST_F(EditorNavigation, LastLevelSearchAndMissingLevels) {
  SetLevels(3);
  SetLevel(6, LevelText(2, 2));
  Open();
  EXPECT_EQ(editor->levelNumber, 3);
  editor->levelNumber = 5;  // level 5 is missing: 4, without looking at 4
  EXPECT_EQ(editor->GetLastLevel(), 4);
  editor->levelNumber = 6;
  EXPECT_EQ(editor->GetLastLevel(), 6);
  editor->levelNumber = 50000;
  EXPECT_EQ(editor->GetLastLevel(), 1);
  editor->levelNumber = 5;
  editor->LastLevel();  // level 4 doesn't exist: an empty grid numbered 4
  EXPECT_EQ(editor->levelNumber, 4);
  EXPECT_EQ(editor->BlockCount(), 0u);
  EXPECT_TRUE(editor->needSave);
}

TEST_F(EditorScene, AnEmptyAssetsFolderStartsANewLevelOne) {
  Open();
  EXPECT_EQ(editor->levelNumber, 1);
  EXPECT_EQ(editor->COL, 5);
  EXPECT_EQ(editor->ROW, 5);
  EXPECT_TRUE(editor->needSave);
  EXPECT_TRUE(Find("EditorTopBar/Unsaved")->ActiveSelf());
  // The size inputs work on the new level.
  TypeInto(editor->inQ, "3");
  EXPECT_EQ(editor->COL, 3);
  editor->FirstLevel();
  EXPECT_EQ(editor->levelNumber, 1);
  EXPECT_EQ(editor->BlockCount(), 0u);
}

// ---- Undo and redo ------------------------------------------------------------------------

TEST_F(EditorScene, UndoAndRedoOfPaintingClearingAndResizing) {
  SetLevel(1, LevelText(3, 4, -1, {{0, 0, 3}, {1, 2, -2}, {2, 3, -3}}));
  Open();
  std::vector<int> loaded = Codes();
  auto* undoButton = Find("EditorTopBar/Undo")->GetComponent<ButtonX>();
  EXPECT_FALSE(undoButton->interactable);
  Pick("8");
  TapCell(1, 1);
  std::vector<int> painted = Codes();
  EXPECT_TRUE(undoButton->interactable);
  Press("Clear");
  EXPECT_EQ(editor->BlockCount(), 0u);

  Press("Undo");  // every cell is back
  EXPECT_EQ(Codes(), painted);
  h.KeyPress(Key::Z, true);
  h.Frame();
  EXPECT_EQ(Codes(), loaded);
  EXPECT_FALSE(editor->Undo());
  h.KeyPress(Key::Y, true);
  h.Frame();
  EXPECT_EQ(Codes(), painted);
  Press("Redo");
  EXPECT_EQ(editor->BlockCount(), 0u);
  EXPECT_FALSE(editor->CanRedo());

  // A resize comes back with its size, its cells and the inputs.
  editor->Undo();
  TypeInto(editor->inR, "6");
  EXPECT_EQ(editor->ROW, 6);
  EXPECT_FALSE(editor->CanRedo());  // a new change drops what could be redone
  h.KeyPress(Key::Z, true);
  h.Frame();
  EXPECT_EQ(editor->ROW, 3);
  EXPECT_EQ(editor->inR->text, "3");
  EXPECT_EQ(Codes(), painted);
  // A plain Z is a letter, not an undo.
  h.KeyPress(Key::Z);
  h.Frame();
  EXPECT_EQ(Codes(), painted);
}

// ---- Leaving with Escape ------------------------------------------------------------------

class EditorLeaving : public EditorScene {
 protected:
  void Escape() {
    h.KeyPress(Key::Escape);
    h.Frame();
  }
  bool Asking() { return Find("LeaveCard/Root")->ActiveSelf(); }
  void Answer(const std::string& button) {
    h.Click(Find("LeaveCard/Root/Card/" + button));
    h.RunSeconds(0.4);
  }
  std::string Scene() {
    h.Frames(2);
    return h.engine().ActiveScene();
  }
};

TEST_F(EditorLeaving, EscapeLeavesAtOnceWhenEverythingIsSaved) {
  SetLevel(1, LevelText(3, 3));
  Open();
  Escape();
  EXPECT_EQ(Scene(), "Menu");
}

// With unsaved changes Escape asks; each answer does what it says.
TEST_F(EditorLeaving, EscapeAsksFirstWhenThereAreUnsavedChanges) {
  const std::string stored = LevelText(3, 3);
  struct Case {
    const char* answer;  // a button of the card, or "Escape"
    const char* scene;
    bool savedAfter;
  };
  const Case cases[] = {{"Stay", kEditorSceneName, false},
                        {"Escape", kEditorSceneName, false},
                        {"Discard", "Menu", false},
                        {"SaveAndLeave", "Menu", true}};
  for (const Case& c : cases) {
    SetLevel(1, stored);
    Open();
    Pick("Lock");
    TapCell(1, 1);
    Escape();
    ASSERT_TRUE(Asking()) << c.answer;
    EXPECT_TRUE(h.ShowsText("Leave the editor?"));
    EXPECT_TRUE(h.ShowsText("Level 1 has unsaved changes."));
    EXPECT_EQ(Scene(), kEditorSceneName);
    // While it asks, the grid and the keys wait.
    Pick("7");
    TapCell(0, 0);
    h.KeyPress(Key::Z, true);
    h.Frame();
    EXPECT_EQ(editor->CodeAt(0, 0), EMPTY) << c.answer;
    EXPECT_EQ(editor->CodeAt(1, 1), LOCK) << c.answer;
    if (std::string(c.answer) == "Escape")
      Escape();
    else
      Answer(c.answer);
    ASSERT_EQ(Scene(), c.scene) << c.answer;
    std::string file = *h.memoryResources().LoadText("Levels/1");
    EXPECT_EQ(file != stored, c.savedAfter) << c.answer;
    if (c.savedAfter) {
      EXPECT_EQ(Level(1).Grid[1][1], LOCK);
    }
    if (std::string(c.scene) == kEditorSceneName) {
      EXPECT_FALSE(Asking()) << c.answer;
      EXPECT_EQ(editor->CodeAt(1, 1), LOCK) << c.answer;  // the changes are still there
      EXPECT_TRUE(editor->HasUnsavedChanges());
    }
  }
}

TEST_F(EditorLeaving, ASaveThatFailsKeepsTheEditorOpen) {
  SetLevel(1, LevelText(3, 3));
  Open();
  TypeInto(editor->inStar2, "abc");
  Escape();
  ASSERT_TRUE(Asking());
  Answer("SaveAndLeave");
  EXPECT_FALSE(Asking());
  EXPECT_EQ(Scene(), kEditorSceneName);
  EXPECT_TRUE(h.ShowsText("Not saved: star score 2 must be a whole number, not \"abc\""));
  EXPECT_TRUE(editor->HasUnsavedChanges());
}

// Escape takes one step back: out of an input first.
TEST_F(EditorLeaving, EscapeInAnInputEndsTheEditOnly) {
  SetLevel(1, LevelText(3, 3));
  Open();
  h.Click(editor->inQ->node());
  h.KeyPress(Key::Backspace);
  h.Frame();
  h.Type("4");
  h.Frame();
  Escape();
  EXPECT_FALSE(editor->inQ->focused);
  EXPECT_EQ(editor->COL, 4);  // the edit ended as with Return
  EXPECT_FALSE(Asking());
  EXPECT_EQ(Scene(), kEditorSceneName);
  Escape();
  EXPECT_TRUE(Asking());
}

}  // namespace
