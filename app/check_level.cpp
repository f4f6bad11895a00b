/*
 * Reads each file whole, hands its text to Level::FromText and prints the verdict, going on after
 * a bad file so that one run reports on all of them.
 */
#include "app/check_level.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "board/level.h"

namespace {

// A folder or an unreadable path gives nullopt and is reported as missing. An empty file gives an
// empty string instead, so the level reader judges it.
std::optional<std::string> ReadFile(const std::string& file) {
  // With an error code the file test returns false on a failure instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

int RunCheckLevel(const std::vector<std::string>& files, std::ostream& out) {
  bool allOk = !files.empty();
  for (const std::string& file : files) {
    std::optional<std::string> text = ReadFile(file);
    if (!text) {
      out << file << ": missing\n";
      allOk = false;
      continue;
    }
    // The verdict goes into the line itself, so the reader does not log it as well.
    Level level = Level::FromText(0, *text, /*logErrors=*/false);
    if (!level.OK) {
      out << file << ": " << Level::InvalidFileMessage << "\n";
      allOk = false;
      continue;
    }
    out << file << ": ok rows=" << level.Row() << " cols=" << level.Col()
        << " stars=" << level.Star1() << "," << level.Star2() << "," << level.Star3()
        << " random=" << level.MinRandom() << ".." << level.MaxRandom() << "\n";
  }
  out.flush();
  return allOk ? 0 : 1;
}
