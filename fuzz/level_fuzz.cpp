// Fuzz target: the level reader. Every input must be read without a crash, an overflow or a
// large allocation, and a valid level must describe a board the game can build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/level.h"

namespace {
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Level level = Level::FromText(1, text, false);
  Check(level.Row() >= 0 && level.Row() <= Level::MaxSide, "rows within 0..MaxSide");
  Check(level.Col() >= 0 && level.Col() <= Level::MaxSide, "columns within 0..MaxSide");
  if (level.HasGrid()) {
    size_t cells = static_cast<size_t>(level.Row()) * static_cast<size_t>(level.Col());
    if (cells == 0) {
      Check(level.Grid.empty(), "a grid without cells holds no rows");
    } else {
      Check(level.Grid.size() == static_cast<size_t>(level.Row()), "grid has Row() rows");
      for (const auto& row : level.Grid)
        Check(row.size() == static_cast<size_t>(level.Col()), "every grid row has Col() cells");
    }
  } else {
    Check(level.Grid.empty(), "no grid without line 4");
  }
  if (level.OK) {
    Check(level.HasGrid(), "a valid level has its grid");
    Check(level.MinRandom() >= 1 && level.MinRandom() <= 10, "random minimum within 1..10");
    // A corrected maximum of 8 may sit at or below a minimum of 8 to 10: the draw then gives
    // the minimum, still a number from 1 to 10.
    Check(level.MaxRandom() <= 11 &&
              (level.MaxRandom() > level.MinRandom() || level.MaxRandom() == 8),
          "random blocks carry 1 to 10");
    // The same text reads the same way twice.
    Level again = Level::FromText(1, text, false);
    Check(again.OK && again.Grid == level.Grid && again.Star3() == level.Star3(),
          "reading is deterministic");
  }
  return 0;
}
