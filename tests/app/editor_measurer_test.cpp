// The editor's measuring service over the background measure: a measure that is dropped
// leaves no process and no folder behind, and a measure whose plays fail says so.
#include "app/editor_measurer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary assets folder that holds `text` as level `level`, or "".
fs::path FolderHolding(const std::string& text, int level) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    if (e.path().filename().string().rfind("hexfuse-measure-", 0) != 0) continue;
    if (ReadAll(e.path() / "Levels" / std::to_string(level)) == text) return e.path();
  }
  return {};
}

// Processes whose command line names `folder` (the measuring program and its workers).
int ProcessesNaming(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string cmdline = ReadAll(e.path() / "cmdline");
    for (char& c : cmdline)
      if (c == '\0') c = ' ';
    if (cmdline.find(folder) != std::string::npos) ++n;
  }
  return n;
}

template <class F>
bool WaitFor(F cond, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(EditorMeasurerTest, ADroppedMeasureLeavesNoProcessOrFolder) {
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec).parent_path() / "hexfuse";
  if (!fs::exists(program)) GTEST_SKIP() << "no program beside the tests";
  // Far more plays than can end before it is dropped; a star score makes the text unique.
  ReportLevelMeasurer measurer(program.string(), {20000, 2, 2000});
  EXPECT_EQ(measurer.Runs(), 20000);
  std::string text =
      "3 3\n100 200 " + std::to_string(300000 + ::getpid()) + "\n2 8\n0 0 0 0 0 0 0 0 0 ";
  std::string error;
  std::unique_ptr<LevelMeasureTask> task = measurer.Start(text, 4, error);
  ASSERT_NE(task, nullptr) << error;
  fs::path folder = FolderHolding(text, 4);
  ASSERT_FALSE(folder.empty());
  // The program and its two workers are at it.
  ASSERT_TRUE(WaitFor([&] { return ProcessesNaming(folder.string()) >= 3; }, 10));
  LevelMeasurement m;
  EXPECT_FALSE(task->Poll(m));

  task.reset();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(folder.string()) == 0; }, 5))
      << ProcessesNaming(folder.string()) << " left";
}

TEST(EditorMeasurerTest, FailedPlaysGiveAnErrorNotNumbers) {
  ReportLevelMeasurer measurer("/bin/false", {4, 1, 2000});
  std::string error;
  std::unique_ptr<LevelMeasureTask> task =
      measurer.Start("2 2\n100 200 300\n2 8\n0 0 0 0 ", 3, error);
  ASSERT_NE(task, nullptr) << error;
  LevelMeasurement m;
  ASSERT_TRUE(WaitFor([&] { return task->Poll(m); }, 10));
  EXPECT_FALSE(m.ok);
  EXPECT_EQ(m.level, 3);
  EXPECT_EQ(m.error, "the measure failed");

  ReportLevelMeasurer missing("/nonexistent/hexfuse", {4, 1, 2000});
  EXPECT_EQ(missing.Start("2 2\n100 200 300\n2 8\n0 0 0 0 ", 3, error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
