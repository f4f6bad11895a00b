/*
 * Checks how a level's text becomes a Level: four non-empty lines giving the counts, the star
 * values, the random range and the cell codes. A table of texts compares the fields on success and
 * on failure, because a failed parse keeps what it had already read. Separate tests cover the
 * correction of the range, the order in which codes fill the grid and the integer parsers. The
 * last ones load levels by number through the current ResourceStore and check when an error is
 * logged.
 */
#include "board/level.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/resources.h"

namespace {

// A space follows the last code too, so Codes(2) is "0 0 " and texts built from it end line four
// with an empty field that must not count as a code.
std::string Codes(int n, const char* code = "0") {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(code) + " ";
  return s;
}

// Has to stay above kParseCases: both are built at start-up in the order they stand here, and the
// table copies this string.
const std::string kCodes25 = Codes(25);

// One text and the state expected after parsing it. The fields after ok hold for a failed parse
// too, where they tell how far the reading got.
struct ParseCase {
  const char* name;
  std::string text;
  bool ok;
  int row, col;
  int64_t star1, star2, star3;
  int minRandom, maxRandom;
  bool hasGrid;
};

// GoogleTest finds this function when it prints a parameter; without it a failure would show the
// bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class LevelParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(LevelParseTest, ReadsFields) {
  const ParseCase& c = GetParam();
  MemoryLogSink log;
  Level level = Level::FromText(4, c.text);
  EXPECT_EQ(level.OK, c.ok);
  EXPECT_EQ(level.level, 4);
  EXPECT_EQ(level.Row(), c.row);
  EXPECT_EQ(level.Col(), c.col);
  EXPECT_EQ(level.Star1(), c.star1);
  EXPECT_EQ(level.Star2(), c.star2);
  EXPECT_EQ(level.Star3(), c.star3);
  EXPECT_EQ(level.MinRandom(), c.minRandom);
  EXPECT_EQ(level.MaxRandom(), c.maxRandom);
  EXPECT_EQ(level.HasGrid(), c.hasGrid);
  // With a zero count, as in 7 rows by 0 columns, the level still reports a grid, but the shape of
  // Grid is left open here.
  if (c.hasGrid && c.row > 0 && c.col > 0) {
    ASSERT_EQ(level.Grid.size(), static_cast<size_t>(c.row));
    for (const auto& gridRow : level.Grid) EXPECT_EQ(gridRow.size(), static_cast<size_t>(c.col));
  }
  if (!c.hasGrid) {
    EXPECT_TRUE(level.Grid.empty());
  }
  if (c.ok) {
    EXPECT_TRUE(log.entries.empty());
  } else {
    EXPECT_EQ(log.Count("Invalid level file!!!"), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Invalid level file!!!"));
    EXPECT_EQ(log.entries.size(), 1u);
  }
}

// Stars of 1000, 2000, 3000 and a range of 0, 0 are the values of lines that were not read, so
// TwoStars, with 5, 5 and those defaults, stopped at line two. A line holding just a carriage
// return or spaces is not empty and takes up a place. Line one splits at single spaces: "5  5"
// gives three fields, which leaves the size at 0 by 0 and lets reading go on until the 25 codes
// don't match 0 cells. "5 " gives two fields, the second no number, and stops at once.
const ParseCase kParseCases[] = {
    {"FiveByFive", "5 5\n1000 2000 3000\n2 8\n" + kCodes25, true, 5, 5, 1000, 2000, 3000, 2, 8,
     true},
    {"ThreeByThree", "3 3\n100 200 400\n2 6\n-1 0 0 0 -3 0 -2 5 0", true, 3, 3, 100, 200, 400, 2, 6,
     true},
    {"RectangularCounts", "2 4\n1 2 3\n3 9\n" + Codes(8, "1"), true, 2, 4, 1, 2, 3, 3, 9, true},
    {"EmptyLinesAnywhereAndFifthLineIgnored",
     "\n\n5 5\n\n1000 2000 3000\n\n\n2 8\n" + kCodes25 + "\n\nthis is ignored\n\n", true, 5, 5,
     1000, 2000, 3000, 2, 8, true},
    {"CarriageReturnLineEnds", "5 5\r\n1000 2000 3000\r\n2 8\r\n" + Codes(24) + "0\r\n", true, 5, 5,
     1000, 2000, 3000, 2, 8, true},
    // A field of white space only (a carriage return after a trailing space) is no field.
    {"TrailingSpaceThenCarriageReturn", "5 5 \r\n1 2 3 \r\n2 9 \r\n" + kCodes25 + "\r\n", true, 5,
     5, 1, 2, 3, 2, 9, true},
    {"CarriageReturnAfterLastCode", "5 5\n1 2 3\n2 8\n" + Codes(24) + "7\r", true, 5, 5, 1, 2, 3, 2,
     8, true},
    {"BlankCarriageReturnLineCounts", "5 5\r\n\r\n1000 2000 3000\r\n2 8\r\n" + kCodes25 + "\r\n",
     false, 5, 5, 1000, 2000, 3000, 0, 0, false},
    {"LineOfSpacesCountsAsLine", "5 5\n   \n1 2 3\n2 8\n" + kCodes25, false, 5, 5, 1000, 2000, 3000,
     0, 0, false},
    {"TwoSpacesOnLineOneLeaveZeroSize", "5  5\n10 20 30\n3 7\n" + kCodes25, false, 0, 0, 10, 20, 30,
     3, 7, false},
    {"TwoSpacesAndNoCodesGiveEmptyGrid", "5  5\n10 20 30\n3 7\n   ", true, 0, 0, 10, 20, 30, 3, 7,
     true},
    {"ThreeFieldsOnLineOne", "5 5 5\n1 2 3\n2 8\n" + kCodes25, false, 0, 0, 1, 2, 3, 2, 8, false},
    {"TrailingSpaceOnLineOne", "5 5 \n1 2 3\n2 8\n" + kCodes25, false, 0, 0, 1, 2, 3, 2, 8, false},
    {"CarriageReturnOnlyLineFourHoldsNoCodes", "0 0\n1 2 3\n2 8\n\r", true, 0, 0, 1, 2, 3, 2, 8,
     true},
    {"TabOnlyFieldAmongCodes", "1 2\n1 2 3\n2 8\n4 \t 5", true, 1, 2, 1, 2, 3, 2, 8, true},
    {"TabBeforeCount", "\t5 5\n1 2 3\n2 8\n" + kCodes25, true, 5, 5, 1, 2, 3, 2, 8, true},
    {"SignedCounts", "+5 +5\n1 2 3\n2 8\n" + kCodes25, true, 5, 5, 1, 2, 3, 2, 8, true},
    {"RunsOfSpacesOnLineTwo", "5 5\n   100    200  300   \n  2   8 \n" + kCodes25, true, 5, 5, 100,
     200, 300, 2, 8, true},
    {"StarsDescendingAsWritten", "5 5\n3000 2000 1000\n2 8\n" + kCodes25, true, 5, 5, 3000, 2000,
     1000, 2, 8, true},
    {"NegativeAndHugeStars", "5 5\n-5 9223372036854775807 -9223372036854775808\n2 8\n" + kCodes25,
     true, 5, 5, -5, INT64_MAX, INT64_MIN, 2, 8, true},
    {"TwentyFourCodes", "5 5\n1 2 3\n2 8\n" + Codes(24), false, 5, 5, 1, 2, 3, 2, 8, false},
    {"TwentySixCodes", "5 5\n1 2 3\n2 8\n" + Codes(26), false, 5, 5, 1, 2, 3, 2, 8, false},
    {"OnlyThreeLines", "5 5\n1 2 3\n2 8\n", false, 0, 0, 1000, 2000, 3000, 0, 0, false},
    {"EmptyText", "", false, 0, 0, 1000, 2000, 3000, 0, 0, false},
    {"TwoStars", "5 5\n1 2\n2 8\n" + kCodes25, false, 5, 5, 1000, 2000, 3000, 0, 0, false},
    {"FourStars", "5 5\n1 2 3 4\n2 8\n" + kCodes25, false, 5, 5, 1000, 2000, 3000, 0, 0, false},
    // Numbers that are not integers, or too large for their field.
    {"LetterInCount", "5x 5\n1 2 3\n2 8\n" + kCodes25, false, 0, 0, 1000, 2000, 3000, 0, 0, false},
    {"EmptyCountField", "5 \n1 2 3\n2 8\n" + kCodes25, false, 0, 0, 1000, 2000, 3000, 0, 0, false},
    {"CountTooLarge", "2147483648 1\n1 2 3\n2 8\n0", false, 0, 0, 1000, 2000, 3000, 0, 0, false},
    {"DecimalStar", "5 5\n1.5 2 3\n2 8\n" + kCodes25, false, 5, 5, 1000, 2000, 3000, 0, 0, false},
    {"StarTooLarge", "5 5\n9223372036854775808 2 3\n2 8\n" + kCodes25, false, 5, 5, 1000, 2000,
     3000, 0, 0, false},
    {"LoneSignStar", "5 5\n- 2 3\n2 8\n" + kCodes25, false, 5, 5, 1000, 2000, 3000, 0, 0, false},
    {"LetterInRange", "5 5\n1 2 3\n2 x\n" + kCodes25, false, 5, 5, 1, 2, 3, 0, 0, false},
    {"LetterInCode", "2 2\n1 2 3\n2 8\n0 0 abc 0", false, 2, 2, 1, 2, 3, 2, 8, false},
    {"CodeTooLarge", "2 2\n1 2 3\n2 8\n0 0 2147483648 0", false, 2, 2, 1, 2, 3, 2, 8, false},
    {"LowestCodeIsFine", "1 2\n1 2 3\n2 8\n-2147483648 12", true, 1, 2, 1, 2, 3, 2, 8, true},
    // Negative counts: refused before they reach the grid.
    {"NegativeRowCount", "-1 5\n1 2 3\n2 8\n" + kCodes25, false, 0, 0, 1000, 2000, 3000, 0, 0,
     false},
    {"BothCountsNegative", "-1 -1\n1 2 3\n2 8\n0", false, 0, 0, 1000, 2000, 3000, 0, 0, false},
    // A zero count makes a grid without cells.
    {"ZeroColumns", "7 0\n1 2 3\n2 8\n  ", true, 7, 0, 1, 2, 3, 2, 8, true},
    // Larger than the board can show: refused at once, nothing sized by it.
    {"ZeroColumnsHugeRows", "2000000000 0\n1 2 3\n2 8\n  ", false, 0, 0, 1000, 2000, 3000, 0, 0,
     false},
    {"HugeColumnsZeroRows", "0 2000000000\n1 2 3\n2 8\n  ", false, 0, 0, 1000, 2000, 3000, 0, 0,
     false},
    {"HundredMillionRows", "100000000 0\n1 2 3\n2 8\n  ", false, 0, 0, 1000, 2000, 3000, 0, 0,
     false},
    {"OneRowTooMany", "33 1\n1 2 3\n2 8\n" + Codes(33), false, 0, 0, 1000, 2000, 3000, 0, 0, false},
    {"LargestBoard", "32 32\n1 2 3\n2 8\n" + Codes(1024), true, 32, 32, 1, 2, 3, 2, 8, true},
};

INSTANTIATE_TEST_SUITE_P(Texts, LevelParseTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

// A minimum of 0, 11 or below zero becomes 2, while 1 and 10 stand. A maximum of 12, or one that
// is not above the minimum, becomes 8, while 11 stands. So "5 12" gives 5 and 8, "3 3" gives 3 and
// 8, and "-5 3" gives 2 and 3. A line without exactly two fields falls back to 2 and 8.
TEST(LevelRandomRangeTest, Corrections) {
  struct Case {
    const char* line;
    int minRandom, maxRandom;
  } cases[] = {
      {"0 8", 2, 8}, {"11 12", 2, 8}, {"3 3", 3, 8},   {"5 11", 5, 11},   {"5 12", 5, 8},
      {"4", 2, 8},   {"1 2 3", 2, 8}, {"1 2", 1, 2},   {"10 11", 10, 11}, {"-5 3", 2, 3},
      {"2 2", 2, 8}, {"-1 -1", 2, 8}, {"10 5", 10, 8}, {"9 1", 9, 8},     {"\t4 9\r", 4, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Level level = Level::FromText(1, "1 1\n1 2 3\n" + std::string(c.line) + "\n0");
    EXPECT_TRUE(level.OK);
    EXPECT_EQ(level.MinRandom(), c.minRandom);
    EXPECT_EQ(level.MaxRandom(), c.maxRandom);
  }
}

TEST(LevelGridTest, FilledRowByRow) {
  Level level = Level::FromText(1, "3 3\n100 200 400\n2 6\n-1 0 0 0 -3 0 -2 5 0 ");
  ASSERT_TRUE(level.OK);
  // Code i lands in row i / 3, column i % 3: the -3 at index 4 is the centre, RANDOM, and the 5 at
  // index 7 is row 2, column 1.
  const std::vector<std::vector<int>> want = {
      {NONE, EMPTY, EMPTY}, {EMPTY, RANDOM, EMPTY}, {LOCK, FIVE, EMPTY}};
  EXPECT_EQ(level.Grid, want);

  // Unequal counts show that a row is as long as the column count; a square grid would hide the
  // two being swapped.
  Level wide = Level::FromText(1, "2 3\n1 2 3\n2 8\n1 2 3 4 5 6");
  ASSERT_TRUE(wide.OK);
  EXPECT_EQ(wide.Grid, (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}}));
}

TEST(IntegerSyntaxTest, Table) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-42", true, -42},
      {"+7", true, 7},
      {" 7 ", true, 7},
      {"\t7\r", true, 7},
      {"\r\n-3\n", true, -3},
      {"007", true, 7},
      {"", false, 0},
      {" ", false, 0},
      {"\r", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"3x", false, 0},
      {"x3", false, 0},
      {"1.5", false, 0},
      {"1 2", false, 0},
      {"--1", false, 0},
      {"+-1", false, 0},
      {"- 1", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    int64_t v = 12345;
    EXPECT_EQ(TryParseInt64(c.text, v), c.ok);
    // The start value 12345 has to survive a failed parse, so a default already in the variable is
    // kept. The value column is not read in rows that fail.
    EXPECT_EQ(v, c.ok ? c.value : 12345);
  }
  int i = 0;
  EXPECT_TRUE(TryParseInt32("2147483647", i));
  EXPECT_EQ(i, 2147483647);
  EXPECT_TRUE(TryParseInt32("-2147483648", i));
  EXPECT_EQ(i, -2147483647 - 1);
  EXPECT_FALSE(TryParseInt32("2147483648", i));
  EXPECT_FALSE(TryParseInt32("-2147483649", i));
}

