#include "board/level.h"

#include <limits>
#include <optional>

#include "platform/log.h"
#include "platform/resources.h"

namespace {

bool IsNumberSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits at every single space: two spaces in a row give an empty field.
std::vector<std::string_view> SplitEverySpace(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
}

// Splits at `separator`, dropping empty entries.
std::vector<std::string_view> SplitDropEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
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
  std::vector<std::string_view> lines = SplitDropEmpty(text, '\n');
  if (lines.size() < 4) return false;

  // Line 1: row and column counts. A field count other than two leaves both at 0.
  std::vector<std::string_view> size = SplitEverySpace(lines[0]);
  if (size.size() == 2) {
    int rows = 0;
    int cols = 0;
    if (!TryParseInt32(size[0], rows) || !TryParseInt32(size[1], cols)) return false;
    if (rows < 0 || cols < 0) return false;
    row = rows;
    col = cols;
  }

  // Line 2: the three star scores, taken as written.
  std::vector<std::string_view> stars = SplitDropEmpty(lines[1], ' ');
  if (stars.size() != 3) return false;
  int64_t s1 = 0;
  int64_t s2 = 0;
  int64_t s3 = 0;
  if (!TryParseInt64(stars[0], s1) || !TryParseInt64(stars[1], s2) || !TryParseInt64(stars[2], s3))
    return false;
  star1 = s1;
  star2 = s2;
  star3 = s3;

  // Line 3: the random range, corrected so that random blocks carry 1 to 10.
  std::vector<std::string_view> range = SplitDropEmpty(lines[2], ' ');
  if (range.size() == 2) {
    int lo = 0;
    int hi = 0;
    if (!TryParseInt32(range[0], lo) || !TryParseInt32(range[1], hi)) return false;
    if (lo < 1 || lo > 10) lo = 2;
    if (hi > 11 || hi <= lo) hi = 8;
    minRandom = lo;
    maxRandom = hi;
  } else {
    minRandom = 2;
    maxRandom = 8;
  }

  // Line 4: row * col cell codes, row by row.
  std::vector<std::string_view> cells = SplitDropEmpty(lines[3], ' ');
  if (static_cast<int64_t>(cells.size()) != static_cast<int64_t>(row) * col) return false;
  // With no cells at all the grid holds no rows, whatever the other count says.
  std::vector<std::vector<int>> grid;
  if (!cells.empty())
    grid.assign(static_cast<size_t>(row), std::vector<int>(static_cast<size_t>(col), 0));
  for (size_t k = 0; k < cells.size(); k++) {
    int code = 0;
    if (!TryParseInt32(cells[k], code)) return false;
    grid[k / static_cast<size_t>(col)][k % static_cast<size_t>(col)] = code;
  }
  Grid = std::move(grid);
  hasGrid = true;
  return true;
}
