// The level record: reads a level text ("Levels/" + number) into the board size, star scores,
// random-block range and the cell code of every grid position.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "progress/decimal.h"

// Cell codes of level files and of the editor.
enum BlockType {
  RANDOM = -3,
  LOCK = -2,
  NONE = -1,
  EMPTY = 0,
  ONE = 1,
  TWO = 2,
  THREE = 3,
  FOUR = 4,
  FIVE = 5,
  SIX = 6,
  SEVEN = 7,
  EIGHT = 8,
  NINE = 9,
  TEN = 10,
  ELEVEN = 11,
  TWELVE = 12,
};


class Level {
 public:
  // Reads "Levels/" + number from the current resource store. A missing text gives OK false
  // silently; an invalid one logs InvalidFileMessage as an error.
  explicit Level(int number);

  // Parses a text directly (tools, the editor, tests), logging like the constructor unless
  // logErrors is false.
  static Level FromText(int number, const std::string& text, bool logErrors = true);

  // What can be read of a refused text, to repair it (the editor): each line on its own, as
  // far as it goes. The size when it is two whole numbers within the limits; each star score
  // that is a whole number (the default for the others); the random range when both are
  // whole numbers (corrected), else 2 8; with a size, a grid of it holding the cell codes
  // that are whole numbers, in order, and NONE where there is none. OK is false and reason is
  // the reader's (nothing is logged).
  static Level Salvage(int number, const std::string& text);

  static constexpr const char* InvalidFileMessage = "Invalid level file!!!";
  // The most rows, and the most columns, a level may have: the board shows at most 9 by 9, and
  // anything larger is a damaged or hostile file (it would size the board by it).
  static constexpr int MaxSide = 32;

  int minRandom = 0;
  int maxRandom = 0;
  int64_t star1 = 1000;
  int64_t star2 = 2000;
  int64_t star3 = 3000;
  int row = 0;
  int col = 0;
  // Indexed [row][column], Row() by Col(); present only once line 4 has been read (see
  // HasGrid). A grid with no cells (a count of 0) holds no rows.
  std::vector<std::vector<int>> Grid;
  int level = 0;
  bool OK = false;
  // Why the text was refused: the line, numbered as in the file (blank lines count), and what
  // is wrong with it. Empty when the text was read, and when there was no text at all.
  std::string reason;

  int Row() const { return row; }
  int Col() const { return col; }
  int MinRandom() const { return minRandom; }
  int MaxRandom() const { return maxRandom; }
  int64_t Star1() const { return star1; }
  int64_t Star2() const { return star2; }
  int64_t Star3() const { return star3; }
  // True when the grid was built (it may be 0 by 0).
  bool HasGrid() const { return hasGrid; }

  // Parses text into the fields and logs InvalidFileMessage when it is invalid. Fields read
  // before the failing line keep their values. Meant for a freshly constructed record.
  bool ProcessGameDataFromString(const std::string& text);

 private:
  struct NoLookup {};
  Level(int number, NoLookup) : level(number) {}

  bool LoadDataFromLocal(int currentLevel);
  // The parse itself, without logging.
  bool Parse(const std::string& text);

  bool hasGrid = false;
};