// The current store is one global pointer to a member of this fixture, so TearDown clears it
// before the member is destroyed.
class LevelResourceTest : public testing::Test {
 protected:
  void SetUp() override { ResourceStore::SetCurrent(&resources); }
  void TearDown() override { ResourceStore::SetCurrent(nullptr); }
  MemoryResources resources;
  MemoryLogSink log;
};

TEST_F(LevelResourceTest, ReadsLevelsByNumber) {
  resources.Set("Levels/3", "3 3\n100 200 400\n2 6\n-1 0 0 0 -3 0 -2 5 0");
  resources.Set("Levels/12", "5 5\n1 2 3\n2 8\n" + kCodes25);
  Level three(3);
  EXPECT_TRUE(three.OK);
  EXPECT_EQ(three.level, 3);
  EXPECT_EQ(three.Row(), 3);
  EXPECT_EQ(three.Star3(), 400);
  Level twelve(12);
  EXPECT_TRUE(twelve.OK);
  EXPECT_EQ(twelve.Col(), 5);
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(LevelResourceTest, MissingLevelIsSilentAndKeepsDefaults) {
  resources.Set("Levels/1", "5 5\n1 2 3\n2 8\n" + kCodes25);
  // 10 shares its first digit with the stored level 1, so a match on part of the key would show up
  // here.
  for (int number : {2, 0, -1, 10}) {
    Level level(number);
    EXPECT_FALSE(level.OK);
    EXPECT_EQ(level.level, number);
    EXPECT_EQ(level.Row(), 0);
    EXPECT_EQ(level.Col(), 0);
    EXPECT_EQ(level.Star1(), 1000);
    EXPECT_EQ(level.Star2(), 2000);
    EXPECT_EQ(level.Star3(), 3000);
    EXPECT_EQ(level.MinRandom(), 0);
    EXPECT_EQ(level.MaxRandom(), 0);
    EXPECT_FALSE(level.HasGrid());
  }
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(LevelResourceTest, NoStoreCountsAsMissing) {
  resources.Set("Levels/1", "5 5\n1 2 3\n2 8\n" + kCodes25);
  // The text exists, but with no current store the constructor can't reach it and treats the level
  // like one without a file.
  ResourceStore::SetCurrent(nullptr);
  Level level(1);
  EXPECT_FALSE(level.OK);
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(LevelResourceTest, InvalidLevelLogsOneError) {
  // 24 codes for 25 cells: the parse fails at line four, after the counts and stars were stored,
  // so those stay readable while the grid doesn't.
  resources.Set("Levels/5", "5 5\n1 2 3\n2 8\n" + Codes(24));
  Level level(5);
  EXPECT_FALSE(level.OK);
  EXPECT_EQ(level.Row(), 5);
  EXPECT_EQ(level.Star1(), 1);
  EXPECT_FALSE(level.HasGrid());
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].level, LogLevel::Error);
  EXPECT_EQ(log.entries[0].message, "Invalid level file!!!");
}

TEST(LevelFromTextTest, QuietParseDoesNotLog) {
  MemoryLogSink log;
  // The kind of failure that logs an error by default leaves the log empty when logErrors is
  // false; OK still tells the outcome.
  Level bad = Level::FromText(1, "garbage", /*logErrors=*/false);
  EXPECT_FALSE(bad.OK);
  Level good = Level::FromText(1, "1 1\n1 2 3\n2 8\n0", /*logErrors=*/false);
  EXPECT_TRUE(good.OK);
  EXPECT_TRUE(log.entries.empty());
}

}  // namespace
