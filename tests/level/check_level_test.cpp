// The level checker is part of the program, not of the game library, so its source is built
// into this test directly.
#include "app/check_level.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

// Gives a test its own folder, named after the process and the test, so runs side by side don't
// read or delete one another's files.
class CheckLevelTest : public testing::Test {
 protected:
  void SetUp() override {
    dir =
        fs::temp_directory_path() / ("hexfuse_check_level_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by a stopped run whose process number comes up again would bring old files
    // along, so it goes first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& text) {
    fs::path path = dir / name;
    // Binary mode keeps \r\n as written on platforms that translate line ends, and the temporary
    // stream closes at the end of the statement, so the text is written out before the path is
    // used.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  fs::path dir;
};

TEST_F(CheckLevelTest, OneLinePerFileInOrder) {
  std::string good = Write("1", "3 3\n100 200 400\n2 6\n-1 0 0 0 -3 0 -2 5 0 \n");
  std::string corrected = Write("2", "2 2\r\n5 6 7\r\n0 12\r\n1 2 3 4\r\n");
  std::string bad = Write("3", "5 5\n1 2 3\n2 8\n0 0 0\n");
  std::string garbage =
      Write("4", "5 5\n1 2 3\n2 8\n0 0 0 0 x 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
  std::string missing = (dir / "nope").string();
  std::string folder = dir.string();

  MemoryLogSink log;
  std::ostringstream out;
  int rc = RunCheckLevel({good, corrected, bad, missing, garbage, folder}, out);
  EXPECT_EQ(rc, 1);
  // The random range shown is the corrected one: 0 12 in the second file comes out as 2..8.
  // Failures don't stop the run, and a folder counts as missing.
  EXPECT_EQ(out.str(), good + ": ok rows=3 cols=3 stars=100,200,400 random=2..6\n" + corrected +
                           ": ok rows=2 cols=2 stars=5,6,7 random=2..8\n" + bad +
                           ": Invalid level file!!!\n" + missing + ": missing\n" + garbage +
                           ": Invalid level file!!!\n" + folder + ": missing\n");
  // The verdict is in the output line only.
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(CheckLevelTest, AllGoodFilesReturnZero) {
  std::string a = Write("a", "1 1\n1 2 3\n2 8\n0");
  std::string b = Write("b", "0  0\n-1 -2 -3\n7\n \n");
  std::ostringstream out;
  EXPECT_EQ(RunCheckLevel({a, b}, out), 0);
  EXPECT_EQ(out.str(), a + ": ok rows=1 cols=1 stars=1,2,3 random=2..8\n" + b +
                           ": ok rows=0 cols=0 stars=-1,-2,-3 random=2..8\n");
}

TEST_F(CheckLevelTest, SingleFailureFailsTheRun) {
  std::string a = Write("a", "1 1\n1 2 3\n2 8\n0");
  // The failure stands last in one list and first in the other, so neither the first nor the last
  // verdict alone can decide the result.
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{a, (dir / "missing").string()},
        std::vector<std::string>{Write("b", "1 1\n1 2 3\n"), a}}) {
    std::ostringstream out;
    EXPECT_EQ(RunCheckLevel(files, out), 1) << out.str();
  }
}

TEST_F(CheckLevelTest, NoFilesIsAFailure) {
  std::ostringstream out;
  // Nothing to check is reported by the return value alone; no line is written.
  EXPECT_EQ(RunCheckLevel({}, out), 1);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
