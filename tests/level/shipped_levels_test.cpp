#include <gtest/gtest.h>

#include <filesystem>

#include "board/level.h"
#include "platform/log.h"
#include "platform/resources.h"

// Every level the game ships reads cleanly, has a playable board and ascending stars.
TEST(ShippedLevelsTest, EveryLevelReadsAndCanBePlayed) {
  FolderResources assets(HEXFUSE_SOURCE_ASSETS);
  ResourceStore::SetCurrent(&assets);
  MemoryLogSink log;
  int count = 0;
  for (int n = 1; assets.LoadText("Levels/" + std::to_string(n)); ++n) {
    ++count;
    Level level(n);
    ASSERT_TRUE(level.OK) << "level " << n;
    EXPECT_LE(level.Row(), 9) << "level " << n;
    EXPECT_LE(level.Col(), 9) << "level " << n;
    EXPECT_LT(level.Star1(), level.Star2()) << "level " << n;
    EXPECT_LT(level.Star2(), level.Star3()) << "level " << n;
    int free = 0;
    for (int r = 0; r < level.Row(); ++r)
      for (int c = 0; c < level.Col(); ++c) free += level.Grid[r][c] == EMPTY;
    // The first lesson is a small board that a newcomer fills in about 30 placements.
    EXPECT_GE(free, n == 1 ? 7 : 10) << "level " << n;
    EXPECT_LE(free, 40) << "level " << n << ": roomy boards make endless plays";
  }
  EXPECT_GE(count, 20);
  EXPECT_TRUE(log.entries.empty());
  ResourceStore::SetCurrent(nullptr);
}
