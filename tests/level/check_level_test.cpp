// The level checker is part of the program, not of the game library, so its source is built
// into this test directly.
#include "app/check_level.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder of real files, since the checker takes paths. Process id and test
// name are both in the folder's name, so test processes running at the same time don't delete each
// other's files.
class CheckLevelTest : public testing::Test {
 protected:
  void SetUp() override {
    dir =
        fs::temp_directory_path() / ("hexfuse_check_level_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left behind by a run that never reached TearDown would otherwise mix its files into
    // this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& text) {
    fs::path path = dir / name;
    // Binary mode keeps the \r\n endings and control bytes exactly as the test wrote them. The
    // temporary stream closes at the end of this statement, so the text is on disk before the path
    // is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  fs::path dir;
};

TEST_F(CheckLevelTest, OneLinePerFileInOrder) {
  std::string good = Write("1", "3 3\n100 200 400\n2 6\n-1 0 0 0 -3 0 -2 5 0 \n");
  // Still counts as ok: the \r\n endings are accepted, and the random range 0 12 is reported as
  // 2..8, while the 2 6 of the first file stays as written.
  std::string corrected = Write("2", "2 2\r\n5 6 7\r\n0 12\r\n1 2 3 4\r\n");
  std::string bad = Write("3", "5 5\n1 2 3\n2 8\n0 0 0\n");
  std::string garbage =
      Write("4", "5 5\n1 2 3\n2 8\n0 0 0 0 x 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
  std::string missing = (dir / "nope").string();
  std::string folder = dir.string();

  MemoryLogSink log;
  std::ostringstream out;
  // The missing path is passed before the garbage file, though created after it, so the expected
  // text proves that the output follows the argument order. The run also goes on after the first
  // bad file.
  int rc = RunCheckLevel({good, corrected, bad, missing, garbage, folder}, out);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out.str(),
            good + ": ok rows=3 cols=3 stars=100,200,400 random=2..6\n" + corrected +
                ": ok rows=2 cols=2 stars=5,6,7 random=2..8\n" + bad +
                ": Invalid level file!!! line 4: 3 cell codes, a 5 by 5 grid takes 25\n" +
                missing + ": missing\n" + garbage +
                ": Invalid level file!!! line 4: the cell code \"x\" is not a whole number\n" +
                folder + ": not a regular file\n");
  // The verdict is in the output line only.
  EXPECT_TRUE(log.entries.empty());
}

// A bad file's line names the line of the file (empty lines counted) and what is wrong there.
TEST_F(CheckLevelTest, ABadFileGetsItsLineAndTheReason) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"",
       "the file is empty"},
      {"2 2\n1 2 3",
       "the file has 2 lines with text; a level has 4"},
      {"2 2\n\n\n1 2 3",
       "the file has 2 lines with text; a level has 4"},
      {"a b\n1 2 3\n2 8\n0",
       "line 1: the size \"a\" is not a whole number"},
      {"40 5\n1 2 3\n2 8\n0",
       "line 1: 40 by 5 is over the 32 by 32 limit"},
      {"-1 2\n1 2 3\n2 8\n0",
       "line 1: -1 by 2 is a negative size"},
      {"1 1\n1 2\n2 8\n0",
       "line 2: three star scores are needed, not 2"},
      {"1 1\n1 2 3 4\n2 8\n0",
       "line 2: three star scores are needed, not 4"},
      {"1 1\n1 two 3\n2 8\n0",
       "line 2: the star score \"two\" is not a whole number"},
      {"1 1\n1 2 3\n\nx 8\n0",
       "line 4: the random range \"x\" is not a whole number"},
      {"2 2\n1 2 3\n2 8\n0 0 0",
       "line 4: 3 cell codes, a 2 by 2 grid takes 4"},
      {"1 1\n1 2 3\n2 8\n0 0",
       "line 4: 2 cell codes, a 1 by 1 grid takes 1"},
      {"2 1\n1 2 3\n2 8\n0 9999999999",
       "line 4: the cell code \"9999999999\" is not a whole"},
      {"1 1\n1 2 3\n2 8\n\x01\x02xxxxxxxxxxxxxxxxxxxxxxxxxxx",
       "line 4: the cell code \"??xxxxxxxxxx...\" is not a whole number"},
  };
  // All cases reuse one file name; each Write replaces the text of the case before.
  for (const auto& c : cases) {
    std::string file = Write("level", c.text);
    std::ostringstream out;
    EXPECT_EQ(RunCheckLevel({file}, out), 1) << c.text;
    // Finding the text at position 0 makes this a prefix check, so an expected reason may stop
    // early, as the one for 9999999999 does. In the last case the quoted code shows its two
    // control bytes as question marks and is cut after 12 characters: 2 marks, 10 letters, then
    // the dots.
    EXPECT_EQ(out.str().rfind(file + ": Invalid level file!!! " + c.says, 0), 0u) << c.text << "\n"
                                                                                  << out.str();
  }
}

// A FIFO is refused without being opened for reading: the check does not wait for a writer.
TEST_F(CheckLevelTest, AFifoIsNotALevelFile) {
  fs::path fifo = dir / "fifo";
  // The owner may read and write it, so a refusal can't come from missing permission. Nothing ever
  // opens the other end: a checker that opened the FIFO for a blocking read would hang here rather
  // than fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ostringstream out;
  EXPECT_EQ(RunCheckLevel({fifo.string()}, out), 1);
  EXPECT_EQ(out.str(), fifo.string() + ": not a regular file\n");
}

TEST_F(CheckLevelTest, AllGoodFilesReturnZero) {
  std::string a = Write("a", "1 1\n1 2 3\n2 8\n0");
  // The loosest text that still passes: two spaces between the sizes, negative and descending star
  // scores, a lone 7 as the random range, which is reported as 2..8, and a last line of one space,
  // enough for a 0 by 0 grid that takes no cell codes.
  std::string b = Write("b", "0  0\n-1 -2 -3\n7\n \n");
  std::ostringstream out;
  EXPECT_EQ(RunCheckLevel({a, b}, out), 0);
  EXPECT_EQ(out.str(), a + ": ok rows=1 cols=1 stars=1,2,3 random=2..8\n" + b +
                           ": ok rows=0 cols=0 stars=-1,-2,-3 random=2..8\n");
}

TEST_F(CheckLevelTest, SingleFailureFailsTheRun) {
  std::string a = Write("a", "1 1\n1 2 3\n2 8\n0");
  // The failing file comes last in one list and first in the other, so a result taken from just
  // the first or just the last file would be caught.
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{a, (dir / "missing").string()},
        std::vector<std::string>{Write("b", "1 1\n1 2 3\n"), a}}) {
    std::ostringstream out;
    EXPECT_EQ(RunCheckLevel(files, out), 1) << out.str();
  }
}

// An empty list returns 1 although no file failed, so a call that names no files can't pass for a
// successful check.
TEST_F(CheckLevelTest, NoFilesIsAFailure) {
  std::ostringstream out;
  EXPECT_EQ(RunCheckLevel({}, out), 1);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
