#include "board/level.h"

#include <limits>
#include <optional>

#include "platform/log.h"
#include "platform/resources.h"

namespace {

bool IsNumberSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsBlank(std::string_view field) {
  for (char c : field)
    if (!IsNumberSpace(c)) return false;
  return true;
}

// Splits at every single space: two spaces in a row give an empty field. A field of white
// space only (the carriage return after a trailing space) is no field.
std::vector<std::string_view> SplitEverySpace(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t end = line.find(' ', start);
    std::string_view field = line.substr(start, end == std::string_view::npos ? end : end - start);
    if (field.empty() || !IsBlank(field)) fields.push_back(field);
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// The fields of a line split at spaces, runs of spaces counting as one; fields of white space
// only are dropped too. Visits each with fn and returns how many there were, stopping early
// (with a count of limit + 1) once there are more than limit.
template <class Fn>
size_t ForEachField(std::string_view line, size_t limit, Fn&& fn) {
  size_t count = 0;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    std::string_view field = line.substr(start, end - start);
    if (!field.empty() && !IsBlank(field)) {
      if (count == limit) return limit + 1;
      if (!fn(count, field)) return count;
      ++count;
    }
    start = end + 1;
  }
  return count;
}

std::vector<std::string_view> SplitFields(std::string_view line, size_t limit) {
  std::vector<std::string_view> fields;
  size_t n = ForEachField(line, limit, [&](size_t, std::string_view f) {
    fields.push_back(f);
    return true;
  });
  if (n > limit) fields.push_back({});  // more than limit: the caller only looks at the count
  return fields;
}

// The first `count` non-empty lines of a text split at line feeds, with the number each has
// in the text (from 1) in `numbers`.
std::vector<std::string_view> FirstLines(std::string_view text, size_t count,
                                         std::vector<int>& numbers) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  int number = 0;
  while (start <= text.size() && lines.size() < count) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    if (end > start) {
      lines.push_back(text.substr(start, end - start));
      numbers.push_back(number);
    }
    start = end + 1;
  }
  return lines;
}

// A field as the reason quotes it: at most 20 characters, control characters as '?', the
// white space at its end (a carriage return) left out.
std::string Quote(std::string_view field) {
  while (!field.empty() && IsNumberSpace(field.back())) field.remove_suffix(1);
  std::string out = "'";
  for (char c : field.substr(0, 20)) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return out + (field.size() > 20 ? "...'" : "'");
}

}  // namespace

bool TryParseInteger(std::string_view text, int64_t minValue, int64_t maxValue, int64_t& value) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && IsNumberSpace(text[i])) i++;
  while (end > i && IsNumberSpace(text[end - 1])) end--;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    i++;
  }
  if (i == end) return false;
  // Accumulate as a negative number so that the lowest int64 value fits.
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  int64_t acc = 0;
  for (; i < end; i++) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    if (acc < (lowest + digit) / 10) return false;
    acc = acc * 10 - digit;
  }
  if (!negative) {
    if (acc == lowest) return false;
    acc = -acc;
  }
  if (acc < minValue || acc > maxValue) return false;
  value = acc;
  return true;
}

