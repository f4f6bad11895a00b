// The program itself, run as a player or a script runs it: bad option values, stopping it
// with a signal, and data folders it can't save into.
#include "program.h"

#include <gtest/gtest.h>

namespace {

using program_test::Program;
namespace fs = std::filesystem;

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

int Occurrences(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

struct BadOption {
  std::vector<std::string> args;
  std::string says;
};

TEST(ProgramTest, EveryBadValueGetsOneClearLineAndFails) {
  const BadOption cases[] = {
      {{"--frames", "-1"}, "--frames: -1 is out of range (expected 0 to"},
      {{"--frames", "1e3"}, "--frames: '1e3' is not a number"},
      {{"--level", "abc"}, "--level: 'abc' is not a number (expected 1 to 100000)"},
      {{"--level", "0"}, "--level: 0 is out of range"},
      {{"--level", "99999999999999999999999999"}, "--level: 99999999999999999999999999 is out of"},
      {{"--window", "540x960junk"}, "--window: expected WIDTHxHEIGHT"},
      {{"--window", "20x960"}, "--window: 20x960 is out of range"},
      {{"--seed", "-1"}, "--seed: -1 is out of range"},
      {{"--seed", "12ab"}, "--seed: '12ab' is not a number"},
      {{"--no-such-option"}, "--no-such-option"},
      {{"--autoplay", "wise"}, "--autoplay: expected smart, casual or greedy, got 'wise'"},
      {{"--holdout"}, "--holdout: goes with --report-levels"},
  };
  for (const BadOption& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Program p(args);
    EXPECT_EQ(p.Wait(), 2) << c.args[0];
    std::string err = p.Err();
    EXPECT_EQ(CountLines(err), 1) << err;
    EXPECT_EQ(err.rfind("hexfuse: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_LT(err.size(), 200u) << err;
    EXPECT_EQ(p.Out(), "");
  }
}

// Without a display the window can't open: one line of ours, nothing from the display
// libraries, and the exit code make play knows.
TEST(ProgramTest, NoDisplayIsOneLine) {
  Program p({"--level", "1"});
  EXPECT_EQ(p.Wait(), 4);
  std::string err = p.Err();
  EXPECT_EQ(CountLines(err), 1) << err;
  EXPECT_EQ(err.rfind("hexfuse: no display found", 0), 0u) << err;
}

// A headless run that nobody stops by frames quits on SIGTERM, SIGINT and SIGHUP through the
// normal quit path (the one that saves).
TEST(ProgramTest, TerminationSignalsQuitCleanly) {
  fs::path data = fs::temp_directory_path() / ("hexfuse_signal_" + std::to_string(::getpid()));
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove_all(data);
    Program p({"--headless", "--scene", "Game", "--level", "2", "--data-dir", data.string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    p.Signal(sig);
    EXPECT_EQ(p.Wait(10), 0) << strsignal(sig);
    EXPECT_NE(p.Err().find("OnApplicationQuit"), std::string::npos) << strsignal(sig);
    EXPECT_TRUE(fs::exists(data / "prefs.json"));
  }
  fs::remove_all(data);
}

// A data folder that can't be written is said once, and the run's exit code tells.
TEST(ProgramTest, UnwritableDataFolderIsSaidOnceAndFailsTheRun) {
  Program p({"--headless", "--scene", "Game", "--level", "1", "--frames", "300", "--data-dir",
             "/proc/hexfuse"});
  EXPECT_EQ(p.Wait(), 3);
  std::string err = p.Err();
  EXPECT_EQ(Occurrences(err, "will not be saved"), 1) << err;
  EXPECT_EQ(Occurrences(err, "Couldn't save progress"), 0) << err;
}

// A second instance on the same data folder runs without saving and says so.
TEST(ProgramTest, SecondInstanceOnADataFolderDoesNotSave) {
  fs::path data = fs::temp_directory_path() / ("hexfuse_two_" + std::to_string(::getpid()));
  fs::remove_all(data);
  Program first({"--headless", "--scene", "Game", "--data-dir", data.string()});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Program second({"--headless", "--scene", "Game", "--frames", "60", "--data-dir", data.string()});
  EXPECT_EQ(second.Wait(), 3);
  EXPECT_NE(second.Err().find("Another instance"), std::string::npos) << second.Err();
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(10), 0);
  fs::remove_all(data);
}

}  // namespace
