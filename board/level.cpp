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

struct Line {
  std::string_view text;
  int number;  // in the file, from 1, blank lines counted
};

// The first `count` non-empty lines of a text split at line feeds.
std::vector<Line> FirstLines(std::string_view text, size_t count) {
  std::vector<Line> lines;
  size_t start = 0;
  int number = 1;
  while (start <= text.size() && lines.size() < count) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) lines.push_back({text.substr(start, end - start), number});
    start = end + 1;
    ++number;
  }
  return lines;
}

size_t CountFields(std::string_view line) {
  return ForEachField(line, static_cast<size_t>(-1) - 1,
                      [](size_t, std::string_view) { return true; });
}

// A field as a reason quotes it: without the white space around it, cut when long.
std::string Quoted(std::string_view field) {
  size_t i = 0, end = field.size();
  while (i < end && IsNumberSpace(field[i])) i++;
  while (end > i && IsNumberSpace(field[end - 1])) end--;
  std::string shown(field.substr(i, end - i));
  if (shown.size() > 12) shown = shown.substr(0, 12) + "...";
  // Control characters would act on a terminal or the on-screen log: shown as '?'.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return "\"" + shown + "\"";
}

std::string At(const Line& line, const std::string& what) {
  return "line " + std::to_string(line.number) + ": " + what;
}

}  // namespace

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
  std::vector<Line> lines = FirstLines(text, 4);
  if (lines.size() < 4) {
    reason = lines.empty()
                 ? "the file is empty"
                 : "the file has " + std::to_string(lines.size()) +
                       (lines.size() == 1 ? " line" : " lines") + " with text; a level has 4";
    return false;
  }

  // Line 1: row and column counts. A field count other than two leaves both at 0. A board
  // larger than the game can show is refused here, before anything is sized by it.
  std::vector<std::string_view> size = SplitEverySpace(lines[0].text);
  if (size.size() == 2) {
    int rows = 0;
    int cols = 0;
    for (int k = 0; k < 2; ++k)
      if (!TryParseInt32(size[static_cast<size_t>(k)], k == 0 ? rows : cols)) {
        reason = At(lines[0],
                    "the size " + Quoted(size[static_cast<size_t>(k)]) + " is not a whole number");
        return false;
      }
    std::string given = std::to_string(rows) + " by " + std::to_string(cols);
    if (rows < 0 || cols < 0) {
      reason = At(lines[0], given + " is a negative size");
      return false;
    }
    if (rows > MaxSide || cols > MaxSide) {
      reason = At(lines[0], given + " is over the " + std::to_string(MaxSide) + " by " +
                                std::to_string(MaxSide) + " limit");
      return false;
    }
    row = rows;
    col = cols;
  }

  // Line 2: the three star scores, taken as written.
  std::vector<std::string_view> stars = SplitFields(lines[1].text, 3);
  if (stars.size() != 3) {
    reason = At(lines[1],
                "three star scores are needed, not " + std::to_string(CountFields(lines[1].text)));
    return false;
  }
  int64_t s[3] = {0, 0, 0};
  for (size_t k = 0; k < 3; ++k)
    if (!TryParseInt64(stars[k], s[k])) {
      reason = At(lines[1], "the star score " + Quoted(stars[k]) + " is not a whole number");
      return false;
    }
  star1 = s[0];
  star2 = s[1];
  star3 = s[2];

  // Line 3: the random range, corrected so that random blocks carry 1 to 10.
  std::vector<std::string_view> range = SplitFields(lines[2].text, 2);
  if (range.size() == 2) {
    int lo = 0;
    int hi = 0;
    for (int k = 0; k < 2; ++k)
      if (!TryParseInt32(range[static_cast<size_t>(k)], k == 0 ? lo : hi)) {
        reason = At(lines[2], "the random range " + Quoted(range[static_cast<size_t>(k)]) +
                                  " is not a whole number");
        return false;
      }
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
  if (ForEachField(lines[3].text, cellCount, [](size_t, std::string_view) { return true; }) !=
      cellCount) {
    // Without a size the fault is line 1's, which gives none.
    reason = size.size() != 2
                 ? At(lines[0], "the size needs two numbers split by one space")
                 : At(lines[3], std::to_string(CountFields(lines[3].text)) + " cell codes, a " +
                                    std::to_string(row) + " by " + std::to_string(col) +
                                    " grid takes " + std::to_string(cellCount));
    return false;
  }
  // With no cells at all the grid holds no rows, whatever the other count says.
  std::vector<std::vector<int>> grid;
  if (cellCount > 0)
    grid.assign(static_cast<size_t>(row), std::vector<int>(static_cast<size_t>(col), 0));
  bool codesOk = true;
  ForEachField(lines[3].text, cellCount, [&](size_t k, std::string_view field) {
    int code = 0;
    if (!TryParseInt32(field, code)) {
      reason = At(lines[3], "the cell code " + Quoted(field) + " is not a whole number");
      codesOk = false;
      return false;
    }
    grid[k / static_cast<size_t>(col)][k % static_cast<size_t>(col)] = code;
    return true;
  });
  if (!codesOk) return false;
  Grid = std::move(grid);
  hasGrid = true;
  return true;
}

Level Level::Salvage(int number, const std::string& text) {
  Level refused = FromText(number, text, false);
  Level out(number, NoLookup{});
  out.reason = refused.reason;
  std::vector<Line> lines = FirstLines(text, 4);
  auto line = [&](size_t k) { return k < lines.size() ? lines[k].text : std::string_view(); };
  std::vector<std::string_view> size = SplitEverySpace(line(0));
  int rows = 0, cols = 0;
  if (size.size() == 2 && TryParseInt32(size[0], rows) && TryParseInt32(size[1], cols) &&
      rows >= 0 && cols >= 0 && rows <= MaxSide && cols <= MaxSide) {
    out.row = rows;
    out.col = cols;
  }
  std::vector<std::string_view> stars = SplitFields(line(1), 3);
  if (stars.size() == 3) {
    TryParseInt64(stars[0], out.star1);
    TryParseInt64(stars[1], out.star2);
    TryParseInt64(stars[2], out.star3);
  }
  out.minRandom = 2;
  out.maxRandom = 8;
  std::vector<std::string_view> range = SplitFields(line(2), 2);
  int lo = 0, hi = 0;
  if (range.size() == 2 && TryParseInt32(range[0], lo) && TryParseInt32(range[1], hi)) {
    if (lo < 1 || lo > 10) lo = 2;
    if (hi > 11 || hi <= lo) hi = 8;
    out.minRandom = lo;
    out.maxRandom = hi;
  }
  const size_t cellCount = static_cast<size_t>(out.row) * static_cast<size_t>(out.col);
  if (cellCount > 0) {
    out.Grid.assign(static_cast<size_t>(out.row),
                    std::vector<int>(static_cast<size_t>(out.col), NONE));
    ForEachField(line(3), cellCount, [&](size_t k, std::string_view field) {
      int code = NONE;
      TryParseInt32(field, code);
      out.Grid[k / static_cast<size_t>(out.col)][k % static_cast<size_t>(out.col)] = code;
      return true;
    });
  }
  return out;
}