bool TryParseInt32(std::string_view text, int& value) {
  int64_t v = 0;
  if (!TryParseInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
    return false;
  value = static_cast<int>(v);
  return true;
}

bool TryParseInt64(std::string_view text, int64_t& value) {
  return TryParseInteger(text, std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max(), value);
}

Level::Level(int number) : level(number) { OK = LoadDataFromLocal(number); }

Level Level::FromText(int number, const std::string& text, bool logErrors) {
  Level result(number, NoLookup{});
  result.OK = logErrors ? result.ProcessGameDataFromString(text) : result.Parse(text);
  return result;
}

bool Level::LoadDataFromLocal(int currentLevel) {
  ResourceStore* store = ResourceStore::Current();
  if (store == nullptr) return false;
  std::optional<std::string> text = store->LoadText("Levels/" + std::to_string(currentLevel));
  if (!text) return false;
  return ProcessGameDataFromString(*text);
}

bool Level::ProcessGameDataFromString(const std::string& text) {
  if (Parse(text)) return true;
  Log::Error(InvalidFileMessage);
  return false;
}

bool Level::Parse(const std::string& text) {
  std::vector<int> numbers;
  std::vector<std::string_view> lines = FirstLines(text, 4, numbers);
  auto fail = [&](size_t line, std::string why) {
    errorLine = line < numbers.size() ? numbers[line] : (numbers.empty() ? 1 : numbers.back() + 1);
    error = std::move(why);
    return false;
  };
  if (lines.size() < 4)
    return fail(lines.size(),
                "missing (a level has 4 lines: size, star scores, random range, cells)");

  // Line 1: row and column counts. A field count other than two leaves both at 0. A board
  // larger than the game can show is refused here, before anything is sized by it.
  std::vector<std::string_view> size = SplitEverySpace(lines[0]);
  if (size.size() == 2) {
    int rows = 0;
    int cols = 0;
    if (!TryParseInt32(size[0], rows) || !TryParseInt32(size[1], cols))
      return fail(0, "the row and column counts " + Quote(lines[0]) + " are not whole numbers");
    if (rows < 0 || cols < 0 || rows > MaxSide || cols > MaxSide)
      return fail(0, "a board has 0 to " + std::to_string(MaxSide) + " rows and columns, not " +
                         std::to_string(rows) + " by " + std::to_string(cols));
    row = rows;
    col = cols;
  }

  // Line 2: the three star scores, taken as written.
  std::vector<std::string_view> stars = SplitFields(lines[1], 3);
  if (stars.size() != 3)
    return fail(1, "expected 3 star scores, found " +
                       (stars.size() > 3 ? std::string("more") : std::to_string(stars.size())));
  int64_t s1 = 0;
  int64_t s2 = 0;
  int64_t s3 = 0;
  int64_t* into[3] = {&s1, &s2, &s3};
  for (size_t i = 0; i < 3; ++i) {
    if (!TryParseInt64(stars[i], *into[i]))
      return fail(1, "the star score " + Quote(stars[i]) + " is not a whole number");
  }
  star1 = s1;
  star2 = s2;
  star3 = s3;

  // Line 3: the random range, corrected so that random blocks carry 1 to 10.
  std::vector<std::string_view> range = SplitFields(lines[2], 2);
  if (range.size() == 2) {
    int lo = 0;
    int hi = 0;
    if (!TryParseInt32(range[0], lo) || !TryParseInt32(range[1], hi))
      return fail(2, "the random range " + Quote(lines[2]) + " is not two whole numbers");
    if (lo < 1 || lo > 10) lo = 2;
    if (hi > 11 || hi <= lo) hi = 8;
    minRandom = lo;
    maxRandom = hi;
  } else {
    minRandom = 2;
    maxRandom = 8;
  }

  // Line 4: row * col cell codes, row by row. The count is checked before the grid is made.
  const size_t cellCount = static_cast<size_t>(row) * static_cast<size_t>(col);
  size_t found = ForEachField(lines[3], cellCount, [](size_t, std::string_view) { return true; });
  if (found != cellCount)
    return fail(3, "expected " + std::to_string(row) + " x " + std::to_string(col) + " = " +
                       std::to_string(cellCount) + " cell codes, found " +
                       (found > cellCount ? std::string("more") : std::to_string(found)));
  // With no cells at all the grid holds no rows, whatever the other count says.
  std::vector<std::vector<int>> grid;
  if (cellCount > 0)
    grid.assign(static_cast<size_t>(row), std::vector<int>(static_cast<size_t>(col), 0));
  std::string_view badCode;
  ForEachField(lines[3], cellCount, [&](size_t k, std::string_view field) {
    int code = 0;
    if (!TryParseInt32(field, code)) {
      badCode = field;
      return false;
    }
    grid[k / static_cast<size_t>(col)][k % static_cast<size_t>(col)] = code;
    return true;
  });
  if (!badCode.empty())
    return fail(3, "the cell code " + Quote(badCode) + " is not a whole number");
  Grid = std::move(grid);
  hasGrid = true;
  return true;
}
