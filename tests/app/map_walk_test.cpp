// The map's walk to a level a win has just opened, across runs of the program: a player who
// wins and quits before the map shows still sees the walk at the next start, once.
#include <gtest/gtest.h>

#include "program.h"

namespace {

using program_test::Program;
namespace fs = std::filesystem;

std::string PrintPrefs(const fs::path& data) {
  Program p({"--headless", "--print-prefs", "--data-dir", data.string()});
  EXPECT_EQ(p.Wait(), 0) << p.Err();
  return p.Out();
}

TEST(MapWalkAcrossRuns, AWinThenAQuitStillWalksAtTheNextStart) {
  fs::path data = fs::temp_directory_path() / ("hexfuse_walk_" + std::to_string(::getpid()));
  fs::remove_all(data);
  {
    // The built-in player wins level 1; the program quits from the game scene.
    Program win(
        {"--headless", "--level", "1", "--autoplay", "--seed", "1", "--data-dir", data.string()});
    ASSERT_EQ(win.Wait(60), 0) << win.Err();
    ASSERT_NE(win.Out().find("level=1"), std::string::npos) << win.Out();
    ASSERT_EQ(win.Out().find("stars=0"), std::string::npos) << win.Out();
  }
  std::string saved = PrintPrefs(data);
  EXPECT_NE(saved.find("Level.001.StarsCount="), std::string::npos) << saved;
  EXPECT_NE(saved.find("LevelMap.WalkFrom=1\n"), std::string::npos) << saved;
  {
    // The next start opens the map, which takes the walk (and shows it) once.
    Program map(
        {"--headless", "--scene", "Levels", "--frames", "240", "--data-dir", data.string()});
    ASSERT_EQ(map.Wait(60), 0) << map.Err();
  }
  std::string after = PrintPrefs(data);
  EXPECT_EQ(after.find("LevelMap.WalkFrom"), std::string::npos) << after;
  EXPECT_NE(after.find("Level.001.StarsCount="), std::string::npos) << after;
  fs::remove_all(data);
}

}  // namespace
