#include "app/check_level.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "board/level.h"
#include "platform/file_io.h"

int RunCheckLevel(const std::vector<std::string>& files, std::ostream& out) {
  bool allOk = !files.empty();
  for (const std::string& file : files) {
    // Only a regular file is opened: a FIFO would hold the check for good.
    std::string text;
    ReadResult read = ReadRegularFile(file, text);
    if (read != ReadResult::Ok) {
      out << file << ": "
          << (read == ReadResult::Missing ? "missing"
              : read == ReadResult::NotRegular
                  ? "not a regular file"
                  : std::string("can't be read (") + std::strerror(errno) + ")")
          << "\n";
      allOk = false;
      continue;
    }
    Level level = Level::FromText(0, text, /*logErrors=*/false);
    if (!level.OK) {
      out << file << ": " << Level::InvalidFileMessage << " " << level.reason << "\n";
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
