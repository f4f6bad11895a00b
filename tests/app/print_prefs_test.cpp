/*
 * Checks the command that prints the saved progress and the functions that choose the data and
 * assets folders. The printing tests put a save file on disk, run the command on its folder and
 * compare the exit code, the output and what is left on disk. Temporary folders carry the process
 * id, so test processes running at the same time don't share them, and are cleared before use.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/paths.h"
#include "platform/file_prefs.h"

namespace fs = std::filesystem;

TEST(PrintPrefsTest, SortedKeyValueLinesOneEntryPerLine) {
  fs::path dir = fs::temp_directory_path() / ("hexfuse_print_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    // Nothing here saves explicitly: the values must be on disk once the store is destroyed at the
    // end of this block, before the command reads them.
    FilePrefs prefs(dir);
    prefs.SetInt("PASSTURN", 8);
    prefs.SetString("SCORE_3", "540");
    prefs.SetInt("LEVEL", 3);
    prefs.SetString("NOTE", "two\nlines \\ end");
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunPrintPrefs(dir, out, err), 0);
  // Sorted by key, not in the order set. The line break in NOTE comes out as a backslash and an n,
  // and its backslash is doubled, so the two can't be confused.
  EXPECT_EQ(out.str(), "LEVEL=3\nNOTE=two\\nlines \\\\ end\nPASSTURN=8\nSCORE_3=540\n");
  std::ostringstream none;
  EXPECT_EQ(RunPrintPrefs(dir / "nothing-here", none, err), 0);
  EXPECT_EQ(none.str(), "");
  EXPECT_FALSE(fs::exists(dir / "nothing-here"));  // reading never creates a data folder
  EXPECT_EQ(err.str(), "");
  fs::remove_all(dir);
}

// Looking at a damaged file changes nothing on disk, says so and fails.
TEST(PrintPrefsTest, DamagedFileIsReportedAndLeftExactlyAsItWas) {
  struct Case {
    const char* name;
    std::string text;
    std::string out;
  };
  // The first text is cut off and yields nothing. The second is valid JSON with one value of a
  // wrong kind; the good key is still printed, but the exit code is 1 all the same.
  const Case cases[] = {
      {"NotJson", "{\"format\":1,\"values\":{\"PASST", ""},
      {"OneBadKey", "{\"format\":1,\"values\":{\"LEVEL\":3,\"MUTE\":true}}", "LEVEL=3\n"},
  };
  for (const Case& c : cases) {
    fs::path dir = fs::temp_directory_path() / ("hexfuse_print_bad_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    { std::ofstream(dir / "prefs.json", std::ios::binary) << c.text; }
    std::ostringstream out, err;
    EXPECT_EQ(RunPrintPrefs(dir, out, err), 1) << c.name;
    EXPECT_EQ(out.str(), c.out) << c.name;
    EXPECT_NE(err.str().find("damaged"), std::string::npos) << c.name << ": " << err.str();
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Reading must not add a file of its own, such as a copy set aside.
    EXPECT_EQ(names, std::vector<std::string>{"prefs.json"}) << c.name;
    std::ifstream in(dir / "prefs.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), c.text) << c.name;
    fs::remove_all(dir);
  }
}

TEST(PathsTest, DataFolderFollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because the pointer from getenv may not survive the setenv below. `old` is afterwards
  // only tested for null, to tell an unset variable from an empty one.
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(DefaultDataDir(), fs::path("/tmp/xdg-test/zorvek/hexfuse"));
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST(PathsTest, AssetsBesideTheProgramThenTheInstalledDataFolder) {
  fs::path root = fs::temp_directory_path() / ("hexfuse_assets_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share" / "hexfuse" / "Levels");
  // Installed: bin/hexfuse finds share/hexfuse.
  EXPECT_EQ(DefaultAssetsDir(root / "bin"), root / "share" / "hexfuse");
  // A build folder: assets beside the program come first.
  fs::create_directories(root / "bin" / "assets" / "Levels");
  EXPECT_EQ(DefaultAssetsDir(root / "bin"), root / "bin" / "assets");
  // A folder without levels does not count.
  fs::remove_all(root / "bin" / "assets" / "Levels");
  // bin/assets itself still exists here; only its Levels folder is gone. The three steps build on
  // each other, so their order matters.
  EXPECT_EQ(DefaultAssetsDir(root / "bin"), root / "share" / "hexfuse");
  fs::remove_all(root);
}
