// A level file that the reader refuses opens in the editor to be repaired: what can be read
// of it is shown, the reader's reason is on the status line, and nothing is written until
// the author saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"

namespace {

// Feeds broken level texts to the editor and checks what it makes of them. Cases() is the table:
// each row pairs a text with the status reason, grid and input texts expected, and the first test
// opens every row as level 2 behind a good level 1. CodeLine writes cell codes into the broken
// texts, while Filled builds the codes expected on the grid. The other two tests use texts of
// their own: one repairs a level, saves it and reads it back as a Level, the other moves between
// damaged and good levels.
struct Damaged {
  const char* what;
  std::string text;
  std::string reason;  // the reader's, after "Damaged: "
  int rows, cols;      // as the editor shows it
  // Row by row, in the order Codes() gives them: the cell at (row, col) is entry row * cols + col.
  std::vector<int> codes;
  // Texts of the star inputs: the number read from the file, or the default that took its place.
  const char* stars[3];
  const char *lo, *hi;
};

// Builds n equal codes, then overwrites the listed (index, code) pairs. Filled(25, 4, {{24,
// NONE}}) is a 5 by 5 grid of 4s with its last cell, (4, 4), missing. An index must be below n, as
// the write is not range checked.
std::vector<int> Filled(int n, int code, std::vector<std::pair<int, int>> except = {}) {
  std::vector<int> v(static_cast<size_t>(n), code);
  for (auto [at, c] : except) v[static_cast<size_t>(at)] = c;
  return v;
}

// Each code is followed by a space, the last one too, as in LevelText, and no newline ends the
// line.
std::string CodeLine(int n, int code) {
  std::string t;
  for (int i = 0; i < n; ++i) t += std::to_string(code) + " ";
  return t;
}

// clang-format off
std::vector<Damaged> Cases() {
  // The defaults are 1000, 2000, 3000 for the stars and 2 to 8 for the range. A single bad number
  // takes the default of its own place, so "100 abc 300" shows 100, 2000, 300, but a line with two
  // scores loses both and shows all three defaults. A refused size gives a 5 by 5 grid of NONE
  // whatever codes follow, while the stars and range are still read. Missing codes become NONE and
  // surplus ones are dropped. A long word is quoted by its first 12 letters.
  return {
      {"a cell code short", "5 5\n100 200 300\n3 9\n" + CodeLine(24, 4),
       "line 4: 24 cell codes, a 5 by 5 grid takes 25", 5, 5,
       Filled(25, 4, {{24, NONE}}), {"100", "200", "300"}, "3", "9"},
      {"a cell code too many", "2 2\n100 200 300\n2 8\n" + CodeLine(5, 0),
       "line 4: 5 cell codes, a 2 by 2 grid takes 4", 2, 2, Filled(4, 0),
       {"100", "200", "300"}, "2", "8"},
      {"a star score that is no number", "3 3\n100 abc 300\n3 9\n" + CodeLine(9, 0),
       "line 2: the star score \"abc\" is not a whole number", 3, 3, Filled(9, 0),
       {"100", "2000", "300"}, "3", "9"},
      {"a long word for a star score",
       "3 3\n100 200 threethousandandtwo\n3 9\n" + CodeLine(9, 0),
       "line 2: the star score \"threethousan...\" is not a whole number", 3, 3, Filled(9, 0),
       {"100", "200", "3000"}, "3", "9"},
      {"two star scores", "3 3\n100 200\n3 9\n" + CodeLine(9, 0),
       "line 2: three star scores are needed, not 2", 3, 3, Filled(9, 0),
       {"1000", "2000", "3000"}, "3", "9"},
      {"a random range that is no number", "2 3\n1 2 3\n2 x\n" + CodeLine(6, 1),
       "line 3: the random range \"x\" is not a whole number", 2, 3, Filled(6, 1),
       {"1", "2", "3"}, "2", "8"},
      {"a size beyond the reader's", "40 5\n1 2 3\n2 8\n" + CodeLine(200, 0),
       "line 1: 40 by 5 is over the 32 by 32 limit", 5, 5,
       Filled(25, NONE), {"1", "2", "3"}, "2", "8"},
      {"a size that is no number", "5 x\n1 2 3\n2 8\n" + CodeLine(25, 0),
       "line 1: the size \"x\" is not a whole number", 5, 5, Filled(25, NONE),
       {"1", "2", "3"}, "2", "8"},
      {"no size", "5  5\n1 2 3\n2 8\n" + CodeLine(25, 0),
       "line 1: the size needs two numbers split by one space", 5, 5, Filled(25, NONE),
       {"1", "2", "3"}, "2", "8"},
      {"three lines", "4 6\n1 2 3\n3 7\n", "the file has 3 lines with text; a level has 4", 4, 6,
       Filled(24, NONE), {"1", "2", "3"}, "3", "7"},
      {"an empty file", "", "the file is empty", 5, 5, Filled(25, NONE),
       {"1000", "2000", "3000"}, "2", "8"},
      // Lines are counted as they stand in the file, blank ones too.
      {"a cell code that is no number", "\n\n3 3\n\n1 2 3\n2 8\n0 0 0 0 x 0 -3 0 0",
       "line 7: the cell code \"x\" is not a whole number", 3, 3,
       Filled(9, 0, {{4, NONE}, {6, RANDOM}}), {"1", "2", "3"}, "2", "8"},
  };
}
// clang-format on

TEST_F(EditorScene, ADamagedLevelOpensToBeRepaired) {
  for (const Damaged& d : Cases()) {
    SCOPED_TRACE(d.what);
    // The good level 1 makes the damaged one the last, which Open() lands on, and gives
    // PreviousLevel somewhere to go.
    SetLevel(1, LevelText(3, 3));
    SetLevel(2, d.text);
    Open();  // the editor opens the last level, damaged or not
    ASSERT_EQ(editor->levelNumber, 2);
    EXPECT_EQ(editor->Status(), "Damaged: " + d.reason);
    EXPECT_TRUE(editor->StatusIsError());
    EXPECT_TRUE(h.ShowsText(editor->Status()));
    EXPECT_EQ(editor->ROW, d.rows);
    EXPECT_EQ(editor->COL, d.cols);
    EXPECT_EQ(Codes(), d.codes);
    EXPECT_EQ(editor->inStar1->text, d.stars[0]);
    EXPECT_EQ(editor->inStar2->text, d.stars[1]);
    EXPECT_EQ(editor->inStar3->text, d.stars[2]);
    EXPECT_EQ(editor->inMinRandom->text, d.lo);
    EXPECT_EQ(editor->inMaxRandom->text, d.hi);
    // Q is the number of columns and R the number of rows, the reverse of the order in the level
    // text.
    EXPECT_EQ(editor->inQ->text, std::to_string(d.cols));
    EXPECT_EQ(editor->inR->text, std::to_string(d.rows));
    // Nothing was edited, yet the level counts as changed, since what is shown is not what is
    // stored.
    EXPECT_TRUE(editor->HasUnsavedChanges());
    EXPECT_TRUE(Find("EditorTopBar/Unsaved")->ActiveSelf());
    // Nothing is written until the author saves.
    h.Frames(3);
    EXPECT_EQ(*h.memoryResources().LoadText("Levels/2"), d.text);
    // Stepping to it from the level before opens it the same way.
    editor->PreviousLevel();
    ASSERT_EQ(editor->levelNumber, 1);
    editor->NextLevel();
    EXPECT_EQ(editor->levelNumber, 2);
    EXPECT_EQ(editor->Status(), "Damaged: " + d.reason);
    EXPECT_EQ(Codes(), d.codes);
  }
}

TEST_F(EditorScene, ARepairedLevelIsSavedAndPlayable) {
  // 15 codes for 16 cells: the last cell, (3, 3), is the missing one, and the tap below fills it.
  SetLevel(1, "4 4\n100 250 400\n3 9\n" + CodeLine(15, 2));
  Open();
  ASSERT_TRUE(editor->StatusIsError());
  Pick("Empty");
  TapCell(3, 3);
  Press("Save");
  EXPECT_EQ(editor->Status(), "Saved level 1 to Levels/1");
  // Reads the saved text back through Level, not through the editor, so a repair the reader still
  // refuses would fail here.
  Level repaired(1);
  ASSERT_TRUE(repaired.OK);
  // 250 and 9 differ from the defaults 2000 and 8, so these show that the readable values outlived
  // the repair.
  EXPECT_EQ(repaired.Star2(), 250);
  EXPECT_EQ(repaired.MaxRandom(), 9);
  EXPECT_EQ(repaired.Grid[3][3], EMPTY);
  EXPECT_EQ(repaired.Grid[3][2], 2);
  EXPECT_FALSE(editor->HasUnsavedChanges());
}

// The first and the last level, when damaged, open the same way.
TEST_F(EditorScene, FirstAndLastOpenADamagedLevelToo) {
  SetLevel(1, "3 3\n1 2 3\n2 8\n0 0");
  SetLevel(2, LevelText(3, 3));
  SetLevel(3, "3 3\n1 2\n2 8\n" + CodeLine(9, 0));
  Open();
  EXPECT_NE(editor->Status().find("Damaged: line 2"), std::string::npos) << editor->Status();
  editor->FirstLevel();
  EXPECT_EQ(editor->levelNumber, 1);
  EXPECT_NE(editor->Status().find("Damaged: line 4: 2 cell codes"), std::string::npos)
      << editor->Status();
  // The two codes in the file fill (0, 0) and (0, 1); (0, 2) is the first cell without one.
  EXPECT_EQ(editor->CodeAt(0, 1), EMPTY);
  EXPECT_EQ(editor->CodeAt(0, 2), NONE);
  editor->NextLevel();
  // The error and the unsaved mark belong to the damaged level and must not carry over to the good
  // one.
  EXPECT_EQ(editor->Status(), "Level 2");
  EXPECT_FALSE(editor->HasUnsavedChanges());
  editor->LastLevel();
  EXPECT_EQ(editor->levelNumber, 3);
  EXPECT_TRUE(editor->StatusIsError());
}

}  // namespace
